// The lesson data readers over arbitrary bytes: trailer, every lesson's
// content (sentences, tests, text pictures, lists, pictures) and the package
// check. Nothing may read past the input or allocate without bound.
#include "../library/LessonFixtures.h"
#include "FuzzSupport.h"
#include "library/PackageFile.h"

using namespace zelk;
using namespace zelk::lessontest;

std::vector<Bytes> zelkFuzzSeeds() {
    LessonSource normal = makeLesson(0x42410007, 3, "N");
    normal.roleNames = {"Ann", "Bob"};
    normal.sentences[1].number = 2;
    normal.pictures = {jpegOf(16, 12)};
    normal.record.pagePictureCount = 1;
    LessonSource test = makeLesson(-3, 2, "T");
    // An accompStart of -1 makes this lesson a test paper, so the seed also carries questions,
    // items and sections.
    test.record.accompStart = -1;
    test.tests.questions.resize(3);
    test.tests.items.resize(2);
    test.tests.sections.resize(1);
    LessonSource pictures = makeLesson(5, 2, "P");
    pictures.textAsPicture = 1;
    QImage img(12, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    pictures.textPictures.resize(2);
    pictures.textPictures[0][0] = {{0, 4, 0, 0}, bmpBytes(img)};
    pictures.pictures = {jpegOf(8, 8), jpegOf(10, 6)};
    pictures.sentences[1].anchorX = 40;

    std::vector<Bytes> seeds;
    seeds.push_back(buildLessonDataFile(makeDataFile({normal}, 200)));
    seeds.push_back(buildLessonDataFile(makeDataFile({normal, test, pictures}, 100)));
    seeds.push_back(buildLessonDataFile(makeDataFile({}, 10)));
    // Wraps the three-lesson file already stored as seeds[1], so this line must come after that
    // push.
    seeds.push_back(*buildPackage(seeds[1], Bytes(64, 0x33)));
    return seeds;
}

void zelkFuzzOne(const Bytes& input) {
    MemorySource src(input);
    // Runs before the trailer is read, so inputs whose trailer is refused still exercise the
    // package check. Its result is not needed.
    checkPackage(src);
    auto trailer = readDataFileTrailer(src);
    if (!trailer) return;
    readPitchMarks(src, *trailer);
    // Boundaries come from all the lessons in the trailer, not just those read below.
    auto boundaries = contentBoundaries(trailer->lessons);
    // Limits the work for one input: a trailer listing 500 lessons has 8 read, one listing 3 has
    // all 3.
    std::size_t n = std::min<std::size_t>(trailer->lessons.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        OpenLesson lesson;
        readLessonContent(src, trailer->lessons[i], boundaries, lesson);
    }
}
