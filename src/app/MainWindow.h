#pragma once
// MainWindow, the main window: borderless, black, full screen; every screen is a
// panel inside it. Owns the StudyState; switches between the start screen
// and the study screens; runs the hint balloon, the intro, the twelve timers
// and the first instance's side of the hand-off. Its event filter on the
// application sees every window message first.
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/HandOff.h"
#include "app/StudyState.h"
#include "modes/WindowTimer.h"

class QLineEdit;
class QTimer;

namespace zelk {

class BookListScreen;
class DictPanel;
class ClientModel;
class HintBalloon;
class InstanceChannel;
class MediaHookup;
class ModeHookup;
class ReviewListWindow;
class ScoreStrip;
class StudyKeyDispatch;
class StudyPanel;
class SkinButton;
class ToolPanel;
class VoicePort;
class WindowMessageEvent;

inline constexpr double kClientVersion = 5.0006;

// The (offset) positions of the screen layout for a screen size.
struct ShellLayout {
    bool tall = false;
    QRect main, tool, score, study, hint, upload;
};
ShellLayout shellLayoutFor(QSize screen);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(ClientModel& model, VoicePort& voice, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the window needs from outside; all optional.
    StartArgument startArgument;   // the command line's first argument
    QString instanceName;          // the local socket to listen on at first activation
    std::function<void(const QString& text)> showMessage;
    std::function<bool(const QString& title, const QString& text)> askQuestion;  // OK / Cancel
    std::function<bool(const QString& title, const QString& text)> askYesNo;     // Yes / No
    // A link the online side takes itself (the service's sign-in link): true when taken.
    std::function<bool(const std::string& link)> takeLink;
    // The download worker of ProcessLink: fetches url into target, then calls done.
    std::function<void(const std::string& url, const fs::path& target, std::function<void(bool ok)> done)> downloadLink;
    // The word file download of a book with words (into target + "$", then renamed and loaded).
    std::function<void(const fs::path& target)> fetchWordFile;
    // The noise selection window (noise library), opened from screen 1's noise label.
    std::function<void()> openNoiseWindow;
    // The screen size to lay out for (tests); the window's screen otherwise.
    QSize screenSizeOverride;
    void setReviewWindow(ReviewListWindow* w) { review_ = w; }
    // The media conversion window: intro sound, default library, lesson files.
    void setMedia(MediaHookup* m) { media_ = m; }
    MediaHookup* media() const { return media_; }

    // The mode engine behind the study screens.
    ModeHookup* modes() const { return modes_; }
    // The study keys and their list (F1).
    StudyKeyDispatch* studyKeys() const { return keys_; }

    StudyState& state() { return state_; }
    ClientModel& model() { return model_; }
    VoicePort& voice() { return voice_; }

    // First activation (runs once).
    void firstActivation();
    bool activated() const { return activated_; }
    void layoutForScreen(QSize screen);
    const ShellLayout& layout() const { return layout_; }

    // Operations of the window used by the screens.
    void StopCurrentRun();
    void ResetScreens();
    void ShowStudyScreen(int mode);
    void EnterLesson();  // CurrentLesson set by the caller
    void ReturnToBookList();
    void ReturnFromPicture();  // ImgReturn_1
    void DisplayHint();
    void hideHint();
    // Whether the learner can see w: shown, and not a part of the start
    // screen that the study screens cover while a lesson is open.
    bool shownToLearner(const QWidget* w) const;
    // A press on a study screen: the dictionary balloon and the sign-in box
    // hide, a shown upload box closes as its exit button would.
    void closeFloatingPanels();
    void openSettings();  // Sti_Set_T

    // Hand-off (first instance) and links.
    void onHandOffMessage(std::int64_t length, HandOffKind kind);
    // False when the link's target could not be removed.
    bool ProcessLink(const std::string& link, bool parseContentId);
    void bookListCompletion(bool ok, const fs::path& target);
    fs::path handOffFile() const;

    void openLessonFromCheat();  // Ctrl + double click on PBCheat
    void showIntro();
    void endIntro();
    bool introShowing() const;

    BookListScreen* startScreen() const { return main_; }
    ToolPanel* toolPanel() const { return tool_; }
    ScoreStrip* scoreStrip() const { return score_; }
    StudyPanel* studyPanel(int mode) const;
    HintBalloon* hint() const { return hint_; }
    DictPanel* dictPanel() const { return dict_; }
    SkinButton* returnButton() const { return return_; }
    QTimer* timer(WindowTimer t) const;
    QWidget* introPanel() const { return intro_; }
    InstanceChannel* channel() const { return channel_; }

signals:
    // The start screen shows the book list (the first activation, a return from a lesson).
    void bookListShown();
    // Every audio and mode message the window sees, before its component does
    // (the mode engine listens; connect directly).
    void modeMessage(const WindowMessageEvent& message);
    // A new run of a set of takes (row 1 role-play, 2 full text, 3 recitation)
    // may be uploaded again.
    void uploadMarkCleared(int row);
    // A press on a study screen closes the upload box as its exit button does.
    void uploadBoxClosing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void buildTimers();
    void loadBackgrounds(bool tall);
    void initScreenState(int mode);
    void refreshScreenButtons(int mode);
    bool firstSentenceHasChinese() const;
    void arrangeToolPanelForLesson();
    void keepBookListAmongMyBooks();
    void prepareWordFile();
    void allocateRecordingSegments();
    void askCompaction();
    void saveWordRecords();  // tells the learner when the write failed
    void saveLearnerFiles();
    void closeLesson();
    void openStartFile(const fs::path& path);
    void convertInstalledLesson(const fs::path& installed);
    void hideOverlays();
    void message(const char* utf8);
    void tellTakeSaveFailure();
    void setScreenButtons(int mode, bool enabled, bool lit);
    // Button1 of the hint balloon: the window hides while the frames are written.
    void exportTextFrames();
    // A wheel turned over a widget of the window: the screen's text or paper
    // scrolls (true: the event is used up) unless the widget scrolls itself.
    bool wheel(QWidget* over, const QWheelEvent& e);
    // On one of the study panels (the text, charts, paper and controls of a screen).
    bool isStudyWidget(const QWidget* w) const;

    ClientModel& model_;
    VoicePort& voice_;
    StudyState state_;
    ShellLayout layout_;
    bool activated_ = false;
    bool takeFailureTold_ = false;
    bool closed_ = false;
    BookListScreen* main_ = nullptr;
    ToolPanel* tool_ = nullptr;
    ScoreStrip* score_ = nullptr;
    std::array<StudyPanel*, 12> panels_{};
    HintBalloon* hint_ = nullptr;
    QWidget* intro_ = nullptr;
    DictPanel* dict_ = nullptr;
    QWidget* login_ = nullptr;
    QWidget* upload_ = nullptr;
    SkinButton* return_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    std::array<QTimer*, 13> timers_{};
    QTimer* introWait_ = nullptr;
    InstanceChannel* channel_ = nullptr;
    ReviewListWindow* review_ = nullptr;
    MediaHookup* media_ = nullptr;
    ModeHookup* modes_ = nullptr;
    StudyKeyDispatch* keys_ = nullptr;
    QImage introPicture_;
    std::array<QImage, 4> backgrounds_;
    int wheelRemainder_ = 0;  // angle of a notch not yet scrolled (fine-grained wheels)
};

}  // namespace zelk
