/*
 * Shows the vocabulary trainer on its panel and feeds the learner's actions to the flow, which
 * holds the rules. A handler asks flow_ for effects and carryOut turns them into changes of
 * labels, boxes, timers and sound; refreshScreen redraws the rest from the flow's state. Word
 * files are found by book, and a word's sound is copied into a numbered temp file before it is
 * played. bind supplies the data, the folder and the sound callbacks. Without a panel no controls
 * are made, so the methods that use them test panel_ first.
 */
#include "modes/WordTrainerScreen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "controls/Fonts.h"
#include "controls/SkinButton.h"
#include "controls/SkinPainter.h"
#include "modes/ScreenSupport.h"
#include "review/ReviewService.h"
#include "textdisplay/TextMetrics.h"
#include "textdisplay/TextPainter.h"
#include "textdisplay/XSampa.h"

namespace zelk {

namespace {

constexpr int kOptionsWidth = 411, kOptionsHeight = 120;
// The text starts 20 pixels in, which leaves room for the mark drawn at the left edge.
constexpr int kOptionTextX = 20, kOptionLineGap = 8, kOptionBoxHeight = 20;
// Bounds the search for a temp name when files cannot be deleted.
constexpr int kMaxTempTries = 10000;
const RunFont kOptionFont{16, 0, 0};  // "宋体", size 12

QString fromGbk(const std::string& gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

// Painting and hit testing share this one object, so both measure the text alike. It is built at
// the first call, not at program start.
const TextMetrics& optionMetrics() {
    static const FontMetrics metrics;
    return metrics;
}

}  // namespace

// PaintBox_Word: the four meanings with their marks; a click answers.
class WordOptionsBox : public QWidget {
public:
    WordOptionsBox(WordTrainerScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
        setObjectName(QStringLiteral("PaintBox_Word"));
        resize(kOptionsWidth, kOptionsHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        screen_.paintOptions(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The press itself answers, not the release; the position is relative to this box, as
        // optionBoxes expects.
        if (e->button() == Qt::LeftButton) screen_.PaintBoxWordClick(e->position().toPoint());
    }

private:
    WordTrainerScreen& screen_;
};

WordTrainerScreen::WordTrainerScreen(ModeEngine& engine) : ModeScreen(engine, 11) {
    panel_ = engine.host().panel(11);
    // The controls stay unmade without a panel.
    if (!panel_) return;
    // The object name given here is what the member function label later searches for, so both
    // have to be spelled alike.
    auto label = [this](const char* name, const QString& text, const QFont& font, const char* colour) {
        auto* l = new QLabel(text, panel_);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(font);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QString::fromLatin1(colour)));
        return l;
    };
    const QFont song = designFont("宋体", 15);
    label("Label_RangeCap", QStringLiteral("范围："), song, "#22384F");
    label("Label_OrderCap", QStringLiteral("顺序："), song, "#22384F");
    label("Label_TimerCap", QStringLiteral("间隔："), song, "#22384F");
    // The position of an item is its meaning: the flow gets the index and never the text, so the
    // items have to keep the order of the constants in WordRules.h.
    auto combo = [this](const char* name, const QStringList& items, int current) {
        auto* c = new QComboBox(panel_);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setCurrentIndex(current);
        c->setFont(designFont("宋体", 14));
        c->setFocusPolicy(Qt::ClickFocus);
        return c;
    };
    range_ = combo("ComboBox_Range", {QStringLiteral("本书"), QStringLiteral("本课"), QStringLiteral("我的词库")}, 0);
    orderBox_ = combo("ComboBox_QueeType", {QStringLiteral("随机序"), QStringLiteral("拼写序"), QStringLiteral("课程序")}, 0);
    delayBox_ = combo("ComboBox_Timer", {QStringLiteral("1秒"), QStringLiteral("2秒"), QStringLiteral("4秒"), QStringLiteral("8秒")}, 1);
    // activated comes only from the user's own choice. The setCurrentIndex calls in refreshScreen
    // therefore do not run these handlers and ask another word.
    connect(range_, &QComboBox::activated, this, &WordTrainerScreen::ComboBoxRangeChange);
    connect(orderBox_, &QComboBox::activated, this, &WordTrainerScreen::ComboBoxQueeTypeChange);
    connect(delayBox_, &QComboBox::activated, this, &WordTrainerScreen::ComboBoxTimerChange);

    label("Label_Hint_Word", QString(), designFont("宋体", 15, true), "#2F6FB2");
    edit_ = new QLineEdit(panel_);
    edit_->setObjectName(QStringLiteral("Edit_FillWord"));
    edit_->setFont(designFont("Times New Roman", 22));
    edit_->setMaxLength(100);
    connect(edit_, &QLineEdit::returnPressed, this, &WordTrainerScreen::EditFillWordEnter);
    options_ = new WordOptionsBox(*this, panel_);
    label("Label_RightWord", QString(), designFont("Times New Roman", 22, true), "#DF2F2F");

    right_ = new QLabel(panel_);
    right_->setObjectName(QStringLiteral("Image_Right"));
    right_->setPixmap(QPixmap::fromImage(skin::paintPicture(skin::Picture::AnswerRight, panel_->devicePixelRatioF())));
    wrong_ = new QLabel(panel_);
    wrong_->setObjectName(QStringLiteral("Image_Wrong"));
    wrong_->setPixmap(QPixmap::fromImage(skin::paintPicture(skin::Picture::AnswerWrong, panel_->devicePixelRatioF())));
    // Sized to their pictures once; they stay hidden until an answer shows one of them.
    for (QLabel* l : {right_, wrong_}) {
        l->adjustSize();
        l->hide();
    }

    label("Label_SpellCap", QStringLiteral("拼写："), song, "#22384F");
    label("Label_Spell", QString(), designFont("Times New Roman", 20), "#22384F");
    label("Label_PhoneticCap", QStringLiteral("音标："), song, "#22384F");
    label("Label_Phonetic", QString(), designFont(kPhoneticFamily, 18), "#22384F");
    label("Label_ExplainCap", QStringLiteral("词义："), song, "#22384F");
    label("Label_Explain", QString(), song, "#22384F");

    const QFont stat = designFont("宋体", 14);
    const std::pair<const char*, const char*> stats[] = {{"Label_WordCount", "单词总数"},
                                                         {"Label_Learned", "已背过的单词"},
                                                         {"Label_Mastered", "已达标的单词"},
                                                         {"Label_Answered", "本次答题数"},
                                                         {"Label_Rate", "本次正确率"}};
    // Each figure has two labels, the value under the plain name and its caption under the name
    // with "Cap" added. arrange builds the names by the same rule.
    for (const auto& [name, caption] : stats) {
        label((std::string(name) + "Cap").c_str(), QString::fromUtf8(caption), stat, "#6B7F95")->setAlignment(Qt::AlignCenter);
        label(name, QStringLiteral("0"), designFont("Times New Roman", 20, true), "#22384F")->setAlignment(Qt::AlignCenter);
    }

    onClick(StudyControl::Spell, &WordTrainerScreen::StiButtonSpellClick);
    onClick(StudyControl::Explain, &WordTrainerScreen::StiButtonExplainClick);
    onClick(StudyControl::NextWord, &WordTrainerScreen::StiButtonWordNextClick);
    onClick(StudyControl::PlayWord, &WordTrainerScreen::StiButtonPlayWordClick);
    onClick(StudyControl::ShowExplain, &WordTrainerScreen::StiButtonShowExplainClick);
    onClick(StudyControl::ShowPhonetic, &WordTrainerScreen::StiButtonShowPhoneticClick);
    onClick(StudyControl::ShowSpell, &WordTrainerScreen::StiButtonShowSpellClick);
    arrange();
}

WordTrainerScreen::~WordTrainerScreen() = default;

void WordTrainerScreen::bind(WordTrainerBinding binding) {
    binding_ = std::move(binding);
    // 0 makes nextTempFile ask for the first free number again, as the new binding may have
    // another folder.
    tempNumber_ = 0;
    // The file kept here was read through the old binding.
    otherFile_.reset();
    // The flow calls back into this screen for word files, so it sees the loaded file or the one
    // kept in otherFile_.
    flow_.bind(binding_.data, [this](std::uint16_t book) { return fileOfBook(book); });
}

void WordTrainerScreen::setRandom(std::unique_ptr<RandomSource> random) { flow_.setRandom(std::move(random)); }

// Everything but the timers and the word sound needs the panel: the events
// that ask for more come from the panel's controls.
void WordTrainerScreen::carryOut(const WordTrainerFlow::Effects& effects) {
    ModeHost& h = engine().host();
    flow::carryOut(effects, flow::Visit{
        [&](const flow::StartTimer& e) {
            if (QTimer* t = h.timer(e.timer)) t->start();
        },
        [&](const flow::StopTimer& e) {
            if (QTimer* t = h.timer(e.timer)) t->stop();
        },
        [&](const WordTrainerFlow::SetDelay& e) {
            // For a timer already running, Qt starts the wait afresh with the new interval; one at
            // rest is not started.
            if (QTimer* t = h.timer(WordTrainerFlow::kNext)) t->setInterval(e.ms);
        },
        [&](const WordTrainerFlow::ClearTexts&) {
            edit_->clear();
            for (const char* name : {"Label_Phonetic", "Label_Explain"})
                if (QLabel* l = label(name)) l->clear();
        },
        [&](const WordTrainerFlow::HideMarks&) {
            right_->hide();
            wrong_->hide();
        },
        [&](const WordTrainerFlow::ShowMark& e) { showAnswerPicture(e.right); },
        [&](const WordTrainerFlow::ShowQuestion&) { showQuestion(); },
        [&](const WordTrainerFlow::PlayWord& e) { playWord(e.book, e.recordNumber); },
        [&](const WordTrainerFlow::StopWord&) {
            if (binding_.stopMp3) binding_.stopMp3();
        },
        [&](const WordTrainerFlow::RefreshScreen&) { refreshScreen(); },
        [&](const WordTrainerFlow::FocusBox&) {
            // In the meaning drill the box is hidden and the focus stays where it is.
            if (edit_->isVisible() && edit_->isEnabled()) edit_->setFocus();
        },
        [&](const WordTrainerFlow::ShowSpelling& e) {
            // The typed text stays readable until showQuestion opens the box again.
            edit_->setReadOnly(true);
            // A right spelling stays black, and Label_RightWord stays empty, as showQuestion left
            // it.
            if (e.right) return;
            label("Label_RightWord")->setText(fromGbk(flow_.question().word));
            edit_->setStyleSheet(QStringLiteral("color: red;"));
        },
        [&](const WordTrainerFlow::LockOptions&) {
            // A disabled box gets no mouse presses from Qt; the repaint then draws the marks, as
            // the flow already counts the word as answered.
            options_->setEnabled(false);
            options_->update();
        },
        [&](const WordTrainerFlow::WordReviewed& e) {
            // Without a review service the answer goes unrecorded, but the signal below is still
            // sent.
            if (ReviewService* review = h.review())
                review->recordWord(e.book, e.word, e.spelling ? WordDrillKind::Spelling : WordDrillKind::Meaning,
                                   e.right, e.seconds);
            emit wordAnswered(e.right);
        },
    });
}

QWidget* WordTrainerScreen::PaintBox_Word() const { return options_; }

QLabel* WordTrainerScreen::label(const char* name) const {
    // Null without a panel or for a name no label has.
    return panel_ ? panel_->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

// The upper part of the panel; the tall layout moves it down by half the
// extra height, so that it stays centred above the buttons.
void WordTrainerScreen::arrange() {
    if (!panel_) return;
    const int dy = engine().host().tallScreen() ? kTallShift / 2 : 0;
    auto place = [&](const char* name, int x, int y, int w, int h) {
        if (QLabel* l = label(name)) l->setGeometry(x, y + dy, w, h);
    };
    place("Label_RangeCap", 24, 18, 48, 24);
    range_->setGeometry(72, 18 + dy, 104, 24);
    place("Label_OrderCap", 200, 18, 48, 24);
    orderBox_->setGeometry(248, 18 + dy, 96, 24);
    place("Label_TimerCap", 368, 18, 48, 24);
    delayBox_->setGeometry(416, 18 + dy, 72, 24);
    place("Label_Hint_Word", 24, 56, 540, 22);
    // The answer box and the options share one place, and refreshScreen shows one of them by the
    // drill. The options end at 88 + 120 = 208, just above the row at 216.
    edit_->setGeometry(24, 88 + dy, 320, 36);
    options_->move(24, 88 + dy);
    // Lies over the options' area, which is free in the spelling drill, the only one that shows
    // this label.
    place("Label_RightWord", 24, 130, 420, 30);
    place("Label_SpellCap", 24, 216, 56, 26);
    place("Label_Spell", 80, 216, 470, 26);
    place("Label_PhoneticCap", 24, 244, 56, 26);
    place("Label_Phonetic", 80, 244, 470, 26);
    place("Label_ExplainCap", 24, 272, 56, 26);
    place("Label_Explain", 80, 272, 470, 26);
    const char* stats[] = {"Label_WordCount", "Label_Learned", "Label_Mastered", "Label_Answered", "Label_Rate"};
    for (int i = 0; i < 5; ++i) {
        // Five columns 109 apart and 105 wide: the last starts at 24 + 4 * 109 = 460 and ends at
        // 565.
        const int x = 24 + i * 109;
        place((std::string(stats[i]) + "Cap").c_str(), x, 306, 105, 18);
        place(stats[i], x, 326, 105, 24);
    }
}

// ---- Entering and the screen's look ------------------------------------------------------

std::int32_t WordTrainerScreen::lessonId() const {
    const LessonRecord* lesson = engine().host().lessonRecord();
    // With no lesson open, the lesson range falls back to this book.
    return lesson ? lesson->lessonId : kRangeThisBook;
}

void WordTrainerScreen::enter() {
    if (!panel_) return;
    // Done at each entry, since the tall layout may have been switched since the last one.
    arrange();
    // The flow takes the range and the delay from the boxes, so the choice made earlier holds on
    // coming back.
    carryOut(flow_.entered(delayBox_->currentIndex(), range_->currentIndex(), lessonId()));
}

// Needs no panel: the effects of leaving only stop the timer and the sound.
void WordTrainerScreen::leave() { carryOut(flow_.left()); }

void WordTrainerScreen::refreshLights() {
    if (!panel_) return;
    const bool spelling = flow_.spelling();
    // The button of the current drill is disabled, so only the other drill can be chosen.
    enableButton(StudyControl::Spell, !spelling);
    enableButton(StudyControl::Explain, spelling);
    // Each drill offers the help that does not give its answer away: the meaning while spelling,
    // the spelling while choosing a meaning.
    showControl(StudyControl::ShowSpell, !spelling);
    showControl(StudyControl::ShowExplain, spelling);
    setButton(StudyControl::ShowSpell, true, flow_.showSpell());
    setButton(StudyControl::ShowExplain, true, flow_.showExplain());
    setButton(StudyControl::ShowPhonetic, true, flow_.showPhonetic());
    for (StudyControl c : {StudyControl::PlayWord, StudyControl::NextWord}) enableButton(c, true);
}

void WordTrainerScreen::refreshScreen() {
    if (!panel_) return;
    const bool spelling = flow_.spelling();
    const int k = flow_.kind();
    label("Label_Hint_Word")->setText(spelling ? QStringLiteral("请填写听到的单词，然后按回车键确认")
                                               : QStringLiteral("请选择单词词义"));
    // Without data the three counts of the list show 0.
    const DrillList* drill = data() ? &data()->drill : nullptr;
    label("Label_WordCount")->setText(QString::number(drill ? drill->entries.size() : 0));
    label("Label_Learned")->setText(QString::number(drill ? drill->learned[static_cast<std::size_t>(k)] : 0));
    label("Label_Mastered")->setText(QString::number(drill ? drill->mastered[static_cast<std::size_t>(k)] : 0));
    // These two come from the flow's own tally for the current drill, not from the list.
    label("Label_Answered")->setText(QString::number(flow_.answeredCount(k)));
    label("Label_Rate")->setText(QString::fromStdString(rateText(flow_.rightCount(k), flow_.answeredCount(k))));

    edit_->setVisible(spelling);
    options_->setVisible(!spelling);
    QLabel* rightWord = label("Label_RightWord");
    // The text is the sign of a wrong spelling: ShowSpelling sets it and showQuestion clears it,
    // so a refresh in between keeps the word in view.
    rightWord->setVisible(spelling && !rightWord->text().isEmpty());
    for (const char* name : {"Label_ExplainCap", "Label_Explain"}) label(name)->setVisible(spelling && flow_.showExplain());
    for (const char* name : {"Label_SpellCap", "Label_Spell"}) label(name)->setVisible(!spelling && flow_.showSpell());
    for (const char* name : {"Label_PhoneticCap", "Label_Phonetic"}) label(name)->setVisible(flow_.showPhonetic());
    // The range is written back from the data, where the flow stores it. The delay box is left
    // alone, because the flow keeps no delay to restore.
    range_->setCurrentIndex(itemOfRange(data() ? data()->range : kRangeThisBook));
    orderBox_->setCurrentIndex(flow_.order());
    refreshLights();
}

// Beside the answer box of the kind.
void WordTrainerScreen::showAnswerPicture(bool right) {
    const int dy = engine().host().tallScreen() ? kTallShift / 2 : 0;
    // The answer box ends at 24 + 320 = 344 and the options at 24 + 411 = 435, so the picture
    // stands 12 or 10 pixels to their right.
    for (QLabel* l : {right_, wrong_}) l->move(flow_.spelling() ? 356 : 445, 88 + dy);
    // Both are set, so that the picture of an earlier answer cannot stay beside the new one.
    right_->setVisible(right);
    wrong_->setVisible(!right);
    (right ? right_ : wrong_)->raise();
}

// ---- Boxes and buttons -------------------------------------------------------------------

void WordTrainerScreen::ComboBoxRangeChange(int item) {
    if (panel_) carryOut(flow_.rangeChanged(item, lessonId()));
}

// No panel test is needed here: a new order gives no effects, and a new delay only sets the timer.
void WordTrainerScreen::ComboBoxQueeTypeChange(int item) { carryOut(flow_.orderChanged(item)); }

void WordTrainerScreen::ComboBoxTimerChange(int item) { carryOut(flow_.delayChanged(item)); }

void WordTrainerScreen::StiButtonSpellClick() {
    // A change of drill also asks a new word at once, as the scores that guide the draw differ by
    // kind.
    if (panel_) carryOut(flow_.drillChosen(WordDrill::Spelling));
}

void WordTrainerScreen::StiButtonExplainClick() {
    if (panel_) carryOut(flow_.drillChosen(WordDrill::Meaning));
}

void WordTrainerScreen::StiButtonShowExplainClick() {
    if (panel_) carryOut(flow_.showExplainPressed());
}

void WordTrainerScreen::StiButtonShowPhoneticClick() {
    if (panel_) carryOut(flow_.showPhoneticPressed());
}

void WordTrainerScreen::StiButtonShowSpellClick() {
    if (panel_) carryOut(flow_.showSpellPressed());
}

// ---- Asking a word -----------------------------------------------------------------------

std::optional<fs::path> WordTrainerScreen::wordFilePath(std::uint16_t book) const {
    // A file in Temp wins over the one of the same name in MyBook.
    for (const char* folder : {"Temp/", "MyBook/"}) {
        const fs::path p = binding_.appDir.path(folder + wordFileName(book));
        if (fileExists(p)) return p;
    }
    return std::nullopt;
}

// The loaded word file for its book; another book's from MyBook, read once.
const WordFile* WordTrainerScreen::fileOfBook(std::uint16_t book) {
    WordTrainerData* d = data();
    if (!d) return nullptr;
    // The loaded file serves its own book without another read.
    if (d->loaded && book == d->book) return &d->wordFile;
    // One other book is kept at a time. A failed read leaves otherFile_ empty, so the next call
    // tries again. The pointer returned holds until another book is read or bind runs.
    if (!otherFile_ || otherBook_ != book) {
        otherBook_ = book;
        otherFile_ = readWordFile(binding_.appDir.path("MyBook/" + wordFileName(book)));
    }
    return otherFile_ ? &*otherFile_ : nullptr;
}

void WordTrainerScreen::StiButtonWordNextClick() {
    // When the callback returns true it has dealt with the click, and the trainer draws no word of
    // its own.
    if (nextTaken && nextTaken()) return;
    if (panel_) carryOut(flow_.nextPressed());
}

bool WordTrainerScreen::askWord(std::uint16_t book, std::string_view word) {
    if (!panel_) return false;
    const auto effects = flow_.askWord(book, word);
    // Nothing on the screen has changed at this point, so the word asked before can still be
    // answered.
    if (!effects) return false;
    carryOut(*effects);
    return true;
}

void WordTrainerScreen::showQuestion() {
    const WordQuestion& q = flow_.question();
    // The labels are filled even while hidden, so that a helping switch turned on later only has
    // to show them.
    label("Label_Phonetic")->setText(framedTranscription(q.phonetic));
    // rightOption is 0 for a question without options, and the label is then left empty.
    label("Label_Explain")->setText(
        q.rightOption > 0 ? fromGbk(q.meanings[static_cast<std::size_t>(q.rightOption - 1)]) : QString());
    // Undoes LockOptions of the last word.
    options_->setEnabled(true);
    // Emptied so that the refresh that follows hides the label.
    label("Label_RightWord")->clear();
    label("Label_Spell")->setText(fromGbk(q.word));
    edit_->clear();
    // Undoes what ShowSpelling did to the box: read-only, and red after a wrong answer.
    edit_->setReadOnly(false);
    edit_->setStyleSheet(QStringLiteral("color: black;"));
    options_->update();
}

// temp/<n>.tmp, n counting up from the first number free at start; a file on
// the way is deleted, one that cannot be deleted is passed over.
fs::path WordTrainerScreen::nextTempFile() {
    // The callback is asked once after bind, at the first sound; from then on the number only
    // counts up.
    if (tempNumber_ < 1) tempNumber_ = std::max(1, binding_.firstFreeTempNumber ? binding_.firstFreeTempNumber() : 1);
    for (int tries = 0; tries < kMaxTempTries; ++tries) {
        // The number moves on whether or not the name is used. From 7, with 7.tmp undeletable and
        // 8.tmp free, the result is 8.tmp and the next call begins at 9.
        const fs::path p = binding_.appDir.path("temp/" + std::to_string(tempNumber_++) + ".tmp");
        if (!fileExists(p) || removeFile(p)) return p;
    }
    // An empty path tells playWord that no name could be had.
    return {};
}

// Works without a panel, as the effects only stop or play a sound.
void WordTrainerScreen::StiButtonPlayWordClick() { carryOut(flow_.playPressed()); }

void WordTrainerScreen::playWord(std::uint16_t book, int recordNumber) {
    // Without a folder there is neither a word file to read nor a place for the temp file.
    if (binding_.appDir.empty()) return;
    const auto path = wordFilePath(book);
    if (!path) return;
    // Read from the path just found, so that the record and the sound bytes come from the same
    // file; fileOfBook may hold the copy of another folder.
    const auto file = readWordFile(*path);
    // Record numbers count from 1, so one equal to the record count is still valid. The flow sends
    // none below 1.
    if (!file || static_cast<std::size_t>(recordNumber) > file->records.size()) return;
    const auto sound = readWordSound(*path, *file, file->records[static_cast<std::size_t>(recordNumber - 1)]);
    if (!sound) {
        logWarning("word sound outside ", path->string());
        return;
    }
    const fs::path temp = nextTempFile();
    // Nothing is played unless the whole sound could be written.
    if (temp.empty() || !writeFile(temp, *sound)) {
        logWarning("cannot write a word sound into temp");
        return;
    }
    lastSound_ = temp;
    if (binding_.playMp3) binding_.playMp3(temp);
}

// ---- Answering ---------------------------------------------------------------------------

void WordTrainerScreen::EditFillWordEnter() {
    // The flow compares in GBK, the encoding of the word files, so the typed text is converted
    // first.
    if (panel_) carryOut(flow_.spellingEntered(utf8ToGbkLossy(edit_->text().toStdString())));
}

void WordTrainerScreen::PaintBoxWordClick(QPoint at) {
    // Done for a click that answers nothing, too.
    engine().host().closeFloatingPanels();
    // A locked question ignores clicks until showQuestion enables the box again.
    if (!panel_ || !options_->isEnabled()) return;
    // A click beside the boxes gives option 0, which the flow ignores.
    carryOut(flow_.optionClicked(optionAt(optionBoxes(), at.x(), at.y())));
}

// ---- The options -------------------------------------------------------------------------

std::vector<OptionBox> WordTrainerScreen::optionBoxes() const {
    std::vector<OptionBox> boxes;
    const TextMetrics& m = optionMetrics();
    int y = 0;
    const WordQuestion& q = flow_.question();
    for (int i = 0; i < q.optionCount; ++i) {
        const std::string& text = q.meanings[static_cast<std::size_t>(i)];
        // The clickable box takes in the mark and the text: a meaning 100 pixels wide gives 0 to
        // 120.
        boxes.push_back({0, y, kOptionTextX + m.width(text, kOptionFont), y + kOptionBoxHeight});
        WrapCursor c{kOptionTextX, y};
        // Runs without a painter, to learn where the cursor ends after wrapping; the next option
        // starts there.
        wrapTextOut(nullptr, c, kOptionsWidth, true, kOptionLineGap, text, m, kOptionFont);
        // An empty meaning moves no cursor; it still takes its line.
        y = text.empty() ? y + m.height(kOptionFont) + kOptionLineGap : c.y;
    }
    return boxes;
}

void WordTrainerScreen::paintOptions(QPainter& p) const {
    const WordQuestion& q = flow_.question();
    // Without a word or options the box stays blank.
    if (q.entry < 0 || q.optionCount == 0) return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    // The tops come from the same function that finds the clicked option, so what is drawn and
    // what is clicked agree.
    const auto boxes = optionBoxes();
    const TextMetrics& m = optionMetrics();
    for (int i = 0; i < q.optionCount; ++i) {
        const int option = i + 1;
        skin::Picture mark = skin::Picture::OptionBlank;
        // Before the answer each option has the blank mark. Afterwards the right one is tested
        // first: with 3 right and 1 chosen, 3 gets the right mark and 1 the selected one, while a
        // right choice shows only the right mark.
        if (flow_.answered() && option == q.rightOption) mark = skin::Picture::OptionRight;
        else if (flow_.answered() && option == q.chosen) mark = skin::Picture::OptionSelected;
        const int top = boxes[static_cast<std::size_t>(i)].top;
        p.drawImage(0, top, skin::paintPicture(mark, skin::pixelRatioOf(p)));
        WrapCursor c{kOptionTextX, top};
        // Start, width and line gap have to match the call in optionBoxes, or long meanings would
        // wrap differently from the measured rows.
        wrapTextOut(&p, c, kOptionsWidth, true, kOptionLineGap, q.meanings[static_cast<std::size_t>(i)], m,
                    kOptionFont);
    }
}

}  // namespace zelk
