// "review": the learner's review file as JSON (items, state, next due date),
// and "review simulate": the scheduler run over a history given as JSON, which
// is how its numbers are compared with the reference implementation.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstdio>
#include <random>

#include "Tool.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "review/ReviewFile.h"

namespace zelk::tool {
namespace {

// "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM[:SS[.mmm]]".
std::optional<DateTime> parseMoment(const std::string& text, bool* hasTime = nullptr) {
    // Everything starts at 0, so seconds and milliseconds left out of the text count as zero.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, used = 0;
    // %n stores how many characters were consumed and does not count towards the result, so 3
    // means a full date. For "2024-05-06T10:30" used becomes 10 and the rest is "T10:30".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3) return std::nullopt;
    std::string rest = text.substr(static_cast<std::size_t>(used));
    // Lets the caller tell a bare date from an explicit midnight, which give the same DateTime.
    if (hasTime) *hasTime = !rest.empty();
    if (!rest.empty()) {
        if (rest[0] != 'T' && rest[0] != ' ') return std::nullopt;
        int fields = std::sscanf(rest.c_str() + 1, "%2d:%2d:%2d.%3d", &h, &mi, &s, &ms);
        // Hours and minutes are both required: "T10" is refused, "T10:30" is accepted.
        if (fields < 2) return std::nullopt;
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || ms < 0) return std::nullopt;
    return encodeDateTime(y, mo, d, h, mi, s, ms);
}

// ISO form to the millisecond, rounded once so that a time a hair before
// midnight never prints as 24:00.
QString isoMoment(DateTime t) {
    long long totalMs = std::llround(t * kMsPerDay);
    // Division rounded down, also for negative times, where plain integer division would round
    // towards zero. A total of -1 ms gives day -1 and ms 86399999, which is 23:59:59.999 of the
    // day before; the remainder thus stays within 0..86399999.
    long long day = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
    long long ms = totalMs - day * 86400000;
    int y, mo, d;
    decodeDate(static_cast<double>(day), y, mo, d);
    char buf[40];
    // Each field is cut from the same whole number of milliseconds: 37845123 prints as
    // 10:30:45.123.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", y, mo, d, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

// The part common to stored items and simulated reviews. itemJson adds the item's identity to it,
// and runSimulate adds the time and retrievability.
QJsonObject cardJson(const ReviewCard& c) {
    QJsonObject o;
    o["state"] = QString::fromUtf8(cardStateName(c.state).data(), static_cast<int>(cardStateName(c.state).size()));
    o["step"] = c.step;
    o["stability"] = c.memory.stability;
    o["difficulty"] = c.memory.difficulty;
    o["scheduledDays"] = c.scheduledDays;
    o["elapsedDays"] = c.elapsedDays;
    o["reps"] = static_cast<qint64>(c.reps);
    o["lapses"] = static_cast<qint64>(c.lapses);
    // A new card has no review behind it, so both keys are left out rather than printed with a
    // meaningless date. Readers of the JSON must expect them to be absent.
    if (c.state != CardState::New) {
        o["due"] = isoMoment(c.due);
        o["lastReview"] = isoMoment(c.lastReview);
    }
    return o;
}

// The kind decides which keys follow: lesson and sentence, or book and word. itemOf reads the same
// names in a history's "item" object.
QJsonObject itemJson(const ReviewItem& item) {
    QJsonObject o = cardJson(item.card);
    if (item.key.kind == ItemKind::Sentence) {
        o["kind"] = "sentence";
        o["lesson"] = item.key.owner;
        o["sentence"] = item.key.sentence;
    } else {
        o["kind"] = "word";
        o["book"] = item.key.owner;
        o["word"] = jsonText(item.key.word);
    }
    return o;
}

// Options are checked before the file is touched, so a malformed date is reported as a usage error
// even when the file is missing too.
int runShow(const Args& args) {
    auto file = args.value("--file");
    if (!file || file->empty()) throw UsageError("--file is required");
    std::optional<DateTime> moment;
    bool hasTime = false;
    if (auto due = args.value("--due")) {
        moment = parseMoment(*due, &hasTime);
        if (!moment) throw UsageError("--due takes YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS]");
    }
    if (!fileExists(*file)) throw ToolError("no such file: " + *file);
    auto data = readFile(*file, 1u << 30);
    std::string why;
    auto deck = data ? decodeReviewDeck(*data, &why) : std::nullopt;
    // With data present the decoder's reason is shown; without it the read itself failed and why
    // is still empty.
    if (!deck) throw ToolError(*file + ": " + (data ? why : "cannot be read"));

    QJsonObject out;
    out["file"] = QString::fromStdString(*file);
    out["retention"] = deck->retention();
    out["itemCount"] = static_cast<qint64>(deck->items().size());
    out["reviewCount"] = static_cast<qint64>(deck->log().size());
    QJsonArray items;
    if (moment) {
        // A day means the whole day; a time means up to that moment.
        auto chosen = hasTime ? deck->dueBy(*moment) : deck->dueToday(*moment);
        // For a bare date the limit shown is the midnight that ends the day: day 45000 becomes
        // 45001.
        out["dueBy"] = isoMoment(hasTime ? *moment : std::floor(*moment) + 1);
        // The deck returns positions in items(), not the items themselves.
        for (int i : chosen) items.append(itemJson(deck->items()[static_cast<std::size_t>(i)]));
    } else {
        // Without --due the whole deck is listed in its stored order, new cards included.
        for (const auto& item : deck->items()) items.append(itemJson(item));
    }
    out["items"] = items;
    QJsonArray days;
    for (const auto& d : deck->studyDays()) {
        QJsonObject o;
        // The first ten characters of the ISO form are the date, such as 2024-05-06. Dividing by
        // 60.0 below keeps fractions, so 90 seconds are 1.5 minutes.
        o["date"] = isoMoment(d.day).left(10);
        o["minutes"] = d.seconds / 60.0;
        days.append(o);
    }
    out["studyDays"] = days;
    printJson(out);
    return 0;
}

// A scripted random source for "fuzz": true, so that a seed repeats a run.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(unsigned seed) : engine_(seed) {}
    // Yields 0..n-1. For n of 1 or less it returns 0 without drawing, which leaves the engine's
    // sequence untouched and avoids a distribution with its upper bound below its lower. The
    // standard does not fix how the distribution maps engine output, so a seed repeats a run only
    // with the same standard library.
    int below(int n) override { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(engine_); }

private:
    std::mt19937 engine_;
};

// A missing key keeps the fallback, while an empty list is accepted and means no steps at all.
std::vector<int> stepsOf(const QJsonObject& o, const char* key, std::vector<int> fallback) {
    if (!o.contains(key)) return fallback;
    if (!o[key].isArray()) throw ToolError(std::string(key) + " must be a list of minutes");
    std::vector<int> steps;
    for (const auto& v : o[key].toArray()) {
        // The default of -1 makes an entry that is not a number fail the test below, along with
        // zero, negatives and fractions. The upper limit is 365 days of minutes (365 * 1440).
        double m = v.toDouble(-1);
        if (!(m > 0) || m != std::floor(m) || m > 525600) throw ToolError(std::string(key) + " takes whole minutes above 0");
        steps.push_back(static_cast<int>(m));
    }
    return steps;
}

Grade gradeOf(const QJsonValue& v) {
    if (v.isDouble()) {
        int g = v.toInt(0);
        // The cast relies on Grade's values being 1 to 4 in this order. toInt yields 0 for a
        // number that is not whole, so 2.5 falls through to the error, as does a missing grade.
        if (g >= 1 && g <= 4 && v.toDouble() == g) return static_cast<Grade>(g);
    } else if (v.isString()) {
        // Names match in any letter case, but a digit in quotes such as "3" is refused.
        QString s = v.toString().toLower();
        if (s == "again") return Grade::Again;
        if (s == "hard") return Grade::Hard;
        if (s == "good") return Grade::Good;
        if (s == "easy") return Grade::Easy;
    }
    throw ToolError("a grade is 1..4 or again, hard, good, easy");
}

// The item a simulated history belongs to; without one, sentence n of lesson 0.
ReviewItemKey itemOf(const QJsonObject& card, int n) {
    // The index starts at 0 and sentence numbers at 1, so the first card without an item becomes
    // sentence 1.
    if (!card.contains("item")) return ReviewItemKey::sentenceOf(0, static_cast<std::uint16_t>(n + 1));
    QJsonObject item = card["item"].toObject();
    QString kind = item["kind"].toString();
    if (kind == "sentence") {
        int lesson = item["lesson"].toInt(0), sentence = item["sentence"].toInt(0);
        if (sentence < 1 || sentence > 0xFFFF) throw ToolError("a sentence item needs its number 1..65535");
        return ReviewItemKey::sentenceOf(lesson, static_cast<std::uint16_t>(sentence));
    }
    if (kind == "word") {
        // A missing book becomes -1 and is refused, whereas a missing lesson above counts as
        // lesson 0.
        int book = item["book"].toInt(-1);
        auto word = utf8ToGbk(item["word"].toString().toStdString());
        // The length limit applies to the GBK bytes, not to characters: at two bytes for a Chinese
        // character, 50 of them reach 100. A word that cannot be converted is refused as well.
        if (book < 0 || book > 0xFFFF || !word || word->empty() || word->size() > kMaxReviewWordBytes)
            throw ToolError("a word item needs its book (0..65535) and a word of at most 100 GBK bytes");
        return ReviewItemKey::wordOf(static_cast<std::uint16_t>(book), *word);
    }
    throw ToolError("an item's kind is sentence or word");
}

// Replays each card's reviews in the order given through one scheduler and collects the card's
// state after each. The items and log gathered on the way are needed only for --save.
int runSimulate(const Args& args) {
    auto file = args.value("--history");
    if (!file || file->empty()) throw UsageError("--history is required");
    QFile in(QString::fromStdString(*file));
    if (!in.open(QIODevice::ReadOnly)) throw ToolError("cannot read " + *file);
    QJsonParseError perr;
    QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &perr);
    if (!doc.isObject()) throw ToolError(*file + ": not a JSON object (" + perr.errorString().toStdString() + ")");
    QJsonObject root = doc.object();
    // A missing "parameters" object reads as an empty one, so each setting then takes its default.
    QJsonObject params = root["parameters"].toObject();

    FsrsParameters p;
    p.desiredRetention = params["retention"].toDouble(kDefaultRetention);
    if (p.desiredRetention < kMinRetention || p.desiredRetention > kMaxRetention)
        throw ToolError("retention must lie between 0.80 and 0.97");
    p.learningSteps = stepsOf(params, "learningSteps", p.learningSteps);
    p.relearningSteps = stepsOf(params, "relearningSteps", p.relearningSteps);
    p.maximumInterval = params["maximumInterval"].toInt(p.maximumInterval);
    if (p.maximumInterval < 1 || p.maximumInterval > 36500) throw ToolError("maximumInterval takes 1..36500 days");
    p.fuzz = params["fuzz"].toBool(false);
    FsrsModel model(p);
    SeededRandom random(static_cast<unsigned>(params["seed"].toInt(1)));
    // Without fuzz the scheduler gets no random source, and the seed has no effect. The scheduler
    // is handed a pointer to a local, so random is declared first and outlives it.
    ReviewScheduler scheduler(model, p.fuzz ? &random : nullptr);

    QJsonArray cardsOut;
    std::vector<ReviewItem> items;
    std::vector<ReviewLogEntry> log;
    for (const auto& cardValue : root["cards"].toArray()) {
        ReviewCard card;
        // Taken before the item is appended, so it equals the position the item will get. The log
        // entries refer to items by this position.
        const auto itemIndex = static_cast<std::uint32_t>(items.size());
        QJsonArray reviewsOut;
        for (const auto& rv : cardValue.toObject()["reviews"].toArray()) {
            QJsonObject r = rv.toObject();
            auto when = parseMoment(r["time"].toString().toStdString());
            if (!when) throw ToolError("a review time is YYYY-MM-DDTHH:MM[:SS[.mmm]]");
            // Computed before the review replaces the card, since it needs the old stability and
            // last review date. A new card has neither and gets 0; a review dated before the
            // previous one counts as 0 days elapsed.
            double before = card.state == CardState::New ? 0 : model.retrievability(
                std::max(calendarDaysBetween(card.lastReview, *when), 0), card.memory.stability);
            const CardState stateBefore = card.state;
            const Grade grade = gradeOf(r["grade"]);
            card = scheduler.review(card, *when, grade);
            // Mixes both sides of the review: the state from before it, the elapsed and scheduled
            // days from after it.
            log.push_back({itemIndex, *when, grade, stateBefore, card.elapsedDays, card.scheduledDays});
            QJsonObject o = cardJson(card);
            o["time"] = isoMoment(*when);
            o["retrievability"] = before;
            reviewsOut.append(o);
        }
        // Appended after the inner loop so that the stored card is the final one. A card without
        // reviews is still added, in its new state, which keeps the positions in step.
        items.push_back({itemOf(cardValue.toObject(), static_cast<int>(itemIndex)), card});
        QJsonObject c;
        c["reviews"] = reviewsOut;
        cardsOut.append(c);
    }
    QJsonObject out;
    out["cards"] = cardsOut;
    if (auto save = args.value("--save")) {
        ReviewDeck deck;
        // The vectors are moved away here, so nothing after this may use items or log. A failure
        // here or in the write below throws before any JSON is printed.
        if (!deck.assign(p.desiredRetention, std::move(items), std::move(log), {}))
            throw ToolError("two cards of the history name the same item");
        if (!saveReviewDeck(*save, deck)) throw ToolError("cannot write " + *save);
        out["saved"] = QString::fromStdString(*save);
    }
    printJson(out);
    return 0;
}

// No positional word shows a review file; the single word "simulate" runs a history. Anything else
// is a usage error.
int runReview(const Args& args) {
    const auto& words = args.positional();
    if (words.empty()) return runShow(args);
    if (words.size() == 1 && words[0] == "simulate") return runSimulate(args);
    throw UsageError("unknown review subcommand '" + words[0] + "'");
}

const bool registered = registerCommand(
    {"review",
     "review --file F [--due DATE] | review simulate --history H.json [--save F]  review items; the scheduler over a history",
     runReview});

}  // namespace
}  // namespace zelk::tool
