#pragma once
// The noise window: the installed noises to choose from and test, and the
// service's list to download more from.
#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

class QListWidget;

namespace zelk {

class OnlineClient;

// TFormActor with its noise panel (the role panel belongs to the role-play screen).
class NoiseWindow : public QDialog {
    Q_OBJECT
public:
    NoiseWindow(OnlineClient& client, std::filesystem::path noiseDir, QWidget* parent = nullptr);
    // Window activation: the installed list from its file.
    void activateNoisePanel();
    void useSelection();
    void playTest();
    void fetchMore();
    void download();
    QListWidget* installedBox() const { return installed_; }
    QListWidget* offeredBox() const { return offered_; }
    QWidget* downloadPanel() const { return downPanel_; }
    std::vector<std::string> InstalledNoiseList, OfferedNoiseList;

private:
    OnlineClient& client_;
    std::filesystem::path dir_;
    QListWidget* installed_;
    QListWidget* offered_;
    QWidget* noisePanel_;
    QWidget* downPanel_;
};

}  // namespace zelk
