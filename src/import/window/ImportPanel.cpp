/*
 * Runs the import box that covers its parent: the learner names files, has them read into
 * sentences, adjusts the edges and installs the lesson. step_ holds the phase, and setStep derives
 * from it which controls can be used. Reading and installing run in work_, which leaves its result
 * in prepared_ or installed_; the finished signal then brings readDone or installDone. Between the
 * two, draft_ owns the sentences and the audio, and the table is a view of it by row number. File
 * choice, playback and messages go through callbacks that are tested before use.
 */
#include "import/window/ImportPanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "authoring/Audio.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "import/AudioPauses.h"
#include "import/window/ImportWork.h"

namespace zelk {

namespace {

constexpr QSize kBoxSize(760, 560);
// The bar counts in whole numbers, so the fraction from 0 to 1 is scaled by this.
constexpr int kProgressSteps = 1000;
// The learner moves an edge in twentieths of a second (a syllable is ~0.2 s).
constexpr double kBoundaryStepSeconds = 0.05;

// The header labels and the column widths in build follow this order and must change with it;
// ColCount is the number of columns.
enum Column { ColNumber, ColStart, ColEnd, ColEnglish, ColChinese, ColCount };

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
fs::path pathOf(const QLineEdit* e) { return fs::path(e->text().trimmed().toStdString()); }

// The draft counts in samples and the spin boxes in seconds; this pair converts between them.
double secondsOf(std::int64_t samples) { return double(samples) / importer::kLessonRate; }
std::int64_t samplesOf(double seconds) { return std::llround(seconds * importer::kLessonRate); }

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog an auto-default button can be pressed by Enter, the key that also confirms
    // digits typed in the spin boxes.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(const char* name, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(hint);
    // A file dropped on a box goes to the window (which sorts it), not into the text.
    e->setAcceptDrops(false);
    return e;
}

}  // namespace

// Rounds to hundredths before splitting, so 59.996 s becomes 6000 hundredths and shows as
// "1:00.00", not "0:60.00". Negative positions show as zero, and minutes run on past 59.
QString importClockText(std::int64_t samples) {
    const std::int64_t centis = (std::max<std::int64_t>(samples, 0) * 100 + importer::kLessonRate / 2) / importer::kLessonRate;
    return QStringLiteral("%1:%2.%3")
        .arg(centis / 6000)
        .arg(centis / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(centis % 100, 2, 10, QLatin1Char('0'));
}

ImportPanel::ImportPanel(AppDir appDir, QWidget* parent) : QWidget(parent), appDir_(std::move(appDir)) {
    setObjectName(QStringLiteral("Panel_Import"));
    work_ = new ImportWork(this);
    // The handler uses progress_, which build creates further down; that is in order because no
    // work starts before the constructor is done.
    connect(work_, &ImportWork::progressed, this, [this](double f) {
        progress_->setValue(static_cast<int>(std::clamp(f, 0.0, 1.0) * kProgressSteps));
    });
    // One signal serves both jobs, and step_ tells which of them ended. The step must therefore be
    // set before work_ is started.
    connect(work_, &ImportWork::finished, this, [this] {
        if (step_ == Step::Reading) readDone();
        else if (step_ == Step::Installing) installDone();
    });
    build();
    // These are the default choosers. A cancelled dialog gives an empty path, for which the button
    // handlers leave the box as it was.
    chooseMedia = [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择媒体文件"), QString(),
            QStringLiteral("音频或视频 (*.mp3 *.m4a *.aac *.ogg *.oga *.opus *.flac *.wav *.mp4 *.m4v *.mkv *.webm *.mov *.avi);;"
                           "所有文件 (*)"));
        return fs::path(f.toStdString());
    };
    chooseText = [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择字幕或文本"), QString(),
                                                       QStringLiteral("字幕、歌词或文本 (*.srt *.vtt *.lrc *.ass *.ssa *.txt);;所有文件 (*)"));
        return fs::path(f.toStdString());
    };
    // Needs the widgets that build has made, so it cannot come earlier.
    setStep(Step::Empty);
    hide();
}

ImportPanel::~ImportPanel() {
    // The worker may still be writing prepared_ or installed_: stop it first.
    delete work_;
    work_ = nullptr;
}

// Creates all widgets under box_, so Qt deletes them with it. The connections to the panel's slots
// come last, which keeps the set-up itself from running any of them.
void ImportPanel::build() {
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("Box_Import"));
    box_->resize(kBoxSize);
    auto* title = new QLabel(QStringLiteral("导入素材"), box_);
    QFont big = title->font();
    big.setPixelSize(20);
    big.setBold(true);
    title->setFont(big);
    auto* hint = new QLabel(QStringLiteral("选择声音或视频文件，再选字幕（SRT、WebVTT、LRC、ASS）或文本文件；也可以把文件拖到窗口上。"), box_);
    hint->setWordWrap(true);

    media_ = edit("Edit_ImportMedia", QStringLiteral("MP3、M4A、OGG、FLAC、WAV、MP4、MKV、WebM……"), box_);
    text_ = edit("Edit_ImportText", QStringLiteral("可不选：视频中自带的文字字幕也可以用"), box_);
    title_ = edit("Edit_ImportTitle", QStringLiteral("可不填：用媒体文件的名字"), box_);
    pickMedia_ = button("Button_ImportMedia", QStringLiteral("选择…"), box_);
    pickText_ = button("Button_ImportText", QStringLiteral("选择…"), box_);
    read_ = button("Button_ImportRead", QStringLiteral("读取句子"), box_);
    streams_ = new QComboBox(box_);
    streams_->setObjectName(QStringLiteral("Combo_ImportStream"));
    streams_->hide();
    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("媒体文件："), box_), 0, 0);
    files->addWidget(media_, 0, 1);
    files->addWidget(pickMedia_, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("字幕或文本："), box_), 1, 0);
    files->addWidget(text_, 1, 1);
    files->addWidget(pickText_, 1, 2);
    // This row stays hidden until fillStreams finds text streams in the media.
    streamsLabel_ = new QLabel(QStringLiteral("内嵌字幕："), box_);
    streamsLabel_->hide();
    files->addWidget(streamsLabel_, 3, 0);
    files->addWidget(streams_, 3, 1);
    files->addWidget(new QLabel(QStringLiteral("课程名称："), box_), 2, 0);
    files->addWidget(title_, 2, 1);
    files->addWidget(read_, 2, 2);

    table_ = new QTableWidget(0, ColCount, box_);
    table_->setObjectName(QStringLiteral("Table_ImportSentences"));
    table_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("开始"), QStringLiteral("结束"),
                                       QStringLiteral("英文"), QStringLiteral("中文")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAcceptDrops(false);
    for (int c = 0; c < ColCount; ++c) table_->setColumnWidth(c, std::array{44, 74, 74, 280, 200}[static_cast<std::size_t>(c)]);
    table_->horizontalHeader()->setStretchLastSection(true);

    start_ = new QDoubleSpinBox(box_);
    start_->setObjectName(QStringLiteral("Spin_ImportStart"));
    end_ = new QDoubleSpinBox(box_);
    end_->setObjectName(QStringLiteral("Spin_ImportEnd"));
    // Both boxes get the same settings here; their range depends on the audio and is set in
    // selectionChanged.
    for (QDoubleSpinBox* s : {start_, end_}) {
        s->setDecimals(2);
        s->setSingleStep(kBoundaryStepSeconds);
        s->setSuffix(QStringLiteral(" 秒"));
        // Typed digits count once the learner confirms them (Enter or leaving the box).
        s->setKeyboardTracking(false);
    }
    playSentence_ = button("Button_ImportPlay", QStringLiteral("播放本句"), box_);
    auto* edge = new QHBoxLayout;
    edge->addWidget(new QLabel(QStringLiteral("本句开始："), box_));
    edge->addWidget(start_);
    edge->addWidget(new QLabel(QStringLiteral("结束："), box_));
    edge->addWidget(end_);
    edge->addWidget(playSentence_);
    edge->addStretch(1);

    notes_ = new QLabel(box_);
    notes_->setObjectName(QStringLiteral("Label_ImportNotes"));
    notes_->setWordWrap(true);
    status_ = new QLabel(box_);
    status_->setObjectName(QStringLiteral("Label_ImportStatus"));
    status_->setWordWrap(true);
    progress_ = new QProgressBar(box_);
    progress_->setObjectName(QStringLiteral("Progress_Import"));
    progress_->setRange(0, kProgressSteps);
    progress_->setTextVisible(false);
    import_ = button("Button_ImportStart", QStringLiteral("导入"), box_);
    cancel_ = button("Button_ImportCancel", QStringLiteral("关闭"), box_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(import_);
    bottom->addWidget(cancel_);

    auto* all = new QVBoxLayout(box_);
    all->setContentsMargins(24, 16, 24, 16);
    all->addWidget(title);
    all->addWidget(hint);
    all->addLayout(files);
    all->addWidget(table_, 1);
    all->addLayout(edge);
    all->addWidget(notes_);
    all->addWidget(status_);
    all->addLayout(bottom);

    connect(pickMedia_, &QPushButton::clicked, this, [this] {
        if (const fs::path f = chooseMedia ? chooseMedia() : fs::path(); !f.empty()) media_->setText(q(f));
    });
    connect(pickText_, &QPushButton::clicked, this, [this] {
        if (const fs::path f = chooseText ? chooseText() : fs::path(); !f.empty()) text_->setText(q(f));
    });
    connect(read_, &QPushButton::clicked, this, &ImportPanel::readSentences);
    // activated is sent for a choice by the user, not when fillStreams sets the index. With
    // currentIndexChanged, filling the list could start another reading.
    connect(streams_, &QComboBox::activated, this, &ImportPanel::streamChosen);
    // Another media file has other streams: the list is made again when it is read.
    auto forgetStreams = [this] {
        streams_->clear();
        streams_->hide();
        streamsLabel_->hide();
    };
    // textChanged also follows a setText from code, so a file picked by the button or given to
    // openWith clears the list as well.
    connect(media_, &QLineEdit::textChanged, this, forgetStreams);
    connect(import_, &QPushButton::clicked, this, &ImportPanel::startInstall);
    connect(cancel_, &QPushButton::clicked, this, &ImportPanel::cancelOrClose);
    connect(playSentence_, &QPushButton::clicked, this, &ImportPanel::playSelected);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ImportPanel::selectionChanged);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { playSelected(); });
    connect(start_, &QDoubleSpinBox::valueChanged, this, [this] { boundaryEdited(false); });
    connect(end_, &QDoubleSpinBox::valueChanged, this, [this] { boundaryEdited(true); });
}

// One fixed path: each successful reading replaces the file, and installDone removes it.
fs::path ImportPanel::previewFile() const { return appDir_.path("temp/import-preview.wav"); }

// Collects what the boxes say. The second file goes to subtitles or to text depending on its name,
// and an embedded stream counts only when that box is empty. The test is isHidden, not isVisible,
// because the latter is also false while the panel itself is hidden.
importer::ImportSource ImportPanel::source() const {
    importer::ImportSource s;
    s.media = pathOf(media_);
    const fs::path companion = pathOf(text_);
    if (!companion.empty()) (importer::isSubtitleFileName(companion) ? s.subtitles : s.text) = companion;
    else if (!streams_->isHidden() && streams_->currentIndex() >= 0) s.subtitleStream = streams_->currentData().toInt();
    s.title = title_->text().trimmed().toStdString();
    return s;
}

// Starts afresh with the given files. The boxes are filled first because readSentences takes its
// source from them, not from the argument. Subtitles alone do not start a reading; the panel then
// waits for a media file.
void ImportPanel::openWith(const importer::ImportSource& source) {
    if (step_ == Step::Reading || step_ == Step::Installing) return;  // busy: the running step keeps its files
    media_->setText(q(source.media));
    text_->setText(q(!source.subtitles.empty() ? source.subtitles : source.text));
    title_->setText(q(source.title));
    // Goes before setStep, which then finds no selected sentence and switches the edge controls
    // off.
    draft_.reset();
    table_->setRowCount(0);
    notes_->clear();
    setStatus({});
    progress_->setValue(0);
    setStep(Step::Empty);
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    if (!source.media.empty() || !source.text.empty()) readSentences();
    else media_->setFocus();
}

// Only asks the work to stop and does not wait for it. step_ keeps its busy value until the
// finished signal is handled, and until then openWith returns without doing anything.
void ImportPanel::closePanel() {
    if (work_->running()) work_->cancel();
    if (stopPlaying) stopPlaying();
    hide();
    emit closed();
}

// While work runs, the first press asks it to stop and the panel stays open. The button is off
// until setStep switches it on again at the end of the work.
void ImportPanel::cancelOrClose() {
    if (work_->running()) {
        work_->cancel();
        setStatus(QStringLiteral("正在取消……"));
        cancel_->setEnabled(false);
        return;
    }
    closePanel();
}

// Besides the step this looks at the selection, so selectionChanged calls it with the current step
// to refresh the edge controls. The inputs are off while work runs, which keeps the boxes in line
// with the files being read.
void ImportPanel::setStep(Step s) {
    step_ = s;
    const bool busy = s == Step::Reading || s == Step::Installing;
    const bool ready = s == Step::Ready;
    for (QWidget* w : {static_cast<QWidget*>(media_), static_cast<QWidget*>(text_), static_cast<QWidget*>(title_),
                       static_cast<QWidget*>(streams_),
                       static_cast<QWidget*>(pickMedia_), static_cast<QWidget*>(pickText_), static_cast<QWidget*>(read_)})
        w->setEnabled(!busy);
    import_->setEnabled(ready);
    playSentence_->setEnabled(ready && selectedSentence() >= 0);
    start_->setEnabled(ready && selectedSentence() >= 0);
    end_->setEnabled(ready && selectedSentence() >= 0);
    cancel_->setEnabled(true);
    cancel_->setText(busy ? QStringLiteral("取消") : QStringLiteral("关闭"));
}

void ImportPanel::setStatus(const QString& text, bool failure) {
    // An empty style sheet brings the normal colour back after a failure.
    status_->setStyleSheet(failure ? QStringLiteral("color: #C62828;") : QString());
    status_->setText(text);
}

void ImportPanel::fail(const std::string& message) {
    setStatus(q(message), true);
    if (showMessage) showMessage(message);
}

// Drops the old draft and starts a new reading in work_; readDone takes over when it ends. Edges
// the learner has moved are lost with the draft.
void ImportPanel::readSentences() {
    const importer::ImportSource s = source();
    if (s.media.empty() && s.text.empty()) {
        fail("请选择媒体文件，或一个文本文件");
        return;
    }
    // The work writes the preview file anew, so playback from it has to end first.
    if (stopPlaying) stopPlaying();
    draft_.reset();
    table_->setRowCount(0);
    // Called directly to set both edge boxes to zero, whether or not emptying the table sent a
    // selection signal.
    selectionChanged();
    notes_->clear();
    setStatus(s.media.empty() ? QStringLiteral("正在用 espeak-ng 朗读文本……") : QStringLiteral("正在读取声音和字幕……"));
    progress_->setValue(0);
    setStep(Step::Reading);
    const fs::path preview = previewFile();
    // -2 stands for a reading with a subtitle or text file, for which fillStreams offers no list.
    // Otherwise the wanted stream is remembered, so that the list can show it afterwards.
    preparedStream_ = s.subtitles.empty() && s.text.empty() ? s.subtitleStream : -2;
    // The source and the preview path are copied into the job, so the other thread has no need to
    // read a widget.
    work_->start([this, s, preview](const importer::ImportProgress& progress) {
        // On the work's thread.
        prepared_ = importer::prepareImport(s, progress);
        // The file is written only after a successful preparation. If writing fails the sentences
        // can still be imported, but playSelected does nothing.
        previewWritten_ = prepared_.ok && writeFileAtomic(preview, authoring::waveFile(prepared_.draft.audio));
    });
}

// Moves the result out and resets prepared_, so the audio is not held twice. After a failure or a
// cancel there is no draft, and the step goes back to Empty with the file names still in their
// boxes.
void ImportPanel::readDone() {
    importer::PrepareResult r = std::move(prepared_);
    prepared_ = {};
    progress_->setValue(0);
    if (r.cancelled || !r.ok) {
        setStep(Step::Empty);
        if (r.cancelled) setStatus(QStringLiteral("已取消读取。"));
        else fail(r.message);
        return;
    }
    const int used = preparedStream_;
    draft_ = std::move(r.draft);
    // A title the learner has typed is kept; an empty box gets the draft's.
    if (title_->text().trimmed().isEmpty()) title_->setText(q(draft_->title));
    fillStreams(used);
    fillTable();
    QStringList notes;
    for (const std::string& n : draft_->notes) notes << q(n);
    notes_->setText(notes.join(QLatin1Char('\n')));
    setStatus(QStringLiteral("共 %1 句，%2。选中一句可以播放，或调整它的开始和结束；然后点“导入”。")
                         .arg(draft_->sentences.size())
                         .arg(importClockText(static_cast<std::int64_t>(draft_->audio.size()))));
    setStep(Step::Ready);
    // Runs selectionChanged, which fills the edge boxes and, as the step is already Ready, enables
    // them.
    table_->selectRow(0);
}

// Row r shows sentences[r], and selectedSentence uses the row as an index, so the table must not
// be sorted or filtered on its own.
void ImportPanel::fillTable() {
    table_->setRowCount(static_cast<int>(draft_->sentences.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const importer::DraftSentence& s = draft_->sentences[static_cast<std::size_t>(r)];
        table_->setItem(r, ColNumber, new QTableWidgetItem(QString::number(r + 1)));
        table_->setItem(r, ColEnglish, new QTableWidgetItem(q(s.english)));
        table_->setItem(r, ColChinese, new QTableWidgetItem(q(s.chinese)));
        showRow(r);
    }
}

void ImportPanel::fillStreams(int used) {
    // Offered only when the sentences came from the media itself (no file
    // named): the one read is shown, the first by default.
    streams_->clear();
    streams_->hide();
    streamsLabel_->hide();
    if (used == -2) return;
    for (const importer::MediaStream& m : draft_->media.streams) {
        if (!m.textSubtitle) continue;
        // Counts the text streams alone, from 1; the stream's own index goes into the item's data,
        // where source reads it.
        QString name = QStringLiteral("内嵌字幕 %1").arg(streams_->count() + 1);
        for (const std::string& part : {m.language, m.title})
            if (!part.empty()) name += QStringLiteral("  ") + q(part);
        streams_->addItem(name, m.index);
    }
    // Searches by stream index, not by position in the list. If the wanted stream is not there
    // findData gives -1, and the first entry is shown.
    const int at = streams_->findData(used);
    streams_->setCurrentIndex(at >= 0 ? at : 0);
    streams_->setVisible(streams_->count() > 0);
    streamsLabel_->setVisible(streams_->count() > 0);
}

// Another stream means other sentences, so everything is read again and edges moved so far are
// lost.
void ImportPanel::streamChosen() {
    if (step_ == Step::Reading || step_ == Step::Installing) return;
    readSentences();
}

// setItem deletes the item it replaces, so this serves both for filling the table and for
// refreshing a row after an edge has moved.
void ImportPanel::showRow(int r) {
    const importer::DraftSentence& s = draft_->sentences[static_cast<std::size_t>(r)];
    table_->setItem(r, ColStart, new QTableWidgetItem(importClockText(s.start)));
    table_->setItem(r, ColEnd, new QTableWidgetItem(importClockText(s.end)));
}

// Gives -1 without a draft, without a selection or for a row beyond the sentences. Callers must
// test for it before they index.
int ImportPanel::selectedSentence() const {
    if (!draft_) return -1;
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return -1;
    const int r = rows.front().row();
    return r >= 0 && static_cast<std::size_t>(r) < draft_->sentences.size() ? r : -1;
}

void ImportPanel::selectionChanged() {
    const int r = selectedSentence();
    setStep(step_);
    if (r < 0) {
        for (QDoubleSpinBox* box : {start_, end_}) {
            // Without the blocker setValue would come back as boundaryEdited, as if the learner
            // had typed the value.
            const QSignalBlocker quiet(box);
            box->setValue(0);
        }
        return;
    }
    const importer::DraftSentence& s = draft_->sentences[static_cast<std::size_t>(r)];
    const double total = secondsOf(static_cast<std::int64_t>(draft_->audio.size()));
    for (QDoubleSpinBox* box : {start_, end_}) {
        // The boxes hold two decimals, so an unblocked setValue could shift an edge to its rounded
        // value merely because the row was selected.
        const QSignalBlocker quiet(box);
        // The range comes before the value, which would otherwise be clamped to the old range; a
        // new box ends at 99.99.
        box->setRange(0, total);
        box->setValue(secondsOf(box == start_ ? s.start : s.end));
    }
}

// Asks moveBoundary to take the new value. If it refuses, the box goes back to the edge the
// sentence still has, with signals blocked so that this does not count as another edit.
void ImportPanel::boundaryEdited(bool end) {
    const int r = selectedSentence();
    if (r < 0 || step_ != Step::Ready) return;
    QDoubleSpinBox* box = end ? end_ : start_;
    importer::DraftSentence& s = draft_->sentences[static_cast<std::size_t>(r)];
    if (importer::moveBoundary(*draft_, static_cast<std::size_t>(r), end, samplesOf(box->value()))) {
        showRow(r);
        setStatus(QStringLiteral("第 %1 句的%2已移到 %3。")
                             .arg(r + 1)
                             .arg(end ? QStringLiteral("结束") : QStringLiteral("开始"))
                             .arg(importClockText(end ? s.end : s.start)));
        return;
    }
    const QSignalBlocker quiet(box);
    box->setValue(secondsOf(end ? s.end : s.start));
    setStatus(QStringLiteral("第 %1 句的边界不能越过相邻的句子，每句至少 0.1 秒。").arg(r + 1), true);
}

// Plays a range of the preview file. The file is not written again when an edge moves; only the
// positions handed to play change.
void ImportPanel::playSelected() {
    const int r = selectedSentence();
    if (r < 0 || step_ != Step::Ready || !previewWritten_ || !play) return;
    const importer::DraftSentence& s = draft_->sentences[static_cast<std::size_t>(r)];
    play(previewFile(), authoring::bytesOf(static_cast<std::size_t>(s.start)), authoring::bytesOf(static_cast<std::size_t>(s.end)));
}

// Takes the draft as the learner has left it and installs it in work_. The step is set to
// Installing before the start, which also makes boundaryEdited return early while the other thread
// uses the draft.
void ImportPanel::startInstall() {
    if (step_ != Step::Ready || !draft_) return;
    if (stopPlaying) stopPlaying();
    // A title typed after reading names the lesson too.
    if (const QString t = title_->text().trimmed(); !t.isEmpty()) draft_->title = t.toStdString();
    setStatus(QStringLiteral("正在生成课程（变速数据和课程文件）……"));
    progress_->setValue(0);
    setStep(Step::Installing);
    const DateTime version = now();
    work_->start([this, version](const importer::ImportProgress& progress) {
        // On the work's thread; the draft is not touched on the window's meanwhile.
        installed_ = importer::installImport(*draft_, appDir_, version, progress);
    });
}

// After a failure or a cancel the draft is kept and the step is Ready again, so the learner can
// try once more without another reading. Success clears the draft, the table and the preview file.
void ImportPanel::installDone() {
    importer::InstallResult r = std::move(installed_);
    installed_ = {};
    progress_->setValue(r.ok ? kProgressSteps : 0);
    if (r.cancelled || !r.ok) {
        setStep(Step::Ready);
        if (r.cancelled) setStatus(QStringLiteral("已取消导入，没有写入任何课程。"));
        else fail(r.message);
        return;
    }
    setStatus(QStringLiteral("已导入到“我的素材”。"));
    removeFile(previewFile());
    previewWritten_ = false;
    draft_.reset();
    table_->setRowCount(0);
    setStep(Step::Empty);
    hide();
    // Sent last, when the panel is hidden and its step is Empty, so a receiver can call openWith
    // straight away.
    emit imported(r);
}

// Escape does what the cancel button does: it stops running work, or closes the panel when there
// is none.
void ImportPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        cancelOrClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Centres the box. In a panel smaller than the box the position stops at 0, so its top left corner
// stays in view.
void ImportPanel::resizeEvent(QResizeEvent*) {
    box_->move(std::max(0, (width() - box_->width()) / 2), std::max(0, (height() - box_->height()) / 2));
}

void ImportPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The cover dims what lies behind; the box is drawn as the client's other boxes are.
    p.fillRect(rect(), QColor(0x10, 0x1C, 0x2A, 110));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xB8, 0xC7, 0xD8));
    p.setBrush(QColor(0xF6, 0xF8, 0xFB));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(box_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace zelk
