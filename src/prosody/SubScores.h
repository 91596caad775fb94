#pragma once
// The three sub-scores of a take beside its score: intonation (语调), rhythm
// (节奏) and fluency (流利), each 0..100 with a one-line hint when it is low.
// The lesson's contour comes from its pitch marks, the take's from the pitch
// tracker; the take is lined up with the sentence by its spectral frames.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prosody/Alignment.h"
#include "prosody/Contour.h"

namespace zelk::prosody {

struct SubScore {
    int score = 0;     // 0..100
    std::string hint;  // UTF-8, empty when the score is good
};

// The lesson sentence: the lesson's whole data chunk (16-bit mono), its pitch
// marks (bytes into it) and the sentence's range (bytes).
struct LessonSentence {
    std::span<const std::int16_t> audio;
    int sampleRate = 22050;
    std::span<const std::int32_t> marks;
    std::int64_t from = 0, to = 0;
};

struct TakeRecording {
    std::span<const std::int16_t> samples;
    int sampleRate = 11025;
};

// What the scores were made of, for the tool and the tests.
struct ProsodyMeasures {
    int voicedPairs = 0;              // lined-up frames voiced in both
    double correlation = 0;           // of the two semitone contours over those frames
    double rangeRatio = 0;            // take's spread / lesson's spread (semitones)
    double lessonEnd = 0, takeEnd = 0;  // semitones of the last sixth of the voiced frames above their mean
    double stressShiftMs = 0;         // mean timing error of the lesson's stressed syllables
    int stresses = 0;
    int existingScore = 0;            // the take's score (1..120) the rhythm builds on
    double rateRatio = 0;             // lesson speaking time / take speaking time
    int extraPauses = 0;              // pauses in the take the lesson does not have
    double extraPauseSeconds = 0;
    double startSeconds = 0;          // from the take's beginning to its first speech
};

struct ProsodyReport {
    Contour lesson, take;
    std::vector<double> lessonSemitones, takeSemitones;
    FrameSpan lessonSpeech, takeSpeech;
    std::vector<std::size_t> lessonToTake;  // take frame per lesson frame of lessonSpeech
    SubScore intonation, rhythm, fluency;
    ProsodyMeasures measures;
};

// The pre-roll the recorder keeps before the voice that started a take.
inline constexpr double kTakePreRollSeconds = 4096.0 / 22050.0;

ProsodyReport analyseTake(const LessonSentence& lesson, const TakeRecording& take, int existingScore);

// The existing score 1..120 on the 0..100 scale of the sub-scores.
int existingScoreOnHundred(int score);

// The hints, as shown.
inline constexpr char kHintRiseAtEnd[] = "句尾应该上扬";
inline constexpr char kHintFallAtEnd[] = "句尾应该下降";
inline constexpr char kHintFlat[] = "语调偏平";
inline constexpr char kHintTooWide[] = "语调起伏过大";
inline constexpr char kHintMelody[] = "语调和原声不像，请多听原声";
inline constexpr char kHintNoVoice[] = "没有听清您的声音，请大声跟读";
inline constexpr char kHintStress[] = "重读音节没有跟上原声";
inline constexpr char kHintRhythm[] = "节奏和原声差得较多";
inline constexpr char kHintPause[] = "句中不要停顿";
inline constexpr char kHintLate[] = "听完原声要及时开口";
inline constexpr char kHintSlow[] = "语速偏慢";
inline constexpr char kHintFast[] = "语速偏快";

}  // namespace zelk::prosody
