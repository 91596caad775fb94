#pragma once
// The mode engine: routes the audio messages and the timers of the main
// window to the study screen in front, by PracticeMode and ModeState, and
// offers what several screens share (the next practisable sentence, the
// score of a take and its points, playing along with a take, the sentence
// start). The main window lends its state, panels and timers through
// ModeHost; the engine never reaches into the application shell.
//
// A screen is one ModeScreen subclass in its own file pair with its
// controls, button handlers and reactions per message and state; adding one
// means one line in installStandardScreens (ScreenList.cpp).
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryTypes.h"
#include "library/StudyRecords.h"
#include "modes/ModeRules.h"
#include "modes/ModeStates.h"
#include "modes/StudyControls.h"
#include "modes/WindowTimer.h"

class QTimer;
class QWidget;

namespace zelk::prosody {
struct ProsodyReport;
class BestSubScoreFile;
}  // namespace zelk::prosody

namespace zelk {

class DictPanel;
class ReviewService;
struct StudyVoice;
class VoiceHost;
class WaveView;
class SkinButton;
class SkinScrollBar;
class TextLayout;
class TextMetrics;
struct TextState;
class WindowMessageEvent;

// What the engine needs of the main window (implemented by the shell).
class ModeHost {
public:
    virtual ~ModeHost() = default;
    virtual int practiceMode() const = 0;
    virtual void setPracticeMode(int mode) = 0;
    virtual int modeState() const = 0;
    virtual void setModeState(int state) = 0;
    virtual bool runActive() const = 0;
    virtual void setRunActive(bool on) = 0;
    virtual int resumeSentence() const = 0;
    virtual void setResumeSentence(int sentence) = 0;
    // The languages the current screen shows.
    virtual bool showEnglish() const = 0;
    virtual bool showChinese() const = 0;
    virtual void setShown(bool english, bool chinese) = 0;
    virtual bool tallScreen() const = 0;

    virtual QWidget* panel(int mode) const = 0;   // Panel_1 ... Panel_Word
    // A control of a screen's panel (null when the screen has none of that kind).
    virtual SkinButton* control(int mode, StudyControl c) const = 0;
    virtual QTimer* timer(WindowTimer t) const = 0;
    virtual SkinScrollBar* speedBar() const = 0;  // StiScrollbar_Speed
    virtual SkinScrollBar* noiseBar() const = 0;  // StiScrollbar_Noise

    // The open lesson, its record, study record and sentence records (null without a lesson).
    virtual const OpenLesson* lesson() const = 0;
    virtual const LessonRecord* lessonRecord() const = 0;
    virtual StudyRecord* studyRecord() = 0;
    virtual std::vector<SentenceStudy>* sentenceStudy() = 0;

    // LblScore_CurBok and LblScore_Record.
    virtual void showLessonPoints(const QString& text) = 0;
    virtual void showAverageScore(const QString& text) = 0;
    // The shell's own operations.
    virtual void refreshScreenButtons(int mode) = 0;  // the common button rule of the panel
    virtual void showStudyScreen(int mode) = 0;
    virtual void openNoiseWindow() = 0;
    virtual void openSoundMonitor() = 0;
    // The upload panel's mark of a set (row 1 role-play, 2 full text,
    // 3 recitation): a new run of that set may be uploaded again.
    virtual void clearUploadedMark(int /*row*/) {}
    // The learner threw away n recordings (DiscardedRecordingCount): the
    // shell offers to compact the recording store once many have gathered.
    virtual void countDiscardedRecordings(int /*n*/) {}
    // The open test paper's answer records (one per question), kept and saved
    // with the lesson's study records; null without a test paper.
    virtual std::vector<AnswerRecord>* testAnswers() { return nullptr; }
    // A press on a study screen: the dictionary balloon and the sign-in box
    // hide, the upload box closes as its own exit button would.
    virtual void closeFloatingPanels() {}
    // The dictionary balloon that right clicks on the lesson text open (null: none).
    virtual DictPanel* dictPanel() const { return nullptr; }
    // The player, recorder and wave views every screen drives.
    virtual StudyVoice& voice() const = 0;
    // The learner's best sub-scores, saved with the study records (null: none kept).
    virtual prosody::BestSubScoreFile* bestSubScores() { return nullptr; }
    // The review schedule the screens grade what the learner did into (null: none).
    virtual ReviewService* review() const { return nullptr; }
};

// The engine's part of the study state: the timing fields shared with the
// text display live in TextState.
struct ModeRun {
    std::int32_t PlaybackBase = 0;
    std::int32_t SentenceCursor = 1;
    std::int32_t CurrentSegment = 0;
    std::int32_t LastScore = 0;
    std::int32_t AlignOffset = -1;  // lesson samples where the sentence lines up in the last take; -1 none
    // The last scored take's melody and sub-scores (screens 2, 7, 8); null before one.
    std::shared_ptr<const prosody::ProsodyReport> LastProsody;
    bool PlaybackHalted = true;
    int ChartState = 0;  // 0 no learner chart, 1 a take is expected, 2 a take is recorded
};

// ModeEngine::sentenceRange, displayText and beginSentence on the engine's
// plain state, for the flows that hold it instead of the engine.
bool sentenceRangeIn(const TextLayout& layout, int sentence, std::int32_t& start, std::int32_t& end);
std::string sentenceDisplayText(const TextLayout& layout, int sentence, bool english);
bool beginSentenceIn(const TextLayout& layout, TextState& text, ModeRun& run, std::vector<SentenceStudy>* study,
                     int sentence, int segmentSlot);

class ModeEngine;

class ModeScreen : public QObject {
    Q_OBJECT
public:
    ModeScreen(ModeEngine& engine, int mode);
    int mode() const { return mode_; }
    ModeEngine& engine() const { return engine_; }

    // After the shell has shown the panel (ShowStudyScreen, EnterLesson).
    virtual void enter() {}
    // Before another screen comes to the front or the lesson closes.
    virtual void leave() {}
    // After the shell's common button rule ran on the panel.
    virtual void refreshLights() {}
    // An audio message in this screen's mode while ModeState is not 10.
    virtual void onMessage(const WindowMessageEvent&) {}
    // One of the main window's timers (Timer1 ... Timer7) while in front.
    virtual void onTimer(WindowTimer) {}
    // The speed or noise bar moved (any screen).
    virtual void onSpeedChanged() {}
    // The shell stopped the run of this screen (StopCurrentRun): timers,
    // recording and playback are already stopped; the screen clears what the
    // run left on it. The shell refreshes the buttons afterwards.
    virtual void stopRun() {}
    // Every screen switch (ResetScreens), whichever screen was in front.
    virtual void resetScreen() {}
    // The mouse wheel anywhere on the window, in scroll steps (+3 a notch
    // down). True when the screen's text or paper scrolled.
    virtual bool onWheel(int /*steps*/) { return false; }

    // The screen's control of that kind (null when its panel has none).
    SkinButton* control(StudyControl c) const;
    // A button of the screen's panel by its designed object name, as skins
    // and tests know it (null without it).
    SkinButton* button(const char* name) const;
    // The host's voice: player and recorder, the lesson and learner wave views.
    VoiceHost& voice() const;
    WaveView& lessonView() const;
    WaveView& learnerView() const;

protected:
    // The control's clicks to the handler, when the panel has the control.
    void onClick(StudyControl c, std::function<void()> handler);
    template <typename S>
    void onClick(StudyControl c, void (S::*handler)()) {
        onClick(c, [self = static_cast<S*>(this), handler] { (self->*handler)(); });
    }
    // Enabled or not, and (setButton) its light on or off.
    void setButton(StudyControl c, bool enabled, bool lit);
    void enableButton(StudyControl c, bool enabled);
    void showControl(StudyControl c, bool shown);

    // The same by designed object name, until every screen names its controls by kind.
    void onClick(const char* name, std::function<void()> handler);
    template <typename S>
    void onClick(const char* name, void (S::*handler)()) {
        onClick(name, [self = static_cast<S*>(this), handler] { (self->*handler)(); });
    }
    void setButton(const char* name, bool enabled, bool lit);
    void enableButton(const char* name, bool enabled);

private:
    ModeEngine& engine_;
    int mode_;
};

class ModeEngine : public QObject {
    Q_OBJECT
public:
    // metrics may be null: the screen's fonts are measured.
    explicit ModeEngine(ModeHost& host, const TextMetrics* metrics = nullptr);
    ~ModeEngine() override;

    ModeHost& host() const { return host_; }
    ModeOptions& options() { return options_; }
    ModeRun& run() { return run_; }
    TextLayout& layout() { return *layout_; }
    TextState& text() { return *text_; }
    StudyVoice& studyVoice() const { return host_.voice(); }
    VoiceHost& voice() const;
    WaveView& lessonView() const;
    WaveView& learnerView() const;

    void addScreen(std::unique_ptr<ModeScreen> screen);
    ModeScreen* screen(int mode) const;
    template <typename T>
    T* screenAs(int mode) const {
        return dynamic_cast<T*>(screen(mode));
    }

    // The application-wide hook: every window message before its component sees it.
    void dispatch(const WindowMessageEvent& message);
    // A timer of the main window fired.
    void timerTick(WindowTimer t);
    // The shell brought a screen to the front / left it / ran its button rule.
    void enterScreen(int mode);
    void leaveScreen();
    void refreshLights(int mode);
    // The screen part of the shell's StopCurrentRun and ResetScreens.
    void stopRun(int mode);
    void resetScreens();
    // The window's wheel to the screen in front.
    bool wheel(int steps);
    // A lesson was entered or closed: the text is laid out anew.
    void lessonEntered();
    void lessonClosed();

    // ---- Shared operations --------------------------------------------------
    int NextPractisableSentence(int cursor, int direction) const;
    // The first practisable sentence at or after from (wrapping once), 0 if none.
    int FirstPractisableSentence(int from) const;
    // Scores the take in CurrentSegment against CurrentSentenceStart..NextChangePos.
    void ScoreTake(int screen);
    void AwardPoints(int n);
    // AccountStudyTime on the lesson's record; the review file counts the same seconds.
    void accountStudyTime();
    void PlayAlong(bool leadVoice, bool leadMusic);
    // Sentence-start common steps up to playing: segment, range, BytesPerChar.
    // Returns false when the sentence has no English run.
    bool beginSentence(int sentence, int segmentSlot);
    // The range of sentence s (1-based) from its first English run.
    bool sentenceRange(int sentence, std::int32_t& start, std::int32_t& end) const;
    // The text of a sentence's runs in a pane (GBK), joined for display.
    std::string displayText(int sentence, bool english) const;
    int sentenceCount() const;
    // The text state's positions, for files that cannot see the text display.
    std::int32_t sentenceStartPos() const;  // CurrentSentenceStart
    std::int32_t sentenceEndPos() const;    // NextChangePos
    std::int32_t playFromPos() const;
    std::int32_t playToPos() const;
    void setPlayRange(std::int32_t from, std::int32_t to);
    void setSentenceRange(std::int32_t start, std::int32_t nextChange);
    // BytesPerChar of the current sentence (the fill's pace).
    void recomputeBytesPerChar();
    // Speed and noise bars to the player (at once, for whatever plays).
    void applySpeed();
    void applyNoise();
    // Laid out for the open lesson (the first runs land in SentenceStudy).
    void ensureLayout();

signals:
    void pointsAwarded(int n);
    // A take was scored on a screen (after its points and best score).
    void takeScored(int screen, int sentence, int score);

private:
    void analyseTake(int screen, int sentence, bool keepBest);

    ModeHost& host_;
    std::unique_ptr<TextMetrics> ownMetrics_;
    std::unique_ptr<TextLayout> layout_;
    std::unique_ptr<TextState> text_;
    ModeOptions options_;
    ModeRun run_;
    std::array<std::unique_ptr<ModeScreen>, 12> screens_{};
    int front_ = 0;
    const OpenLesson* laidOut_ = nullptr;
};

// Screens 1 and 2, created on the engine's host panels.
void installStandardScreens(ModeEngine& engine);

}  // namespace zelk
