// The sub-scores of a take against a lesson sentence with exact pitch marks:
// the same melody in another register scores high, the wrong melody, a flat
// one, pauses, a late start and a slow take are caught with their hints.
#include <gtest/gtest.h>

#include "prosody/SubScores.h"
#include "prosody/TestSignals.h"

namespace zelk::prosody {
namespace {

// A lesson at 22050 Hz: 0.1 s of silence, a voiced glide, 0.1 s of silence.
struct Lesson {
    std::vector<std::int16_t> audio;
    // Byte offsets into the 16-bit audio, two per sample, as are from and to.
    std::vector<std::int32_t> marks;
    std::int64_t from = 0, to = 0;

    explicit Lesson(Glide g) {
        g.sampleRate = 22050;
        // The resonance moves from 500 to 2500 Hz over the sentence. Take::voice uses the same
        // scale, so a given part of a take carries the same resonance as that part of the lesson,
        // whatever its pitch.
        g.formantFromHz = 500, g.formantToHz = 2500;
        const std::size_t lead = 2205;
        audio.assign(lead, 0);
        auto voice = glideSamples(g);
        audio.insert(audio.end(), voice.begin(), voice.end());
        audio.insert(audio.end(), lead, 0);
        // glideMarks counts from the start of the glide, so each mark moves by the 2 * 2205 = 4410
        // bytes of leading silence. The marks must come from the same g as the samples, after its
        // rate is set.
        for (std::int32_t m : glideMarks(g)) marks.push_back(m + static_cast<std::int32_t>(2 * lead));
        to = static_cast<std::int64_t>(2 * audio.size());
    }
    LessonSentence sentence() const { return {audio, 22050, marks, from, to}; }
};

// A take at 11025 Hz: the recorder's pre-roll of quiet, then the pieces.
struct Take {
    // 2048 samples are about 0.19 s at 11025 Hz, and they count towards the measured start time.
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(2048, 0);
    // Each piece is one part of the sentence: it carries that part's resonance.
    Take& voice(Glide g, double part0 = 0, double part1 = 1) {
        g.sampleRate = 11025;
        // For the first half, parts 0 to 0.5 give 500 to 1500 Hz; parts 0.5 to 1 then go on from
        // 1500 to 2500.
        g.formantFromHz = 500 + 2000 * part0, g.formantToHz = 500 + 2000 * part1;
        auto v = glideSamples(g);
        samples.insert(samples.end(), v.begin(), v.end());
        return *this;
    }
    Take& quiet(double seconds) {
        samples.insert(samples.end(), static_cast<std::size_t>(seconds * 11025), 0);
        return *this;
    }
    TakeRecording recording() const { return {samples, 11025}; }
};

const Glide kQuestion{120, 260, 1.2};  // rising to the end

TEST(SubScores, TheSameMelodyInAnotherVoiceScoresHigh) {
    Lesson lesson(kQuestion);
    Take take;
    // 433 / 200 and 260 / 120 are both about 2.17, a rise of some 13.4 semitones, so only register
    // and pace differ from the lesson.
    take.voice({200, 433, 1.3}).quiet(0.3);  // same rise, a higher voice, a little slower
    ProsodyReport r = analyseTake(lesson.sentence(), take.recording(), 110);
    EXPECT_GE(r.intonation.score, 85) << r.measures.correlation << " " << r.measures.rangeRatio;
    EXPECT_TRUE(r.intonation.hint.empty());
    EXPECT_GE(r.fluency.score, 85);
    EXPECT_TRUE(r.fluency.hint.empty());
    EXPECT_GT(r.measures.voicedPairs, 80);
    EXPECT_EQ(r.measures.extraPauses, 0);
    // Both contours sit around their own median.
    EXPECT_EQ(r.lesson.size(), frameCount(lesson.audio.size(), 22050));
    EXPECT_EQ(r.take.size(), frameCount(take.samples.size(), 11025));
    EXPECT_GT(r.lesson.voicedCount(), 100u);
}

struct MelodyCase {
    const char* name;
    Glide take;
    const char* hint;
};

class WrongMelody : public ::testing::TestWithParam<MelodyCase> {};

// The control take has the lesson's melody in a higher voice. Scoring below it as well as below 60
// shows that the melody costs the points, not the change of voice.
TEST_P(WrongMelody, ScoresLowWithItsHint) {
    Lesson lesson(kQuestion);
    Take take;
    take.voice(GetParam().take).quiet(0.3);
    ProsodyReport same = analyseTake(lesson.sentence(), Take().voice({200, 433, 1.3}).quiet(0.3).recording(), 110);
    ProsodyReport r = analyseTake(lesson.sentence(), take.recording(), 110);
    EXPECT_LT(r.intonation.score, 60);
    EXPECT_LT(r.intonation.score, same.intonation.score);
    EXPECT_EQ(r.intonation.hint, GetParam().hint);
}

// The flat take is expected to get the rise hint, not kHintFlat: a missing final rise comes first.
// The narrow take does rise, but by only about 2.8 semitones against the lesson's 13.4, so it gets
// kHintFlat.
INSTANTIATE_TEST_SUITE_P(Takes, WrongMelody,
                         ::testing::Values(MelodyCase{"falling", {260, 130, 1.2}, kHintRiseAtEnd},
                                           MelodyCase{"flat", {180, 180, 1.2}, kHintRiseAtEnd},
                                           MelodyCase{"narrow", {170, 200, 1.2}, kHintFlat}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubScores, AFallingLessonAndARisingTakeAsksForAFall) {
    Lesson lesson({260, 120, 1.2});
    ProsodyReport r = analyseTake(lesson.sentence(), Take().voice({150, 300, 1.2}).quiet(0.3).recording(), 110);
    EXPECT_LT(r.intonation.score, 40);
    EXPECT_EQ(r.intonation.hint, kHintFallAtEnd);
}

struct FluencyCase {
    const char* name;
    // Held by value: the chained calls return a reference to a temporary Take, which is copied
    // here before that temporary ends.
    Take take;
    const char* hint;
};

TEST(SubScores, PausesLateStartsAndSlowTakesLoseFluency) {
    Lesson lesson(kQuestion);
    // Each case changes one thing. The paused take splits the glide at 177 Hz, the geometric mean
    // of 120 and 260, and its voiced parts still add up to 1.2 s. The slow and fast takes last
    // about 2.2 and 0.4 times the lesson's glide.
    const FluencyCase cases[] = {
        {"pause inside", Take().voice({120, 177, 0.6}, 0, 0.5).quiet(0.7).voice({177, 260, 0.6}, 0.5, 1).quiet(0.3), kHintPause},
        {"late start", Take().quiet(1.8).voice({120, 260, 1.2}).quiet(0.3), kHintLate},
        {"slow", Take().voice({120, 260, 2.6}).quiet(0.3), kHintSlow},
        {"fast", Take().voice({120, 260, 0.5}).quiet(0.3), kHintFast},
    };
    for (const FluencyCase& c : cases) {
        ProsodyReport r = analyseTake(lesson.sentence(), c.take.recording(), 100);
        EXPECT_LT(r.fluency.score, 75) << c.name;
        EXPECT_EQ(r.fluency.hint, c.hint) << c.name;
    }
    // The checks below pick cases by index, so the pause must stay first and the late start
    // second.
    ProsodyReport paused = analyseTake(lesson.sentence(), cases[0].take.recording(), 100);
    EXPECT_EQ(paused.measures.extraPauses, 1);
    EXPECT_NEAR(paused.measures.extraPauseSeconds, 0.7, 0.1);
    ProsodyReport late = analyseTake(lesson.sentence(), cases[1].take.recording(), 100);
    // Start time is counted from the beginning of the recording, pre-roll included: 0.186 + 1.8 =
    // 1.986 s.
    EXPECT_NEAR(late.measures.startSeconds, 2048 / 11025.0 + 1.8, 0.05);
}

TEST(SubScores, ASilentTakeScoresNothing) {
    Lesson lesson(kQuestion);
    ProsodyReport r = analyseTake(lesson.sentence(), Take().quiet(2).recording(), 1);
    for (const SubScore* s : {&r.intonation, &r.rhythm, &r.fluency}) {
        EXPECT_EQ(s->score, 0);
        EXPECT_EQ(s->hint, kHintNoVoice);
    }
    EXPECT_EQ(r.take.voicedCount(), 0u);
}

TEST(SubScores, RhythmStartsFromTheExistingScore) {
    struct {
        // The rows fit a straight line from 1..120 to 0..100, rounded to nearest: 60 gives 59 /
        // 119 = 49.6, so 50, and 104 gives 86.6, so 87. Scores of 0 and 500 are clamped to the
        // ends.
        int score, hundred;
    } table[] = {{1, 0}, {120, 100}, {0, 0}, {500, 100}, {60, 50}, {104, 87}};
    for (auto [score, hundred] : table) EXPECT_EQ(existingScoreOnHundred(score), hundred) << score;
    Lesson lesson(kQuestion);
    Take take;
    take.voice({200, 433, 1.3}).quiet(0.3);
    // The same take is analysed twice and only the existing score differs, 120 against 20, or 100
    // against 16 on the hundred scale. The gap in rhythm can therefore come from nothing else.
    int good = analyseTake(lesson.sentence(), take.recording(), 120).rhythm.score;
    int poor = analyseTake(lesson.sentence(), take.recording(), 20).rhythm.score;
    EXPECT_GT(good, poor + 40);
}

}  // namespace
}  // namespace zelk::prosody
