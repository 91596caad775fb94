// The lesson data file: trailer reading over damaged files, lesson content,
// and the writer's output read back.
#include <gtest/gtest.h>

#include "LessonFixtures.h"

namespace zelk::lessontest {
namespace {

// ---- Trailer ----------------------------------------------------------------------------

TEST(LessonDataTrailer, ReadsHeaderAndRecordsOfAWrittenFile) {
    // The first lesson gets an accompaniment start and length and must come back as a song; the
    // second has neither set here and must not. Its id of -7 checks that ids are read as signed
    // numbers.
    LessonSource a = makeLesson(0x42410007, 3, "A");
    a.record.backgroundColour = 0x00FFEEDD;
    a.record.accompStart = 5000;
    a.record.accompLength = 2000;
    DataFileLayout layout;
    Bytes file = buildLessonDataFile(makeDataFile({a, makeLesson(-7, 2, "B")}, 4000), &layout);
    MemorySource src(file);
    // Starts with a wrong value on purpose: a successful read has to set it back to None itself.
    TrailerError error = TrailerError::BadSignature;
    auto t = readDataFileTrailer(src, nullptr, &error);
    ASSERT_TRUE(t);
    EXPECT_EQ(error, TrailerError::None);
    // The argument 4000 gives 8000 bytes of sound. The RIFF size leaves out its own first 8 bytes,
    // so the trailer starts at 8036 + 8 = 8044, the same as the 44 header bytes plus the sound.
    EXPECT_EQ(t->riffSize, 36u + 8000u);
    EXPECT_EQ(t->trailerPos, 44u + 8000u);
    EXPECT_EQ(t->trailerPos, layout.trailerPos);
    // The marks start right behind their four-byte count.
    EXPECT_EQ(t->marksOffset, layout.markCountPos + 4);
    EXPECT_EQ(t->markCount, static_cast<int>(makeDataFile({}).marks.size()));
    EXPECT_EQ(t->header.lessonCount, 2);
    EXPECT_EQ(t->header.title, gbk("测试课本"));
    EXPECT_DOUBLE_EQ(t->header.version, 45000.5);
    ASSERT_EQ(t->lessons.size(), 2u);
    const LessonRecord& r = t->lessons[0];
    EXPECT_EQ(r.lessonId, 0x42410007);
    EXPECT_EQ(r.sentenceCount, 3);
    EXPECT_EQ(r.backgroundColour, 0x00FFEEDDu);
    EXPECT_TRUE(r.isSong());
    EXPECT_EQ(r.chineseTitle, gbk("第一课") + "A");
    EXPECT_EQ(r.englishTitle, "Lesson A" + std::to_string(0x42410007));
    EXPECT_EQ(r.sentenceTableOffset, layout.records[0].sentenceTableOffset);
    EXPECT_EQ(t->lessons[1].lessonId, -7);
    EXPECT_FALSE(t->lessons[1].isSong());

    // The trailer only notes where the marks are and how many; this second call goes back to the
    // source for them. It needs the trailer of the same file.
    auto marks = readPitchMarks(src, *t);
    ASSERT_TRUE(marks);
    EXPECT_EQ(*marks, makeDataFile({}).marks);
}

TEST(LessonDataTrailer, SignatureIsTheGbkText) {
    EXPECT_EQ(dataFileSignature(), gbk("程序员：Mofu3"));
    // Four full-width characters of two bytes and five ASCII characters make 13. In UTF-8 the
    // length would be 17, so the source text cannot be compared without conversion.
    EXPECT_EQ(dataFileSignature().size(), 13u);
}

// One way to damage a file. The function gets a private copy of the bytes and the layout noted by
// the writer, so the cases need no fixed offsets.
struct Damage {
    const char* name;
    std::function<void(Bytes&, const DataFileLayout&)> apply;
    std::optional<TrailerError> error;  // nullopt: still readable
    int lessons = 0;                    // when readable
};

TEST(LessonDataTrailer, DamagedFiles) {
    // The trailer is looked for at RIFF size + 8. A size equal to the file length therefore points
    // 8 bytes past the end, and 0xFFFFFFFF must not wrap round to 7 in 32 bits. Counts are judged
    // differently: a negative mark count is an error, while a negative lesson count reads as no
    // lessons.
    const std::vector<Damage> cases = {
        {"intact", [](Bytes&, const DataFileLayout&) {}, std::nullopt, 2},
        {"only 6 bytes", [](Bytes& b, const DataFileLayout&) { b.resize(6); }, TrailerError::TooShort},
        {"empty", [](Bytes& b, const DataFileLayout&) { b.clear(); }, TrailerError::TooShort},
        {"RIFF size beyond the end",
         [](Bytes& b, const DataFileLayout&) { putU32(b, 4, static_cast<std::uint32_t>(b.size())); },
         TrailerError::TooShort},
        {"RIFF size 0xFFFFFFFF", [](Bytes& b, const DataFileLayout&) { putU32(b, 4, 0xFFFFFFFFu); },
         TrailerError::TooShort},
        {"cut inside the reserved block",
         [](Bytes& b, const DataFileLayout& l) { b.resize(static_cast<std::size_t>(l.trailerPos + 300)); },
         TrailerError::TooShort},
        {"cut inside MarkCount",
         [](Bytes& b, const DataFileLayout& l) { b.resize(static_cast<std::size_t>(l.markCountPos + 2)); },
         TrailerError::TooShort},
        {"negative MarkCount", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.markCountPos, 0xFFFFFFF0u); },
         TrailerError::TooShort},
        {"MarkCount past the end", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.markCountPos, 0x3FFFFFFF); },
         TrailerError::TooShort},
        {"cut inside the signature",
         [](Bytes& b, const DataFileLayout& l) { b.resize(static_cast<std::size_t>(l.signaturePos + 10)); },
         TrailerError::TooShort},
        {"cut inside the library header",
         [](Bytes& b, const DataFileLayout& l) { b.resize(static_cast<std::size_t>(l.headerPos + 150)); },
         TrailerError::TooShort},
        {"signature byte differs", [](Bytes& b, const DataFileLayout& l) { b[l.signaturePos + 13] ^= 1; },
         TrailerError::BadSignature},
        {"signature length 12", [](Bytes& b, const DataFileLayout& l) { b[l.signaturePos] = 12; },
         TrailerError::BadSignature},
        {"last 6 signature bytes are not compared",
         [](Bytes& b, const DataFileLayout& l) {
             // The signature field has a length byte and 19 more bytes. The text fills bytes 1 to
             // 13, so changes in 14 to 19 do not matter, while the case above that alters byte 13
             // must fail.
             for (int i = 14; i < 20; ++i) b[l.signaturePos + i] = 0xAB;
         },
         std::nullopt, 2},
        {"lesson count 0", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.headerPos, 0); }, std::nullopt, 0},
        {"lesson count negative", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.headerPos, 0x80000000u); },
         std::nullopt, 0},
        {"lesson count 1 of 2", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.headerPos, 1); }, std::nullopt,
         1},
        {"lesson count beyond the records",
         [](Bytes& b, const DataFileLayout& l) {
             // Cuts the file right behind the second record. Otherwise the content that follows
             // could be taken for a third record and the count of 3 would not fail.
             b.resize(static_cast<std::size_t>(l.recordPos[1] + kLessonRecordSize));
             putU32(b, l.headerPos, 3);
         },
         TrailerError::TooShort},
        {"cut inside the second record",
         [](Bytes& b, const DataFileLayout& l) { b.resize(static_cast<std::size_t>(l.recordPos[1] + 100)); },
         TrailerError::TooShort},
        {"huge lesson count", [](Bytes& b, const DataFileLayout& l) { putU32(b, l.headerPos, 0x7FFFFFFF); },
         TrailerError::TooShort},
    };
    DataFileLayout layout;
    const Bytes intact = buildLessonDataFile(makeDataFile({makeLesson(1, 2), makeLesson(2, 1)}), &layout);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Damage is done to a copy, so the positions in layout stay right for the next case.
        Bytes b = intact;
        c.apply(b, layout);
        MemorySource src(b);
        std::string why;
        TrailerError error = TrailerError::None;
        auto t = readDataFileTrailer(src, &why, &error);
        if (c.error) {
            EXPECT_FALSE(t);
            EXPECT_EQ(error, *c.error);
            // A failure has to give a readable reason as well as the error code.
            EXPECT_FALSE(why.empty());
        } else {
            ASSERT_TRUE(t) << why;
            EXPECT_EQ(static_cast<int>(t->lessons.size()), c.lessons);
        }
    }
}

TEST(LessonDataTrailer, FileThatCannotBeOpened) {
    LessonDataDir dir;
    TrailerError error = TrailerError::None;
    EXPECT_FALSE(readDataFileTrailer(dir.root() / "missing.zelk", nullptr, &error));
    EXPECT_EQ(error, TrailerError::CannotOpen);
    // On POSIX systems a folder can often be opened for reading and fails only later, so it needs
    // a case of its own: it must count as not openable, not as too short.
    EXPECT_FALSE(readDataFileTrailer(dir.root() / "lib", nullptr, &error));  // a folder
    EXPECT_EQ(error, TrailerError::CannotOpen);
}

TEST(LessonDataTrailer, ReadsOnlyTheFirst20000RecordsButNeedsThemAll) {
    // 20001 records behind a valid header: the file must hold all of them,
    // the library cannot take more than 20000.
    DataFileLayout layout;
    Bytes b = buildLessonDataFile(makeDataFile({makeLesson(1, 1)}, 10), &layout);
    Bytes records(kLessonRecordSize * 20001, 0);
    // The 20001 zero records go in front of the real one, which makes 20002 in all, the number put
    // into the header next.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(layout.recordPos[0]), records.begin(), records.end());
    putU32(b, layout.headerPos, 20002);
    MemorySource src(b);
    auto t = readDataFileTrailer(src);
    ASSERT_TRUE(t);
    // The header keeps the count as stored; only the list of lessons is capped.
    EXPECT_EQ(t->header.lessonCount, 20002);
    EXPECT_EQ(t->lessons.size(), 20000u);
}

// ---- Content ------------------------------------------------------------------------------

struct Loaded {
    // The outcome of one load, with the file bytes and layout kept beside the lesson so that a
    // test can compare offsets after the read.
    Bytes file;
    DataFileLayout layout;
    OpenLesson lesson;
    bool ok = false;
    std::string why;
};

// Writes the source to memory, lets the damage change the bytes and a copy of the chosen lesson's
// record, then reads that lesson. The record is passed directly, so a test can change its offsets
// without patching the trailer. An index without a record throws through at().
Loaded load(const DataFileSource& source, std::size_t lesson = 0,
            std::function<void(Bytes&, const DataFileLayout&, LessonRecord&)> damage = {}) {
    Loaded l;
    l.file = buildLessonDataFile(source, &l.layout);
    LessonRecord rec = l.layout.records.at(lesson);
    if (damage) damage(l.file, l.layout, rec);
    MemorySource src(l.file);
    std::vector<LessonRecord> records = l.layout.records;
    // The changed record must be among those the boundaries are made from, since a list ends where
    // the next known structure begins. With the old offsets the lists would be cut at the wrong
    // places.
    records[lesson] = rec;
    l.ok = readLessonContent(src, rec, contentBoundaries(records), l.lesson, &l.why);
    return l;
}

TEST(LessonContent, NormalLessonRoundTrip) {
    LessonSource a = makeLesson(5, 4);
    a.roleNames = {gbk("老师"), "Tom"};
    // This number is what makes the role count 2 further down; the count does not come from the
    // two role names.
    a.sentences[2].number = 2;
    a.sentences[1].kind = 16;
    Loaded l = load(makeDataFile({a}));
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.lesson.sentences.size(), 4u);
    // Compares the sentences in their stored form, which covers all stored fields at once.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sentenceBytes(l.lesson.sentences[i]), sentenceBytes(a.sentences[i]));
    EXPECT_TRUE(l.lesson.sentences[1].isHeading());
    EXPECT_EQ(l.lesson.textList, a.textList);
    // A sentence does not hold its text but an index into the text list.
    EXPECT_EQ(l.lesson.textList[static_cast<std::size_t>(l.lesson.sentences[0].chineseText)], gbk("第1句。"));
    EXPECT_EQ(l.lesson.roleNames, a.roleNames);
    EXPECT_EQ(l.lesson.roleCount, 2);
    EXPECT_FALSE(l.lesson.hasTextPictureBlock);
    EXPECT_EQ(l.lesson.textAsPicture, 0);
    EXPECT_TRUE(l.lesson.tests.questions.empty());
    EXPECT_TRUE(l.lesson.pictures.empty());
    EXPECT_FALSE(l.lesson.pictureLesson);
    EXPECT_EQ(l.lesson.pageHeight, 0);  // no pictures: the reading stops before the page height
}

TEST(LessonContent, RoleCountIsTheLargestNumberClampedTo127) {
    struct Case {
        std::vector<int> numbers;
        int roleCount;
        std::vector<int> stored;
    };
    // The role count starts at 0 and takes the largest number, so a lesson with only negative
    // numbers has none. In the first case 0, 3, -2, 5, 1 gives 5.
    const std::vector<Case> cases = {
        {{0, 3, -2, 5, 1}, 5, {0, 3, -2, 5, 1}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{-1, -128}, 0, {-1, -128}},
        {{127, 4}, 127, {127, 4}},
        {{300, -300}, 127, {127, -128}},  // outside the format's range: clamped
    };
    for (const auto& c : cases) {
        LessonSource a = makeLesson(1, static_cast<int>(c.numbers.size()));
        for (std::size_t i = 0; i < c.numbers.size(); ++i)
            a.sentences[i].number = static_cast<std::int16_t>(c.numbers[i]);
        // Numbers are 16 bits wide in memory but a signed byte in the file, so 300 and -300 come
        // back as 127 and -128.
        Loaded l = load(makeDataFile({a}));
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.lesson.roleCount, c.roleCount);
        for (std::size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(l.lesson.sentences[i].number, c.stored[i]);
    }
}

TEST(LessonContent, ThreeLessonsOfOneFileReadOnlyTheirOwnTables) {
    LessonSource a = makeLesson(1, 2, "A"), b = makeLesson(2, 5, "B"), c = makeLesson(3, 1, "C");
    // Only the middle lesson gets role names and a picture. Reading past its own tables would give
    // the first or last lesson some of them.
    b.roleNames = {"Ann", "Bob"};
    b.pictures = {jpegOf(40, 30)};
    DataFileSource f = makeDataFile({a, b, c});
    for (std::size_t k = 0; k < 3; ++k) {
        Loaded l = load(f, k);
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.lesson.sentences.size(), f.lessons[k].sentences.size());
        // The lists end where the next structure of the file begins.
        EXPECT_EQ(l.lesson.textList, f.lessons[k].textList);
        EXPECT_EQ(l.lesson.roleNames, f.lessons[k].roleNames);
        EXPECT_EQ(l.lesson.pictures.size(), f.lessons[k].pictures.size());
    }
}

TEST(LessonContent, ListsRunToTheEndOfTheFileWhenNothingFollowsNamed) {
    // Files as older tools wrote them: no pictures, and behind the text list
    // either nothing named (the list runs to the end of the file) or the role
    // name list (the text list ends where it begins).
    const std::string extra = "extra line\r\nlast without terminator";
    const std::vector<std::string> extraLines = {"extra line", "last without terminator"};
    LessonSource a = makeLesson(1, 2);
    for (bool rolesAtExtra : {false, true}) {
        SCOPED_TRACE(rolesAtExtra ? "role names behind the texts" : "texts run to the end");
        Loaded l = load(makeDataFile({a}), 0, [&](Bytes& b, const DataFileLayout&, LessonRecord& rec) {
            // Without a picture directory there is one structure less that could end the text
            // list.
            rec.pictureDirOffset = 0;
            // Must be worked out before the insert, while the size is still that of the old file.
            // For the first run it adds the 35 extra bytes and so names the new end, which leaves
            // the role list empty; for the second it names the start of the extra text.
            rec.roleNameOffset = static_cast<std::uint32_t>(b.size() + (rolesAtExtra ? 0 : extra.size()));
            b.insert(b.end(), extra.begin(), extra.end());
        });
        ASSERT_TRUE(l.ok);
        std::vector<std::string> texts = a.textList;
        // The last line counts even though no line end follows it.
        if (!rolesAtExtra) texts.insert(texts.end(), extraLines.begin(), extraLines.end());
        EXPECT_EQ(l.lesson.textList, texts);
        EXPECT_EQ(l.lesson.roleNames, rolesAtExtra ? extraLines : std::vector<std::string>{});
    }
}

// Both lists are longer than their limits. The surplus is cut from the end without failing the
// lesson, so indexes below the limit still find the same line.
TEST(LessonContent, ListsAreCappedAtWhatCanBeReferredTo) {
    LessonSource a = makeLesson(1, 1);
    for (int i = 0; i < 40000; ++i) a.textList.push_back("t" + std::to_string(i));
    for (int i = 0; i < 300; ++i) a.roleNames.push_back("role" + std::to_string(i));
    Loaded l = load(makeDataFile({a}));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.lesson.textList.size(), kMaxTextListLines);
    EXPECT_EQ(l.lesson.textList[kMaxTextListLines - 1], a.textList[kMaxTextListLines - 1]);
    ASSERT_EQ(l.lesson.roleNames.size(), kMaxRoleNameLines);
    EXPECT_EQ(l.lesson.roleNames.front(), "role0");
}

TEST(LessonContent, TestPaperTables) {
    LessonSource t = makeLesson(9, 3);
    // An accompaniment start of -1 marks the lesson as a test paper, and only then are the test
    // tables read.
    t.record.accompStart = -1;
    t.tests.backgroundColour = 0x00112233;
    for (int i = 0; i < 5; ++i) {
        std::array<std::uint8_t, 74> q{};
        // Each question is filled with its own number, 1 to 5, so records that are swapped or
        // shifted are noticed.
        q.fill(static_cast<std::uint8_t>(i + 1));
        t.tests.questions.push_back(q);
    }
    for (int i = 0; i < 3; ++i) {
        std::array<std::uint8_t, 60> item{};
        item[0] = static_cast<std::uint8_t>(0xA0 + i);
        // Setting the first and last of the 60 bytes shows a wrong record size at either edge.
        item[59] = 0x5A;
        t.tests.items.push_back(item);
    }
    t.tests.sections.push_back({});
    t.tests.sections[0][15] = 7;
    Loaded l = load(makeDataFile({t}));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.lesson.tests.questions, t.tests.questions);
    EXPECT_EQ(l.lesson.tests.items, t.tests.items);
    EXPECT_EQ(l.lesson.tests.sections, t.tests.sections);
    EXPECT_EQ(l.lesson.tests.backgroundColour, 0x00112233u);
    EXPECT_FALSE(l.lesson.hasTextPictureBlock);  // the text list follows the test records directly
    EXPECT_EQ(l.lesson.textList, t.textList);

    // The same bytes read as a normal lesson: the test block now sits where a
    // text picture block would, and the records it seems to name are not there.
    Loaded n = load(makeDataFile({t}), 0, [](Bytes&, const DataFileLayout&, LessonRecord& rec) { rec.accompStart = 0; });
    // The record was changed and the bytes were not, so the accompaniment start alone decides how
    // the block behind the sentences is understood.
    EXPECT_FALSE(n.ok);
    EXPECT_TRUE(n.lesson.tests.questions.empty());
}

TEST(LessonContent, TestTablesAtTheirLimits) {
    struct Case {
        std::uint16_t q, i, s;
        bool ok;
    };
    // The limits themselves, 800 questions, 200 items and 100 sections, are still accepted; one
    // more in a single table fails the lesson.
    const std::vector<Case> cases = {
        {800, 200, 100, true}, {801, 0, 0, false}, {0, 201, 0, false}, {0, 0, 101, false}, {0xFFFF, 0xFFFF, 0xFFFF, false},
    };
    LessonSource t = makeLesson(9, 1);
    t.record.accompStart = -1;
    // The tables are really filled to their limits, so the accepted case has all the bytes its
    // counts ask for.
    t.tests.questions.resize(800);
    t.tests.items.resize(200);
    t.tests.sections.resize(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.q) + "/" + std::to_string(c.i) + "/" + std::to_string(c.s));
        Loaded l = load(makeDataFile({t}), 0, [&](Bytes& b, const DataFileLayout& lay, LessonRecord&) {
            // The test block begins with the three counts, two bytes each, at 0, 2 and 4.
            putU16(b, lay.testBlockPos[0], c.q);
            putU16(b, lay.testBlockPos[0] + 2, c.i);
            putU16(b, lay.testBlockPos[0] + 4, c.s);
        });
        EXPECT_EQ(l.ok, c.ok) << l.why;
        if (c.ok) {
            EXPECT_EQ(l.lesson.tests.questions.size(), 800u);
        } else {
            // The sentence table was sound, but a failed lesson must not hand out the part that
            // was read.
            EXPECT_TRUE(l.lesson.sentences.empty());
        }
    }
}

TEST(LessonContent, TextPictureBlockAndPictures) {
    LessonSource a = makeLesson(3, 3);
    a.textAsPicture = 2;
    QImage english(120, 24, QImage::Format_RGB32);
    english.fill(Qt::white);
    QImage chinese(90, 22, QImage::Format_RGB32);
    chinese.fill(Qt::yellow);
    a.textPictures.resize(2);  // the third sentence has none
    // The first index is the sentence, the second the language: 0 for English, 1 for Chinese.
    a.textPictures[0][0] = {{0, 30, 60, 90}, bmpBytes(english)};
    a.textPictures[0][1] = {{0, 45, 0, 0}, bmpBytes(chinese)};
    a.textPictures[1][0] = {{5, 0, 0, 0}, {}};
    Loaded l = load(makeDataFile({a}));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_TRUE(l.lesson.hasTextPictureBlock);
    EXPECT_EQ(l.lesson.textAsPicture, 2);
    EXPECT_EQ(l.lesson.textPictureRecordsOffset, l.layout.textPictureRecordsPos[0]);
    // The source gave entries for two sentences, but the reader makes one for each of the three,
    // so an index valid for the sentences is valid here too.
    ASSERT_EQ(l.lesson.textPictures.size(), 3u);
    const auto& tp = l.lesson.textPictures;
    EXPECT_EQ(tp[0][0].splits, (std::array<std::int16_t, 4>{0, 30, 60, 90}));
    EXPECT_EQ(tp[0][0].image.size(), QSize(120, 24));
    EXPECT_EQ(tp[0][1].image.size(), QSize(90, 22));
    // BMP keeps colours exactly, so the pixel can be compared for equality.
    EXPECT_EQ(QColor(tp[0][1].image.pixel(5, 5)), QColor(Qt::yellow));
    // The split positions are read even where no picture belongs to them.
    EXPECT_EQ(tp[1][0].splits[0], 5);
    EXPECT_EQ(tp[1][0].pictureEnd, 0u);
    EXPECT_TRUE(tp[1][0].image.isNull());
    EXPECT_TRUE(tp[2][1].image.isNull());
    EXPECT_EQ(l.lesson.textList, a.textList);  // the block sits between the tables and the list

    // A block that names records beyond the file fails the lesson.
    Loaded bad = load(makeDataFile({a}), 0, [](Bytes& b, const DataFileLayout& lay, LessonRecord&) {
        // The block holds the offset of its records at byte 21. The new value leaves ten bytes
        // before the end of the file, too few for the records of three sentences.
        putU32(b, lay.textPictureBlockPos[0] + 21, static_cast<std::uint32_t>(b.size() - 10));
    });
    EXPECT_FALSE(bad.ok);
}

TEST(LessonContent, TextPictureBlockWithoutPictures) {
    LessonSource a = makeLesson(3, 2);
    // Makes the writer put out the block although there is nothing to show, so having the block
    // and having pictures are checked apart.
    a.textPictureBlock = true;
    Loaded l = load(makeDataFile({a}));
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(l.lesson.hasTextPictureBlock);
    EXPECT_EQ(l.lesson.textAsPicture, 0);
    ASSERT_EQ(l.lesson.textPictures.size(), 2u);
    EXPECT_TRUE(l.lesson.textPictures[1][1].image.isNull());
}

TEST(LessonContent, PictureLessonAndPageHeight) {
    struct Case {
        const char* name;
        int pictures;
        int pages;
        bool moveOneAnchor;
        bool pictureLesson;
        int pageHeight;  // -1: computed from the sentences
    };
    // Pictures are 40 x (20 + 10k) pixels: heights 20, 30, 40...
    const std::vector<Case> cases = {
        {"no pictures", 0, 0, false, false, 0},
        {"no pictures, anchors differ", 0, 0, true, false, 0},
        {"pictures, same anchor x", 3, 0, false, false, -1},
        {"pictures, one anchor x differs", 3, 0, true, true, -1},
        {"two page pictures", 3, 2, false, true, 20 + 30},
        {"page count above picture count", 2, 5, false, true, 20 + 30},
        {"page count without pictures", 0, 2, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LessonSource a = makeLesson(1, 3);
        for (int k = 0; k < c.pictures; ++k) a.pictures.push_back(jpegOf(40, 20 + 10 * k));
        a.record.pagePictureCount = static_cast<std::uint8_t>(c.pages);
        // One sentence away from the common anchor x is enough.
        if (c.moveOneAnchor) a.sentences[2].anchorX = 99;
        Loaded l = load(makeDataFile({a}));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.lesson.pictureLesson, c.pictureLesson);
        // Without page pictures the height comes from the sentences, by the rule tested next.
        int expected = c.pageHeight >= 0 ? c.pageHeight : computedPageHeight(a.sentences);
        EXPECT_EQ(l.lesson.pageHeight, expected);
        ASSERT_EQ(l.lesson.pictures.size(), static_cast<std::size_t>(c.pictures));
        for (int k = 0; k < c.pictures; ++k)
            EXPECT_EQ(l.lesson.pictures[static_cast<std::size_t>(k)].size(), QSize(40, 20 + 10 * k));
    }
}

TEST(LessonContent, ComputedPageHeightTakesTheLowestExtentPlus20) {
    Sentence a;  // picture at 100 + 50 + 80 = 230
    a.anchorY = 100;
    a.pictureNumber = 1;
    a.pictureY = 50;
    a.pictureHeight = 80;
    Sentence b;  // marker at 200 + 5 + 40 = 245
    b.anchorY = 200;
    b.markerY = 5;
    b.markerHeight = 40;
    Sentence c;  // second English block at 150 + 60 + 30 = 240; the block after a length 0 is not counted
    c.anchorY = 150;
    // In a block the second number is the length, the fourth its y and the sixth its height. The
    // block at index 3 would reach 150 + 900 + 30 = 1080, but the length 0 before it ends the
    // search.
    c.english[0] = {0, 3, 0, 0, 10, 20};
    c.english[1] = {3, 4, 0, 60, 10, 30};
    c.english[2] = {0, 0, 0, 0, 0, 0};
    c.english[3] = {7, 2, 0, 900, 10, 30};
    c.chinese[0] = {0, 2, 0, 900, 10, 30};  // Chinese blocks do not count
    Sentence d;  // a picture height without a picture number does not count
    d.anchorY = 10;
    d.pictureY = 900;
    d.pictureHeight = 10;
    EXPECT_EQ(computedPageHeight({a}), 250);
    EXPECT_EQ(computedPageHeight({a, b}), 265);
    EXPECT_EQ(computedPageHeight({a, c}), 260);
    // Only the anchor is left to count: 10 + 20. With the picture it would be 10 + 900 + 10 + 20 =
    // 940.
    EXPECT_EQ(computedPageHeight({d}), 30);
    EXPECT_EQ(computedPageHeight({}), 20);
    // The lowest extent wins whatever the order: 245 from the second sentence, plus 20.
    EXPECT_EQ(computedPageHeight({a, b, c, d}), 265);
}

TEST(LessonContent, DamagedContent) {
    struct Case {
        const char* name;
        std::function<void(Bytes&, const DataFileLayout&, LessonRecord&)> damage;
        bool ok;
    };
    // Tables that do not fit or exceed their limits fail the lesson, while a role list that starts
    // past the end is only taken as empty. The offset 0xFFFFFFFF checks that adding a table size
    // does not wrap round to a small number.
    const std::vector<Case> cases = {
        {"intact", {}, true},
        {"801 sentences", [](Bytes&, const DataFileLayout&, LessonRecord& r) { r.sentenceCount = 801; }, false},
        {"sentence table beyond the end",
         [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
             r.sentenceTableOffset = static_cast<std::uint32_t>(b.size() - 100);
         },
         false},
        {"sentence table at 0xFFFFFFFF",
         [](Bytes&, const DataFileLayout&, LessonRecord& r) { r.sentenceTableOffset = 0xFFFFFFFFu; }, false},
        {"201 pictures", [](Bytes&, const DataFileLayout&, LessonRecord& r) { r.pictureCount = 201; }, false},
        {"picture directory beyond the end",
         [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
             // A directory entry takes eight bytes, offset and size, so four bytes cannot hold
             // even one.
             r.pictureDirOffset = static_cast<std::uint32_t>(b.size() - 4);
         },
         false},
        {"text picture block cut by the end of the file",
         [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
             // Moves the table so that all its sentences still fit and exactly ten bytes remain,
             // too few for the block that is looked for behind them.
             r.sentenceTableOffset = static_cast<std::uint32_t>(b.size() - kSentenceSize * r.sentenceCount - 10);
         },
         false},
        {"role names beyond the end: none",
         [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
             r.roleNameOffset = static_cast<std::uint32_t>(b.size() + 1000);
         },
         true},
    };
    LessonSource a = makeLesson(1, 3);
    a.pictures = {jpegOf(20, 20), jpegOf(30, 30)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = load(makeDataFile({a}), 0, c.damage);
        EXPECT_EQ(l.ok, c.ok) << l.why;
        if (!c.ok) {
            EXPECT_FALSE(l.why.empty());
        }
    }
}

TEST(LessonContent, PictureBytesOutsideTheFileLeaveThatPictureEmpty) {
    LessonSource a = makeLesson(1, 2);
    a.pictures = {jpegOf(20, 20), jpegOf(30, 30)};
    Loaded l = load(makeDataFile({a}), 0, [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
        // The entry starts with the picture's offset, so its size is four bytes further on. One
        // bad picture must not cost the lesson or the picture after it.
        putU32(b, r.pictureDirOffset + 4, 0x7FFFFFFF);  // size of picture 1
    });
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.lesson.pictures.size(), 2u);
    EXPECT_TRUE(l.lesson.pictures[0].isNull());
    EXPECT_EQ(l.lesson.pictures[1].size(), QSize(30, 30));

    Loaded g = load(makeDataFile({a}), 0, [](Bytes& b, const DataFileLayout&, LessonRecord& r) {
        ByteReader dir(b.data() + r.pictureDirOffset, 8);
        // Declarators are evaluated from left to right, so the offset is read before the size.
        std::uint32_t first = dir.u32(), size = dir.u32();
        // Leaves the two marker bytes alone so that the data still begins like a JPEG and the
        // failure comes from decoding it.
        for (std::uint32_t i = first + 2; i < first + size; ++i) b[i] = 0x5A;  // garbage after the SOI marker
    });
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.lesson.pictures[0].isNull());
}

TEST(LessonContent, EmptyRoleListReadsEmptyInAMultiLessonFile) {
    LessonSource a = makeLesson(1, 2, "A"), b = makeLesson(2, 2, "B");
    b.roleNames = {"X"};
    Loaded l = load(makeDataFile({a, b}), 0);
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(l.lesson.roleNames.empty());
    // The writer gives an empty role list the end of the file as its offset. Nothing can be read
    // there, so the names of the second lesson do not end up in the first.
    EXPECT_EQ(l.layout.records[0].roleNameOffset, l.file.size());
}

TEST(LessonContent, LargeLessonAtTheLimits) {
    // The limits are inclusive: a lesson with exactly this many sentences and pictures must load
    // whole.
    LessonSource a = makeLesson(1, kMaxSentences);
    for (int k = 0; k < kMaxPictures; ++k) a.pictures.push_back(jpegOf(16, 8 + k % 5));
    Loaded l = load(makeDataFile({a}));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.lesson.sentences.size(), static_cast<std::size_t>(kMaxSentences));
    EXPECT_EQ(l.lesson.pictures.size(), static_cast<std::size_t>(kMaxPictures));
    // The fixture writes two texts for each sentence, and the cap on the text list must leave room
    // for all of them.
    EXPECT_EQ(l.lesson.textList.size(), 2u * kMaxSentences);
}

}  // namespace
}  // namespace zelk::lessontest
