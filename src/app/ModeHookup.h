#pragma once
// The mode engine attached to the main window: lends it the StudyState, the
// study panels, the timers and bars of the shell and the open lesson, routes
// the window messages of the application-wide hook to it, and opens the
// sound monitoring dialog behind the settings button.
#include <QObject>

#include <memory>

#include "audio/monitor/SoundMonitorDialog.h"
#include "modes/ModeEngine.h"

class QLabel;

namespace zelk {

class ClientModel;
class MainWindow;

class ModeHookup : public QObject, public ModeHost, public DoorLimitHost {
    Q_OBJECT
public:
    ModeHookup(MainWindow& window, ClientModel& model);
    ~ModeHookup() override;

    ModeEngine& engine() { return *engine_; }
    QLabel* noiseLabel() const { return noiseLabel_; }
    QWidget* noiseWindow() const { return noiseWindow_; }
    // The settings button: stop the run, show the dialog over a picture of the
    // window, then restore the mode and bind the learner view back.
    int openSettings();
    // The hidden frame export (Button1): the open lesson's English pane as
    // JPEG frames under the data folder's export/ (test01, test02 ...).
    // Returns the frames written; error says what failed (empty when none).
    int exportTextFrames(std::string& error);

    // ModeHost
    int practiceMode() const override;
    void setPracticeMode(int mode) override;
    int modeState() const override;
    void setModeState(int state) override;
    bool runActive() const override;
    void setRunActive(bool on) override;
    int resumeSentence() const override;
    void setResumeSentence(int sentence) override;
    bool showEnglish() const override;
    bool showChinese() const override;
    void setShown(bool english, bool chinese) override;
    bool tallScreen() const override;
    QWidget* panel(int mode) const override;
    SkinButton* control(int mode, StudyControl c) const override;
    QTimer* timer(WindowTimer t) const override;
    SkinScrollBar* speedBar() const override;
    SkinScrollBar* noiseBar() const override;
    const OpenLesson* lesson() const override;
    const LessonRecord* lessonRecord() const override;
    StudyRecord* studyRecord() override;
    std::vector<SentenceStudy>* sentenceStudy() override;
    void showLessonPoints(const QString& text) override;
    void showAverageScore(const QString& text) override;
    void refreshScreenButtons(int mode) override;
    void showStudyScreen(int mode) override;
    void openNoiseWindow() override;
    void openSoundMonitor() override { openSettings(); }
    void clearUploadedMark(int row) override;
    void countDiscardedRecordings(int n) override;
    std::vector<AnswerRecord>* testAnswers() override;
    void closeFloatingPanels() override;
    DictPanel* dictPanel() const override;
    prosody::BestSubScoreFile* bestSubScores() override;
    // ModeHost and DoorLimitHost: the window's one voice.
    StudyVoice& voice() const override;
    ReviewService* review() const override;

    // DoorLimitHost (the sound test runs as mode 0)
    void setChartState(int state) override;
    int chartState() const override;
    void triggerChartRedraw() override;

signals:
    // The sound monitor is up (modal): a test acts in the learner's place.
    void soundMonitorShown(SoundMonitorDialog* dialog);

private:
    void noiseLabelClicked();
    LessonTableEntry* entry() const;

    MainWindow& window_;
    ClientModel& model_;
    std::unique_ptr<ModeEngine> engine_;
    QLabel* noiseLabel_ = nullptr;
    QWidget* noiseWindow_ = nullptr;
};

}  // namespace zelk
