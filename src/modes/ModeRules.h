#pragma once
// The rules the practice screens share, free of widgets: which sentence comes
// next, the study points of a take, the counters of SentenceStudy, the range
// played along with a take, the option flags and how they exclude each other,
// and the sentence text shown on the follow-reading screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryTypes.h"

namespace zelk {

inline constexpr std::int32_t kMaxTakeCount = 19780906;  // all screens together
inline constexpr std::int32_t kMaxScreenTakes = 21025;   // per screen
inline constexpr int kSlowestSpeedBar = -6, kFastestSpeedBar = 6;
inline constexpr int kSpeedOfBarZero = 6;  // bar position p plays at speed number p + 6

// The option flags of the screens, kept for the whole run of the program.
// Toggles keep their mutual rules; the button shows the flag.
struct ModeOptions {
    bool LoopPlayback = false;
    bool AutoFollow = false;
    bool FollowLeadVoice = false;
    bool FollowLeadMusic = false;
    bool AutoSpeed = false;
    bool RoleLeadVoice = false;
    bool TextLeadVoice = false;
    bool TextLeadMusic = false;

    void toggleAutoFollow();      // off also switches AutoSpeed off
    void toggleAutoSpeed();       // on also switches AutoFollow on
    void toggleFollowLeadVoice();  // on switches FollowLeadMusic off
    void toggleFollowLeadMusic();  // on switches FollowLeadVoice off
    void toggleTextLeadVoice();
    void toggleTextLeadMusic();
};

// Text, a kind below 16 and a length above 0 (screens 2 to 6).
bool isPractisable(const Sentence& s, const SentenceStudy& study);
// The full-text screens: text and a length of at least 1.
bool qualifiesForFullText(const Sentence& s, const SentenceStudy& study);

// NextPractisableSentence: direction +1 wraps past the last sentence to 1,
// -1 wraps below 1 to the last one. Returns 0 when no sentence of the lesson
// is practisable (where the stepping would otherwise never end).
int nextPractisableSentence(int cursor, int direction, const std::vector<Sentence>& sentences,
                            const std::vector<SentenceStudy>& study);
// The first practisable sentence at or after from (wrapping once), 0 if none.
int firstPractisableFrom(int from, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study);

// AwardPoints: the multiplier by the lesson's sentence count.
int pointsMultiplier(int sentenceCount);
// Adds multiplier x n points, never below 0 (a sum below 1 becomes 0) nor
// above the level (the lesson's maximum points); the first time the points
// equal the maximum the flags byte is raised, marking the lesson complete.
// n = 0 changes nothing. Returns the text of LblScore_CurBok, "points/maximum".
std::string awardPoints(StudyRecord& record, int sentenceCount, int n);

// Points per take (AwardPoints units) on screens 2, 6, 7 and 8.
int followSentencePoints(int score, bool leadVoice, bool englishHidden);
int rolePlayPoints(int score, bool leadVoice, bool englishHidden, bool chineseHidden);
int followTextPoints(int score, bool leadVoice, bool englishHidden);
int recitePoints(int score, bool englishHidden, bool chineseHidden);

// Step 2 of ScoreTake: both counters raised up to their limits; screen 1..8.
void countTake(SentenceStudy& study, int screen);

struct AudioRange {
    std::int32_t from = 0, to = 0;  // lesson bytes
};
// PlayAlong: the sentence itself with the lead voice; with the lead music the
// part of the accompaniment that lies under the sentence (64-bit products);
// nothing when neither applies or the lesson has no accompaniment.
std::optional<AudioRange> playAlongRange(bool leadVoice, bool leadMusic, const LessonRecord& lesson,
                                         std::int32_t sentenceStart, std::int32_t sentenceEnd);

// The reference length of a take on screens 2 and 7: the lesson view's points.
inline std::int32_t viewReferenceLength(int points) { return points > 0 ? (points - 1) * 44 : 0; }

// The speed number of a speed bar position (-6..6 -> 0..12).
inline int speedOfBar(int position) { return position + kSpeedOfBarZero; }

// The follow-reading display string from the texts of a sentence's runs:
// joined (with a space for English), runs of blanks made one space, no space
// before ! , . : ; ?, full-width spaces dropped. GBK in and out.
std::string joinDisplayRuns(const std::vector<std::string>& runs, bool english);

// A take's score against the best there is ("87/120"): the bare number
// means nothing to a learner who does not know the scale.
std::string scoreOutOfMax(int score);

// The label texts of the follow-reading screen.
std::string followScoreText(int score, int best);  // "本句录音得分：" score "  最高得分：" best, each out of the maximum

}  // namespace zelk
