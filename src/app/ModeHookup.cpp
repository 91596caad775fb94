/*
 * Acts as the mode engine's host: the engine receives this object and asks it for state, widgets,
 * lesson data and voice. Most answers are read on demand from the window's StudyState, its panels
 * or the model, so there is no second copy to keep in step. Window messages travel the other way,
 * from the modeMessage signal into the engine's dispatch. The settings and noise actions stop a
 * running exercise before they open their windows.
 */
#include "app/ModeHookup.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

#include "app/ClientModel.h"
#include "app/InterfaceScaleChoice.h"
#include "app/MainWindow.h"
#include "app/MediaHookup.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "app/StudyKeyDispatch.h"
#include "app/VoicePort.h"
#include "common/WindowMessage.h"
#include "controls/SkinScrollBar.h"
#include "modes/WordTrainerScreen.h"
#include "textdisplay/FrameExport.h"
#include "textdisplay/TextLayout.h"
#include "waveform/WaveView.h"

namespace zelk {

namespace {

// Label_Noise: a label that reports its clicks.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Fires on the press, not the release. The base handler is not called, so the event stays
    // accepted and does not travel on to the parent panel.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick_) onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// The engine is made and given its screens first, because the steps after it look screens up in it
// or pass messages to it.
ModeHookup::ModeHookup(MainWindow& window, ClientModel& model) : QObject(&window), window_(window), model_(model) {
    engine_ = std::make_unique<ModeEngine>(*this);
    installStandardScreens(*engine_);
    // The callbacks ask the window for its MediaHookup at each use, since setMedia may be called
    // after this constructor has run; until then they do nothing.
    if (auto* words = engine_->screenAs<WordTrainerScreen>(ModeWords))
        words->bind({&model_.words, model_.appDir, [this] { return model_.folders.firstFreeTempNumber; },
                     [this](const fs::path& mp3) { if (MediaHookup* m = window_.media()) m->playFile(mp3); },
                     [this] { if (MediaHookup* m = window_.media()) m->stopPlayer(); }});
    // A direct connection runs dispatch inside the emit, so the engine is done with the message
    // before the emitting code continues, and the reference is still valid.
    connect(&window_, &MainWindow::modeMessage, this, [this](const WindowMessageEvent& m) { engine_->dispatch(m); },
            Qt::DirectConnection);
    // Modes count from 1. A panel whose mode has no screen in the engine keeps its placeholder
    // text.
    for (int m = 1; m <= kStudyModes; ++m)
        if (engine_->screen(m))
            if (StudyPanel* p = window_.studyPanel(m)) p->setPlaceholderText(false);
    if (ToolPanel* tool = window_.toolPanel()) {
        noiseLabel_ = new ClickLabel(QStringLiteral("选择噪声"), tool, [this] { noiseLabelClicked(); });
        noiseLabel_->setObjectName(QStringLiteral("Label_Noise"));
        noiseLabel_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; text-decoration: underline; font-size: 12px; }"));
        noiseLabel_->adjustSize();
        // The label sits above the bar, its size fixed by adjustSize beforehand. With the bar's
        // top at 100 and a label 15 high, y is 83: the label covers 83 to 97 and two rows stay
        // free.
        const QRect bar = tool->noise()->geometry();
        noiseLabel_->move(bar.right() - noiseLabel_->width(), bar.top() - noiseLabel_->height() - 2);
    }
}

ModeHookup::~ModeHookup() {
    voice().lessonView.Unbind();
    voice().learnerView.Unbind();
}

// Returns the number of frames reported by the export, also when it failed, so a caller must look
// at error to tell success; error is empty then.
int ModeHookup::exportTextFrames(std::string& error) {
    const OpenLesson* open = lesson();
    const LessonRecord* record = lessonRecord();
    error.clear();
    if (!open || !record) {
        error = "no lesson";
        return 0;
    }
    // The frames are 550 pixels wide: the pane is laid out for them alone,
    // not for the screen's boxes.
    TextLayout frames(engine_->layout().metrics());
    // The third title field is the lesson's end, start plus length, not its length.
    frames.setLesson(open, LessonTitles{record->englishTitle, record->chineseTitle,
                                        record->lessonStart + record->lessonLength});
    frames.layoutPane(PaneEnglish, kFrameWidth);
    const FrameExportResult r =
        exportFrames(frames, LessonLook{record->backgroundColour, record->pagePictureCount}, record->lessonStart,
                     record->lessonLength, model_.appDir.path("export"), [](int frame) {
                         // Events are handled at frames 0, 30, 60 and so on, so other handlers can
                         // run in the middle of the export. Returning true each time lets it run
                         // to the end.
                         if (frame % 30 == 0) QCoreApplication::processEvents();  // the window stays alive
                         return true;
                     });
    if (!r.ok) error = r.error;
    return r.frames;
}

// CurrentLesson counts from 1 and the table from 0: lesson 1 is lessons[0], and with 12 lessons
// both 0 and 13 give null. The test for less than 1 comes first, so a negative index never reaches
// the unsigned cast.
LessonTableEntry* ModeHookup::entry() const {
    const int index = window_.state().CurrentLesson;
    auto& lessons = model_.library.lessons;
    if (index < 1 || static_cast<std::size_t>(index) > lessons.size()) return nullptr;
    return &lessons[static_cast<std::size_t>(index) - 1];
}

int ModeHookup::practiceMode() const { return window_.state().PracticeMode; }
// StudyState keeps the mode in one byte, so only 0 to 255 survive the cast.
void ModeHookup::setPracticeMode(int mode) { window_.state().PracticeMode = static_cast<std::uint8_t>(mode); }
int ModeHookup::modeState() const { return window_.state().ModeState; }
void ModeHookup::setModeState(int state) { window_.state().ModeState = static_cast<std::uint8_t>(state); }
bool ModeHookup::runActive() const { return window_.state().RunActive; }
void ModeHookup::setRunActive(bool on) { window_.state().RunActive = on; }
int ModeHookup::resumeSentence() const { return window_.state().ResumeSentence; }
void ModeHookup::setResumeSentence(int sentence) { window_.state().ResumeSentence = sentence; }
bool ModeHookup::showEnglish() const { return window_.state().Display.english; }
bool ModeHookup::showChinese() const { return window_.state().Display.chinese; }
void ModeHookup::setShown(bool english, bool chinese) {
    window_.state().Display.english = english;
    window_.state().Display.chinese = chinese;
}
bool ModeHookup::tallScreen() const { return window_.layout().tall; }
QWidget* ModeHookup::panel(int mode) const { return window_.studyPanel(mode); }
SkinButton* ModeHookup::control(int mode, StudyControl c) const {
    StudyPanel* p = window_.studyPanel(mode);
    return p ? p->control(c) : nullptr;
}
QTimer* ModeHookup::timer(WindowTimer t) const { return window_.timer(t); }
SkinScrollBar* ModeHookup::speedBar() const { return window_.toolPanel() ? window_.toolPanel()->speed() : nullptr; }
SkinScrollBar* ModeHookup::noiseBar() const { return window_.toolPanel() ? window_.toolPanel()->noise() : nullptr; }

// Needs a valid table entry and also a loaded lesson, marked by a lessonIndex other than 0. It can
// thus be null while lessonRecord is not, and callers using both must check both.
const OpenLesson* ModeHookup::lesson() const { return entry() && model_.lesson.lessonIndex != 0 ? &model_.lesson : nullptr; }
const LessonRecord* ModeHookup::lessonRecord() const { return entry() ? &entry()->record : nullptr; }
StudyRecord* ModeHookup::studyRecord() { return entry() ? &entry()->study : nullptr; }
std::vector<SentenceStudy>* ModeHookup::sentenceStudy() { return entry() ? &model_.lessonStudy.sentences : nullptr; }

void ModeHookup::showLessonPoints(const QString& text) {
    if (ScoreStrip* s = window_.scoreStrip()) s->setPointsText(text);
}
void ModeHookup::showAverageScore(const QString& text) {
    if (ScoreStrip* s = window_.scoreStrip()) s->setAverageText(text);
}
void ModeHookup::refreshScreenButtons(int mode) {
    if (StudyPanel* p = window_.studyPanel(mode)) {
        const OpenLesson* l = lesson();
        // The first sentence stands for the whole lesson in deciding whether there is Chinese
        // text; no lesson or no sentences counts as none.
        p->refreshButtons(window_.state(), l && !l->sentences.empty() && l->sentences.front().chineseText >= 1);
    }
    engine_->refreshLights(mode);
}
void ModeHookup::showStudyScreen(int mode) { window_.ShowStudyScreen(mode); }
StudyVoice& ModeHookup::voice() const { return window_.voice().study(); }

prosody::BestSubScoreFile* ModeHookup::bestSubScores() { return &model_.bestSubScores; }
ReviewService* ModeHookup::review() const { return &model_.review; }

void ModeHookup::noiseLabelClicked() {
    // The state is set to stopped before the voice, so code that runs during stopAll already reads
    // it as stopped. The buttons are refreshed last, when they can show the final state.
    setModeState(kStoppedState);
    window_.voice().stopAll();
    setRunActive(false);
    const int mode = practiceMode();
    if (mode >= 1 && mode <= 8) refreshScreenButtons(mode);
    openNoiseWindow();
}

void ModeHookup::clearUploadedMark(int row) {
    emit window_.uploadMarkCleared(row);
}

void ModeHookup::countDiscardedRecordings(int n) {
    if (n <= 0) return;
    std::int32_t& count = window_.state().DiscardedRecordingCount;
    // Saturates: the count only has to say "more than 100".
    count = count > std::numeric_limits<std::int32_t>::max() - n ? std::numeric_limits<std::int32_t>::max() : count + n;
}

std::vector<AnswerRecord>* ModeHookup::testAnswers() {
    // Only the open lesson's own block, and only for a test paper.
    const LessonTableEntry* e = entry();
    // The study block in memory may belong to another lesson than the current one, so the indexes
    // must match before its answers are handed out.
    if (!e || !e->record.isTestPaper() || model_.lessonStudy.lessonIndex != window_.state().CurrentLesson) return nullptr;
    return &model_.lessonStudy.answers;
}

void ModeHookup::closeFloatingPanels() { window_.closeFloatingPanels(); }
DictPanel* ModeHookup::dictPanel() const { return window_.dictPanel(); }

void ModeHookup::openNoiseWindow() {
    // The noise library's window, once the online side is attached.
    if (window_.openNoiseWindow) {
        window_.openNoiseWindow();
        return;
    }
    // Until the noise library is attached, a small window says what it will offer.
    if (!noiseWindow_) {
        auto* w = new QDialog(&window_);
        w->setObjectName(QStringLiteral("FormNoise"));
        w->setWindowTitle(QStringLiteral("选择噪声"));
        auto* l = new QVBoxLayout(w);
        l->addWidget(new QLabel(QStringLiteral("噪声库尚未下载。"), w));
        noiseWindow_ = w;
    }
    // Closing a QDialog only hides it, so the same window, owned by the main window, is shown
    // again next time.
    noiseWindow_->show();
    noiseWindow_->raise();
}

void ModeHookup::setChartState(int state) { engine_->run().ChartState = state; }
int ModeHookup::chartState() const { return engine_->run().ChartState; }
void ModeHookup::triggerChartRedraw() {
    // Starting a QTimer that is already running restarts its interval, so a new trigger postpones
    // a pending redraw.
    if (QTimer* t = window_.timer(WindowTimer::ChartRedraw)) t->start();
}

int ModeHookup::openSettings() {
    window_.StopCurrentRun();
    // Copied before the dialog opens, because the callback below has to restore this mode whatever
    // PracticeMode holds by then.
    const std::uint8_t mode = window_.state().PracticeMode;
    LearnerSettings& s = model_.settings;
    // Queued before the dialog exists: the zero timer fires from the event loop, when the dialog
    // can be found among the window's children and given its extra controls. If none is found,
    // nothing is added.
    QTimer::singleShot(0, &window_, [this] {
        if (auto* dlg = window_.findChild<SoundMonitorDialog*>()) {
            addInterfaceScaleChoice(*dlg, *dlg->Panel1(), model_.appDir);
            if (StudyKeyDispatch* keys = window_.studyKeys()) addKeySettingsButton(*dlg, *dlg->Panel1(), *keys);
            emit soundMonitorShown(dlg);
        }
    });
    const int result = ShowSoundMonitor(&window_, s.voiceThreshold, s.silenceTenths, *this, [this, mode] {
        // Mode, state and chart are reset before a screen is entered again, so it starts from the
        // stopped state. Modes left out of the list below, such as 1 and 6, get these three resets
        // alone.
        setPracticeMode(mode);
        setModeState(kStoppedState);
        engine_->run().ChartState = 0;
        // The learner view goes back to the chart of the screen in front.
        // Only the screens with a chart are entered again: entering the
        // role-play again would ask for the roles once more and forget the
        // choice, entering a test paper would empty it.
        if (mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7 || mode == 8) engine_->enterScreen(mode);
    });
    return result;
}

}  // namespace zelk
