// One MM_WOM_DONE's worth of work for the wave view: a returned 4096-byte
// buffer appended to LessonView with the repaint request, at the start of a
// sentence and deep into a long one; and the repaint itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

#include "waveform/WaveView.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_waveform";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* a = new QApplication(argc, argv);
    return *a;
}

std::vector<std::uint8_t> deviceBuffer() {
    std::vector<std::uint8_t> b(4096);
    for (std::size_t i = 0; i < 2048; ++i) {
        auto s = static_cast<std::int16_t>(12000 * std::sin(i * 0.07) * std::sin(i * 0.003));
        b[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
        b[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
    return b;
}

struct Bench {
    std::unique_ptr<zelk::Chart> chart;
    zelk::WaveView view;
    std::vector<std::uint8_t> buffer = deviceBuffer();
    explicit Bench(int preload) {
        app();
        chart = std::make_unique<zelk::Chart>();
        chart->resize(608, 170);
        chart->show();
        view.BindView(chart.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < preload; ++i) view.AppendBuffer(buffer.data(), buffer.size(), 1);
    }
};

// range(0): buffers already drawn (a 20 s sentence at 22050 Hz is ~215).
void BM_AppendDeviceBuffer(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        b.view.AppendBuffer(b.buffer.data(), b.buffer.size(), 1);
        // Keep the sentence length steady: start again every 400 buffers.
        if (++n % 400 == 0) {
            state.PauseTiming();
            b.view.ResetView(10);
            for (int i = 0; i < state.range(0); ++i) b.view.AppendBuffer(b.buffer.data(), b.buffer.size(), 1);
            state.ResumeTiming();
        }
    }
    QCoreApplication::processEvents();  // the queued repaints
}
BENCHMARK(BM_AppendDeviceBuffer)->Arg(0)->Arg(215);

// The repaint that the append requests, of a chart holding range(0) buffers.
void BM_PaintChart(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    b.view.SetXRange(0, b.view.model()->MaxX());
    QImage target(b.chart->size(), QImage::Format_ARGB32_Premultiplied);
    b.view.SelStart = b.view.Total() / 4;
    b.view.SelEnd = b.view.Total() / 2;
    for (auto _ : state) {
        b.chart->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["points_drawn"] = b.chart->lastDrawnPoints();
    state.counters["points"] = static_cast<double>(b.view.model()->Count());
}
BENCHMARK(BM_PaintChart)->Arg(10)->Arg(215)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
