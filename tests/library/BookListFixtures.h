/*
 * Supplies scratch folders and small, predictable library files to tests. The values are derived
 * from the IDs passed in, so a test can work out what it should read back. ScratchDataDir owns its
 * folder for its lifetime, and the functions below it return lists, entries and file bytes without
 * touching the disk.
 */
#pragma once
// Fixtures of the book list tests, all made by the writers: a scratch data
// folder, book lists, lesson data files and JPEG pictures.
#include <QImage>
#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/BookList.h"
#include "library/Jpeg.h"
#include "library/LessonDataFile.h"

namespace zelk::test {

namespace fs = std::filesystem;

// A fresh data folder with lib/ and the folders the client creates; removed afterwards.
class ScratchDataDir {
public:
    ScratchDataDir() {
        // The process number separates test programs running at once, the counter separates
        // objects within one program.
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("zelk-booklist-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "lib");
        AppDir(root_).ensureDataFolders();
    }
    ~ScratchDataDir() {
        // Access to Download is restored first, since a test may have taken it away and removal
        // would then fail. The error code overloads report failures without throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::permissions(root_ / "Download", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    ScratchDataDir(const ScratchDataDir&) = delete;
    ScratchDataDir& operator=(const ScratchDataDir&) = delete;

    const fs::path& root() const { return root_; }
    AppDir appDir() const { return AppDir(root_); }
    fs::path operator/(const std::string& relative) const { return AppDir(root_).path(relative); }

private:
    fs::path root_;
};

inline std::string gbk(const char* utf8) { return utf8ToGbkLossy(utf8); }

// ID 1001003 gives a size of 103 and the name "L1003a.zelk". IDs that differ by a multiple of
// 100000 share a default name, so such entries need a name passed in.
inline LessonEntry makeEntry(std::int32_t id, const std::string& fileName = {}, DateTime version = 45000) {
    LessonEntry e;
    e.lessonId = id;
    e.title = "Lesson " + std::to_string(id);
    e.version = version;
    e.sizeKb = 100 + id % 1000;
    e.fileName = fileName.empty() ? "L" + std::to_string(id % 100000) + "a.zelk" : fileName;
    return e;
}

inline BookList makeBookList(std::int32_t listId, int entries) {
    BookList list;
    list.listId = listId;
    list.title = gbk("新概念英语 第一册");
    // Three forms of server line: a label with GBK characters, a plain label and no label.
    list.fileServerLines = {gbk("[zelk北京联通]http://a.example/m/"), "[second]http://b.example/m/", "no label line"};
    list.serviceUrlLines = {"http://up.example/u.php", "x", "http://v.example/view", "http://w.example/w", "y"};
    // List 1001 gets the lesson IDs 1001001, 1001002 and so on; with fewer than 1000 entries,
    // neighbouring lists do not share IDs.
    for (int i = 1; i <= entries; ++i) list.entries.push_back(makeEntry(listId * 1000 + i));
    return list;
}

// Returns no bytes when encoding fails.
inline Bytes smallJpeg(int width = 24, int height = 16) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return encodeJpeg(image, 90).value_or(Bytes{});
}

// A lesson ID whose data file name is "<a><b>NNNNa.zelk".
inline std::int32_t lessonIdOf(char a, char b, int low) {
    // The letters fill the two upper bytes and the number the lower 16 bits: 'A', 'B' and 7 give
    // 0x41420007. Going through unsigned char keeps a negative char from setting the bits above
    // its own byte.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                     static_cast<std::uint32_t>(low & 0xffff));
}

// A one-lesson data file with a little audio.
inline Bytes makeDataFile(std::int32_t lessonId, DateTime version, const std::string& title = "Library title") {
    DataFileSource source;
    // 2205 samples of two bytes make the 4410 bytes that the lesson and its only sentence span;
    // the three numbers have to change together.
    source.samples.assign(2205, 100);
    source.title = title;
    source.version = version;
    LessonSource lesson;
    lesson.record.lessonId = lessonId;
    lesson.record.lessonStart = 0;
    lesson.record.lessonLength = 4410;
    lesson.record.englishTitle = "Lesson";
    Sentence s;
    s.start = 0;
    s.length = 4410;
    addSentence(lesson, s, "Hello.", gbk("你好。"));
    source.lessons.push_back(std::move(lesson));
    return buildLessonDataFile(source);
}

}  // namespace zelk::test
