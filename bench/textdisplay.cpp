// Layout of an 800-sentence lesson in both panes with the screen font, and
// painting one screenful. Target: the layout under 20 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "common/Gbk.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextPainter.h"
#include "textdisplay/TextPanes.h"

namespace {

using namespace zelk;

// 800 sentences, most a paragraph line of their own, short enough that both panes stay
// under the 1000-run limit (so every sentence is laid out): English of 9..21
// characters, Chinese of 3..7 characters.
OpenLesson makeLesson() {
    OpenLesson lesson;
    lesson.textList.push_back("");
    const std::string english = "The quick fox ran off.";
    const std::string chinese = utf8ToGbk("狐狸跑了。").value();
    for (int i = 0; i < kMaxSentences; ++i) {
        Sentence s;
        s.kind = i % 4 == 3 ? 1 : 3;  // mostly one paragraph line each, some run on
        s.start = 10000 + i * 50000;
        s.length = 45000;
        lesson.textList.push_back(english.substr(0, english.size() - static_cast<std::size_t>(i % 4) * 4));
        s.englishText = static_cast<std::int16_t>(lesson.textList.size() - 1);
        lesson.textList.push_back(chinese.substr(0, chinese.size() - static_cast<std::size_t>(i % 3) * 2));
        s.chineseText = static_cast<std::int16_t>(lesson.textList.size() - 1);
        lesson.sentences.push_back(s);
    }
    return lesson;
}

struct Fixture {
    OpenLesson lesson = makeLesson();
    LessonTitles titles{"Benchmark lesson", utf8ToGbk("基准课文").value(), 10000 + kMaxSentences * 50000};
};

void BM_LayoutBothPanesScreenFont(benchmark::State& state) {
    Fixture f;
    FontMetrics metrics;
    TextLayout layout(metrics);
    layout.setLesson(&f.lesson, f.titles);
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    for (auto _ : state) {
        arrangePanes(layout, DisplayFlags{true, true}, english, chinese, bar);
        benchmark::DoNotOptimize(layout.pane(PaneChinese).runCount());
    }
    state.counters["runsEnglish"] = layout.pane(PaneEnglish).runCount();
    state.counters["runsChinese"] = layout.pane(PaneChinese).runCount();
}
BENCHMARK(BM_LayoutBothPanesScreenFont)->Unit(benchmark::kMillisecond);

// The first layout after start-up: the advance caches are empty.
void BM_LayoutBothPanesColdFont(benchmark::State& state) {
    Fixture f;
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    for (auto _ : state) {
        FontMetrics metrics;
        TextLayout layout(metrics);
        layout.setLesson(&f.lesson, f.titles);
        arrangePanes(layout, DisplayFlags{true, true}, english, chinese, bar);
        benchmark::DoNotOptimize(layout.pane(PaneChinese).runCount());
    }
}
BENCHMARK(BM_LayoutBothPanesColdFont)->Unit(benchmark::kMillisecond);

void BM_LayoutEnglishOnlyScreenFont(benchmark::State& state) {
    Fixture f;
    FontMetrics metrics;
    TextLayout layout(metrics);
    layout.setLesson(&f.lesson, f.titles);
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    for (auto _ : state) arrangePanes(layout, DisplayFlags{true, false}, english, chinese, bar);
}
BENCHMARK(BM_LayoutEnglishOnlyScreenFont)->Unit(benchmark::kMillisecond);

// One screenful of the English pane (300 x 331) halfway down the lesson,
// with the current sentence red and half filled.
void BM_PaintOneScreenful(benchmark::State& state) {
    Fixture f;
    FontMetrics metrics;
    TextLayout layout(metrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPair(300, 220);
    TextState text;
    const std::int32_t t = 10000 + 400 * 50000 + 20000;
    locatePosition(layout, t, text);
    sentenceMetrics(layout, text);
    highlightCurrent(layout, text, DisplayFlags{true, true}, {331, 331});
    PaneShow show;
    show.fill = progressFill(layout, text, t);
    QImage image(300, 331, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        paintPane(painter, PanePaint{&layout, PaneEnglish, &text, &show, {}, text.scrollOffset[0], image.size()});
    }
}
BENCHMARK(BM_PaintOneScreenful)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
