// Takes survive a crash: a take is on disk, listed and playable the moment it
// ends; a start after a crash repairs what a crash can leave (a half-written
// commit, a stale header, entries pointing past the bytes, an interrupted
// compaction); compaction stops a running take first.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "audio/WaveRecorder.h"

namespace zelk {
namespace {

// Records takes through a simulated microphone, sets up the files a kill could leave in a second
// folder, and opens a new recorder on them to see what it restores. The recorder under test writes
// in the bench's folder, while the copies or hand-made damage go to the crashed folder, so the
// running recorder's files are not disturbed. Opening the device is the step that repairs, so each
// check of spans, bytes or leftover files comes after openAt. The buffer size here sets the unit
// in which the microphone input is built: 2048 samples, or 4096 bytes.
constexpr std::size_t kBufSamples = 2048;

// Each pair is a kind and a number of buffers: zero gives silence, anything else a tone. {{0, 2},
// {1, 6}} is two silent buffers followed by six voiced ones.
Bytes microphone(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::int16_t> s;
    for (auto [kind, buffers] : runs) {
        auto part = kind ? test::tone(kBufSamples * buffers) : std::vector<std::int16_t>(kBufSamples * buffers);
        s.insert(s.end(), part.begin(), part.end());
    }
    return test::samplesToBytes(s);
}

namespace fs = std::filesystem;

struct DurableTakeFixture : ::testing::Test {
    // Declared before rec and so destroyed after it: the recorder goes away while its bench still
    // exists.
    std::unique_ptr<test::AudioBench> bench;
    std::unique_ptr<WaveRecorder> rec;
    fs::path crashed;  // the files as a kill would have left them

    fs::path recording() const { return crashed / "user.zelk"; }
    fs::path table() const { return crashed / "user.zelks"; }

    void open(Bytes input) {
        SimulatedAudioConfig c;
        c.inputData = std::move(input);
        bench = std::make_unique<test::AudioBench>(c);
        crashed = bench->path("crashed");
        fs::create_directories(crashed);
        rec = openAt(bench->path("user.zelk"));
        // At 11025 samples a second a buffer lasts about 186 ms, so 1000 ms is five whole buffers
        // and the sixth silent one ends a take.
        rec->SetRecLast(1000);
    }
    // The table's name is the recording's name plus "s", which is what recording() and table()
    // rely on. A failed open is reported with EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns one.
    std::unique_ptr<WaveRecorder> openAt(const fs::path& file) {
        auto r = std::make_unique<WaveRecorder>();
        r->Filename = file;
        r->SegName = file;
        r->SegName += "s";
        r->OpenDevice();
        EXPECT_TRUE(r->Opened());
        return r;
    }
    // Stops as soon as the take ends; maxBuffers bounds the run if it never does.
    void record(int segment, int maxBuffers = 60) {
        rec->SetCurSegNo(segment);
        rec->StartRecording();
        SimulatedAudio::run(maxBuffers, [&] { return !rec->Recording(); });
    }
    // What a SIGKILL leaves: the files as they are now, the process gone
    // without closing anything.
    void snapshot() {
        // The old copy is removed first because copy_file fails on an existing target, and so that
        // a file which is gone from the bench is gone from the copy too. The recorder is neither
        // flushed nor closed, so only what has already reached the files is copied.
        for (const char* name : {"user.zelk", "user.zelks", "user.zelks.journal"}) {
            fs::remove(crashed / name);
            if (fs::exists(bench->path(name))) fs::copy_file(bench->path(name), crashed / name);
        }
    }
    // An unknown segment or an empty span gives no bytes. The result is cut to the count actually
    // read, so a short read shows up as a different size when takes are compared.
    Bytes takeOf(WaveRecorder& r, int k) {
        SegmentFile::Span s;
        if (!r.GetSegment(k, s) || s.end <= s.start) return {};
        Bytes b(static_cast<std::size_t>(s.end - s.start));
        b.resize(r.ReadRecording(s.start, b.data(), b.size()));
        return b;
    }
    // Plays segment k on the device and returns the bytes heard.
    std::size_t playedBytes(WaveRecorder& r, int k) {
        bench->played.clear();
        // This changes the recorder's current segment and leaves it at k.
        r.SetCurSegNo(k);
        r.PlaySegment();
        SimulatedAudio::run(100, [&] { return !r.SegPlaying(); });
        return bench->played.size();
    }
};

TEST_F(DurableTakeFixture, AnEndedTakeIsListedAndPlayableAfterAKill) {
    open(microphone({{0, 2}, {1, 6}, {0, 10}, {1, 4}, {0, 10}}));
    record(1);
    record(3);
    const Bytes one = takeOf(*rec, 1), three = takeOf(*rec, 3);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(three.empty());
    snapshot();  // no CloseDevice: the header and the table are what the disk holds now

    auto after = openAt(recording());
    EXPECT_EQ(takeOf(*after, 1), one);
    EXPECT_EQ(takeOf(*after, 3), three);
    EXPECT_EQ(playedBytes(*after, 3), three.size()) << "listed but cut short by a stale DataLength";
    // The header takes the first 44 bytes, so the length held in memory must cover the whole rest
    // of the file.
    EXPECT_EQ(after->DataLength, fileSizeOf(recording()) - 44);
    EXPECT_FALSE(fileExists(table().string() + ".journal"));
}

TEST_F(DurableTakeFixture, SegmentNumbersAndRepointedTakesSurviveAKill) {
    open(microphone({{1, 5}, {0, 10}}));
    record(1);
    SegmentFile::Span first;
    ASSERT_TRUE(rec->GetSegment(1, first));
    rec->NewSegment();
    rec->NewSegment();
    // A new table starts with ten segments, so two more make twelve.
    ASSERT_EQ(rec->SegmentCount(), 12);
    rec->SetSegment(12, first.start, first.start + 4096);  // a sentence cut out of a whole take
    rec->ClearSegment(1);
    snapshot();

    auto after = openAt(recording());
    EXPECT_EQ(after->SegmentCount(), 12);
    SegmentFile::Span s;
    ASSERT_TRUE(after->GetSegment(12, s));
    EXPECT_EQ(s.start, first.start);
    EXPECT_EQ(s.end, first.start + 4096);
    // A cleared segment keeps its number: the lookup still succeeds and the span has end 0.
    ASSERT_TRUE(after->GetSegment(1, s));
    EXPECT_EQ(s.end, 0);
}

// The table states a kill can leave around one commit, each repaired at the
// next open: the old entry or the new one, never a mixture.
TEST_F(DurableTakeFixture, StartAfterACrashRepairsWhatItFinds) {
    open(microphone({{1, 5}, {0, 10}, {1, 5}, {0, 10}}));
    record(1);
    SegmentFile::Span old;
    ASSERT_TRUE(rec->GetSegment(1, old));
    record(2);
    SegmentFile::Span fresh;
    ASSERT_TRUE(rec->GetSegment(2, fresh));
    rec->CloseDevice();

    // Builds a journal of 24 bytes: a 4-byte mark, four 4-byte numbers with the segment at offset
    // 8 and its span at 12 and 16, then the low 32 bits of a hash over those first 20 bytes. keep
    // cuts it short: 13 leaves one byte of the span's start and no checksum.
    auto journal = [&](int k, SegmentFile::Span span, std::size_t keep) {
        ByteWriter w;
        w.bytes("ZSJ1");
        w.i32(10);
        w.i32(k);
        w.i32(span.start);
        w.i32(span.end);
        w.u32(static_cast<std::uint32_t>(fnv1a64(w.data())));
        Bytes b = w.take();
        b.resize(keep);
        return b;
    };
    // Entries of 8 bytes follow the first 4 bytes of the table, so segment 1 lies at offset 4 and
    // segment 2 at 12. The table is passed by value, which leaves the caller's copy unchanged for
    // the other cases.
    auto setEntry = [](Bytes table, int k, SegmentFile::Span span) {
        ByteWriter w;
        w.i32(span.start);
        w.i32(span.end);
        std::copy(w.data().begin(), w.data().end(), table.begin() + 4 + 8 * (k - 1));
        return table;
    };
    const Bytes recBytes = readFile(bench->path("user.zelk")).value();
    const Bytes tab = readFile(bench->path("user.zelks")).value();
    Bytes staleHeader = recBytes;
    // These bytes lie inside the 44-byte header, so the takes themselves stay as they were.
    for (std::size_t i = 36; i < 40; ++i) staleHeader.at(i) = 0;
    const SegmentFile::Span moved{fresh.start, fresh.end};  // segment 1 repointed at the second take

    // one and two are the spans expected after opening; an empty journal means that no journal
    // file is written. The damaged journal has a bit flipped in its segment number, so its
    // checksum no longer matches. The cut table keeps 17 bytes: all of entry 1 and five of the
    // eight bytes of entry 2. The cut recording ends 100 bytes into the second take, so only that
    // entry points past it.
    struct Case {
        const char* name;
        Bytes recording, table, journal;
        SegmentFile::Span one, two;
    } cases[] = {
        {"journal cut short: the old entry stays", recBytes, tab, journal(1, moved, 13), old, fresh},
        {"journal whole, table not yet written: the new entry", recBytes, tab, journal(1, moved, 24), moved, fresh},
        {"journal whole, table already written", recBytes, setEntry(tab, 1, moved), journal(1, moved, 24), moved, fresh},
        {"journal damaged", recBytes, tab, [&] { auto j = journal(1, moved, 24); j[9] ^= 1; return j; }(), old, fresh},
        {"header older than the takes", staleHeader, tab, {}, old, fresh},
        {"table cut inside the last entry: dropped", recBytes, Bytes(tab.begin(), tab.begin() + 4 + 8 + 5), {}, old, {}},
        {"entry past the bytes on disk: dropped",
         Bytes(recBytes.begin(), recBytes.begin() + fresh.start + 100), tab, {}, old, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(recording(), c.recording);
        writeFile(table(), c.table);
        fs::path j = table().string() + ".journal";
        removeFile(j);
        if (!c.journal.empty()) writeFile(j, c.journal);
        auto after = openAt(recording());
        SegmentFile::Span one, two;
        ASSERT_TRUE(after->GetSegment(1, one));
        // Segment 2 must still be found when its entry was dropped; it then reads as an empty
        // span.
        ASSERT_TRUE(after->GetSegment(2, two));
        EXPECT_EQ(one.start, c.one.start);
        EXPECT_EQ(one.end, c.one.end);
        EXPECT_EQ(two.start, c.two.start);
        EXPECT_EQ(two.end, c.two.end);
        EXPECT_FALSE(fileExists(j));
        if (one.end > 0) {
            EXPECT_EQ(playedBytes(*after, 1), static_cast<std::size_t>(one.end - one.start));
        }
        // The next case rewrites the same files, so they are released first.
        after->CloseDevice();
    }
}

TEST_F(DurableTakeFixture, AnInterruptedCompactionKeepsEveryTake) {
    open(microphone({{1, 4}, {0, 10}, {1, 4}, {0, 10}, {1, 4}, {0, 10}}));
    record(1);
    record(1);  // the first take becomes dead space
    record(2);
    const Bytes one = takeOf(*rec, 1), two = takeOf(*rec, 2);
    rec->CloseDevice();
    const Bytes oldRec = readFile(bench->path("user.zelk")).value();
    const Bytes oldTab = readFile(bench->path("user.zelks")).value();

    // A complete compaction on a copy gives the new pair.
    writeFile(recording(), oldRec);
    writeFile(table(), oldTab);
    {
        auto c = openAt(recording());
        ASSERT_TRUE(c->CompactFile());
        c->CloseDevice();
    }
    const Bytes newRec = readFile(recording()).value();
    const Bytes newTab = readFile(table()).value();
    // The replaced first take must really be gone from the new file; otherwise the old and new
    // pairs could hold the same offsets and the cases below would prove nothing.
    ASSERT_LT(newRec.size(), oldRec.size());

    // The recording is renamed before the table. With both temporary files present the old pair
    // still belongs together; with only the table's left, the recording is already new and the old
    // table's offsets no longer fit it, so the new table has to be taken. An empty recTemp or
    // tabTemp means that the file does not exist.
    struct Case {
        const char* name;
        Bytes recording, recTemp, table, tabTemp;
    } cases[] = {
        {"killed while copying the takes", oldRec, Bytes(newRec.begin(), newRec.begin() + 5000), oldTab, {}},
        {"killed before the recording was renamed", oldRec, newRec, oldTab, newTab},
        {"killed between the two renames", newRec, {}, oldTab, newTab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(recording(), c.recording);
        writeFile(table(), c.table);
        removeFile(recording().string() + "$$$");
        removeFile(table().string() + "$$$");
        if (!c.recTemp.empty()) writeFile(recording().string() + "$$$", c.recTemp);
        if (!c.tabTemp.empty()) writeFile(table().string() + "$$$", c.tabTemp);
        auto after = openAt(recording());
        EXPECT_EQ(takeOf(*after, 1), one);
        EXPECT_EQ(takeOf(*after, 2), two);
        EXPECT_FALSE(fileExists(recording().string() + "$$$"));
        EXPECT_FALSE(fileExists(table().string() + "$$$"));
        after->CloseDevice();
    }
}

TEST_F(DurableTakeFixture, CompactionStopsARunningTakeFirst) {
    open(microphone({{1, 3}, {0, 10}, {1, 40}}));
    record(1);
    const Bytes one = takeOf(*rec, 1);
    rec->SetCurSegNo(2);
    rec->StartRecording();
    SimulatedAudio::run(8);  // the second take is under way
    ASSERT_EQ(rec->DetectState(), 1);
    ASSERT_TRUE(rec->CompactFile());
    EXPECT_FALSE(rec->Recording());
    // Measured after compaction, so any growth during the next ten steps could only come from the
    // stopped take.
    const std::int64_t size = fileSizeOf(rec->Filename);
    SimulatedAudio::run(10);
    EXPECT_EQ(fileSizeOf(rec->Filename), size) << "the stopped take went on writing into the new file";
    EXPECT_EQ(takeOf(*rec, 1), one);
    SegmentFile::Span two;
    ASSERT_TRUE(rec->GetSegment(2, two));
    EXPECT_EQ(two.end, 0) << "a stopped take is not entered";
}

}  // namespace
}  // namespace zelk
