// "zelk-tool review": a simulated history saved as a review file, then listed
// whole and by due date; bad input is refused with a message.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "ToolRun.h"

namespace {

// Runs the real zelk-tool as a separate process and judges it by exit code, the JSON on standard
// output and the text on standard error. Inputs and the deck live in the fixture's temporary
// directory, and the listings read the deck that "simulate" saved just before. This history holds
// three items with four answers, with grades given both as numbers and as a name.
const char* kHistory = R"({"parameters": {"retention": 0.9}, "cards": [
  {"item": {"kind": "sentence", "lesson": 1201, "sentence": 3},
   "reviews": [{"time": "2026-01-01T10:00:00", "grade": 3}, {"time": "2026-01-01T10:12:00", "grade": "good"}]},
  {"item": {"kind": "word", "book": 42, "word": "苹果"}, "reviews": [{"time": "2026-01-01T10:05:00", "grade": 1}]},
  {"item": {"kind": "word", "book": 42, "word": "apple"}, "reviews": [{"time": "2026-01-01T10:00:00", "grade": 4}]}]})";

struct ReviewTool : ::testing::Test {
    QTemporaryDir dir;
    // Returns the full path for the command line. The file is closed, and so flushed, when f goes
    // out of scope, before any tool reads it. EXPECT is used since ASSERT needs a function
    // returning void.
    QString write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
};

}  // namespace

TEST_F(ReviewTool, SavedHistoryListsItemsByDueDate) {
    const QString deck = dir.filePath("review.dat");
    ToolRun sim = runTool(kZelkTool, {"review", "simulate", "--history", write("h.json", kHistory), "--save", deck});
    ASSERT_EQ(sim.exitCode, 0) << sim.errors;

    ToolRun all = runTool(kZelkTool, {"review", "--file", deck});
    ASSERT_EQ(all.exitCode, 0) << all.errors;
    EXPECT_EQ(all.json["itemCount"].toInt(), 3);
    EXPECT_EQ(all.json["reviewCount"].toInt(), 4);
    QJsonObject word = all.json["items"].toArray()[1].toObject();
    EXPECT_EQ(word["word"].toString(), QString::fromUtf8("苹果"));
    EXPECT_EQ(word["state"].toString(), "learning");
    // Grade 1 at 10:05 sets the one-minute step, hence 10:06.
    EXPECT_EQ(word["due"].toString(), "2026-01-01T10:06:00.000");

    // A bare date reaches to the end of its day: the sentence falls due on 3 January at 10:12 and
    // is already listed for "2026-01-03". "apple", answered at 10:00 on the 1st, comes eight days
    // later at exactly 10:00.
    struct Case {
        const char* due;
        int items;
    } cases[] = {
        {"2026-01-01 10:06", 1},  // the word's one-minute step, at its very moment
        {"2026-01-01", 1},        // the sentence is due in two days, "apple" in eight
        {"2026-01-03", 2},
        {"2026-01-09T09:59", 2},
        {"2026-01-09T10:00", 3},
    };
    for (const auto& c : cases) {
        ToolRun due = runTool(kZelkTool, {"review", "--file", deck, "--due", c.due});
        ASSERT_EQ(due.exitCode, 0) << due.errors;
        EXPECT_EQ(due.json["items"].toArray().size(), c.items) << c.due;
    }
}

TEST_F(ReviewTool, BadInputIsRefused) {
    // Exit code 2 stands for a wrong command line, 1 for a file that is missing or has bad
    // content. The input files are written while this table is being built.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"review", "--file", dir.filePath("none.dat")}, 1, "no such file"},
        {{"review", "--file", write("bad.dat", "zelk_Review\x07")}, 1, "bad.dat"},
        {{"review", "--file", write("ok.dat", ""), "--due", "2026-13-01"}, 2, "--due"},
        {{"review", "simulate"}, 2, "--history"},
        {{"review", "simulate", "--history", write("g.json", R"({"cards":[{"reviews":[{"time":"2026-01-01T10:00","grade":5}]}]})")}, 1, "grade"},
        {{"review", "simulate", "--history", write("r.json", R"({"parameters":{"retention":0.5},"cards":[]})")}, 1, "retention"},
        {{"review", "simulate", "--history", write("t.json", R"({"cards":[{"reviews":[{"time":"soon","grade":3}]}]})")}, 1, "time"},
        {{"review", "frobnicate"}, 2, "frobnicate"},
    };
    for (const auto& c : cases) {
        ToolRun run = runTool(kZelkTool, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}
