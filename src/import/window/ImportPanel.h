#pragma once
// The box "导入素材": the learner's own media with its subtitle or text file
// made into a lesson. The learner picks (or drops) the files, reads the
// sentences into a table (times, English, Chinese), plays any of them,
// moves a sentence's start or end, and imports; both long steps run on a
// worker thread with a progress bar and a cancel button. The box lies over
// the whole window (the cover takes the clicks meant for what is behind it).
// What it needs from the client (sound, messages) comes in as functions.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/AppDir.h"
#include "import/MaterialImport.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace zelk {

class ImportWork;

// "1:02.35" for a position in samples of the lesson rate.
QString importClockText(std::int64_t samples);

class ImportPanel : public QWidget {
    Q_OBJECT
public:
    ImportPanel(AppDir appDir, QWidget* parent);
    ~ImportPanel() override;

    // Plays bytes start..end of a 22050 Hz mono wave file (the draft's sound).
    std::function<void(const fs::path& wave, std::int32_t start, std::int32_t end)> play;
    std::function<void()> stopPlaying;
    // A message box for a failure the learner must read.
    std::function<void(const std::string& utf8)> showMessage;
    // The file pickers; tests leave them alone and type into the boxes.
    std::function<fs::path()> chooseMedia, chooseText;

    // Shown over the whole parent with the files filled in; reads the
    // sentences at once when there is something to read.
    void openWith(const importer::ImportSource& source);
    // Hidden; a running step is cancelled first.
    void closePanel();

    enum class Step { Empty, Reading, Ready, Installing };
    Step step() const { return step_; }
    const std::optional<importer::ImportDraft>& draft() const { return draft_; }
    int selectedSentence() const;  // 0-based, -1 when none
    fs::path previewFile() const;

    // The buttons and boxes (tests drive them with widget events).
    QPushButton* readButton() const { return read_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* playButton() const { return playSentence_; }
    QTableWidget* table() const { return table_; }
    QDoubleSpinBox* startBox() const { return start_; }
    QDoubleSpinBox* endBox() const { return end_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    // The text subtitle streams of the media read last ("内嵌字幕"), shown
    // when there are any; choosing one reads the sentences from it.
    QComboBox* streamBox() const { return streams_; }

signals:
    // The lesson was written and listed in "我的素材".
    void imported(const importer::InstallResult& result);
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    importer::ImportSource source() const;
    void readSentences();
    void readDone();
    void startInstall();
    void installDone();
    void fillTable();
    void fillStreams(int used);
    void streamChosen();
    void showRow(int row);
    void selectionChanged();
    void boundaryEdited(bool end);
    void playSelected();
    void cancelOrClose();
    void setStep(Step s);
    void setStatus(const QString& text, bool failure = false);
    void fail(const std::string& message);

    AppDir appDir_;
    Step step_ = Step::Empty;
    std::optional<importer::ImportDraft> draft_;
    importer::PrepareResult prepared_;    // written by the worker, read after it finished
    importer::InstallResult installed_;   // likewise
    bool previewWritten_ = false;
    int preparedStream_ = -2;  // the stream asked for by the read running; -2: a file was named
    ImportWork* work_;
    QWidget* box_;
    QLineEdit *media_, *text_, *title_;
    QPushButton *pickMedia_, *pickText_, *read_, *playSentence_, *import_, *cancel_;
    QComboBox* streams_;
    QLabel* streamsLabel_;
    QTableWidget* table_;
    QDoubleSpinBox *start_, *end_;
    QLabel *notes_, *status_;
    QProgressBar* progress_;
};

}  // namespace zelk
