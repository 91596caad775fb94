#pragma once
// PnlTool: the screen buttons, arranged for the lesson's kind, the speed and
// noise sliders, and the list, settings and upload buttons.
#include <QImage>
#include <QWidget>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/StudyState.h"
#include "library/LibraryTypes.h"

namespace zelk {

class SkinButton;
class SkinScrollBar;

enum class LessonKind { Normal, TestPaper, Song };
LessonKind lessonKindOf(const LessonRecord& record);

// The control names of a screen's tool buttons: mode 1 -> StiButton_1_T and StiButton_1A_T.
std::vector<std::string> toolButtonNames(int mode);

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
