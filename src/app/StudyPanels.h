#pragma once
// The panels that accompany a lesson: the eleven study screens (Panel_1 ...
// Panel_10, Panel_Word) with their command buttons, the score strip
// Panel_Score with the screen title pictures, and the tool panel PnlTool
// with the screen buttons and the speed and noise sliders. The screens'
// own behaviour comes from the mode engine; here they exist, are switched,
// keep their buttons in the common state rule and show the lesson.
#include <QImage>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include <array>

#include "app/StudyState.h"
#include "library/LibraryTypes.h"
#include "modes/StudyControls.h"

class QLabel;

namespace zelk {

class SkinButton;
class SkinScrollBar;

enum class LessonKind { Normal, TestPaper, Song };
LessonKind lessonKindOf(const LessonRecord& record);

// The control names of a screen's tool buttons: mode 1 -> StiButton_1_T and StiButton_1A_T.
std::vector<std::string> toolButtonNames(int mode);
// The object name of a study panel: Panel_1 ... Panel_10, Panel_Word.
QString studyPanelName(int mode);

class StudyPanel : public QWidget {
    Q_OBJECT
public:
    StudyPanel(int mode, QWidget* parent);
    int mode() const { return mode_; }

    void setBackground(const QImage& image);
    void applyLayout(bool tall);
    void setLesson(const LessonRecord* record, const OpenLesson* lesson);
    void setSong(bool song);  // sing-along buttons instead of the record-lead ones
    // Off once the screen's own widgets show the lesson (the mode engine's screens).
    void setPlaceholderText(bool on);

    // The common rule of the screen's buttons (Start, Play and options while
    // no run is active, Stop while one is; the Chinese button only when the
    // first sentence has Chinese; English and Chinese lit from the flags).
    void refreshButtons(const StudyState& state, bool firstSentenceHasChinese);
    // The screen's control of that kind (null when the screen has none).
    SkinButton* control(StudyControl c) const { return controls_[static_cast<size_t>(c)]; }
    // By designed object name, as skins and tests know the buttons.
    SkinButton* button(const std::string& name) const;
    const std::vector<SkinButton*>& buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SkinButton* add(const ControlPlace& place);

    int mode_;
    QImage background_;
    bool tall_ = false;
    bool song_ = false;
    bool placeholder_ = true;
    const LessonRecord* record_ = nullptr;
    const OpenLesson* lesson_ = nullptr;
    std::vector<SkinButton*> buttons_;
    std::array<SkinButton*, kStudyControlCount> controls_{};
    std::map<SkinButton*, int> tallTops_;
};

class ScoreStrip : public QWidget {
    Q_OBJECT
public:
    explicit ScoreStrip(QWidget* parent);
    // Brings the title picture of the screen to the front (Image_1 ... Image_word).
    void showTitle(int mode, bool song);
    QString currentTitle() const;  // object name of the picture in front
    // LblScore_CurBok and LblScore_Record from the lesson's study record.
    void setScores(const StudyRecord& record);
    // The same as the mode engine words them.
    void setPointsText(const QString& text);
    void setAverageText(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::map<QString, QLabel*> titles_;
    QImage strip_;
    QLabel* points_;
    QLabel* average_;
};

class ToolPanel : public QWidget {
    Q_OBJECT
public:
    explicit ToolPanel(QWidget* parent);

    void setBackground(const QImage& image);
    void applyLayout(bool tall);
    // Which screen buttons are there and where, for the lesson's kind.
    void arrangeForLesson(LessonKind kind, bool bookHasWords);
    LessonKind arrangedKind() const { return kind_; }

    // By designed object name, as skins and tests know the buttons.
    SkinButton* button(const std::string& name) const;
    // The screen buttons (1..11 and the "A" ones).
    const std::vector<SkinButton*>& screenButtons() const { return screenButtons_; }
    // The buttons that switch to a screen: the normal one and, for the
    // screens a song has (1, 2, 7, 8), the song's one.
    struct ScreenSwitch {
        SkinButton* normal = nullptr;
        SkinButton* song = nullptr;
    };
    const ScreenSwitch& screenSwitch(int mode) const { return switches_.at(static_cast<size_t>(mode)); }
    SkinButton* listButton() const { return list_; }
    SkinButton* settingsButton() const { return settings_; }
    SkinButton* uploadButton() const { return upload_; }
    SkinScrollBar* speed() const { return speed_; }
    SkinScrollBar* noise() const { return noise_; }
    // Hover lights: the button under the mouse shows its hover face (unlit),
    // every other enabled one its normal face (lit). A move that hovers none
    // of them (over the text, a chart, the paper) lights them all.
    void hoverButton(SkinButton* under);
    void resetHoverLights() { hoverButton(nullptr); }

signals:
    void screenRequested(int mode);
    void listRequested();
    void settingsRequested();
    void uploadRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage background_;
    bool tall_ = false;
    LessonKind kind_ = LessonKind::Normal;
    std::map<std::string, SkinButton*> byName_;
    std::vector<SkinButton*> screenButtons_;
    std::array<ScreenSwitch, kStudyModes + 1> switches_{};
    SkinButton* list_ = nullptr;
    SkinButton* settings_ = nullptr;
    SkinButton* upload_ = nullptr;
    SkinScrollBar* speed_;
    SkinScrollBar* noise_;
};

}  // namespace zelk
