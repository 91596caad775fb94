#pragma once
// The subtitle panes of a text screen: the paint boxes, the shared scroll
// bar, the separator and the English/Chinese switches, made as children of
// the screen's panel at their designed places and named as the designed
// controls (PbEnglish_1, StiScrollbar_1, Sti_English_1 ...).
//
// Screens 1 (playback) and 6 (role-play) show both panes side by side;
// screens 3, 7 and 8 show one language at a time in one display box
// (PbDisplay_3, PBDisplay_7, PbDisplay_8).
//
// Embedding a screen:
//   SubtitlePanes panes(panel, 1, layout, textState);  // layout and state shared by all screens
//   panes.setDictPanel(&dictPanel);                     // right clicks (screens 1 and 6)
//   connect sentenceClicked -> play PlayFrom..PlayTo, then panes.highlightCurrent();
//   connect followReadingRequested -> open screen 2 and press its Start;
//   connect resumeSentenceChosen -> StudyState ResumeSentence;
//   connect otherPanelsClosing -> close the upload and sign-in panels;
//   connect displayBoxPressed (screens 3, 7, 8) -> the screen's own click rule.
//   Where the screen arranges: panes.setTallScreen(host.tallScreen()).
//   On entering: panes.setLook(...); panes.enter(memory); on leaving: panes.leave(memory).
//   During playback: locatePosition(...), then highlightCurrent() and progressFill(t).
//   The main window forwards the wheel of its other widgets with scrollBySteps(+-3).
#include <QObject>
#include <array>

#include "textdisplay/LanguageSwitches.h"
#include "textdisplay/SubtitlePane.h"

class QLabel;

namespace zelk {

class DictPanel;
class SkinButton;
class SkinScrollBar;

class SubtitlePanes : public QObject {
    Q_OBJECT
public:
    // screen: 1, 3, 6, 7 or 8. layout and state belong to the main window.
    SubtitlePanes(QWidget* panel, int screen, TextLayout& layout, TextState& state);
    ~SubtitlePanes() override;

    int screen() const { return screen_; }
    bool onePane() const { return screen_ != 1 && screen_ != 6; }
    const DisplayFlags& flags() const { return flags_; }
    // Sets the flags and arranges again.
    void setFlags(const DisplayFlags& flags);
    void setLook(const LessonLook& look);
    void setDictPanel(DictPanel* panel) { dict_ = panel; }
    // The tall layout (screen more than 767 pixels high): higher boxes, the
    // switches lower and the tall bar track. Places the controls anew and
    // arranges; the normal layout is the start.
    void setTallScreen(bool tall);
    bool tallScreen() const { return tall_; }
    // Along length of the shared bar's track picture in either layout.
    static int paneTrackLength(bool tall);

    // Entering restores the screen's languages and lays the lesson out; leaving stores them.
    void enter(const ScreenDisplayMemory& memory);
    void leave(ScreenDisplayMemory& memory) const;
    // Layout for the current flags: Arrange panes (screens 1, 6) or both
    // panes into the display box and its bar sized (3, 7, 8).
    void arrange();

    // The switches (also reachable by clicking the buttons).
    void pressEnglish();
    void pressChinese();

    // Wheel of the main window: true when the text scrolled.
    bool scrollBySteps(int steps);
    // The current sentence red in the shown panes and scrolled into view.
    void highlightCurrent();
    // Repaints the sentence that was current at the last call and the current one.
    void refreshCurrent();
    void recolourSentence(std::int32_t start, const QColor& colour);
    void progressFill(std::int32_t t);
    void clearFill();
    // Repaint everything.
    void refresh();
    // Repaint everything from the text state alone: recoloured sentences and
    // the blue fill are forgotten (the current sentence red, the rest black).
    void repaintFromState();

    SubtitlePane* englishBox() const { return boxes_[PaneEnglish]; }   // screens 1, 6
    SubtitlePane* chineseBox() const { return boxes_[PaneChinese]; }   // screens 1, 6
    SubtitlePane* displayBox() const { return boxes_[PaneEnglish]; }   // screens 3, 7, 8
    SkinScrollBar* scrollBar() const { return bar_; }
    SkinButton* englishSwitch() const { return englishSwitch_; }
    SkinButton* chineseSwitch() const { return chineseSwitch_; }
    QLabel* separator() const { return separator_; }
    PaneShow& show(Pane pane) { return show_[pane]; }

signals:
    // A left click played nothing yet: the screen plays PlayFrom..PlayTo (screen 1).
    void sentenceClicked(std::int32_t playFrom, std::int32_t playTo);
    // Shift-click: the sentence to resume at, then (when it can be practised) follow-reading.
    void resumeSentenceChosen(int sentence);
    void followReadingRequested(int sentence);
    // A click that should close the upload and sign-in panels.
    void otherPanelsClosing();
    // Mouse over a box of screen 1 (the menu hover lights go out).
    void textHovered();
    // The switches changed the languages.
    void displayChanged(DisplayFlags flags);
    // A press in the display box of screens 3, 7 and 8 (point in pane coordinates).
    void displayBoxPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint panePoint);

private:
    void makePair(QWidget* panel);
    void makeOnePane(QWidget* panel);
    void onPressed(Pane boxPane, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint widgetPos,
                   QPoint panePoint);
    void rightClick(SubtitlePane* box, QPoint widgetPos, QPoint panePoint, bool annotations);
    void onBarChanged();
    void applyBar(const ScrollBarState& bar);
    void updateLights();
    void afterSwitch(const DisplayFlags& old, Pane pressed);
    void sizeOnePaneBar();
    Pane shownPane() const { return flags_.chinese ? PaneChinese : PaneEnglish; }
    int sentenceNumberOf(std::int32_t start) const;
    bool hasChinese() const { return lessonHasChinese(layout_.lesson()); }
    bool pictureLesson() const { return layout_.lesson() && layout_.lesson()->pictureLesson; }

    int screen_;
    bool tall_ = false;
    TextLayout& layout_;
    TextState& state_;
    DisplayFlags flags_;
    std::array<PaneShow, 2> show_;
    std::array<SubtitlePane*, 2> boxes_{};
    SkinScrollBar* bar_ = nullptr;
    SkinButton* englishSwitch_ = nullptr;
    SkinButton* chineseSwitch_ = nullptr;
    QLabel* separator_ = nullptr;
    DictPanel* dict_ = nullptr;
    std::int32_t lastCurrent_ = -1;
};

}  // namespace zelk
