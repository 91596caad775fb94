#pragma once
// The modes client on a lesson whose sentence texts come as pictures
// (TextAsPicture): the fixture lesson's three sentences, each with an English
// picture wider than screen 2's sentence display and a small Chinese one.
//
// The English picture (kPictureWidth x kPictureHeight, one bit) has bars
// 4 pixels wide every 20 columns in its top rows: at columns 0..3 of every
// 20 before kSecondPart, at 10..13 after it, so a line drawn from the wrong
// column shows. Its bottom row is black at kBreaks, where a line may end.
#include <QImage>

#include "ModesFixture.h"

namespace zelk::modestest {

inline constexpr int kPictureWidth = 900, kPictureHeight = 32;
inline constexpr int kSecondPart = 500;
inline constexpr int kBreaks[] = {200, kSecondPart, 700};
inline constexpr int kChinesePictureSize = 16;

inline bool pictureBarAt(int column) {
    const int phase = column % 20;
    return column < kSecondPart ? phase < 4 : phase >= 10 && phase < 14;
}

inline QImage englishTextPicture() {
    QImage img(kPictureWidth, kPictureHeight, QImage::Format_Mono);
    img.fill(1);  // white
    img.setColor(0, qRgb(0, 0, 0));
    img.setColor(1, qRgb(255, 255, 255));
    for (int x = 0; x < kPictureWidth; ++x)
        if (pictureBarAt(x))
            for (int y = 2; y < 20; ++y) img.setPixel(x, y, 0);
    for (int x : kBreaks) img.setPixel(x, kPictureHeight - 1, 0);
    return img;
}

// A black square in the top-left corner.
inline QImage chineseTextPicture() {
    QImage img(kChinesePictureSize, kChinesePictureSize, QImage::Format_Mono);
    img.fill(1);
    img.setColor(0, qRgb(0, 0, 0));
    img.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, 0);
    return img;
}

struct TextPictureClient : ModesClient {
    TextPictureClient() : ModesClient(OwnLesson{}) {
        for (const auto& [en, zh] : lessonLines())
            if (!addVoice(en)) return;
        DataFileSource f;
        std::vector<std::int16_t>& s = f.samples;
        LessonSource l = titledLesson(f, "第一课 问候", "Lesson 1 Greetings");
        std::size_t k = 0;
        for (const auto& [en, zh] : lessonLines()) {
            Sentence st = voicedSentence(s, k, 1, 22050 * 3 / 10);
            st.anchorX = 10;
            st.anchorY = static_cast<std::int16_t>(40 * (k + 1));
            st.fontSize = 19;
            st.english[0] = TextBlock{0, static_cast<std::int16_t>(std::string(en).size()), 0, 0, 300, 20};
            addSentence(l, st, en, gbk(zh));
            l.textPictures.push_back({TextPictureSource{{0, 0, 0, 0}, bmpBytes(englishTextPicture())},
                                      TextPictureSource{{0, 0, 0, 0}, bmpBytes(chineseTextPicture())}});
            ++k;
        }
        l.textAsPicture = 1;
        startOnOwnLesson(f, l);
    }
};

}  // namespace zelk::modestest
