/*
 * Runs a review session over the main window: it takes the due items one by one, opens the lesson
 * and screen each needs, starts it and waits for it to end. Control goes round a loop: runCurrent
 * starts an item and returns; later a window message or the trainer's callback queues itemOver,
 * which calls runCurrent again until finish. The callbacks share waiting_, so an event counts only
 * in the phase that expects it. The window's start screen, return button and mode engine must
 * exist before construction, since the constructor connects to them.
 */
#include "app/ReviewHookup.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/ModeHookup.h"
#include "app/StatisticsWindow.h"
#include "app/StudyPanel.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "library/screens/BookListScreen.h"
#include "modes/FollowSentenceFlow.h"
#include "modes/WordTrainerScreen.h"

namespace zelk {

namespace {
constexpr const char* kSummaryTitle = "复习完成";
}  // namespace

ReviewHookup::ReviewHookup(MainWindow& window, ClientModel& model) : window_(window), model_(model) {
    connect(window_.startScreen(), &BookListScreen::reviewRequested, this, &ReviewHookup::startSession);
    connect(window_.startScreen(), &BookListScreen::statisticsRequested, this, &ReviewHookup::openStatistics);
    connect(&window_, &MainWindow::bookListShown, this, &ReviewHookup::refreshCount);
    // After the engine has taken the message (this connection comes later).
    connect(&window_, &MainWindow::modeMessage, this, &ReviewHookup::onMessage);
    ModeEngine& engine = window_.modes()->engine();
    // A score moves the phase on only when it belongs to the sentence being asked; takes from
    // other screens or sentences are ignored.
    connect(&engine, &ModeEngine::takeScored, this, [this](int screen, int sentence, int) {
        if (waiting_ == Waiting::Take && screen == ModeFollowSentence && sentence == sentence_)
            waiting_ = Waiting::TakePlayback;
    });
    // Without a trainer screen nothing is connected, and startWord then refuses word items, so
    // they are skipped.
    if (auto* words = engine.screenAs<WordTrainerScreen>(ModeWords))
        connect(words, &WordTrainerScreen::wordAnswered, this, [this](bool) {
            // This only notes that an answer came. The item ends later, when the trainer calls
            // nextTaken.
            if (waiting_ == Waiting::Word) answered_ = true;
        });
    // The learner leaving the lesson ends the session with what was done.
    connect(window_.returnButton(), &SkinButton::clicked, this, [this] {
        if (session_) finish();
    });
    progress_ = new QLabel(&window_);
    progress_->setObjectName(QStringLiteral("Label_ReviewProgress"));
    progress_->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    progress_->hide();
    showSummary = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, &window_);
        box.exec();
    };
}

ReviewHookup::~ReviewHookup() {
    // The callback captures this object, so the trainer must not keep it after destruction.
    if (auto* words = window_.modes() ? window_.modes()->engine().screenAs<WordTrainerScreen>(ModeWords) : nullptr)
        words->nextTaken = nullptr;
}

void ReviewHookup::openStatistics() {
    StatisticsWindow statistics(model_, &window_);
    statistics.exec();
}

void ReviewHookup::refreshCount() {
    window_.startScreen()->setReviewCount(static_cast<int>(model_.review.dueToday().size()));
}

// Gives a 1-based index, the form CurrentLesson uses, where 0 stands for no lesson: a match at
// lessons[4] gives 5, an unknown id gives 0.
int ReviewHookup::libraryIndexOf(std::int32_t lessonId) const {
    const auto& lessons = model_.library.lessons;
    for (std::size_t i = 0; i < lessons.size(); ++i)
        if (lessons[i].record.lessonId == lessonId) return static_cast<int>(i) + 1;
    return 0;
}

void ReviewHookup::startSession() {
    if (session_) return;
    const std::vector<int> due = model_.review.dueToday();
    if (due.empty()) {
        lastSummary_ = QStringLiteral("今天没有要复习的句子和单词。");
        if (showSummary) showSummary(QStringLiteral("今日复习"), lastSummary_);
        return;
    }
    // Saved before startSentence switches options off, so that finish can put the learner's own
    // back.
    options_ = window_.modes()->engine().options();
    session_.emplace(model_.review.deck(), due, model_.review.now());
    runCurrent();
}

// Items that cannot be asked (their lesson or word file is gone) are passed over.
void ReviewHookup::runCurrent() {
    while (session_ && !session_->finished()) {
        const ReviewItemKey key = session_->current();
        // Sent before the item is tried, so listeners also hear of items that are then passed
        // over. The position counts from 0.
        emit itemStarted(session_->position(), session_->count());
        const bool started = key.kind == ItemKind::Sentence
                                 ? openLessonOf(key.owner) && startSentence(key.sentence)
                                 : startWord(static_cast<std::uint16_t>(key.owner), key.word);
        if (started) {
            showProgress();
            return;
        }
        session_->skip();
    }
    if (session_) finish();
}

bool ReviewHookup::openLessonOf(std::int32_t lessonId) {
    const int index = libraryIndexOf(lessonId);
    if (index == 0) return false;
    StudyState& state = window_.state();
    // Sentences of the same lesson in a row stay in the open lesson instead of entering it again.
    if (state.CurrentLesson == index && window_.returnButton()->isVisible()) return true;
    if (state.CurrentLesson != 0) window_.ReturnToBookList();
    state.CurrentLesson = index;
    window_.EnterLesson();
    // CurrentLesson is read again because EnterLesson may not have kept it; a changed value counts
    // as failure.
    return state.CurrentLesson == index;
}

bool ReviewHookup::startSentence(std::uint16_t sentence) {
    const auto& sentences = model_.lesson.sentences;
    const auto& study = model_.lessonStudy.sentences;
    // Sentence numbers start at 1, so sentence 3 is element 2. Number 0 would wrap to a huge
    // index, and the first test below turns it away.
    const std::size_t k = sentence - 1u;
    if (sentence < 1 || k >= sentences.size() || k >= study.size() || study[k].firstRunEnglish == 0 ||
        sentences[k].kind >= 16)
        return false;
    ModeOptions& options = window_.modes()->engine().options();
    // One take of the sentence: no going on to the next, no faster repeats.
    options.AutoFollow = false;
    options.AutoSpeed = false;
    window_.StopCurrentRun();
    // Set before the screen is shown and compared afterwards: if showing the screen moved it
    // elsewhere, the wrong sentence would be recorded, so the item is given up.
    window_.state().ResumeSentence = sentence;
    window_.ShowStudyScreen(ModeFollowSentence);
    if (window_.state().ResumeSentence != sentence) return false;
    SkinButton* start = window_.studyPanel(ModeFollowSentence)->control(StudyControl::Start);
    if (!start) return false;
    sentence_ = sentence;
    // The phase is set before the click, because slots run inside the emit and may already report
    // back.
    waiting_ = Waiting::Take;
    emit start->clicked();
    return true;
}

bool ReviewHookup::startWord(std::uint16_t book, const std::string& word) {
    // The trainer is a screen of a lesson: the open one, else the lesson the
    // word belongs to, else the first of the library.
    if (window_.state().CurrentLesson == 0) {
        std::int32_t lessonId = 0;
        // There is no break, so when several entries match, the last one decides the lesson.
        for (const WordEntry& e : model_.words.table.entries)
            if (e.book == book && e.key == wordKey(word)) lessonId = e.lessonId;
        if (!(lessonId != 0 && openLessonOf(lessonId)) && !model_.library.lessons.empty())
            openLessonOf(model_.library.lessons.front().record.lessonId);
        if (window_.state().CurrentLesson == 0) return false;
    }
    auto* words = window_.modes()->engine().screenAs<WordTrainerScreen>(ModeWords);
    if (!words) return false;
    window_.StopCurrentRun();
    window_.ShowStudyScreen(ModeWords);
    if (!words->askWord(book, word)) return false;
    answered_ = false;
    waiting_ = Waiting::Word;
    // The delay after the answer (or the learner's "下一个") brings the next item.
    words->nextTaken = [this] {
        if (waiting_ != Waiting::Word) return false;
        // Run from the event loop, after the trainer's call has returned: itemOver may change the
        // lesson and replace or clear this very callback. The answer flag is copied now because
        // the next word resets answered_.
        QTimer::singleShot(0, this, [this, done = answered_] { itemOver(done); });
        waiting_ = Waiting::Nothing;
        return true;
    };
    return true;
}

// The engine has taken the message already: the state is the one it left.
// The scored take plays back, its end starts the comparison (the lesson
// voice once more), whose end finishes the sentence.
void ReviewHookup::showProgress() {
    const QRect tool = window_.layout().tool;
    // The position counts from 0, so position 1 of 5 reads "2 / 5".
    progress_->setText(QStringLiteral("今日复习 %1 / %2").arg(session_->position() + 1).arg(session_->count()));
    progress_->setGeometry(tool.x() + 12, tool.y() + 24, std::max(0, tool.width() - 24), 26);
    progress_->show();
    progress_->raise();
}

// The same test passes twice for one sentence. The first message ends the playback of the take,
// with the engine already in Comparison; the second ends the lesson voice and so the item.
// Clearing waiting_ keeps a third message from ending the next item.
void ReviewHookup::onMessage(const WindowMessageEvent& message) {
    if (message.number() != PlayDoneMessage) return;
    const bool comparing = window_.state().ModeState == static_cast<std::uint8_t>(FollowSentenceState::Comparison);
    if (waiting_ == Waiting::TakePlayback && comparing) {
        waiting_ = Waiting::Comparison;
    } else if (waiting_ == Waiting::Comparison && comparing) {
        waiting_ = Waiting::Nothing;
        QTimer::singleShot(0, this, [this] { itemOver(true); });
    }
}

void ReviewHookup::itemOver(bool done) {
    // The session may have been finished between the queuing of this call and its run.
    if (!session_) return;
    if (done) session_->done();
    else session_->skip();
    runCurrent();
}

void ReviewHookup::finish() {
    if (!session_) return;
    waiting_ = Waiting::Nothing;
    if (auto* words = window_.modes()->engine().screenAs<WordTrainerScreen>(ModeWords)) words->nextTaken = nullptr;
    // The summary needs the session, so it is taken before the reset. The reset comes before the
    // return to the book list, so a nested call to finish does nothing.
    const ReviewSummary summary = session_->summary(model_.review.deck(), model_.review.now());
    session_.reset();
    progress_->hide();
    if (window_.state().CurrentLesson != 0) window_.ReturnToBookList();
    window_.modes()->engine().options() = options_;
    lastSummary_ = QString::fromStdString(reviewSummaryText(summary, model_.review.now()));
    refreshCount();
    emit sessionFinished();
    // Comes last because the default box is modal and holds this call until it is closed.
    if (showSummary) showSummary(QString::fromUtf8(kSummaryTitle), lastSummary_);
}

}  // namespace zelk
