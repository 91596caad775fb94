/*
 * Runs the microphone test around two sliders whose values travel through the labels: a slider
 * writes its label, and the test and the closing code read the number back from that text.
 * Activate loads the stored settings and binds the shared learner view to this chart, so it has to
 * come before a test. Audio messages reach HandleMessage from the host's hook or from eventFilter,
 * and the host's mode and chart states decide whether they count. OK, Cancel and a click on the
 * backdrop all end in done, which stops the audio before it stores or restores the settings.
 */
#include "audio/monitor/SoundMonitorDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "common/WindowMessage.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "platform/WaveDevice.h"
#include "waveform/Chart.h"
#include "waveform/StudyVoice.h"
#include "waveform/WaveView.h"

namespace zelk {

namespace {
// Only kStoppedSubState is compared here: HandleMessage ignores every message in that state. The
// other two are just reported to the host.
constexpr int kTestSubState = 0, kIdleSubState = 9, kStoppedSubState = 10;
constexpr int kChartOff = 0, kChartWaiting = 1, kChartTake = 2;

// The font size is in pixels, not points, so the text keeps fitting its fixed rectangle whatever
// the screen's font resolution.
QLabel* makeLabel(QWidget* parent, const QString& text, QRect at, int pixelSize, bool bold, QColor color) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setFamily(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setGeometry(at);
    return l;
}

SkinButton* makeButton(QWidget* parent, const char* name, QPoint at) {
    auto* b = new SkinButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    skin::applyButtonSkin(*b, name);
    b->move(at);
    return b;
}

ViewImage* makeImage(QWidget* parent, skin::Picture picture, QPoint at, const char* name) {
    auto* i = new ViewImage(parent, skin::paintPicture(picture, parent->devicePixelRatioF()));
    i->setObjectName(QString::fromLatin1(name));
    i->move(at);
    return i;
}

// The recorder's pre-roll, appended before a take's first buffer.
void appendPreRoll(StudyVoice& voice) {
    if (WaveRecorder* rec = voice.host.recorder())
        voice.learnerView.AppendBuffer(rec->PreRoll.data(), rec->PreRoll.size(), voice.host.rateRatio());
}
}  // namespace

void StandaloneDoorLimitHost::triggerChartRedraw() {
    ++redraws;
    // The lambda refers to the view, not to this host, so the host may be gone when the timer
    // fires, but the StudyVoice must still exist.
    QTimer::singleShot(10, [&view = voice_.learnerView] { view.Redraw(); });
}

// Both settings are references to the caller's variables, so they and the host must outlive the
// dialog.
SoundMonitorDialog::SoundMonitorDialog(std::int32_t& detectionEnergy, std::int32_t& detectionTenths,
                                   DoorLimitHost& host, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), energy_(detectionEnergy), tenths_(detectionTenths), host_(host) {
    setObjectName(QStringLiteral("TSetDoorLimitDlg"));
    setWindowTitle(QStringLiteral("声音监测参数设置"));
    // Qt does not clear the background with this attribute set, so paintEvent has to cover the
    // whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    buildPanel();
}

SoundMonitorDialog::~SoundMonitorDialog() {
    if (hooked_) qApp->removeEventFilter(this);
    // The view is shared, and afterDialog may already have bound it to another screen's chart.
    // Only a view still on this chart is unbound, which avoids a pointer to a deleted widget
    // without undoing the newer binding.
    if (host_.voice().learnerView.chart() == chart_) host_.voice().learnerView.Unbind();
}

void SoundMonitorDialog::buildPanel() {
    using skin::Picture;
    const QSize size = skin::backgroundSize(skin::Background::MonitorDialog, false);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setFixedSize(size);
    auto* back = new QLabel(panel_);  // ImgBack
    back->setObjectName(QStringLiteral("ImgBack"));
    back->setPixmap(QPixmap::fromImage(skin::paintBackground(skin::Background::MonitorDialog, false, panel_->devicePixelRatioF())));
    back->setGeometry(QRect(QPoint(0, 0), size));

    const QColor ink(skin::colors::kInk), blue(skin::colors::kBlue);
    makeLabel(panel_, QStringLiteral("开始录音的声音强度"), QRect(32, 72, 200, 20), 13, false, ink);
    bar1_ = new SkinScrollBar(panel_);
    bar1_->setObjectName(QStringLiteral("StiScrollbar1"));
    skin::applyScrollSkin(*bar1_, skin::ScrollStyle::Slider, skin::kThresholdTrackLength);
    bar1_->setParams(kDefaultEnergy, 10000, 1);
    bar1_->setLargeChange(100);
    bar1_->move(32, 98);
    labelStart_ = makeLabel(panel_, QString(), QRect(32 + bar1_->width() + 16, 94, 80, 24), 15, true, blue);
    labelStart_->setObjectName(QStringLiteral("LabelStartDoorLimit"));

    makeLabel(panel_, QStringLiteral("结束录音的静音长度（毫秒）"), QRect(32, 126, 240, 20), 13, false, ink);
    bar2_ = new SkinScrollBar(panel_);
    bar2_->setObjectName(QStringLiteral("StiScrollbar2"));
    skin::applyScrollSkin(*bar2_, skin::ScrollStyle::Slider, skin::kThresholdTrackLength);
    bar2_->setParams(kDefaultSilenceMs, 10000, 100);
    bar2_->setLargeChange(100);
    bar2_->move(32, 152);
    labelEnd_ = makeLabel(panel_, QString(), QRect(32 + bar2_->width() + 16, 148, 80, 24), 15, true, blue);
    labelEnd_->setObjectName(QStringLiteral("LabelEndDoorLimit"));
    // Connected after the sliders got their defaults, so those never reach the labels. They stay
    // empty, and would read back as 0, until Activate fills them.
    connect(bar1_, &SkinScrollBar::changed, this, [this] { labelStart_->setNum(bar1_->position()); });
    connect(bar2_, &SkinScrollBar::changed, this, [this] { labelEnd_->setNum(bar2_->position()); });

    prompt_ = makeLabel(panel_, QString(), QRect(32, 184, 531, 22), 14, true, QColor(0, 0, 255));
    prompt_->setObjectName(QStringLiteral("LabelPrompt"));
    prompt_->hide();

    // The chart fills the rest of the card; the zoom images sit in its top right corner.
    chart_ = new Chart(panel_);
    chart_->setObjectName(QStringLiteral("WavChart1_2"));
    chart_->setGeometry(32, 210, 531, 160);
    // Three steps of 22 pixels end 4 pixels inside the chart's right edge: 32 + 531 - 4 - 66 puts
    // the first image at x = 493. The Dn and Up pictures of a pair share one place.
    const int zy = 214, zx = 32 + 531 - 4 - 3 * 22;
    zoomInDn_ = makeImage(panel_, Picture::ZoomInDn, QPoint(zx, zy), "ImgZoomIn1D_2");
    zoomInUp_ = makeImage(panel_, Picture::ZoomInUp, QPoint(zx, zy), "ImgZoomIn1U_2");
    zoomOutDn_ = makeImage(panel_, Picture::ZoomOutDn, QPoint(zx + 22, zy), "ImgZoomOut1D_2");
    zoomOutUp_ = makeImage(panel_, Picture::ZoomOutUp, QPoint(zx + 22, zy), "ImgZoomOut1U_2");
    zoomResetDn_ = makeImage(panel_, Picture::ZoomResetDn, QPoint(zx + 44, zy), "ImgZoomReset1D_2");
    zoomResetUp_ = makeImage(panel_, Picture::ZoomResetUp, QPoint(zx + 44, zy), "ImgZoomReset1U_2");

    const int footY = size.height() - 110 + 41;
    test_ = makeButton(panel_, "Sti_Test", QPoint(32, footY));
    default_ = makeButton(panel_, "StiDefault", QPoint(32 + 76 + 12, footY));
    ok_ = makeButton(panel_, "StiOk", QPoint(size.width() - 32 - 2 * 76 - 12, footY));
    cancel_ = makeButton(panel_, "StiCancel", QPoint(size.width() - 32 - 76, footY));
    close_ = makeButton(panel_, "StiClose", QPoint(size.width() - 34, 10));
    close2_ = makeButton(panel_, "Sti_close", QPoint(size.width() - 34, 10));
    mini_ = makeButton(panel_, "Sti_mini_8", QPoint(size.width() - 62, 10));
    close2_->hide();
    mini_->hide();
    connect(test_, &SkinButton::clicked, this, &SoundMonitorDialog::StiTestClick);
    connect(default_, &SkinButton::clicked, this, &SoundMonitorDialog::StiDefaultClick);
    connect(ok_, &SkinButton::clicked, this, &SoundMonitorDialog::StiOkClick);
    for (SkinButton* b : {cancel_, close_, close2_})
        connect(b, &SkinButton::clicked, this, &SoundMonitorDialog::StiCancelClick);
    connect(mini_, &SkinButton::clicked, this, [this] {
        if (QWidget* w = window()) w->showMinimized();
    });
}

void SoundMonitorDialog::setBackdrop(const QImage& picture) {
    backdrop_ = picture;
    update();
}

std::int32_t SoundMonitorDialog::EnergyOnLabel() const {
    return labelStart_->text().toInt();
}

std::int32_t SoundMonitorDialog::MsOnLabel() const {
    return labelEnd_->text().toInt();
}

void SoundMonitorDialog::setPrompt(const char* text) {
    prompt_->setText(QString::fromUtf8(text));
}

void SoundMonitorDialog::Activate() {
    closing_ = false;
    testing_ = false;
    test_->setActiveLight(false);
    default_->setEnabled(true);
    prompt_->hide();
    bar1_->setPosition(energy_);
    // The setting counts tenths of a second and the slider milliseconds, so 10 becomes 1000.
    bar2_->setPosition(tenths_ * 100);
    labelStart_->setNum(bar1_->position());
    labelEnd_->setNum(bar2_->position());
    host_.setModeState(kIdleSubState);
    host_.setPracticeMode(0);
    host_.setChartState(kChartOff);
    host_.voice().learnerView.BindView(chart_, zoomResetDn_, zoomResetUp_, zoomOutDn_, zoomOutUp_, zoomInDn_, zoomInUp_);
    // A host that routes messages itself must not get the filter too, or each message would be
    // handled twice. hooked_ keeps a repeated Activate from installing it again and tells done and
    // the destructor whether to remove it.
    if (!host_.routesMessages() && !hooked_) {
        qApp->installEventFilter(this);
        hooked_ = true;
    }
}

void SoundMonitorDialog::StiTestClick() {
    if (testing_) {
        stopTest();
        return;
    }
    test_->setActiveLight(true);
    testing_ = true;
    default_->setEnabled(false);
    prompt_->show();
    // The recorder gets the slider values before it starts, so the first take is already judged by
    // them. Whole tenths are passed: 1250 ms gives 12.
    const std::int32_t energy = EnergyOnLabel(), ms = MsOnLabel();
    host_.voice().host.setDetection(energy, ms / 100);  // acts at once, stored only by OK
    // Both states are set before recording starts, so the first buffer to arrive finds the chart
    // waiting and is drawn.
    host_.setChartState(kChartWaiting);
    host_.setModeState(kTestSubState);
    // A buffer left from an earlier test would otherwise be drawn at the start of the next take.
    lastWaiting_.clear();
    host_.voice().host.startRecording(kSoundTestSegment, kSoundTestReference);
    setPrompt(kPromptWaiting);
}

void SoundMonitorDialog::stopTest() {
    test_->setActiveLight(false);
    prompt_->hide();
    // The stopped state comes before the stopping itself: a RecordDoneMessage or PlayDoneMessage
    // still on its way is then ignored and cannot start playback or recording again.
    host_.setModeState(kStoppedSubState);
    host_.setChartState(kChartOff);
    host_.voice().host.stopRecorder();
    host_.voice().host.stopAll();
    testing_ = false;
    default_->setEnabled(true);
}

void SoundMonitorDialog::StiDefaultClick() {
    // A running test keeps the values it was started with, so the defaults have to wait until it
    // ends.
    if (testing_) return;
    bar1_->setPosition(kDefaultEnergy);
    bar2_->setPosition(kDefaultSilenceMs);
}

// Each message moves the test one step: buffers redraw the chart while it waits, VoiceStartMessage
// begins the drawn take, RecordDoneMessage plays it, and PlayDoneMessage records again. The round
// repeats until stopTest or done sets the stopped state.
bool SoundMonitorDialog::HandleMessage(const WindowMessageEvent& message) {
    if (host_.modeState() == kStoppedSubState) return false;
    const int ratio = host_.voice().host.rateRatio();
    switch (message.number()) {
        case MM_WIM_DATA: {
            const auto* b = reinterpret_cast<const WaveBuffer*>(message.lParam());
            if (!b || !b->data || host_.chartState() == kChartOff) return false;
            // The length is held to the capacity, so a larger count cannot lead to a read past the
            // buffer.
            const std::size_t bytes = std::min(b->length, b->capacity);
            if (host_.chartState() == kChartWaiting) {
                // Until voice comes, the chart shows only the latest sound.
                host_.voice().learnerView.ResetView(host_.voice().learnerView.AxisLength);
                appendPreRoll(host_.voice());
                // Kept as a copy because VoiceStartMessage resets the chart and has to draw this
                // sound once more.
                lastWaiting_.assign(b->data, b->data + bytes);
            }
            host_.voice().learnerView.AppendBuffer(b->data, bytes, ratio);
            return true;
        }
        case VoiceStartMessage:
            host_.setChartState(kChartTake);
            setPrompt(kPromptRecording);
            host_.voice().learnerView.ResetView(host_.voice().learnerView.AxisLength);
            appendPreRoll(host_.voice());
            // The buffer that carried the voice was seen (and drawn) before the
            // recorder detected it; the take begins with it after the pre-roll.
            if (!lastWaiting_.empty()) host_.voice().learnerView.AppendBuffer(lastWaiting_.data(), lastWaiting_.size(), ratio);
            lastWaiting_.clear();
            return true;
        case RecordDoneMessage:
            // With the chart off, input buffers that still arrive are ignored and the drawn take
            // stays as it is during playback.
            host_.setChartState(kChartOff);
            setPrompt(kPromptPlaying);
            host_.voice().host.playSegment(kSoundTestSegment);
            return true;
        case PlayDoneMessage:
            setPrompt(kPromptAgain);
            // The next take goes into the same segment, with the detection values of the last
            // click on the test button.
            host_.voice().host.startRecording(kSoundTestSegment, kSoundTestReference);
            host_.triggerChartRedraw();
            return true;
        default:
            return false;  // VoiceTimeoutMessage: the recorder keeps waiting
    }
}

bool SoundMonitorDialog::eventFilter(QObject*, QEvent* event) {
    // An application filter sees the events of all objects, so the type is checked before the
    // cast. closing_ keeps messages out once done has begun.
    if (event->type() == WindowMessageEvent::eventType() && !closing_)
        HandleMessage(static_cast<const WindowMessageEvent&>(*event));
    return false;  // the components still get their messages
}

void SoundMonitorDialog::done(int result) {
    closing_ = true;
    host_.setModeState(kStoppedSubState);
    host_.voice().host.stopAll();
    host_.voice().host.stopRecorder();
    test_->setActiveLight(true);
    stopTest();
    const std::int32_t energy = EnergyOnLabel(), ms = MsOnLabel();
    // Only OK writes through the references. A label of 1250 ms is stored as 12 tenths and shows
    // as 1200 the next time.
    if (result == Accepted) {
        energy_ = energy;
        tenths_ = ms / 100;
    }
    // A cancelled dialog puts the stored values back in force.
    host_.voice().host.setDetection(energy_, tenths_);
    if (hooked_) {
        qApp->removeEventFilter(this);
        hooked_ = false;
    }
    QDialog::done(result);
}

void SoundMonitorDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Activate();
}

void SoundMonitorDialog::resizeEvent(QResizeEvent*) {
    // The panel is centred, but never placed at a negative position: in a dialog 100 pixels
    // narrower than the panel, x would be -50 and becomes 0, so the left edge stays visible.
    panel_->move(std::max(0, (width() - panel_->width()) / 2), std::max(0, (height() - panel_->height()) / 2));
}

void SoundMonitorDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!backdrop_.isNull()) p.drawImage(0, 0, backdrop_);
}

void SoundMonitorDialog::mousePressEvent(QMouseEvent* e) {
    // A click on the backdrop, outside the panel, closes the dialog.
    if (!panel_->geometry().contains(e->position().toPoint())) StiCancelClick();
}

int ShowSoundMonitor(QWidget* mainWindow, std::int32_t& detectionEnergy, std::int32_t& detectionTenths,
                     DoorLimitHost& host, const std::function<void()>& afterDialog) {
    // Taken before the dialog exists, so the picture shows the main window alone. Without a main
    // window the image is null and paintEvent leaves the backdrop black.
    QImage picture = mainWindow ? mainWindow->grab().toImage() : QImage();
    SoundMonitorDialog dialog(detectionEnergy, detectionTenths, host, mainWindow);
    dialog.setBackdrop(picture);
    if (mainWindow) dialog.setGeometry(mainWindow->geometry());
    dialog.setWindowState(Qt::WindowMaximized);
    int result = dialog.exec();
    // Runs after done has stopped the audio but before the dialog is destroyed, so the view can
    // move to another chart while this one still exists.
    if (afterDialog) afterDialog();
    return result;
}

}  // namespace zelk
