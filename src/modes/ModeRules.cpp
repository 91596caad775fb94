/*
 * Works out the next sentence, study points, take counters, play-along ranges and display text
 * from the arguments alone, keeping no state between calls. The points functions turn a take's
 * score into units, which awardPoints scales by lesson length and books on the StudyRecord.
 * Sentences are numbered from 1 while the vectors start at 0; practisableAt converts between the
 * two and checks the bounds. A returned sentence number of 0 means none was found.
 */
#include "modes/ModeRules.h"

#include "audio/VoiceScore.h"

#include <algorithm>

#include "common/Gbk.h"
#include "library/StudyRecords.h"

namespace zelk {

void ModeOptions::toggleAutoFollow() {
    AutoFollow = !AutoFollow;
    // AutoSpeed must not stay on without AutoFollow; toggleAutoSpeed keeps the same rule from the
    // other side.
    if (!AutoFollow) AutoSpeed = false;
}

void ModeOptions::toggleAutoSpeed() {
    AutoSpeed = !AutoSpeed;
    if (AutoSpeed) AutoFollow = true;
}

void ModeOptions::toggleFollowLeadVoice() {
    FollowLeadVoice = !FollowLeadVoice;
    if (FollowLeadVoice) FollowLeadMusic = false;
}

void ModeOptions::toggleFollowLeadMusic() {
    FollowLeadMusic = !FollowLeadMusic;
    if (FollowLeadMusic) FollowLeadVoice = false;
}

void ModeOptions::toggleTextLeadVoice() {
    TextLeadVoice = !TextLeadVoice;
    if (TextLeadVoice) TextLeadMusic = false;
}

void ModeOptions::toggleTextLeadMusic() {
    TextLeadMusic = !TextLeadMusic;
    if (TextLeadMusic) TextLeadVoice = false;
}

bool isPractisable(const Sentence& s, const SentenceStudy& study) {
    return study.firstRunEnglish != 0 && s.kind < 16 && s.length > 0;
}

bool qualifiesForFullText(const Sentence& s, const SentenceStudy& study) {
    return study.firstRunEnglish != 0 && s.length >= 1;
}

namespace {

bool practisableAt(int k, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study) {
    // For k = 0 the cast wraps to a huge index, so k >= 1 has to be tested before i is used.
    const auto i = static_cast<std::size_t>(k - 1);
    return k >= 1 && i < sentences.size() && i < study.size() && isPractisable(sentences[i], study[i]);
}

}  // namespace

int nextPractisableSentence(int cursor, int direction, const std::vector<Sentence>& sentences,
                            const std::vector<SentenceStudy>& study) {
    const int count = static_cast<int>(sentences.size());
    if (count == 0) return 0;
    // Every sentence is looked at once at most: a lesson without a practisable
    // sentence would otherwise keep the loop going for ever.
    int k = cursor;
    for (int tries = 0; tries <= count; ++tries) {
        // Stepping before testing puts the cursor's own sentence behind all the others: with 5
        // sentences, cursor 4 and direction 1 the order is 5, 1, 2, 3, 4.
        k += direction < 0 ? -1 : 1;
        if (k > count) k = 1;
        if (k < 1) k = count;
        if (practisableAt(k, sentences, study)) return k;
    }
    return 0;
}

int firstPractisableFrom(int from, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study) {
    const int count = static_cast<int>(sentences.size());
    if (count == 0) return 0;
    int k = std::clamp(from, 1, count);
    if (practisableAt(k, sentences, study)) return k;
    return nextPractisableSentence(k, 1, sentences, study);
}

int pointsMultiplier(int n) {
    if (n <= 5) return 10;
    if (n <= 10) return 9;
    if (n <= 15) return 7;
    if (n <= 20) return 6;
    if (n <= 25) return 4;
    return 3;
}

std::string awardPoints(StudyRecord& record, int sentenceCount, int n) {
    if (n != 0) {
        // With 12 sentences the multiplier is 7, so n = 3 adds 21: 90 points under a level of 100
        // become 111 and are cut to 100. Both limits are applied before the sum is narrowed to 16
        // bits.
        long points = static_cast<long>(record.points) + static_cast<long>(pointsMultiplier(sentenceCount)) * n;
        if (points < 1) points = 0;
        points = std::min<long>(points, record.level);
        record.points = static_cast<std::uint16_t>(points);
        // Bit 0 is known to be clear here, so the increment sets it without carrying into the
        // other flag bits.
        if ((record.flags & 1) == 0 && record.points == record.level) ++record.flags;
    }
    return lessonPointsText(record);
}

int followSentencePoints(int score, bool leadVoice, bool englishHidden) {
    return 1 + (score >= 71 && !leadVoice ? 1 : 0) + (englishHidden ? 1 : 0);
}

int rolePlayPoints(int score, bool leadVoice, bool englishHidden, bool chineseHidden) {
    int p = 2;
    if (score >= 61 && !leadVoice) {
        if (englishHidden) p += 4;
        if (chineseHidden) p += 2;
        if (englishHidden && chineseHidden) p += 2;
    }
    return p;
}

int followTextPoints(int score, bool leadVoice, bool englishHidden) {
    return 2 + (score >= 71 && !leadVoice ? 2 : 0) + (englishHidden && !leadVoice ? 2 : 0);
}

// A score of 85 passes 51, 61, 71 and 81, giving 2 + 8 = 10; with both languages hidden 61, 71 and
// 81 count again, giving 16. The most is 20.
int recitePoints(int score, bool englishHidden, bool chineseHidden) {
    int p = 2;
    for (int t : {51, 61, 71, 81, 91})
        if (score >= t) p += 2;
    if (englishHidden && chineseHidden)
        for (int t : {61, 71, 81, 91})
            if (score >= t) p += 2;
    return p;
}

void countTake(SentenceStudy& study, int screen) {
    if (study.takeCount < kMaxTakeCount) ++study.takeCount;
    if (screen >= 1 && screen <= 8) {
        auto& c = study.screenTakes[static_cast<std::size_t>(screen - 1)];
        if (c < kMaxScreenTakes) ++c;
    }
}

std::optional<AudioRange> playAlongRange(bool leadVoice, bool leadMusic, const LessonRecord& lesson,
                                         std::int32_t start, std::int32_t end) {
    if (leadVoice) return AudioRange{start, end};
    if (!leadMusic || lesson.accompStart < 1 || lesson.accompLength < 1 || lesson.lessonLength < 1) return std::nullopt;
    const std::int64_t len = lesson.lessonLength, accomp = lesson.accompLength;
    // Scales the offset within the lesson to the accompaniment's length: with lessonStart 1000,
    // lessonLength 4000, accompStart 9000 and accompLength 2000, a sentence from 2000 to 3000
    // gives 9500 to 10000. The checks above keep len from being zero.
    const std::int64_t m = lesson.accompStart + (static_cast<std::int64_t>(start) - lesson.lessonStart) * accomp / len;
    const std::int64_t to = m + (static_cast<std::int64_t>(end) - start) * accomp / len;
    return AudioRange{static_cast<std::int32_t>(m), static_cast<std::int32_t>(to)};
}

std::string joinDisplayRuns(const std::vector<std::string>& runs, bool english) {
    std::string joined;
    for (const std::string& r : runs) {
        if (english && !joined.empty()) joined += ' ';
        joined += r;
    }
    std::string out;
    for (std::size_t i = 0; i < joined.size();) {
        const auto c = static_cast<unsigned char>(joined[i]);
        // Two-byte characters are taken whole, so a trail byte is not mistaken for the lead byte
        // of another character. A lead byte with nothing after it falls through and is copied as
        // it is.
        if (isGbkLeadByte(c) && i + 1 < joined.size()) {
            if (c == 0xA1 && static_cast<unsigned char>(joined[i + 1]) == 0xA1) {
                i += 2;  // full-width space
                continue;
            }
            out.append(joined, i, 2);
            i += 2;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            ++i;
            continue;
        }
        // Removing one space is enough, because blanks were already reduced to one: "Hello  , you"
        // becomes "Hello, you".
        if (std::string_view("!,.:;?").find(static_cast<char>(c)) != std::string_view::npos && !out.empty() &&
            out.back() == ' ')
            out.pop_back();
        out += static_cast<char>(c);
        ++i;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
}

std::string scoreOutOfMax(int score) { return std::to_string(score) + "/" + std::to_string(kMaxTakeScore); }

std::string followScoreText(int score, int best) {
    return "本句录音得分：" + scoreOutOfMax(score) + "  最高得分：" + scoreOutOfMax(best);
}

}  // namespace zelk
