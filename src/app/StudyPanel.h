#pragma once
// A study screen's panel (Panel_1 ... Panel_10, Panel_Word): its command
// buttons from the screen's control table, kept in the common state rule,
// and the lesson shown until the screen's own widgets show it.
#include <QImage>
#include <QWidget>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/StudyState.h"
#include "library/LibraryTypes.h"
#include "modes/StudyControls.h"

namespace zelk {

class SkinButton;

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

}  // namespace zelk
