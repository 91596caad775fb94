#pragma once
// Fixtures of the lesson data tests, all made by the writer: lessons with
// texts, roles, pictures and test tables, files in a scratch data folder,
// and helpers to damage bytes at the places the writer reports.
#include <QColor>
#include <QImage>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/Jpeg.h"
#include "library/LessonDataFile.h"

namespace zelk::lessontest {

namespace fs = std::filesystem;

inline std::string gbk(const char* utf8) { return utf8ToGbkLossy(utf8); }

// A data folder with lib/, Download/ and the rest; removed afterwards.
class LessonDataDir {
public:
    LessonDataDir() {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("zelk-lessondata-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "lib");
        AppDir(root_).ensureDataFolders();
    }
    ~LessonDataDir() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    LessonDataDir(const LessonDataDir&) = delete;
    LessonDataDir& operator=(const LessonDataDir&) = delete;

    const fs::path& root() const { return root_; }
    AppDir appDir() const { return AppDir(root_); }
    fs::path operator/(const std::string& relative) const { return AppDir(root_).path(relative); }

private:
    fs::path root_;
};

inline Bytes jpegOf(int width, int height, QColor colour = Qt::darkCyan, int quality = 85) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encodeJpeg(image, quality).value();
}

inline Sentence sentenceAt(int start, int length, int anchorX = 10, int anchorY = 0) {
    Sentence s;
    s.start = start;
    s.length = length;
    s.anchorX = static_cast<std::int16_t>(anchorX);
    s.anchorY = static_cast<std::int16_t>(anchorY);
    s.fontSize = 19;
    s.english[0] = TextBlock{0, 5, 0, 0, 100, 20};
    return s;
}

// A normal lesson of n sentences "Sentence k." / "第k句。" over 1000 audio bytes each.
inline LessonSource makeLesson(std::int32_t id, int sentences, const std::string& tag = "L") {
    LessonSource l;
    l.record.lessonId = id;
    l.record.chineseTitle = gbk("第一课") + tag;
    l.record.englishTitle = "Lesson " + tag + std::to_string(id);
    l.record.lessonStart = 0;
    l.record.lessonLength = sentences * 1000;
    for (int k = 1; k <= sentences; ++k) {
        addSentence(l, sentenceAt((k - 1) * 1000, 1000, 10, 30 * k),
                    tag + " sentence " + std::to_string(k) + ".",
                    gbk("第") + std::to_string(k) + gbk("句。"));
    }
    return l;
}

inline DataFileSource makeDataFile(std::vector<LessonSource> lessons, int sampleCount = 4000) {
    DataFileSource f;
    f.samples.resize(static_cast<std::size_t>(sampleCount));
    for (std::size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
    for (int m = 100; m < sampleCount * 2; m += 180) f.marks.push_back(m);
    f.title = gbk("测试课本");
    f.version = 45000.5;
    f.lessons = std::move(lessons);
    return f;
}

inline void putU32(Bytes& b, std::uint64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(static_cast<std::size_t>(at) + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putU16(Bytes& b, std::uint64_t at, std::uint16_t v) {
    b.at(static_cast<std::size_t>(at)) = static_cast<std::uint8_t>(v);
    b.at(static_cast<std::size_t>(at) + 1) = static_cast<std::uint8_t>(v >> 8);
}

// The 148 bytes of a sentence: two sentences are equal when these are.
inline Bytes sentenceBytes(const Sentence& s) {
    ByteWriter w;
    writeSentence(w, s);
    return w.take();
}

}  // namespace zelk::lessontest
