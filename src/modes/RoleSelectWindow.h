#pragma once
// The role selection window (TFormActor, "角色选择窗口"): the panel
// Panel_Act with a check list of the lesson's roles and an OK button. The
// same window of the original also held the noise selection panel; that
// panel is the online side's own window (NoiseWindow) here.
#include <QDialog>

#include <cstdint>
#include <vector>

#include "modes/RolePlayRules.h"

class QListWidget;

namespace zelk {

class SkinButton;

class RoleSelectWindow : public QDialog {
    Q_OBJECT
public:
    explicit RoleSelectWindow(QWidget* parent = nullptr);

    // Fills the check list (nothing ticked) and clears the last result.
    void setItems(const std::vector<RoleItem>& items);
    // Sti_Act_Ok: the mask of the ticked items, and the window closes.
    void StiActOkClick();
    // The mask of the last OK; 0 when the window closed without it.
    std::uint32_t mask() const { return mask_; }

    QWidget* Panel_Act() const { return panel_; }
    QListWidget* CheckListBox_Act() const { return list_; }
    SkinButton* Sti_Act_Ok() const { return ok_; }

    // Choose roles: the window centred on the screen, modal; the mask of OK, else 0.
    static std::uint32_t choose(QWidget* parent, const std::vector<RoleItem>& items);

private:
    QWidget* panel_ = nullptr;
    QListWidget* list_ = nullptr;
    SkinButton* ok_ = nullptr;
    std::vector<RoleItem> items_;
    std::uint32_t mask_ = 0;
};

}  // namespace zelk
