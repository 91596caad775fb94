#pragma once
// The real client on the simulated sound device with a test-paper lesson in
// the default library: five sentences spoken by espeak-ng in three sections
// (answering times 10, 0 and 5 seconds; section 2 has a prompt sentence that
// ends after its sentence, so it is heard twice), four questions (a blank,
// a choice of A/B/C, a blank whose key has stray blanks and hides wrong
// answers, and a blank far down the paper), a picture element and the four
// paper symbols. The paper is taller than its box, so it scrolls.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "ModesFixture.h"
#include "modes/TestRules.h"

namespace zelk::modestest {

inline Bytes jpegOf(const QImage& img) {
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 95);
    return Bytes(data.begin(), data.end());
}

inline QImage symbolPicture(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(2, 2, w - 4, h - 4, c);
    return img;
}

// Where things are on the fixture paper.
struct PaperPlan {
    static constexpr int kSectionButtonW = 60, kSectionButtonH = 20;
    static constexpr int kMark = 14;
    static constexpr int kQ4Y = 430;  // below the first screenful
};

inline const std::vector<const char*>& paperSentences() {
    static const std::vector<const char*> s = {"Listen to the dialogue.", "The man buys three apples.",
                                               "She goes to school by bus.", "How does she go to school?",
                                               "The shop opens at nine."};
    return s;
}

// The modes client on the test paper (its lesson 1) with a silent microphone.
struct TestPaperClient : ModesClient {
    TestPaper paper;

    TestPaperClient() : ModesClient(OwnLesson{}) {
        for (const char* en : paperSentences())
            if (!addVoice(en)) return;
        writePaperLesson();
        writeWav(folder.root() / "mic.wav", 11025, std::vector<std::int16_t>(11025, 0));
        useDevice();
        start();
    }

    void writePaperLesson() {
        DataFileSource f;
        std::vector<std::int16_t>& s = f.samples;
        LessonSource l = titledLesson(f, "模拟测试 第一套", "Mock Test 1");
        for (std::size_t k = 0; k < voices.size(); ++k)
            addSentence(l, voicedSentence(s, k, 3, 22050 * 4 / 10), paperSentences()[k], {});
        l.record.lessonStart = 0;
        l.record.lessonLength = static_cast<std::int32_t>(s.size() * 2);
        l.record.accompStart = -1;

        auto line = [&](const char* utf8) {
            l.textList.push_back(gbk(utf8));
            return static_cast<int>(l.textList.size() - 1);
        };
        auto element = [&](const char* utf8, int x, int y, int px = 16, std::uint8_t style = 0) {
            PaperElement e;
            e.line = line(utf8);
            e.x = x;
            e.y = y;
            e.fontHeight = -px;
            e.style = style;
            e.pieces.push_back(PaperPiece{1, static_cast<int>(l.textList.back().size()), 0, 0, 200, px + 4});
            paper.elements.push_back(e);
            return static_cast<int>(paper.elements.size());
        };
        auto question = [&](int x, int y, const char* key, int points, int choices, int blankX) {
            PaperQuestion q;
            q.x = x;
            q.y = y;
            q.key = line(key);
            q.points = points;
            q.choiceCount = choices;
            q.fontHeight = -16;
            q.blankX = blankX;
            q.blankWidth = 40;
            q.blankHeight = 18;
            paper.questions.push_back(q);
            return &paper.questions.back();
        };
        element("模拟测试  Mock Test 1", 12, 8, 20, 1);
        // A picture element (picture 1) beside the title.
        PaperElement pic;
        pic.line = line("");
        pic.x = 440;
        pic.y = 6;
        pic.picture = 1;
        pic.picWidth = 60;
        pic.picHeight = 40;
        paper.elements.push_back(pic);

        element("Part 1", 12, 50, 16, 1);
        element("1. The man buys", 36, 80);
        question(12, 80, "three", 2, 0, 150);
        element("2. What does the man buy?", 36, 110);
        PaperQuestion* q2 = question(12, 110, "B", 2, 3, 260);
        const char* labels[] = {"A. pears", "B. apples", "C. bananas"};
        for (int j = 0; j < 3; ++j) {
            const int el = element(labels[j], 80, 134 + 22 * j);
            q2->choices[static_cast<std::size_t>(j)] = PaperChoice{j + 1, 48, 24 + 22 * j + 2, el};
        }
        element("Part 2", 12, 210, 16, 1);
        element("3. How does she go?", 36, 240);
        question(12, 240, "By  bus ,  every day  ", 3, -1, 200);
        element("Part 3", 12, 400, 16, 1);
        element("4. The shop opens at", 36, PaperPlan::kQ4Y);
        question(12, PaperPlan::kQ4Y, "nine", 3, 0, 200);

        const int buttonX = 470;
        paper.sections.push_back(PaperSection{buttonX, 50, 1, 2, 1, 2, 10, 0});
        paper.sections.push_back(PaperSection{buttonX, 210, 3, 1, 3, 1, 0, 4});
        paper.sections.push_back(PaperSection{buttonX, 400, 5, 1, 4, 1, 5, 0});
        l.tests = paperTables(paper);

        l.pictures.push_back(jpegOf(symbolPicture(60, 40, QColor(120, 160, 220))));
        l.pictures.push_back(jpegOf(symbolPicture(PaperPlan::kSectionButtonW, PaperPlan::kSectionButtonH, Qt::darkCyan)));
        l.pictures.push_back(jpegOf(symbolPicture(16, 16, Qt::green)));
        l.pictures.push_back(jpegOf(symbolPicture(PaperPlan::kMark, PaperPlan::kMark, Qt::black)));
        l.pictures.push_back(jpegOf(symbolPicture(PaperPlan::kMark, PaperPlan::kMark, Qt::lightGray)));

        f.title = gbk("模拟测试");
        f.version = 45000.5;
        f.lessons.push_back(l);
        writeLessonDataFile(folder.root() / "lib" / "Default.zelk", f);
    }

    const OpenLesson& lesson() { return model->lesson; }
    std::int32_t sentenceEnd(int k) {
        const Sentence& s = lesson().sentences[static_cast<std::size_t>(k - 1)];
        return s.start + s.length;
    }

    // One Timer5 tick after one device step while something plays.
    void tick() {
        if (SimulatedAudio::run(1) == 0) QCoreApplication::processEvents();
        if (window->timer(WindowTimer::AnswerClock)->isActive()) engine().timerTick(WindowTimer::AnswerClock);
    }
    template <typename F>
    bool tickUntil(F cond, int maxTicks = 4000) {
        for (int i = 0; i < maxTicks && !cond(); ++i) tick();
        return cond();
    }
};

// Keys as the learner types them into a focused box.
inline void typeKey(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}
inline void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
        typeKey(w, key, QString(ch));
    }
}
inline void pressEnter(QWidget* w) { typeKey(w, Qt::Key_Return, QStringLiteral("\r")); }

}  // namespace zelk::modestest
