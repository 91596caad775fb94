// The scheduler against the reference implementation of its memory model
// (the npm package pinned in scripts/npm-packages.txt, run with node): random
// review histories go through "zelk-tool review simulate" and through the
// reference, and every review must give the same state, stability,
// difficulty and next interval.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "common/DateTime.h"
#include "review/Scheduler.h"
#include "ToolRun.h"

using namespace zelk;

namespace {

// Generates random review histories, replays each through the project's tool and through a node
// script, and compares the two outputs review by review. randomHistories puts the scheduler
// parameters and the reviews into one JSON object; the test writes it to a temporary file, and
// runJson hands that same file to both programs. The scheduler used while generating only steers
// the review times: its results are not compared.
const QString kModules = QStringLiteral(ZELK_SOURCE_DIR "/third_party/npm/node_modules");
const QString kScript = QStringLiteral(ZELK_SOURCE_DIR "/tests/review/ts_fsrs_reference.cjs");

struct Variant {
    const char* name;
    double retention;
    std::vector<int> learningSteps;
    std::vector<int> relearningSteps;
    int cards;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Variant's namespace.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

QString isoOf(DateTime t) {
    // Rounding to whole milliseconds happens once, before the split, so a carry reaches every
    // field; rounding the seconds on their own could print 60. The division below needs t not to
    // be negative, or the time of day would come out negative.
    long long ms = std::llround(t * kMsPerDay);
    long long day = ms / 86400000;
    ms -= day * 86400000;
    int y, m, d;
    decodeDate(static_cast<double>(day), y, m, d);
    return QString::asprintf("%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", y, m, d, ms / 3600000, ms / 60000 % 60,
                             ms / 1000 % 60, ms % 1000);
}

// Histories whose gaps mix what learners do: again within minutes, later the
// same day, around the due date (early and late), and long absences.
QJsonObject randomHistories(const Variant& v, unsigned seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Weights for the indices 0 to 3; adding 1 below gives the grades 1 to 4, with 3 drawn in 55
    // of 100 reviews.
    std::discrete_distribution<int> gradeDraw({15, 15, 55, 15});
    FsrsParameters p;
    p.desiredRetention = v.retention;
    p.learningSteps = v.learningSteps;
    p.relearningSteps = v.relearningSteps;
    // Fuzz would shift intervals at random and make an exact comparison impossible. These settings
    // must match the params object written at the end, or the gaps would be placed around other
    // due dates than the compared programs compute.
    p.fuzz = false;
    FsrsModel model(p);
    ReviewScheduler scheduler(model);

    QJsonArray cards;
    for (int c = 0; c < v.cards; ++c) {
        ReviewCard card;
        // Whole seconds: the reference works in milliseconds of UTC.
        DateTime t = encodeDate(2026, 1, 1) + std::floor(uniform(0, 400)) + std::floor(uniform(0, 86400)) / 86400;
        int n = std::uniform_int_distribution<int>(1, 24)(rng);
        QJsonArray reviews;
        for (int i = 0; i < n; ++i) {
            int grade = gradeDraw(rng) + 1;
            reviews.append(QJsonObject{{"time", isoOf(t)}, {"grade", grade}});
            // The review is applied before the gap is drawn, because the gap around the due date
            // needs the new card.due.
            card = scheduler.review(card, t, static_cast<Grade>(grade));
            double gap;
            double kind = uniform(0, 1);
            // The thresholds give 20% minutes, 15% hours, 55% around the due date and 10%
            // absences. A card due in 10 days comes back after 5 to 16 days.
            if (kind < 0.2) gap = uniform(0, 30) / 1440;                       // minutes
            else if (kind < 0.35) gap = uniform(1, 20) / 24;                   // hours
            else if (kind < 0.9) gap = (card.due - t) * uniform(0.5, 1.6);     // around due
            else gap = uniform(1, 500);                                        // an absence
            // Cut to whole seconds like the start time. A gap under one second becomes 0, so two
            // reviews can share the same time.
            t += std::floor(gap * 86400) / 86400;
        }
        cards.append(QJsonObject{{"reviews", reviews}});
    }
    QJsonArray learning, relearning;
    for (int m : v.learningSteps) learning.append(m);
    for (int m : v.relearningSteps) relearning.append(m);
    QJsonObject params{{"retention", v.retention}, {"learningSteps", learning}, {"relearningSteps", relearning},
                       {"fuzz", false}};
    return QJsonObject{{"parameters", params}, {"cards", cards}};
}

// EXPECT is used because ASSERT cannot return from a function with a result. After a failed run
// the empty object reaches the test, where the card count check stops it.
QJsonObject runJson(const QString& program, const QStringList& args) {
    ToolRun run = runTool(program, args);
    EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.errors;
    EXPECT_FALSE(run.json.isEmpty()) << program.toStdString() << " printed no JSON";
    return run.json;
}

// Relative to the larger value: 100 and 100.00005 agree, since 0.00005 is within 0.0001. Two zeros
// agree, but zero and any tiny non-zero value do not.
bool closeRelative(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

long long msOf(const QString& iso) {
    // The Z makes Qt read the time as UTC; without it the local time zone and its clock changes
    // would come in.
    return QDateTime::fromString(iso + "Z", Qt::ISODateWithMs).toMSecsSinceEpoch();
}

}  // namespace

class ReferenceComparison : public ::testing::TestWithParam<Variant> {};

TEST_P(ReferenceComparison, SameStabilityDifficultyAndInterval) {
    const QString node = QStandardPaths::findExecutable("node");
    // A missing node skips the test, while a missing package with node present fails it.
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed (./test installs it): the reference comparison did not run";
    ASSERT_TRUE(QFile::exists(kModules + "/ts-fsrs/package.json"))
        << "the reference package is missing from third_party/npm: run ./test, which installs it";

    const Variant& v = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString history = dir.filePath("history.json");
    QFile out(history);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The fixed base repeats the same histories on each run, and the retention gives each variant
    // its own. Variants with equal retention would share a seed.
    QJsonObject histories = randomHistories(v, 20270102u + static_cast<unsigned>(v.retention * 100));
    out.write(QJsonDocument(histories).toJson(QJsonDocument::Compact));
    // Closing flushes the history to disk before the two programs open it.
    out.close();

    QJsonObject ours = runJson(kZelkTool, {"review", "simulate", "--history", history});
    QJsonObject theirs = runJson(node, {kScript, kModules, history});
    QJsonArray a = ours["cards"].toArray(), b = theirs["cards"].toArray();
    ASSERT_EQ(a.size(), v.cards);
    ASSERT_EQ(b.size(), v.cards);

    int compared = 0, failures = 0;
    for (int c = 0; c < a.size() && failures < 5; ++c) {
        QJsonArray ra = a[c].toObject()["reviews"].toArray(), rb = b[c].toObject()["reviews"].toArray();
        ASSERT_EQ(ra.size(), rb.size());
        for (int i = 0; i < ra.size(); ++i) {
            QJsonObject x = ra[i].toObject(), y = rb[i].toObject();
            // States and counts must match exactly, stability and difficulty within the relative
            // tolerance, and due times within 1 ms.
            bool same = x["state"] == y["state"] && x["step"] == y["step"] &&
                        closeRelative(x["stability"].toDouble(), y["stability"].toDouble()) &&
                        closeRelative(x["difficulty"].toDouble(), y["difficulty"].toDouble()) &&
                        x["scheduledDays"] == y["scheduledDays"] && x["elapsedDays"] == y["elapsedDays"] &&
                        x["reps"] == y["reps"] && x["lapses"] == y["lapses"] &&
                        std::llabs(msOf(x["due"].toString()) - msOf(y["due"].toString())) <= 1;
            ++compared;
            if (!same) {
                ++failures;
                ADD_FAILURE() << v.name << " card " << c << " review " << i << "\n ours:   "
                              << QJsonDocument(x).toJson(QJsonDocument::Compact).toStdString() << "\n theirs: "
                              << QJsonDocument(y).toJson(QJsonDocument::Compact).toStdString();
                // Each review builds on the card left by the one before, so after a mismatch the
                // rest of this history would only repeat the failure. The outer loop stops after
                // five failing cards.
                break;
            }
        }
    }
    RecordProperty("reviewsCompared", compared);
    std::printf("%s: %d reviews of %d histories compared with ts-fsrs %s\n", v.name, compared, v.cards,
                theirs["reference"].toString().toStdString().c_str());
}

// Steps are in minutes, so 1440 is a full day. The second variant has no relearning steps and the
// third no learning steps, which covers both empty lists.
INSTANTIATE_TEST_SUITE_P(
    Histories, ReferenceComparison,
    ::testing::Values(Variant{"defaults", 0.9, {1, 10}, {10}, 1200},
                      Variant{"retention80_longSteps", 0.80, {10, 60, 1440}, {}, 300},
                      Variant{"retention97_noLearningSteps", 0.97, {}, {5, 30}, 300}),
    [](const auto& info) { return std::string(info.param.name); });
