// "layout LESSON --lesson N --mode pane1|pane2|pair --width W [--width2 W2]
// --metrics fixed": the text layout of one lesson as JSON.
#include <QJsonArray>

#include "Tool.h"
#include "common/AppDir.h"
#include "library/LessonLibrary.h"
#include "textdisplay/TextLayout.h"

namespace zelk::tool {
namespace {

// Lays out the text of one lesson and prints the result as JSON. The command checks its options,
// builds a library from the single given file, loads the lesson and hands it to a TextLayout with
// fixed metrics. The mode decides which layout call is made. The JSON helpers merely read from the
// layout, so they have to run after that call, while lesson and metrics are still alive.
QJsonObject runJson(int index, const TextRun& r) {
    QJsonObject o;
    o.insert("index", index);
    o.insert("kind", r.kind);
    o.insert("number", r.number);
    o.insert("start", r.start);
    o.insert("length", r.length);
    o.insert("x", r.x);
    o.insert("y", r.y);
    o.insert("right", r.right);
    o.insert("bottom", r.bottom);
    o.insert("text", jsonText(r.text));
    o.insert("fontSize", r.fontSize);
    o.insert("style", r.style);
    o.insert("face", r.face);
    o.insert("annotation", r.annotation);
    if (!r.image.isNull()) o.insert("imageWidth", r.image.width());
    return o;
}

// Runs are numbered from 1, so k goes unchanged to p.run and into the output. The width is the
// caller's, not read back from the layout, and must be the one used for this pane.
QJsonObject paneJson(const TextLayout& layout, Pane pane, int width) {
    const PaneLayout& p = layout.pane(pane);
    QJsonArray runs;
    for (int k = 1; k <= p.runCount(); ++k) runs.append(runJson(k, p.run(k)));
    QJsonObject o;
    o.insert("pane", pane == PaneEnglish ? 1 : 2);
    o.insert("width", width);
    o.insert("runCount", p.runCount());
    o.insert("height", p.height);
    o.insert("full", p.full);
    o.insert("runs", runs);
    return o;
}

// The fallback passes the same range check as a value given by the user, so a fallback below 10 is
// refused as well.
int positiveWidth(const Args& args, const char* key, long long fallback) {
    long long w = args.number(key).value_or(fallback);
    if (w < 10 || w > 30000) throw UsageError(std::string(key) + " must be 10..30000");
    return static_cast<int>(w);
}

int runLayout(const Args& args) {
    if (args.positional().size() != 1) throw UsageError("one LESSON data file expected");
    if (args.valueOr("--metrics", "fixed") != "fixed") throw UsageError("only --metrics fixed is supported");
    const std::string mode = args.valueOr("--mode", "pane1");
    if (mode != "pane1" && mode != "pane2" && mode != "pair") throw UsageError("--mode must be pane1, pane2 or pair");
    // Without this test a missing option would take the fallback 0 and be reported as out of range
    // instead of missing.
    if (!args.has("--width")) throw UsageError("--width W expected");
    const int width = positiveWidth(args, "--width", 0);
    // Outside pair mode the second width falls back to the first, which has already passed the
    // check. A --width2 that is given is checked in all modes.
    const int width2 = positiveWidth(args, "--width2", mode == "pair" ? 220 : width);
    const long long lessonNo = args.number("--lesson").value_or(1);

    // Made absolute because the parent directory is needed for AppDir below; a bare file name
    // would have an empty parent path.
    fs::path file = fs::absolute(args.positional()[0]);
    LessonLibrary library;
    library.dataFiles.push_back(file.string());
    if (appendDataFileLessons(library, file, 0) < 0) throw ToolError("not a lesson data file: " + file.string());
    // Possible only now, since the lesson count is known once the file has been added. It also
    // keeps the index for record valid.
    if (lessonNo < 1 || lessonNo > static_cast<long long>(library.lessons.size()))
        throw ToolError("the file holds " + std::to_string(library.lessons.size()) + " lessons");
    OpenLesson lesson;
    std::string message;
    if (!loadLesson(library, AppDir(file.parent_path()), static_cast<int>(lessonNo), lesson, &message))
        throw ToolError(message.empty() ? "cannot read the lesson" : message);
    // A reference into library.lessons: adding lessons to the library while it is in use could
    // leave it dangling.
    const LessonRecord& record = library.lessons[static_cast<std::size_t>(lessonNo - 1)].record;

    // Declared before layout, so it is destroyed after it.
    FixedMetrics metrics;
    TextLayout layout(metrics);
    // The third value is the end of the lesson: start 1000 and length 5000 give 6000.
    layout.setLesson(&lesson, {record.englishTitle, record.chineseTitle, record.lessonStart + record.lessonLength});
    QJsonArray panes;
    if (mode == "pane1") {
        layout.layoutPane(PaneEnglish, width);
        panes.append(paneJson(layout, PaneEnglish, width));
    } else if (mode == "pane2") {
        layout.layoutPane(PaneChinese, width);
        panes.append(paneJson(layout, PaneChinese, width));
    } else {
        // Pair mode passes both widths in one call; each pane is then reported with its own.
        layout.layoutPair(width, width2);
        panes.append(paneJson(layout, PaneEnglish, width));
        panes.append(paneJson(layout, PaneChinese, width2));
    }

    QJsonArray annotations;
    for (const auto& a : layout.annotations()) annotations.append(jsonText(a));
    LayoutTotals totals = layout.totals();
    // Sentences count from 1 here. A row holds the English and the Chinese index, also in the
    // modes that lay out a single pane.
    QJsonArray firstRuns;
    for (int s = 1; s <= static_cast<int>(lesson.sentences.size()); ++s)
        firstRuns.append(QJsonArray{layout.firstRun(s, PaneEnglish), layout.firstRun(s, PaneChinese)});

    QJsonObject out;
    out.insert("lesson", static_cast<int>(lessonNo));
    out.insert("mode", QString::fromStdString(mode));
    out.insert("metrics", "fixed");
    out.insert("pictureLesson", lesson.pictureLesson);
    out.insert("panes", panes);
    out.insert("annotations", annotations);
    out.insert("totals", QJsonObject{{"runCount", QJsonArray{totals.runCount[0], totals.runCount[1]}},
                                     {"height", QJsonArray{totals.height[0], totals.height[1]}}});
    out.insert("firstRunIndex", firstRuns);
    printJson(out);
    return 0;
}

const bool registered = registerCommand(
    {"layout",
     "layout LESSON --lesson N --mode pane1|pane2|pair --width W [--width2 W2] --metrics fixed  text layout as JSON",
     runLayout});

}  // namespace
}  // namespace zelk::tool
