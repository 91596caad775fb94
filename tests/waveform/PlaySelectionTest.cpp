// The play images of the follow-reading screen's charts on the sound side,
// over the voice host and the simulated device, and a screenshot of both views.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <memory>

#include "AudioBench.h"
#include "controls/SkinPainter.h"
#include "waveform/PlaySelection.h"
#include "waveform/WaveEnvelope.h"

namespace zelk {
namespace {

using skin::Picture;

// The sentence the follow-reading screen has current, in the lesson audio.
constexpr std::int32_t kSentenceStart = 22050, kSentenceEnd = 22050 + 88200;

// The follow-reading screen's two charts with their images.
struct FollowCharts {
    // Owns the charts, labels and images as their Qt parent; the pointers in Part are valid only
    // as long as this widget lives.
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
    struct Part {
        Chart* chart;
        ViewImage *resetDn, *resetUp, *outDn, *outUp, *inDn, *inUp, *playDn, *playUp;
    } lesson, learner;

    FollowCharts() {
        screen->resize(640, 420);
        // rendered() draws without the window background flag, so the paper colour reaches the
        // picture only because the widget fills its own background.
        screen->setAutoFillBackground(true);
        QPalette pal = screen->palette();
        pal.setColor(QPalette::Window, QColor(skin::colors::kPaper));
        screen->setPalette(pal);
        lesson = make(20, "原声 WavChart1_2");
        learner = make(220, "我的录音 WavChart2_2");
        // Shown last, because Qt shows existing children together with their parent, while
        // children added later would each need their own show().
        screen->show();
    }
    // y is the top of the chart. The title sits 18 pixels above it, and the images are created
    // after the chart so that they lie on top of it.
    Part make(int y, const char* title) {
        auto* label = new QLabel(QString::fromUtf8(title), screen.get());
        label->setGeometry(16, y - 18, 300, 16);
        Part p;
        p.chart = new Chart(screen.get());
        p.chart->setGeometry(16, y, 608, 170);
        auto image = [&](Picture pic, int slot) {
            auto* i = new ViewImage(screen.get(), skin::paintPicture(pic));
            // Slots are 24 pixels wide and counted from the left, ending 16 pixels before the
            // chart's right edge: slot 0 lands at x = 512, slot 3 at x = 584.
            i->move(16 + 608 - 16 - 24 * (4 - slot), y + 10);
            return i;
        };
        // The pressed and the normal image of a pair share a slot. The normal one is created
        // second and so covers the pressed one.
        p.playDn = image(Picture::ZoomPlayDn, 0);
        p.playUp = image(Picture::ZoomPlayUp, 0);
        p.inDn = image(Picture::ZoomInDn, 1);
        p.inUp = image(Picture::ZoomInUp, 1);
        p.outDn = image(Picture::ZoomOutDn, 2);
        p.outUp = image(Picture::ZoomOutUp, 2);
        p.resetDn = image(Picture::ZoomResetDn, 3);
        p.resetUp = image(Picture::ZoomResetUp, 3);
        return p;
    }
    static void bind(WaveView& v, const Part& p) {
        // BindView takes each pair with the pressed image first, SetPlayImages takes the normal
        // one first. All have the same type, so the compiler won't notice a swap.
        v.BindView(p.chart, p.resetDn, p.resetUp, p.outDn, p.outUp, p.inDn, p.inUp);
        v.SetPlayImages(p.playUp, p.playDn);
    }
};

struct PlaySelectionFixture : ::testing::Test {
    test::AudioBench bench;
    // Declared after bench and so destroyed before it. The views inside bench outlive these
    // widgets, which is why TearDown unbinds them while both still exist.
    FollowCharts charts;

    void SetUp() override {
        FollowCharts::bind(bench.voice.lessonView, charts.lesson);
        FollowCharts::bind(bench.voice.learnerView, charts.learner);
    }
    void TearDown() override {
        bench.voice.lessonView.Unbind();
        bench.voice.learnerView.Unbind();
    }
    // The sentence's lesson sound as the player hands it back (ratio 1).
    void drawLessonSentence() {
        // The sentence limits are byte offsets and the lesson is an array of 16-bit samples, so
        // 22050 bytes become sample 11025.
        const std::int16_t* s = bench.lesson.data() + kSentenceStart / 2;
        const std::size_t n = static_cast<std::size_t>(kSentenceEnd - kSentenceStart) / 2;
        // Goes in device buffers because the envelope takes at most 2048 samples per call. The
        // 44100 samples make 21 full buffers and a last one of 1092.
        for (std::size_t off = 0; off < n; off += 2048)
            bench.voice.lessonView.AppendSamples(s + off, std::min<std::size_t>(2048, n - off), 1);
    }
    // fromX and toX count from the left edge of the inner rectangle. The press lies 5 pixels below
    // its top, since BeginSelect refuses points outside it. A failed ASSERT leaves only this
    // helper, not the calling test.
    void select(WaveView& v, int fromX, int toX) {
        const PixelRect r = v.model()->Inner;
        ASSERT_TRUE(v.BeginSelect(r.left + fromX, r.top + 5));
        v.DragSelect(r.left + toX);
        v.EndSelect(r.left + toX);
    }
};

// What the screen does when the lesson chart's play image is released: the
// selected part of the sentence plays and the cursor runs along it.
TEST_F(PlaySelectionFixture, LessonSelectionPlaysItsPartOfTheSentence) {
    drawLessonSentence();
    // Stretches the axis over exactly the drawn sound, so that pixel offsets across the whole
    // chart fall on the sentence.
    bench.voice.lessonView.SetXRange(0, bench.voice.lessonView.model()->MaxX());
    select(bench.voice.lessonView, 100, 300);
    const ViewBytes total = bench.voice.lessonView.Total(), a = bench.voice.lessonView.SelStart,
                    b = bench.voice.lessonView.SelEnd;
    const LessonRange r = selectionToLesson(kSentenceStart, kSentenceEnd, total, a, b);
    // Comes before the playback starts, so that buffers handed back find the view in cursor mode
    // and are not drawn as new sound.
    startSelectionCursor(bench.voice.lessonView);
    bench.voice.host.playRange(r.from, r.to);
    EXPECT_TRUE(bench.voice.lessonView.CursorMode);
    EXPECT_EQ(bench.voice.lessonView.Cursor, a);
    // Close to 1 but not equal: the last open group is not drawn, so 501 groups of 176 bytes give
    // 88176 view bytes for 88200 lesson bytes.
    const double perByte = double(kSentenceEnd - kSentenceStart) / total;
    // The product is cut to whole bytes before the sentence start is added.
    EXPECT_EQ(r.from, kSentenceStart + static_cast<std::int32_t>(perByte * a));
    EXPECT_EQ(r.to, kSentenceStart + static_cast<std::int32_t>(perByte * b));
    EXPECT_TRUE(bench.voice.host.player()->Playing());
    EXPECT_EQ(bench.voice.host.player()->PlayStart(), r.from);
    EXPECT_EQ(bench.voice.host.player()->PlayEnd(), r.to);

    // While it plays, returned buffers move the cursor along the drawn sound.
    const std::size_t points = bench.voice.lessonView.model()->Count();
    // Silence will do, since in cursor mode only the length of a buffer counts.
    std::vector<std::int16_t> buf(2048, 0);
    bench.voice.lessonView.AppendSamples(buf.data(), buf.size(), 1);
    // 2048 samples x 2 bytes at ratio 1.
    EXPECT_EQ(bench.voice.lessonView.Cursor, a + 4096);
    EXPECT_EQ(bench.voice.lessonView.model()->Count(), points);
}

TEST_F(PlaySelectionFixture, LearnerSelectionPlaysThatPartOfTheTakeThroughSegment8) {
    // The learner's take, kept in its segment and drawn at RateRatio 2.
    const auto take = test::bursts(11025 * 2, 2600, 5);
    const int segment = bench.voice.host.newSegment();
    const Bytes bytes = test::samplesToBytes(take);
    // Puts the take straight into the segment without running the recorder.
    ASSERT_TRUE(bench.voice.host.recorder()->EnterTake(segment, bytes.data(), bytes.size()));
    for (std::size_t off = 0; off < take.size(); off += 2048)
        bench.voice.learnerView.AppendSamples(take.data() + off, std::min<std::size_t>(2048, take.size() - off), 2);
    bench.voice.learnerView.SetXRange(0, bench.voice.learnerView.model()->MaxX());
    select(bench.voice.learnerView, 120, 400);
    const ViewBytes a = bench.voice.learnerView.SelStart, b = bench.voice.learnerView.SelEnd;

    bench.played.clear();
    // Stores the selected span as kSelectionSegment and plays that, so the take's own segment
    // keeps its limits.
    playTakeSelection(bench.voice.host, bench.voice.learnerView, segment);
    SegmentFile::Span whole, part;
    ASSERT_TRUE(bench.voice.host.recorder()->GetSegment(segment, whole));
    ASSERT_TRUE(bench.voice.host.recorder()->GetSegment(kSelectionSegment, part));
    // Evaluated from left to right: the first division turns view bytes into recorder bytes at
    // ratio 2, then / 2 * 2 rounds down to a whole 16-bit sample. A view position of 6 gives 3 and
    // then 2.
    EXPECT_EQ(part.start, whole.start + a / 2 / 2 * 2);
    EXPECT_EQ(part.end, whole.start + b / 2 / 2 * 2);
    // The offset into the take stays even, otherwise playback would pair the bytes of neighbouring
    // samples.
    EXPECT_EQ(part.start % 2, whole.start % 2);
    // What plays is exactly that part of the take.
    SimulatedAudio::run(200, [&] { return !bench.voice.host.recorder()->SegPlaying(); });
    // Segment limits are positions in the recording, while bytes starts at the take, so the take's
    // start is subtracted.
    const Bytes expected(bytes.begin() + (part.start - whole.start), bytes.begin() + (part.end - whole.start));
    EXPECT_EQ(bench.played, expected);
}

TEST_F(PlaySelectionFixture, RecorderSpanKeepsWholeSamples) {
    EXPECT_EQ(selectionToRecorder(1044, 0, 22000, 2).start, 1044);
    EXPECT_EQ(selectionToRecorder(1044, 0, 22000, 2).end, 1044 + 11000);
    EXPECT_EQ(selectionToRecorder(1044, 6, 22002, 2).start, 1044 + 2);  // 3 bytes -> 2
    // 22002 / 2 is 11001, which is odd and goes down to 11000.
    EXPECT_EQ(selectionToRecorder(1044, 6, 22002, 2).end, 1044 + 11000);
    EXPECT_EQ(selectionToRecorder(1044, 6, 22002, 1).start, 1044 + 6);  // an 11025 Hz lesson
}

TEST_F(PlaySelectionFixture, ScreenshotOfBothViewsWithSelections) {
    drawLessonSentence();
    bench.voice.lessonView.SetXRange(0, bench.voice.lessonView.model()->MaxX());
    select(bench.voice.lessonView, 140, 330);
    // Set by hand to a place inside the selection, so its line is apart from the two selection
    // limits.
    bench.voice.lessonView.Cursor = bench.voice.lessonView.PosFromPixel(bench.voice.lessonView.model()->Inner.left + 230);
    const auto take = test::bursts(11025 * 3, 3100, 4);
    for (std::size_t off = 0; off < take.size(); off += 2048)
        bench.voice.learnerView.AppendSamples(take.data() + off, std::min<std::size_t>(2048, take.size() - off), 2);
    select(bench.voice.learnerView, 60, 210);
    // Brings the zoom and play images in line with the present axes before the picture is taken.
    bench.voice.lessonView.RefreshButtons();
    bench.voice.learnerView.RefreshButtons();
    QImage shot = test::rendered(*charts.screen);
    EXPECT_TRUE(shot.save(QString::fromStdString(test::screenshotPath("waveviews_selection.png").string())));
    // Both pens are on the picture.
    const PixelRect r = bench.voice.lessonView.model()->Inner;
    // The picture covers the whole screen widget, while the view's pixels count from the chart's
    // corner.
    const QPoint origin = charts.lesson.chart->pos();
    EXPECT_EQ(QColor(shot.pixel(origin.x() + bench.voice.lessonView.PixelFromPos(bench.voice.lessonView.SelStart),
                                origin.y() + r.top + 3)),
              kMarkerPen);
    // Column 200 lies between the selection's 140 and 330 and away from the cursor at 230, so the
    // plain fill shows there.
    EXPECT_EQ(QColor(shot.pixel(origin.x() + r.left + 200, origin.y() + r.top + 2)), kSelectionPen);
}

}  // namespace
}  // namespace zelk
