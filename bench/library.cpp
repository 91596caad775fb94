// Start-up reading of the lesson library (trailers only) and entering one
// large lesson. The files are made by the writer in a scratch folder once.
#include <benchmark/benchmark.h>

#include "../tests/library/LessonFixtures.h"
#include "library/LessonLibrary.h"

using namespace zelk;
using namespace zelk::lessontest;

namespace {

// Times two kinds of reading from lesson data files written beforehand: listing many small files,
// and opening one lesson filled to its sentence and picture limits. Both fixtures are
// function-local statics, so their files are built once per process and outside the timing loops,
// even when the framework calls a benchmark function several times. An iteration starts with a
// fresh LessonLibrary or OpenLesson, and a failed load is reported as an error instead of passing
// for a fast one.
constexpr int kFiles = 2000;
constexpr int kLessonsPerFile = 10;

struct Library {
    LessonDataDir dir;
    std::vector<std::string> dataFiles;

    Library() {
        for (int f = 0; f < kFiles; ++f) {
            std::vector<LessonSource> lessons;
            // The first argument runs on across files without repeats: file 3, lesson 2 gives 3 *
            // 10 + 2 = 32.
            for (int k = 0; k < kLessonsPerFile; ++k) lessons.push_back(makeLesson(f * kLessonsPerFile + k, 4));
            std::string name = "Download\\F" + std::to_string(f) + "a.zelk";
            writeLessonDataFile(dir / name, makeDataFile(std::move(lessons), 4000));
            dataFiles.push_back(name);
        }
    }
};

Library& library() {
    static Library lib;
    return lib;
}

void BM_LoadLessonLibrary(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        LessonLibrary l;
        l.dataFiles = lib.dataFiles;
        loadLessonLibrary(l, lib.dir.appDir(), {});
        // Demands all 20000 lessons, so a partly read library cannot count as a good time.
        if (l.lessons.size() != static_cast<std::size_t>(kFiles * kLessonsPerFile)) state.SkipWithError("lessons missing");
        benchmark::DoNotOptimize(l.lessons.data());
    }
    state.counters["lessons"] = kFiles * kLessonsPerFile;
}
BENCHMARK(BM_LoadLessonLibrary)->Unit(benchmark::kMillisecond);

struct BigLesson {
    LessonDataDir dir;
    LessonLibrary library;

    BigLesson() {
        LessonSource l = makeLesson(1, kMaxSentences);
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) picture.setPixel(x, y, qRgb(x & 255, y, (x * y) & 255));
        Bytes jpeg = encodeJpeg(picture, 80).value();
        for (int k = 0; k < kMaxPictures; ++k) l.pictures.push_back(jpeg);
        // Picture numbers start at 1 and wrap round after kMaxPictures, so they stay within the
        // pictures added above.
        for (int k = 0; k < kMaxSentences; ++k) l.sentences[static_cast<std::size_t>(k)].pictureNumber = 1 + k % kMaxPictures;
        writeLessonDataFile(dir / "lib\\Default.zelk", makeDataFile({l}, 22050 * 60));
        library.dataFiles = {"lib\\Default.zelk"};
        loadLessonLibrary(library, dir.appDir(), {});
    }
};

void BM_LoadLargeLesson(benchmark::State& state) {
    static BigLesson big;
    for (auto _ : state) {
        OpenLesson open;
        if (!loadLesson(big.library, big.dir.appDir(), 1, open)) state.SkipWithError("lesson did not load");
        benchmark::DoNotOptimize(open.pictures.data());
        releaseLesson(big.library, open);
    }
    state.counters["sentences"] = kMaxSentences;
    state.counters["pictures"] = kMaxPictures;
}
BENCHMARK(BM_LoadLargeLesson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
