#pragma once
// SoundMonitorDialog, the sound monitoring dialog ("声音监测参数设置"): the
// learner sets the energy that starts a take and the silence that ends it,
// and can test both on the microphone: wait for voice, record, play the take
// back, wait again, with the sound drawn on the dialog's chart (LearnerView).
// OK stores the values in the learner settings; Cancel keeps the stored ones.
//
// The microphone test runs as mode 0 of the mode engine: sub-state 9 while the
// dialog is open and idle, 0 while a test waits or records, 10 when stopped.
// The engine's message hook hands the audio messages of mode 0 to
// HandleMessage; a host without such a hook lets the dialog watch the
// application's messages itself while it is open.
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace zelk {

class Chart;
class SkinButton;
class SkinScrollBar;
class ViewImage;
class WindowMessageEvent;
struct StudyVoice;

// What the dialog needs of the main window.
class DoorLimitHost {
public:
    virtual ~DoorLimitHost() = default;
    virtual void setPracticeMode(int mode) = 0;
    virtual void setModeState(int state) = 0;
    virtual int modeState() const = 0;
    // The engine's chart state: 0 no learner chart, 1 a take is expected, 2 a take runs.
    virtual void setChartState(int state) = 0;
    virtual int chartState() const = 0;
    // The main window's one-shot chart redraw (Timer8).
    virtual void triggerChartRedraw() = 0;
    // True when the host's message hook calls HandleMessage for mode 0.
    virtual bool routesMessages() const { return false; }
    // The recorder the test drives and the learner view its chart shows.
    virtual StudyVoice& voice() const = 0;
};

// A host of its own for a dialog without a main window (tools, tests).
class StandaloneDoorLimitHost : public DoorLimitHost {
public:
    explicit StandaloneDoorLimitHost(StudyVoice& voice) : voice_(voice) {}
    StudyVoice& voice() const override { return voice_; }
    void setPracticeMode(int mode) override { practiceMode = mode; }
    void setModeState(int state) override { modeStateValue = state; }
    int modeState() const override { return modeStateValue; }
    void setChartState(int state) override { chartStateValue = state; }
    int chartState() const override { return chartStateValue; }
    void triggerChartRedraw() override;
    int practiceMode = 0, modeStateValue = 10, chartStateValue = 0, redraws = 0;

private:
    StudyVoice& voice_;
};

inline constexpr int kSoundTestSegment = 5;
inline constexpr std::int32_t kSoundTestReference = 1000;
inline constexpr std::int32_t kDefaultEnergy = 500;
inline constexpr std::int32_t kDefaultSilenceMs = 1000;

inline constexpr const char* kPromptWaiting = "等待录音...";
inline constexpr const char* kPromptRecording = "录音已开始......";
inline constexpr const char* kPromptPlaying = "录音已结束，现在正在播放您的录音......";
inline constexpr const char* kPromptAgain = "结果如何？现在您可以再试一试！";

class SoundMonitorDialog : public QDialog {
    Q_OBJECT
public:
    // detectionEnergy and detectionTenths are the learner settings' values
    // (DetectionEnergy, DetectionTenths); OK writes them.
    SoundMonitorDialog(std::int32_t& detectionEnergy, std::int32_t& detectionTenths, DoorLimitHost& host,
                     QWidget* parent = nullptr);
    ~SoundMonitorDialog() override;

    // The picture of the main window painted behind the panel.
    void setBackdrop(const QImage& picture);

    // Activation (also run when the dialog is shown).
    void Activate();
    // The test cycle's reaction to an audio message of mode 0. Returns false
    // for messages it ignores.
    bool HandleMessage(const WindowMessageEvent& message);

    // Sti_Test, StiDefault, OK and Cancel as the learner clicks them.
    void StiTestClick();
    void StiDefaultClick();
    void StiOkClick() { done(Accepted); }
    void StiCancelClick() { done(Rejected); }

    bool Testing() const { return testing_; }
    std::int32_t EnergyOnLabel() const;
    std::int32_t MsOnLabel() const;

    // The controls, for the screens' tests and the screenshot.
    QWidget* Panel1() const { return panel_; }
    SkinScrollBar* StiScrollbar1() const { return bar1_; }
    SkinScrollBar* StiScrollbar2() const { return bar2_; }
    QLabel* LabelStartDoorLimit() const { return labelStart_; }
    QLabel* LabelEndDoorLimit() const { return labelEnd_; }
    QLabel* LabelPrompt() const { return prompt_; }
    SkinButton* Sti_Test() const { return test_; }
    SkinButton* StiDefault() const { return default_; }
    Chart* WavChart1_2() const { return chart_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void stopTest();
    void setPrompt(const char* text);

    std::int32_t& energy_;
    std::int32_t& tenths_;
    DoorLimitHost& host_;
    bool testing_ = false;
    bool hooked_ = false;
    bool closing_ = false;
    QImage backdrop_;
    std::vector<std::uint8_t> lastWaiting_;  // the latest buffer drawn while waiting for voice
    QWidget* panel_ = nullptr;
    SkinScrollBar *bar1_ = nullptr, *bar2_ = nullptr;
    QLabel *labelStart_ = nullptr, *labelEnd_ = nullptr, *prompt_ = nullptr;
    SkinButton *test_ = nullptr, *default_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr;
    SkinButton *close_ = nullptr, *close2_ = nullptr, *mini_ = nullptr;
    Chart* chart_ = nullptr;
    ViewImage *zoomInUp_ = nullptr, *zoomInDn_ = nullptr, *zoomOutUp_ = nullptr, *zoomOutDn_ = nullptr;
    ViewImage *zoomResetUp_ = nullptr, *zoomResetDn_ = nullptr;
};

// The settings button of the main window: a picture of the main window is
// taken, the dialog is shown modally over it, and afterDialog (restore the
// mode, bind LearnerView back to the current screen's chart) runs after it.
// Returns the dialog's result.
int ShowSoundMonitor(QWidget* mainWindow, std::int32_t& detectionEnergy, std::int32_t& detectionTenths,
                     DoorLimitHost& host, const std::function<void()>& afterDialog);

}  // namespace zelk
