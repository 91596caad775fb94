// The import of a learner's own material end to end, on fixtures made by
// espeak-ng, sox and ffmpeg: every container, embedded subtitle streams,
// code pages, cue edges, plain text, text alone, songs, the messages a
// learner sees, and the imported lesson read back by the library and played
// through the player at every speed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "MaterialFixtures.h"
#include "audio/AudioFixtures.h"
#include "audio/WavePlayer.h"
#include "common/Gbk.h"
#include "import/MaterialImport.h"
#include "library/BookList.h"
#include "library/LessonLibrary.h"

namespace zelk::importer {
namespace {

using namespace test;

// Speaks one short dialogue once for the suite and keeps the sample range of each sentence as the
// truth the drafts are measured against. The tests write variants of the sound and its texts into
// one shared folder, send them through prepareImport, and compare the resulting draft with that
// truth. Some go on to installImport and read the data file back through the library and the
// player. The shared folder and speech exist only between suite setup and teardown, and a file
// written by one test stays there for the later ones, so new fixtures need names of their own.
class MaterialImport : public ::testing::Test {
protected:
    // The order matters: path() reads dir_ and spoken() reads spoken_, so both must be set before
    // the first fixture is written.
    static void SetUpTestSuite() {
        zelk::test::app();
        dir_ = new QTemporaryDir;
        spoken_ = new Spoken(speakDialogue());
        ASSERT_TRUE(writeFile(path("talk.wav"), authoring::waveFile(spoken_->pcm)));
        ASSERT_TRUE(writeText(path("talk.srt"), bilingualSrt(*spoken_)));
    }
    // Deleting the QTemporaryDir also removes the folder and the fixtures in it.
    static void TearDownTestSuite() {
        delete spoken_;
        delete dir_;
    }
    // Joins a name to the suite's folder and creates nothing, which lets a test name a file that
    // does not exist.
    static fs::path path(const std::string& name) { return fs::path(dir_->path().toStdString()) / name; }
    static const Spoken& spoken() { return *spoken_; }

    // An empty path stands for a part the learner did not choose. Title and subtitle stream keep
    // their defaults; a test that needs a title fills in its own ImportSource.
    static PrepareResult prepare(const fs::path& media, const fs::path& subtitles = {}, const fs::path& text = {}) {
        ImportSource s;
        s.media = media;
        s.subtitles = subtitles;
        s.text = text;
        return prepareImport(s);
    }

    // Every sentence holds its true speech (a little margin for espeak's
    // quiet onsets) and carries both languages.
    static void expectDialogue(const ImportDraft& d, std::int64_t slackMs = 15, std::int64_t shiftMs = 0) {
        // Stops the helper before the loop could index past the dialogue or the truth. It ends
        // only this helper, and the calling test goes on.
        ASSERT_EQ(d.sentences.size(), dialogue().size());
        for (std::size_t i = 0; i < d.sentences.size(); ++i) {
            SCOPED_TRACE(i);
            const DraftSentence& s = d.sentences[i];
            EXPECT_EQ(s.english, dialogue()[i].first);
            EXPECT_EQ(s.chinese, dialogue()[i].second);
            // The inner limits: a sentence may cut at most slackMs from either end of its speech.
            // At 22050 samples a second, 15 ms is about 330 samples.
            EXPECT_LE(s.start, spoken().truth[i].start + samplesOfMs(slackMs));
            EXPECT_GE(s.end, spoken().truth[i].end - samplesOfMs(slackMs));
            // The outer limits: an edge may lie outside the speech by no more than the edge search
            // plus the slack. shiftMs moves both limits along with cues that were written early or
            // late.
            EXPECT_GE(s.start, spoken().truth[i].start + samplesOfMs(shiftMs - kEdgeSearchMs - slackMs));
            EXPECT_LE(s.end, spoken().truth[i].end + samplesOfMs(shiftMs + kEdgeSearchMs + slackMs));
        }
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline Spoken* spoken_ = nullptr;
};

struct Container {
    const char* name;
    const char* file;
    QStringList args;  // between the input and the output
    // Adds the generated picture as the second input, so args must then map 1:v for the picture
    // and 0:a for the voice.
    bool video = false;
    int lagSamples = 4;  // how far the decoded voice may sit from the original
};

// The shift (in samples, within ±200 ms) at which decoded best matches
// original over the half second from at.
int lagOf(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, std::int64_t at) {
    // Tries 4410 samples to either side and compares 11025 samples, half a second at 22050. The
    // original must reach that far past at, since only positions in decoded are checked below.
    const int range = static_cast<int>(samplesOfMs(200)), n = kLessonRate / 2;
    double best = -1e300;
    int lag = 0;
    for (int d = -range; d <= range; ++d) {
        double sum = 0;
        // Every second sample is enough to find the peak and halves the work.
        for (int i = 0; i < n; i += 2) {
            std::int64_t j = at + i + d;
            // Positions outside the decoded sound add nothing to the sum, so a shift near its ends
            // is scored on fewer products.
            if (j < 0 || j >= static_cast<std::int64_t>(decoded.size())) continue;
            sum += double(original[static_cast<std::size_t>(at + i)]) * decoded[static_cast<std::size_t>(j)];
        }
        // A positive lag means the decoded voice comes late. Only a larger sum replaces the best,
        // so the earliest shift wins a tie: a silent decode scores 0 throughout and returns -4410,
        // far beyond what any container below is allowed.
        if (sum > best) best = sum, lag = d;
    }
    return lag;
}

TEST_F(MaterialImport, EveryContainerDecodesInTimeWithItsSubtitles) {
    // This colour source has no end of its own; the -shortest in each video container's arguments
    // stops the file with the voice.
    const QStringList video = {"-f", "lavfi", "-i", "color=c=navy:s=64x48:r=10"};
    const std::vector<Container> containers = {
        {"wav 22050 mono", "talk.wav", {}},
        {"wav 44100 stereo", "c.wav", {"-ar", "44100", "-ac", "2"}},
        {"mp3", "c.mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}},
        {"m4a aac", "c.m4a", {"-c:a", "aac", "-b:a", "96k"}},
        {"ogg vorbis", "c.ogg", {"-c:a", "libvorbis"}},
        {"opus", "c.opus", {"-c:a", "libopus"}},
        {"flac", "c.flac", {"-ar", "48000", "-c:a", "flac"}},
        {"mp4", "c.mp4", {"-map", "1:v", "-map", "0:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}, true},
        // AAC and MP3 in Matroska as ffmpeg writes them lose the encoder's
        // delay note: every FFmpeg player hears them 1024 or 1105 samples
        // late, as we do.
        {"mkv", "c.mkv", {"-map", "1:v", "-map", "0:a", "-c:v", "mpeg4", "-c:a", "aac", "-ac", "2", "-shortest"}, true, 1028},
        {"mkv mp3", "m.mkv", {"-map", "1:v", "-map", "0:a", "-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"}, true, 1105},
        // Opus in WebM: 4 ms of the codec's delay stay (the ffmpeg program
        // drops them itself, not its libraries); no subtitle is that exact.
        {"webm", "c.webm",
         {"-map", "1:v", "-map", "0:a", "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus",
          "-shortest"},
         true, 100},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        fs::path file = path(c.file);
        // talk.wav is the source of the other files, so it is used as it stands instead of being
        // converted onto itself. The std::string makes this a comparison of text, not of pointers.
        if (c.file != std::string("talk.wav")) {
            QStringList args = {"-i", q(path("talk.wav"))};
            if (c.video) args << video;
            ASSERT_TRUE(ffmpeg(args + c.args + QStringList{q(file)}));
        }
        PrepareResult r = prepare(file, path("talk.srt"));
        ASSERT_TRUE(r.ok) << r.message;
        // Compares lengths in seconds. A codec may pad the end a little, hence the 0.1 s; whether
        // the voice itself has moved is measured separately by the lag.
        const double seconds = double(r.draft.audio.size()) / kLessonRate, want = double(spoken().pcm.size()) / kLessonRate;
        EXPECT_NEAR(seconds, want, 0.1);
        // Decoders' priming and padding must not move the voice against the
        // subtitle times.
        const int lag = lagOf(spoken().pcm, r.draft.audio, spoken().truth[0].start);
        EXPECT_LE(std::abs(lag), c.lagSamples);
        expectDialogue(r.draft, 40);
        EXPECT_FALSE(r.draft.song);
    }
}

TEST_F(MaterialImport, EmbeddedTextSubtitleStreamsAreListedAndRead) {
    const std::vector<Container> containers = {
        {"mkv subrip", "e.mkv", {"-c:a", "flac", "-c:s", "srt"}},
        {"mp4 timed text", "e.mp4", {"-c:a", "aac", "-c:s", "mov_text"}},
        {"webm webvtt", "e.webm", {"-c:a", "libopus", "-c:s", "webvtt"}},
        {"mkv ass", "a.mkv", {"-c:a", "libvorbis", "-c:s", "ass"}},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        // The sound is input 0 and the subtitle file input 1. Mapping both puts them into one
        // container with exactly one subtitle stream.
        QStringList args = {"-i", q(path("talk.wav")), "-i", q(path("talk.srt")), "-map", "0:a", "-map", "1:s"};
        ASSERT_TRUE(ffmpeg(args + c.args + QStringList{q(path(c.file))}));
        auto media = MediaFile::open(path(c.file), nullptr);
        ASSERT_TRUE(media);
        int textStreams = 0;
        for (const MediaStream& s : media->info().streams) textStreams += s.textSubtitle;
        EXPECT_EQ(textStreams, 1);
        // No subtitle file is given, so the sentences can only come from the embedded stream.
        // Without such a stream the same call is refused, as talk.wav shows in the test of the
        // messages.
        PrepareResult r = prepare(path(c.file));
        ASSERT_TRUE(r.ok) << r.message;
        expectDialogue(r.draft, 40);
    }
}

TEST_F(MaterialImport, SubtitleCodePagesReachTheSentences) {
    const std::string srt = bilingualSrt(spoken());
    // The little-endian byte order mark. The loop below must therefore write the low byte of each
    // UTF-16 unit first: U+65E9 becomes E9 65.
    std::string utf16 = "\xFF\xFE";
    for (QChar ch : QString::fromStdString(srt)) {
        utf16 += static_cast<char>(ch.unicode() & 0xFF);
        utf16 += static_cast<char>(ch.unicode() >> 8);
    }
    // Three encodings of the same subtitles. The GBK file carries no mark, so its encoding has to
    // be found from the bytes themselves.
    const std::map<std::string, std::string> files = {
        {"gbk.srt", *utf8ToGbk(srt)}, {"bom.srt", "\xEF\xBB\xBF" + srt}, {"utf16.srt", utf16}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeText(path(name), bytes));
        PrepareResult r = prepare(path("talk.wav"), path(name));
        ASSERT_TRUE(r.ok) << r.message;
        expectDialogue(r.draft);
    }
}

TEST_F(MaterialImport, CueEdgesMoveOutOfTheWordsTheyCut) {
    // Cues 100 ms late and 100 ms early: each edge that falls into a word
    // moves to the pause next to it.
    for (int shift : {100, -100}) {
        SCOPED_TRACE(shift);
        ASSERT_TRUE(writeText(path("shifted.srt"), bilingualSrt(spoken(), shift)));
        PrepareResult r = prepare(path("talk.wav"), path("shifted.srt"));
        ASSERT_TRUE(r.ok) << r.message;
        // With +100 a cue starts 100 ms inside its sentence, and the start must come back to
        // within 15 ms of the true one, while the late end already lies in the pause. With -100
        // the roles of start and end are swapped.
        expectDialogue(r.draft, 15, shift);
    }
}

TEST_F(MaterialImport, PlainTextIsAlignedByThePauses) {
    std::string text;
    for (const auto& [en, zh] : dialogue()) text += en + "\n" + zh + "\n";
    ASSERT_TRUE(writeText(path("talk.txt"), text));
    // The text holds no times at all. The three sentences must be placed from the silence around
    // the speech and the 0.8 s between sentences, and still meet the default 15 ms slack.
    PrepareResult r = prepare(path("talk.wav"), {}, path("talk.txt"));
    ASSERT_TRUE(r.ok) << r.message;
    expectDialogue(r.draft);

    // One sentence more than the audio has: the longest stretch is cut.
    ASSERT_TRUE(writeText(path("more.txt"), text + "An extra sentence.\n"));
    PrepareResult more = prepare(path("talk.wav"), {}, path("more.txt"));
    ASSERT_TRUE(more.ok) << more.message;
    // Four texts for three spoken sentences: none may be dropped, even though the last has no
    // speech of its own.
    EXPECT_EQ(more.draft.sentences.size(), 4u);
}

TEST_F(MaterialImport, TextAloneIsSpokenWithPauses) {
    std::string text;
    // The English sentences share one line, so they have to be split at their punctuation. The
    // single Chinese line after them belongs to the last one, which the check on sentence 2
    // confirms.
    for (const auto& [en, zh] : dialogue()) text += en + " ";
    ASSERT_TRUE(writeText(path("alone.txt"), text + "\n" + dialogue()[2].second + "\n"));
    PrepareResult r = prepare({}, {}, path("alone.txt"));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.draft.sentences.size(), 3u);
    EXPECT_EQ(r.draft.sentences[2].chinese, dialogue()[2].second);
    // All the voice lies in the sentences, in their order.
    for (const Range& v : voicedStretches(r.draft.audio)) {
        bool inside = false;
        // One sentence must hold the whole stretch; a voice running across the boundary between
        // two fails.
        for (const DraftSentence& s : r.draft.sentences) inside = inside || (s.start <= v.start && v.end <= s.end);
        EXPECT_TRUE(inside) << v.start << ".." << v.end;
    }
    // Strictly greater, so touching sentences fail: a gap has to remain between them.
    for (std::size_t i = 1; i < 3; ++i) EXPECT_GT(r.draft.sentences[i].start, r.draft.sentences[i - 1].end);
}

TEST_F(MaterialImport, LyricsMakeASongWithTheVoiceTakenOutOfTheBacking) {
    // A voice in the middle over a backing that differs between the channels.
    const authoring::Pcm& voice = spoken().pcm;
    std::vector<std::int16_t> stereo;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        double t = double(i) / kLessonRate;
        // The voice is equal in both channels while the backing is 330 Hz on one side and 440 Hz
        // on the other. The difference of the channels thus holds only the tones, which is what
        // makes the voice removable.
        stereo.push_back(authoring::clip16(voice[i] * 0.7 + 3000 * std::sin(2 * M_PI * 330 * t)));
        stereo.push_back(authoring::clip16(voice[i] * 0.7 + 3000 * std::sin(2 * M_PI * 440 * t)));
    }
    // The header comes out for mono, so the fields that depend on the channel count are patched
    // below. At 22050 frames of 4 bytes the rate is 88200 bytes a second, or 0x15888, stored as 88
    // 58 01. The data length already counts both channels.
    Bytes wav = authoring::waveHeader(static_cast<std::uint32_t>(stereo.size() * 2), kLessonRate);
    wav[22] = 2;                                                     // channels
    wav[28] = static_cast<std::uint8_t>((kLessonRate * 4) & 0xFF);  // bytes per second
    wav[29] = static_cast<std::uint8_t>((kLessonRate * 4) >> 8);
    wav[30] = static_cast<std::uint8_t>(((kLessonRate * 4) >> 16) & 0xFF);
    wav[32] = 4;  // block align
    for (std::int16_t s : stereo) wav.push_back(static_cast<std::uint8_t>(s & 0xFF)), wav.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    ASSERT_TRUE(writeFile(path("song.wav"), wav));
    ASSERT_TRUE(ffmpeg({"-i", q(path("song.wav")), "-c:a", "libmp3lame", "-b:a", "128k", q(path("song.mp3"))}));
    std::string lrc = "[ti:Song]\n[offset:100]\n";
    for (std::size_t i = 0; i < dialogue().size(); ++i) {
        // The tags are written 100 ms late and the offset line takes that back, so the expected
        // starts are the true ones. Tags hold hundredths: a start at 1234 ms becomes 1334 and is
        // written as [00:01.33], losing 4 ms. The 20 ms added to the tolerance below covers this.
        std::int64_t ms = msOfSamples(spoken().truth[i].start) + 100;
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%02lld:%02lld.%02lld]", static_cast<long long>(ms / 60000),
                      static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000 / 10));
        // Both languages carry the same tag, and the two lines must become one sentence with a
        // translation instead of two sentences.
        lrc += tag + dialogue()[i].first + "\n" + tag + dialogue()[i].second + "\n";
    }
    ASSERT_TRUE(writeText(path("song.lrc"), lrc));
    PrepareResult r = prepare(path("song.mp3"), path("song.lrc"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.draft.song);
    // Voice and backing must match sample for sample in length, as one set of sentence positions
    // serves both.
    ASSERT_EQ(r.draft.accompaniment.size(), r.draft.audio.size());
    ASSERT_EQ(r.draft.sentences.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.draft.sentences[i].english, dialogue()[i].first);
        EXPECT_EQ(r.draft.sentences[i].chinese, dialogue()[i].second);
        EXPECT_NEAR(double(r.draft.sentences[i].start), double(spoken().truth[i].start), double(samplesOfMs(kEdgeSearchMs + 20)));
    }
    // The backing keeps its level where the voice sings; the voice is gone.
    auto rmsOver = [](const std::vector<std::int16_t>& v, const Range& at) {
        // Root mean square level over a range, which must be non-empty and lie inside the samples.
        double s = 0;
        for (std::int64_t i = at.start; i < at.end; ++i) s += double(v[static_cast<std::size_t>(i)]) * v[static_cast<std::size_t>(i)];
        return std::sqrt(s / double(at.end - at.start));
    };
    // The quiet range stops 100 ms before the first word, so it holds the backing alone and gives
    // the level to compare with.
    const Range sung = spoken().truth[0], quiet{0, spoken().truth[0].start - samplesOfMs(100)};
    // Shows first that the voice is clearly audible in the normal sound; otherwise the even level
    // of the accompaniment would prove nothing.
    EXPECT_GT(rmsOver(r.draft.audio, sung), 1.3 * rmsOver(r.draft.audio, quiet));
    EXPECT_NEAR(rmsOver(r.draft.accompaniment, sung), rmsOver(r.draft.accompaniment, quiet),
                0.15 * rmsOver(r.draft.accompaniment, quiet));

    zelk::test::AudioBench bench;
    AppDir appDir(bench.path("data"));
    InstallResult in = installImport(r.draft, appDir, 46000);
    ASSERT_TRUE(in.ok) << in.message;
    auto trailer = readDataFileTrailer(in.dataFile);
    ASSERT_TRUE(trailer);
    ASSERT_EQ(trailer->lessons.size(), 1u);
    const LessonRecord& rec = trailer->lessons[0];
    EXPECT_TRUE(rec.isSong());
    EXPECT_EQ(rec.accompLength, rec.lessonLength);
    // The accompaniment is stored behind the lesson's own sound and must not overlap it.
    EXPECT_GE(rec.accompStart, rec.lessonStart + rec.lessonLength);
}

TEST_F(MaterialImport, WhatTheLearnerIsToldWhenAFileCannotBeUsed) {
    ASSERT_TRUE(writeText(path("noise.mp3"), std::string(5000, '\x5a')));
    // The second cue's arrow lacks a dash. Its timing line is the sixth of the file, the line the
    // message has to name.
    ASSERT_TRUE(writeText(path("broken.srt"), "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:03,000 -> 00:00:04,000\nx\n"));
    ASSERT_TRUE(writeText(path("late.srt"), bilingualSrt(spoken()) + "4\n00:00:30,000 --> 00:00:31,000\nToo late.\n"));
    ASSERT_TRUE(writeText(path("empty.srt"), "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\n   \n"));
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    ASSERT_TRUE(writeText(path("binary.srt"), std::string("\x00\x01\x02", 3)));
    struct Case {
        fs::path media, subtitles;
        // Fragments that must all occur in the message, in any order; the wording around them is
        // left open.
        std::vector<std::string> parts;
    } cases[] = {
        {path("noise.mp3"), path("talk.srt"), {kCannotOpenMedia, "noise.mp3"}},
        {path("missing.mkv"), path("talk.srt"), {kCannotOpenMedia}},
        {path("talk.wav"), path("broken.srt"), {"字幕文件无法解析", "第 6 行"}},
        {path("talk.wav"), path("late.srt"), {"字幕比媒体长", "第 16 行", "00:00:30.000"}},
        {path("talk.wav"), path("empty.srt"), {"没有带文字的句子"}},
        {path("talk.wav"), path("binary.srt"), {"编码无法识别"}},
        {path("talk.wav"), path("nothing.srt"), {"无法打开字幕文件"}},
        {path("talk.wav"), {}, {"请选择字幕文件或文本文件"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media.filename().string() + " " + c.subtitles.filename().string());
        PrepareResult r = prepare(c.media, c.subtitles);
        EXPECT_FALSE(r.ok);
        // A file that cannot be used is a failure with a message, not a cancelled import.
        EXPECT_FALSE(r.cancelled);
        for (const std::string& p : c.parts) EXPECT_NE(r.message.find(p), std::string::npos) << r.message;
    }
}

TEST_F(MaterialImport, AWaveDeclaringTwoGigabytesHoldsOnlyWhatIsThere) {
    // Two real seconds, 44100 samples, so the speech must be at least that long.
    Bytes wav = authoring::waveFile(authoring::Pcm(spoken().pcm.begin(), spoken().pcm.begin() + 2 * kLessonRate));
    const std::uint32_t declared = 0x7FFFFF00u;
    for (int k = 0; k < 4; ++k) {
        // Overwrites the RIFF size at offset 4 and the data size at offset 40, low byte first. The
        // RIFF size counts 36 header bytes more: 0x7FFFFF24, stored as 24 FF FF 7F.
        wav[static_cast<std::size_t>(4 + k)] = static_cast<std::uint8_t>(((declared + 36) >> (8 * k)) & 0xFF);
        wav[static_cast<std::size_t>(40 + k)] = static_cast<std::uint8_t>((declared >> (8 * k)) & 0xFF);
    }
    ASSERT_TRUE(writeFile(path("huge.wav"), wav));
    ASSERT_TRUE(writeText(path("first.srt"), "1\n" + srtClock(msOfSamples(spoken().truth[0].start)) + " --> " +
                                                 srtClock(msOfSamples(spoken().truth[0].start) + 1000) + "\nGood morning\n"));
    PrepareResult r = prepare(path("huge.wav"), path("first.srt"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(double(r.draft.audio.size()) / kLessonRate, 2.0, 0.01);
    // The declared size would be over a billion samples. Staying below ten minutes' worth, about
    // 13 million, shows that no memory was reserved on the header's word.
    EXPECT_LT(r.draft.audio.capacity(), std::size_t(kLessonRate) * 600);
    EXPECT_EQ(r.draft.sentences.size(), 1u);
}

TEST_F(MaterialImport, BoundariesMovedByTheLearnerStayInOrder) {
    PrepareResult r = prepare(path("talk.wav"), path("talk.srt"));
    ASSERT_TRUE(r.ok);
    ImportDraft& d = r.draft;
    // Taken before any move, since the first one changes the draft and later checks still need the
    // old positions.
    const std::int64_t firstEnd = d.sentences[0].end, secondStart = d.sentences[1].start;
    // The arguments are the draft, the sentence's index from 0, true for its end or false for its
    // start, and the new position in samples.
    EXPECT_TRUE(moveBoundary(d, 0, true, firstEnd + 100));
    EXPECT_EQ(d.sentences[0].end, firstEnd + 100);
    EXPECT_FALSE(moveBoundary(d, 0, true, secondStart + 1));             // into the next sentence
    EXPECT_FALSE(moveBoundary(d, 1, false, d.sentences[0].end - 1));     // into the one before
    EXPECT_FALSE(moveBoundary(d, 1, false, d.sentences[1].end - 10));    // shorter than 100 ms
    EXPECT_FALSE(moveBoundary(d, 9, false, 0));
    // Touching is allowed: a sentence may start exactly where the one before ends.
    EXPECT_TRUE(moveBoundary(d, 1, false, d.sentences[0].end));
}

// Renders one range through the player at a speed, as the client plays it.
struct Rendered {
    // Sound bytes that reached the simulated device.
    std::size_t bytes = 0;
    // True only if the end of play was reported exactly once.
    bool done = false;
};

Rendered render(zelk::test::AudioBench& bench, const fs::path& lesson, int from, int to, int speed) {
    WavePlayer player;
    player.Filename = lesson;
    player.SpeedDataFile = speedDataFileFor(lesson);
    player.OpenFiles();
    EXPECT_TRUE(player.Opened());
    EXPECT_TRUE(player.SpeedDataOpened());
    player.SetPlaySpeed(speed);
    zelk::test::MessageLog log(&player);
    // The bench is shared by all renders of a test, so earlier sound must go before the bytes are
    // counted.
    bench.played.clear();
    // from and to are byte positions in the lesson's sound, not samples.
    player.SetPlayStart(from);
    player.SetPlayEnd(to);
    player.Play();
    // Runs the simulated device until the end of play is reported or the limit is reached; in the
    // second case done stays false and the caller's check fails.
    SimulatedAudio::run(1000000, [&] { return log.count(PlayDoneMessage) > 0; });
    Rendered r{bench.played.size(), log.count(PlayDoneMessage) == 1};
    player.CloseFiles();
    return r;
}

TEST_F(MaterialImport, AnImportedLessonLoadsLikeADownloadAndPlaysAtEverySpeed) {
    ImportSource source;
    source.media = path("talk.wav");
    source.subtitles = path("talk.srt");
    source.title = "我的对话 My dialogue";
    PrepareResult r = prepareImport(source);
    ASSERT_TRUE(r.ok) << r.message;
    zelk::test::AudioBench bench;
    AppDir appDir(bench.path("data"));
    InstallResult first = installImport(r.draft, appDir, 46001.5);
    ASSERT_TRUE(first.ok) << first.message;
    // Installing the same draft again must add a second lesson under the next number, not replace
    // the first.
    InstallResult second = installImport(r.draft, appDir, 46002.5);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(first.dataFile.filename(), "MY0001a.zelk");
    EXPECT_EQ(second.dataFile.filename(), "MY0002a.zelk");

    // The learner's book lists both; the next start takes both files up.
    BookListParse book = readBookListFile(first.bookList);
    ASSERT_EQ(book.status, BookListStatus::Ok);
    EXPECT_EQ(book.list.magic, "zelk_List");
    EXPECT_EQ(gbkToUtf8(book.list.title), kOwnBookTitle);
    ASSERT_EQ(book.list.entries.size(), 2u);
    EXPECT_EQ(book.list.entries[1].fileName, "MY0002a.zelk");
    EXPECT_EQ(gbkToUtf8(book.list.entries[0].title), source.title);
    LessonLibrary library;
    // Only the default file is listed, so the two lessons found afterwards must have been added by
    // the load itself.
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, appDir, {});
    ASSERT_EQ(library.lessons.size(), 2u);
    EXPECT_EQ(library.lessons[0].record.lessonId, book.list.entries[0].lessonId);
    EXPECT_FALSE(fileExists(appDir.path("Download\\FileNameList.zelk")));

    OpenLesson lesson;
    std::string message;
    // Lessons are numbered from 1 here: 1 opens library.lessons[0].
    ASSERT_TRUE(loadLesson(library, appDir, 1, lesson, &message)) << message;
    ASSERT_EQ(lesson.sentences.size(), 3u);
    const fs::path file = resolveDataFile(appDir, library.dataFiles[library.lessons[0].fileIndex]);
    EXPECT_TRUE(fileExists(speedDataFileFor(file)));
    // Expected bytes played per byte of the sentence. Speeds 0 to 4 stretch the sound, 5 and 6
    // leave its length alone, and 7 to 12 shorten it to half. A sentence of 88200 bytes gives
    // about 161700 at speed 0 and 44100 at speed 12.
    static const double ratio[13] = {11 / 6.0, 10 / 6.0, 9 / 6.0, 8 / 6.0, 7 / 6.0, 1, 1, 11 / 12.0, 10 / 12.0, 9 / 12.0, 8 / 12.0, 7 / 12.0, 0.5};
    for (std::size_t i = 0; i < lesson.sentences.size(); ++i) {
        const Sentence& s = lesson.sentences[i];
        SCOPED_TRACE(i);
        // The draft counts 16-bit samples and the lesson counts bytes, hence the factor 2.
        EXPECT_EQ(s.start, 2 * r.draft.sentences[i].start);
        EXPECT_EQ(gbkToUtf8(lesson.textList[static_cast<std::size_t>(s.englishText)]), dialogue()[i].first);
        ASSERT_GE(s.chineseText, 1);
        EXPECT_EQ(gbkToUtf8(lesson.textList[static_cast<std::size_t>(s.chineseText)]), dialogue()[i].second);
        for (int speed = 0; speed <= 12; ++speed) {
            SCOPED_TRACE(speed);
            Rendered out = render(bench, file, s.start, s.start + s.length, speed);
            EXPECT_TRUE(out.done);
            // The tolerance is relative, 8% of the expected ratio, so slow and fast speeds are
            // judged alike.
            EXPECT_NEAR(double(out.bytes) / s.length, ratio[speed], 0.08 * ratio[speed]);
        }
    }
    releaseLesson(library, lesson);
}

TEST_F(MaterialImport, MoreThanEightHundredCuesBecomeTwoLessonsOfOneFile) {
    // 850 short tones with gaps: one cue each.
    authoring::Pcm pcm;
    std::string srt;
    for (int i = 0; i < 850; ++i) {
        // Taken before the silence is added, so the cue's 200 ms land on the start of the tone.
        // The 801st cue starts at 800 * 400 + 200 ms, written 00:05:20,200.
        std::int64_t at = static_cast<std::int64_t>(pcm.size());
        authoring::appendSilence(pcm, 0.2);
        for (int k = 0; k < kLessonRate / 5; ++k) pcm.push_back(authoring::clip16(6000 * std::sin(2 * M_PI * 180 * k / kLessonRate)));
        srt += std::to_string(i + 1) + "\n" + srtClock(msOfSamples(at) + 200) + " --> " + srtClock(msOfSamples(at) + 400) +
               "\nTone " + std::to_string(i + 1) + "\n\n";
    }
    authoring::appendSilence(pcm, 0.5);
    ASSERT_TRUE(writeFile(path("tones.wav"), authoring::waveFile(pcm)));
    ASSERT_TRUE(writeText(path("tones.srt"), srt));
    PrepareResult r = prepare(path("tones.wav"), path("tones.srt"));
    ASSERT_TRUE(r.ok) << r.message;
    // The draft still holds all cues in one list; the split into lessons shows only after
    // installing.
    ASSERT_EQ(r.draft.sentences.size(), 850u);
    zelk::test::AudioBench bench;
    AppDir appDir(bench.path("data"));
    InstallResult in = installImport(r.draft, appDir, 46003);
    ASSERT_TRUE(in.ok) << in.message;
    ASSERT_EQ(in.entries.size(), 2u);
    auto trailer = readDataFileTrailer(in.dataFile);
    ASSERT_TRUE(trailer);
    ASSERT_EQ(trailer->lessons.size(), 2u);
    EXPECT_EQ(trailer->lessons[0].sentenceCount, 800);
    EXPECT_EQ(trailer->lessons[1].sentenceCount, 50);
    // The second lesson's sound follows the first without a gap or an overlap.
    EXPECT_EQ(trailer->lessons[0].lessonStart + trailer->lessons[0].lessonLength, trailer->lessons[1].lessonStart);
    LessonLibrary library;
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, appDir, {});
    ASSERT_EQ(library.lessons.size(), 2u);
    OpenLesson second;
    ASSERT_TRUE(loadLesson(library, appDir, 2, second));
    // Positions start again in the second lesson: its sentence 0 is cue 801 of the subtitle file.
    EXPECT_EQ(gbkToUtf8(second.textList[static_cast<std::size_t>(second.sentences[0].englishText)]), "Tone 801");
}

}  // namespace
}  // namespace zelk::importer
