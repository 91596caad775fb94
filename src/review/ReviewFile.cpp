/*
 * Turns a review deck into bytes and back, and loads and saves it on disk. Encoding writes the
 * items first, then the log that refers to them by index, then study days and snapshots, each list
 * after its count. DeckReader takes the fields in the same order and checks each record as it
 * comes; only when the whole input has passed does ReviewDeck::assign fill the deck.
 * loadReviewDeck returns an empty deck with a reason when reading fails and tries to move the file
 * aside. A change of layout must be made in the writer, the reader and the record sizes together.
 */
#include "review/ReviewFile.h"

#include <cmath>
#include <system_error>

#include "common/Files.h"
#include "common/Log.h"

namespace zelk {

namespace {

constexpr std::string_view kMagic = "zelk_Review";
// Kind, owner, sentence, word length, state, step, four doubles and four 32-bit numbers: 59 bytes.
// These sizes are the smallest a record can take, and readCount divides by them, so a value too
// large would refuse good files.
constexpr std::size_t kItemFixedBytes = 1 + 4 + 2 + 1 + 1 + 2 + 8 * 4 + 4 * 4;  // without the word
constexpr std::size_t kLogEntryBytes = 4 + 8 + 1 + 1 + 4 + 4;
constexpr std::size_t kDayBytes = 8;
constexpr std::size_t kSnapshotBytes = 4 + 4 + 2 + 1;
constexpr int kMaxStep = 1000;
constexpr std::uint32_t kSecondsPerDay = 86400;

// The order and widths here must match readCard field by field, as nothing in the file marks where
// a field begins.
void writeCard(ByteWriter& w, const ReviewCard& c) {
    w.u8(static_cast<std::uint8_t>(c.state));
    w.u16(static_cast<std::uint16_t>(c.step));
    w.f64(c.memory.stability);
    w.f64(c.memory.difficulty);
    w.f64(c.due);
    w.f64(c.lastReview);
    w.i32(c.scheduledDays);
    w.i32(c.elapsedDays);
    w.u32(c.reps);
    w.u32(c.lapses);
}

// Relies on Relearning being the highest CardState. The raw byte is tested before it is cast to
// the enum.
bool validState(std::uint8_t s) { return s <= static_cast<std::uint8_t>(CardState::Relearning); }

// A date-time of the learner's clock: finite and within years 1 .. 9999.
bool validMoment(double t) { return std::isfinite(t) && t > -693594 && t < 2958466; }

// Reads one deck from a byte buffer. Each read method returns false at the first problem, either
// with a reason set through fail or with the error left in r_. Fields are read first and r_.ok()
// is asked before their values are judged.
class DeckReader {
public:
    explicit DeckReader(const Bytes& data) : r_(data) {}

    std::optional<ReviewDeck> read(std::string* error) {
        ReviewDeck deck;
        if (readAll(deck)) return deck;
        // An error of the byte reader comes first, because a reason found after a failed read may
        // only be a result of it.
        if (error) *error = r_.ok() ? why_ : r_.error();
        return std::nullopt;
    }

private:
    // Keeps the first reason given, and returns false so that a check can report and leave in one
    // statement.
    bool fail(std::string why) {
        if (why_.empty()) why_ = std::move(why);
        return false;
    }

    bool readAll(ReviewDeck& deck) {
        if (r_.bytes(kMagic.size()) != kMagic) return fail("not a review file (magic)");
        std::uint16_t version = r_.u16();
        // The version is judged only if it could be read; otherwise the ok test below ends the
        // reading.
        if (r_.ok() && (version < 1 || version > kReviewFileVersion))
            return fail("review file version " + std::to_string(version) + " is not known");
        double retention = r_.f64();
        if (!r_.ok()) return false;
        // Stated as what must hold, so that NaN, which fails both comparisons, is refused too. A
        // value out of range is an error here, while setRetention would limit it.
        if (!(retention >= kMinRetention && retention <= kMaxRetention)) return fail("retention out of its range");
        std::vector<ReviewItem> items;
        std::vector<ReviewLogEntry> log;
        std::vector<StudyDay> days;
        std::vector<LessonSnapshot> snapshots;
        // The order is that of the file. The log comes after the items because its entries are
        // checked against their number.
        if (!readItems(items) || !readLog(log, items.size()) || !readDays(days)) return false;
        // For version 1 the list stays empty, and the check for leftover bytes follows directly
        // after the days.
        if (version >= 2 && !readSnapshots(snapshots)) return false;
        if (r_.remaining() != 0) return fail("bytes after the end of the review file");
        if (!deck.assign(retention, std::move(items), std::move(log), std::move(days), std::move(snapshots)))
            return fail("two review items with the same key, or two entries for one day");
        return true;
    }

    // A count that promises more records than the bytes left can hold is refused
    // before anything is reserved for it.
    bool readCount(std::uint32_t& n, std::size_t minBytesEach, std::size_t limit, const char* what) {
        n = r_.u32();
        if (!r_.ok()) return false;
        // With 100 bytes left and log entries of 22 bytes, a count of 4 passes and 5 is refused.
        // Dividing the bytes left, rather than multiplying the count, cannot overflow.
        if (n > limit || n > r_.remaining() / minBytesEach) return fail(std::string("too many ") + what);
        return true;
    }

    bool readItems(std::vector<ReviewItem>& items) {
        std::uint32_t n = 0;
        if (!readCount(n, kItemFixedBytes, kMaxReviewItems, "review items")) return false;
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            ReviewItem item;
            if (!readKey(item.key) || !readCard(item.card)) return false;
            items.push_back(std::move(item));
        }
        return true;
    }

    // Reads both kinds through the same fields, then demands that the fields a kind does not use
    // are empty: a word has sentence 0, a sentence has no word. Otherwise keys that mean the same
    // item could compare as different.
    bool readKey(ReviewItemKey& key) {
        std::uint8_t kind = r_.u8();
        key.owner = r_.i32();
        key.sentence = r_.u16();
        std::uint8_t length = r_.u8();
        key.word = r_.bytes(length);
        if (!r_.ok()) return false;
        if (kind == static_cast<std::uint8_t>(ItemKind::Sentence)) {
            key.kind = ItemKind::Sentence;
            if (key.sentence == 0 || !key.word.empty()) return fail("a sentence item without its number or with a word");
        } else if (kind == static_cast<std::uint8_t>(ItemKind::Word)) {
            key.kind = ItemKind::Word;
            // The owner is stored in 32 bits, but wordOf takes a 16-bit book, so a larger or
            // negative one could not match any key made there.
            if (key.word.empty() || length > kMaxReviewWordBytes || key.sentence != 0 || key.owner < 0 || key.owner > 0xFFFF)
                return fail("a word item without its word or book");
        } else {
            return fail("unknown review item kind " + std::to_string(kind));
        }
        return true;
    }

    bool readCard(ReviewCard& c) {
        std::uint8_t state = r_.u8();
        c.step = r_.u16();
        c.memory.stability = r_.f64();
        c.memory.difficulty = r_.f64();
        c.due = r_.f64();
        c.lastReview = r_.f64();
        c.scheduledDays = r_.i32();
        c.elapsedDays = r_.i32();
        c.reps = r_.u32();
        c.lapses = r_.u32();
        if (!r_.ok()) return false;
        if (!validState(state)) return fail("unknown card state " + std::to_string(state));
        c.state = static_cast<CardState>(state);
        // A New card must equal a default one in every field, and it returns here because the
        // ranges below are meant for cards with a review behind them.
        if (c.state == CardState::New) return c == ReviewCard{} ? true : fail("a new card with a history");
        // The comparisons also refuse NaN, since each must be true for the card to pass.
        bool memoryOk = c.memory.stability >= kMinStability && c.memory.stability <= kMaxStability &&
                        c.memory.difficulty >= 1 && c.memory.difficulty <= 10;
        if (!memoryOk) return fail("stability or difficulty out of range");
        // The deck sorts by due time and turns its floor into an int, so NaN or a huge value must
        // not get in.
        if (!validMoment(c.due) || !validMoment(c.lastReview)) return fail("a due or review time out of range");
        if (c.step > kMaxStep || c.scheduledDays < 0 || c.scheduledDays > 36500 || c.elapsedDays < 0 || c.reps == 0)
            return fail("a card's step, interval or count out of range");
        return true;
    }

    bool readLog(std::vector<ReviewLogEntry>& log, std::size_t itemCount) {
        std::uint32_t n = 0;
        if (!readCount(n, kLogEntryBytes, kMaxReviewLog, "review log entries")) return false;
        log.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            ReviewLogEntry e;
            e.item = r_.u32();
            e.when = r_.f64();
            std::uint8_t grade = r_.u8();
            std::uint8_t before = r_.u8();
            e.elapsedDays = r_.i32();
            e.scheduledDays = r_.i32();
            if (!r_.ok()) return false;
            // The index is checked here against the items already read, and grade and state before
            // their casts to enums.
            if (e.item >= itemCount || grade < 1 || grade > 4 || !validState(before) || !validMoment(e.when))
                return fail("a review log entry out of range");
            e.grade = static_cast<Grade>(grade);
            e.before = static_cast<CardState>(before);
            log.push_back(e);
        }
        return true;
    }

    bool readDays(std::vector<StudyDay>& days) {
        std::uint32_t n = 0;
        if (!readCount(n, kDayBytes, 3'000'000, "study days")) return false;
        days.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Braces evaluate their initialisers from left to right, so the day is read before the
            // seconds. Constructor parentheses would not promise that order.
            StudyDay d{r_.i32(), r_.u32()};
            if (!r_.ok()) return false;
            if (d.seconds > kSecondsPerDay || !validMoment(d.day)) return fail("a study day out of range");
            // Days must rise strictly, as the deck holds them: day 7 after day 7 is refused, as is
            // day 6.
            if (!days.empty() && d.day <= days.back().day) return fail("study days out of order");
            days.push_back(d);
        }
        return true;
    }

    // Order is not checked here, unlike for study days: assign sorts the snapshots and refuses two
    // for the same lesson and day.
    bool readSnapshots(std::vector<LessonSnapshot>& snapshots) {
        std::uint32_t n = 0;
        if (!readCount(n, kSnapshotBytes, kMaxLessonSnapshots, "lesson snapshots")) return false;
        snapshots.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            LessonSnapshot s;
            s.day = r_.i32();
            s.lessonId = r_.i32();
            s.points = r_.u16();
            s.averageScore = r_.u8();
            if (!r_.ok()) return false;
            if (!validMoment(s.day)) return fail("a lesson snapshot's day out of range");
            snapshots.push_back(s);
        }
        return true;
    }

    ByteReader r_;
    std::string why_;
};

}  // namespace

Bytes encodeReviewDeck(const ReviewDeck& deck) {
    ByteWriter w;
    w.bytes(kMagic);
    w.u16(kReviewFileVersion);
    w.f64(deck.retention());
    w.u32(static_cast<std::uint32_t>(deck.items().size()));
    for (const auto& item : deck.items()) {
        w.u8(static_cast<std::uint8_t>(item.key.kind));
        w.i32(item.key.owner);
        w.u16(item.key.sentence);
        // The length goes into a single byte and readKey accepts at most 100, so the word is
        // limited here too, even if its key was not made by wordOf.
        std::string_view word = std::string_view(item.key.word).substr(0, kMaxReviewWordBytes);
        w.u8(static_cast<std::uint8_t>(word.size()));
        w.bytes(word);
        writeCard(w, item.card);
    }
    w.u32(static_cast<std::uint32_t>(deck.log().size()));
    for (const auto& e : deck.log()) {
        w.u32(e.item);
        w.f64(e.when);
        w.u8(static_cast<std::uint8_t>(e.grade));
        w.u8(static_cast<std::uint8_t>(e.before));
        w.i32(e.elapsedDays);
        w.i32(e.scheduledDays);
    }
    w.u32(static_cast<std::uint32_t>(deck.studyDays().size()));
    for (const auto& d : deck.studyDays()) {
        w.i32(d.day);
        w.u32(d.seconds);
    }
    w.u32(static_cast<std::uint32_t>(deck.snapshots().size()));
    for (const auto& s : deck.snapshots()) {
        w.i32(s.day);
        w.i32(s.lessonId);
        w.u16(s.points);
        w.u8(s.averageScore);
    }
    return w.take();
}

std::optional<ReviewDeck> decodeReviewDeck(const Bytes& data, std::string* error) {
    return DeckReader(data).read(error);
}

ReviewLoad loadReviewDeck(const fs::path& file) {
    ReviewLoad result;
    if (!fileExists(file)) return result;
    auto data = readFile(file, 1u << 30);
    // This reason stands when no data comes back; a failed decode replaces it with its own.
    std::string why = "the file cannot be read";
    if (data) {
        if (auto deck = decodeReviewDeck(*data, &why)) {
            result.deck = std::move(*deck);
            return result;
        }
    }
    result.error = why;
    fs::path aside = file;
    // Appends to the whole name, so review.dat becomes review.dat.damaged and keeps its extension.
    aside += ".damaged";
    std::error_code ec;
    // With an error code the rename does not throw. If it fails, keptDamagedCopy stays empty and
    // the log message says so, but the caller still gets the empty deck and the reason.
    fs::rename(file, aside, ec);
    if (!ec) result.keptDamagedCopy = aside;
    logWarning("review file ", file.string(), ": ", why, ec ? "; it could not be moved aside" : "; moved aside");
    return result;
}

bool saveReviewDeck(const fs::path& file, const ReviewDeck& deck) { return writeFileAtomic(file, encodeReviewDeck(deck)); }

}  // namespace zelk
