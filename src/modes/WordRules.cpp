/*
 * Chooses the next drill word, builds its question and books the answer, working on a table and a
 * list that the caller owns. The DrillList holds indexes into the WordRecordTable, so a score is
 * looked up through the list but stored once in the table. nextWord picks an entry, makeQuestion
 * turns it into texts and options, and scoreAnswer later writes the new score and moves the list's
 * counters with it. The next pick reads those scores, which is how an answer influences what is
 * asked afterwards.
 */
#include "modes/WordRules.h"

#include <algorithm>

#include "common/Gbk.h"

namespace zelk {

namespace {

constexpr int kThresholdStep = 10;
constexpr int kThresholdEnd = 240;  // past this the current word is asked again

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool valid(const WordRecordTable& table, int entry) { return entry >= 0 && at(entry) < table.entries.size(); }

// An index outside the table counts as a full score, so a stray list entry neither lowers the
// start threshold nor looks like a weak word.
int scoreOf(const WordRecordTable& table, int entry, int kind) {
    return valid(table, entry) ? wordScore(table.entries[at(entry)], kind) : kMaxWordScore;
}

// The first of `order` (positions to visit, in turn) whose entry scores below
// the threshold, raising the threshold until it passes the end; -1 then.
template <typename EntryAt>
int firstBelowThreshold(int threshold, int count, EntryAt entryAt, const WordRecordTable& table, int kind) {
    // The whole round is repeated at each threshold, so a weaker word far away beats a stronger
    // one nearby: from 10, a word at 5 is taken before any at 15, which waits for the round at 20.
    // Scores end at 100, so by 110 any entry passes and -1 means that no position held one.
    for (int t = threshold; t <= kThresholdEnd; t += kThresholdStep)
        for (int k = 0; k < count; ++k) {
            const int entry = entryAt(k);
            if (entry >= 0 && scoreOf(table, entry, kind) < t) return k;
        }
    return -1;
}

}  // namespace

int wordScore(const WordEntry& entry, int kind) { return kind == kKindSpelling ? entry.spellScore : entry.meaningScore; }

int startThreshold(const WordRecordTable& table, const DrillList& list, int kind) {
    bool allMastered = true, allLearned = true;
    // One low word is enough to clear a flag: scores 35 and 12 give 30, scores 35 and 4 give 10.
    // At 200 each score passes in the first round, so the words simply take turns.
    for (int e : list.entries) {
        const int s = scoreOf(table, e, kind);
        allMastered = allMastered && s > kMasteredAbove;
        allLearned = allLearned && s > kLearnedAbove;
    }
    if (allMastered) return 200;
    return allLearned ? 30 : 10;
}

int nextRandomWord(const WordRecordTable& table, const DrillList& list, int kind, RandomSource& random) {
    const int size = static_cast<int>(list.entries.size());
    if (size == 0) return -1;
    random.reseed();
    int limit = kMaxWordScore, candidate = -1;
    // Draws may repeat a word, and limit bounds both the score and the number of draws. A word at
    // 45 sets it to 55 / 20 * 20 - 10 = 30, so drawing goes on only up to the 30th draw and only a
    // score below 30 replaces it. A word below 10 sets -10 and ends the loop at once. If no draw
    // scores below 100 the result stays -1.
    for (int k = 0; k < limit; ++k) {
        const int entry = list.entries[at(random.below(size))];
        const int s = scoreOf(table, entry, kind);
        if (s < limit) {
            candidate = entry;
            limit = ((s + 10) / 20) * 20 - 10;
        }
    }
    return candidate;
}

int nextWordInKeyOrder(const WordRecordTable& table, const DrillList& list, int kind, int current) {
    if (list.entries.empty()) return -1;
    const int size = static_cast<int>(table.entries.size());
    // Marking the list's entries lets the walk follow table order with one lookup per step; a
    // duplicate in the list has no effect here.
    std::vector<bool> inList(table.entries.size(), false);
    for (int e : list.entries)
        if (valid(table, e)) inList[at(e)] = true;
    // After the current entry to the end, then from the start up to (not
    // including) the current one; without a current word the whole table.
    const int from = valid(table, current) ? current + 1 : 0;
    // The current entry is left out of the count: with 5 entries and current 3 the walk visits 4,
    // 0, 1, 2. An empty table gives count 0, so the modulo in entryAt is not reached.
    const int count = valid(table, current) ? size - 1 : size;
    auto entryAt = [&](int k) {
        const int e = (from + k) % size;
        return inList[at(e)] ? e : -1;
    };
    const int k = firstBelowThreshold(startThreshold(table, list, kind), count, entryAt, table, kind);
    if (k >= 0) return entryAt(k);
    return valid(table, current) && inList[at(current)] ? current : -1;
}

int nextWordInListOrder(const WordRecordTable& table, DrillList& list, int kind) {
    const int size = static_cast<int>(list.entries.size());
    if (size == 0) return -1;
    // A position outside the list means that no word was taken yet, and the walk then starts at 0
    // and covers the whole list.
    const bool hasLast = list.listPosition >= 0 && list.listPosition < size;
    const int from = hasLast ? list.listPosition + 1 : 0;
    const int count = hasLast ? size - 1 : size;
    auto entryAt = [&](int k) { return list.entries[at((from + k) % size)]; };
    const int k = firstBelowThreshold(startThreshold(table, list, kind), count, entryAt, table, kind);
    if (k >= 0) {
        // Only a successful search moves the position; a list of one word keeps it and returns the
        // same word again.
        list.listPosition = (from + k) % size;
        return entryAt(k);
    }
    return hasLast ? list.entries[at(list.listPosition)] : -1;
}

int nextWord(int order, const WordRecordTable& table, DrillList& list, int kind, int current, RandomSource& random) {
    switch (order) {
        case kOrderKey: return nextWordInKeyOrder(table, list, kind, current);
        case kOrderList: return nextWordInListOrder(table, list, kind);
        // Any order value other than the key and list orders draws at random.
        default: return nextRandomWord(table, list, kind, random);
    }
}

int answerStep(bool firstSwitch, bool secondSwitch) {
    if (firstSwitch && secondSwitch) return 5;
    return firstSwitch || secondSwitch ? 7 : 10;
}

int steppedScore(int score, bool right, int step) {
    return std::clamp(right ? score + step : score - step, 0, kMaxWordScore);
}

void countScoreChange(DrillList& list, int kind, int oldScore, int newScore) {
    const std::size_t k = kind == kKindSpelling ? 0 : 1;
    // The difference of the two comparisons is 1, 0 or -1. A change from 25 to 35 adds one to
    // mastered and leaves learned alone, because both scores are above 9.
    auto crossing = [](int oldS, int newS, int above) { return (newS > above) - (oldS > above); };
    list.learned[k] += crossing(oldScore, newScore, kLearnedAbove);
    list.mastered[k] += crossing(oldScore, newScore, kMasteredAbove);
}

int scoreAnswer(WordRecordTable& table, DrillList& list, int entry, int kind, bool right, int step) {
    if (!valid(table, entry)) return kMaxWordScore;
    WordEntry& e = table.entries[at(entry)];
    // The old score has to be read before the store below, since the counters are moved by
    // comparing old and new. The new one lies within 0..100 and so fits the int8 field.
    const int oldScore = wordScore(e, kind);
    const int newScore = steppedScore(oldScore, right, step);
    (kind == kKindSpelling ? e.spellScore : e.meaningScore) = static_cast<std::int8_t>(newScore);
    countScoreChange(list, kind, oldScore, newScore);
    return newScore;
}

bool spellingMatches(std::string_view typed, std::string_view word) { return gbkEqualsNoCase(typed, word); }

WordQuestion makeQuestion(const WordRecordTable& table, int entry, const WordFile& file, RandomSource& random) {
    WordQuestion q;
    if (!valid(table, entry)) return q;
    const WordEntry& e = table.entries[at(entry)];
    q.entry = entry;
    q.book = e.book;
    q.recordNumber = e.recordNumber;
    const int n = static_cast<int>(file.records.size());
    // The question returned here already names its entry and book but has no options and
    // rightOption 0, so callers must test that before indexing meanings.
    if (e.recordNumber < 1 || e.recordNumber > n) return q;
    const WordRecord& r = file.records[at(e.recordNumber - 1)];
    q.word = cutGbk(file.line(r.wordLine), kQuestionTextLimit);
    q.phonetic = cutGbk(file.line(r.phoneticLine), kQuestionTextLimit);

    // Three other records (all of them in a file of four words or fewer).
    std::vector<int> others;
    if (n <= 4) {
        for (int k = 1; k <= n; ++k)
            if (k != e.recordNumber) others.push_back(k);
    } else {
        // Drawing until three differ ends only because this branch has at least five records, four
        // of them besides the asked one. The right option is drawn after these, an order that a
        // scripted RandomSource has to follow.
        while (others.size() < 3) {
            const int k = random.below(n) + 1;
            if (k != e.recordNumber && std::find(others.begin(), others.end(), k) == others.end()) others.push_back(k);
        }
    }
    q.optionCount = static_cast<int>(others.size()) + 1;
    q.rightOption = random.below(q.optionCount) + 1;
    auto meaningOf = [&](int record) {
        return cutGbk(file.line(file.records[at(record - 1)].meaningLine), kQuestionTextLimit);
    };
    // next moves only on wrong options, so the others fill the places around the right one in
    // their own order.
    std::size_t next = 0;
    for (int option = 1; option <= q.optionCount; ++option)
        q.meanings[at(option - 1)] = option == q.rightOption ? meaningOf(e.recordNumber) : meaningOf(others[next++]);
    return q;
}

int rangeOfItem(int item, std::int32_t lessonId) {
    if (item == kRangeItemLesson) return lessonId;
    return item == kRangeItemWordBank ? kRangeMyWordBank : kRangeThisBook;
}

int itemOfRange(int range) {
    if (range == kRangeThisBook) return kRangeItemBook;
    return range == kRangeMyWordBank ? kRangeItemWordBank : kRangeItemLesson;
}

// The clamp also covers -1, the index of a combo box without a selection; items 0 to 3 give 1000,
// 2000, 4000 and 8000 ms.
int delayOfItem(int item) { return 1000 << std::clamp(item, 0, 3); }

std::string rateText(int right, int answered) {
    // The division drops the fraction, so 2 right of 3 shows 66%.
    return std::to_string(answered > 0 ? right * 100 / answered : 0) + "%";
}

int optionAt(const std::vector<OptionBox>& boxes, int x, int y) {
    int found = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const OptionBox& b = boxes[i];
        // The loop runs on after a hit, which lets a later box win where two overlap.
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) found = static_cast<int>(i) + 1;
    }
    return found;
}

std::string cutGbk(std::string_view gbk, std::size_t limit) {
    std::size_t end = 0;
    while (end < gbk.size()) {
        // A lead byte at the very end has no partner and counts as one byte. With limit 3, two
        // double-byte characters are cut to the first one, 2 bytes.
        const std::size_t len = isGbkLeadByte(static_cast<unsigned char>(gbk[end])) && end + 1 < gbk.size() ? 2 : 1;
        if (end + len > limit) break;
        end += len;
    }
    return std::string(gbk.substr(0, end));
}

}  // namespace zelk
