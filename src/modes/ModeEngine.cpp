/*
 * Routes voice messages, timer ticks, wheel steps and speed changes to the mode screens, and does
 * the work they share: laying out the lesson, finding sentence ranges, scoring takes and awarding
 * points. Messages and ticks follow the host's practice mode, while wheel, speed and lights follow
 * front_, the screen last entered. The screens work on one ModeRun, one TextState and one
 * TextLayout held here. beginSentence sets the cursor, segment and range that ScoreTake later
 * reads, so it, or an equivalent setting of those values, has to come before a take is scored.
 */
#include "modes/ModeEngine.h"

#include <QTimer>
#include <QWidget>

#include "common/DateTime.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "library/StudyRecords.h"
#include "modes/LearnerChart.h"
#include "modes/ScreenSupport.h"
#include "modes/TakeProsody.h"
#include "review/ReviewService.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "textdisplay/TextPanes.h"
#include "waveform/StudyVoice.h"

namespace zelk {

// The engine is the QObject parent, but addScreen also puts the screen in a unique_ptr. That is no
// double delete: members are destroyed before the QObject base deletes its children, and a
// destroyed child removes itself from its parent.
ModeScreen::ModeScreen(ModeEngine& engine, int mode) : QObject(&engine), engine_(engine), mode_(mode) {}

VoiceHost& ModeScreen::voice() const { return engine_.voice(); }
WaveView& ModeScreen::lessonView() const { return engine_.lessonView(); }
WaveView& ModeScreen::learnerView() const { return engine_.learnerView(); }

VoiceHost& ModeEngine::voice() const { return host_.voice().host; }
WaveView& ModeEngine::lessonView() const { return host_.voice().lessonView; }
WaveView& ModeEngine::learnerView() const { return host_.voice().learnerView; }

// Searches only the panel of this screen's mode, by object name. A missing panel or button gives
// null, which the helpers below pass over silently, so a misspelt name shows up only as a button
// that does nothing.
SkinButton* ModeScreen::button(const char* name) const {
    QWidget* panel = engine_.host().panel(mode_);
    return panel ? panel->findChild<SkinButton*>(QString::fromLatin1(name)) : nullptr;
}

SkinButton* ModeScreen::control(StudyControl c) const { return engine_.host().control(mode_, c); }

// Using this as the context object ends the connection when the screen is destroyed, so the
// handler may capture the screen.
void ModeScreen::onClick(StudyControl c, std::function<void()> handler) {
    if (SkinButton* b = control(c)) connect(b, &SkinButton::clicked, this, std::move(handler));
}

void ModeScreen::setButton(StudyControl c, bool enabled, bool lit) {
    if (SkinButton* b = control(c)) {
        b->setEnabled(enabled);
        b->setActiveLight(lit);
    }
}

void ModeScreen::enableButton(StudyControl c, bool enabled) {
    if (SkinButton* b = control(c)) b->setEnabled(enabled);
}

void ModeScreen::showControl(StudyControl c, bool shown) {
    if (SkinButton* b = control(c)) b->setVisible(shown);
}

void ModeScreen::onClick(const char* name, std::function<void()> handler) {
    if (SkinButton* b = button(name)) connect(b, &SkinButton::clicked, this, std::move(handler));
}

void ModeScreen::setButton(const char* name, bool enabled, bool lit) {
    if (SkinButton* b = button(name)) {
        b->setEnabled(enabled);
        b->setActiveLight(lit);
    }
}

void ModeScreen::enableButton(const char* name, bool enabled) {
    if (SkinButton* b = button(name)) b->setEnabled(enabled);
}

ModeEngine::ModeEngine(ModeHost& host, const TextMetrics* metrics) : host_(host), text_(std::make_unique<TextState>()) {
    if (!metrics) {
        // Held as a member so that the metrics handed to the layout live as long as the engine.
        // Metrics passed in by the caller are not owned and must outlive it as well.
        ownMetrics_ = std::make_unique<FontMetrics>();
        metrics = ownMetrics_.get();
    }
    layout_ = std::make_unique<TextLayout>(*metrics);
    // role is captured by value, since the loop variable is gone by the time a timer fires. A
    // timer the host does not have is skipped.
    for (WindowTimer role : {WindowTimer::PlaybackProgress, WindowTimer::SentenceProgress, WindowTimer::RolePlayProgress,
                             WindowTimer::StepPause, WindowTimer::AnswerClock, WindowTimer::FollowTextProgress})
        if (QTimer* t = host_.timer(role)) connect(t, &QTimer::timeout, this, [this, role] { timerTick(role); });
    // Timer8: the one-shot chart redraw (the sound test asks for it after a take).
    if (QTimer* t = host_.timer(WindowTimer::ChartRedraw))
        connect(t, &QTimer::timeout, this, [this] { redrawWaveViews(studyVoice()); });
    if (SkinScrollBar* bar = host_.speedBar())
        connect(bar, &SkinScrollBar::changed, this, [this] {
            // The player gets the new speed before the front screen hears of the change, so the
            // screen can react to a speed already in force.
            applySpeed();
            if (ModeScreen* s = screen(front_)) s->onSpeedChanged();
        });
    if (SkinScrollBar* bar = host_.noiseBar()) connect(bar, &SkinScrollBar::changed, this, &ModeEngine::applyNoise);
}

// Defined here, where the types held by unique_ptr are complete.
ModeEngine::~ModeEngine() = default;

void ModeEngine::addScreen(std::unique_ptr<ModeScreen> s) {
    const int m = s->mode();
    // Slot 0 stays empty because mode 0 has no screen. A screen with a mode out of range is
    // destroyed on return, and a second one for the same mode replaces the first.
    if (m >= 1 && m < static_cast<int>(screens_.size())) screens_[static_cast<std::size_t>(m)] = std::move(s);
}

ModeScreen* ModeEngine::screen(int mode) const {
    // Gives null for mode 0, for modes out of range and for empty slots, so callers can pass
    // front_ without checking it first.
    return mode >= 1 && mode < static_cast<int>(screens_.size()) ? screens_[static_cast<std::size_t>(mode)].get()
                                                                  : nullptr;
}

// ---- Routing ---------------------------------------------------------------------------

void ModeEngine::dispatch(const WindowMessageEvent& m) {
    const int n = m.number();
    const bool audio = n == MM_WOM_DONE || n == MM_WIM_DATA || n == PlayDoneMessage || n == VoiceStartMessage ||
                       n == RecordDoneMessage || n == VoiceTimeoutMessage;
    if (!audio) return;  // the hand-off is the shell's; PlayOverrunMessage is not handled
    // Stopping playback or recording can leave messages in the queue. They are dropped here so
    // that they do not drive a run that has already ended.
    if (host_.modeState() == kStoppedState) return;
    const int mode = host_.practiceMode();
    // Mode 0 is the sound test: the monitoring dialog carries it out itself.
    if (mode == 0) return;
    // ChartState changes before the screen sees the message, so its handler already reads the new
    // value.
    if (n == VoiceStartMessage) run_.ChartState = 2;
    if (n == RecordDoneMessage) run_.ChartState = 0;
    if (ModeScreen* s = screen(mode)) s->onMessage(m);
    // The paper shown but not running: whatever played has ended; the wave views are drawn anew.
    if (n == PlayDoneMessage && mode == 9 && host_.modeState() == 0) redrawWaveViews(studyVoice());
}

void ModeEngine::timerTick(WindowTimer t) {
    // Goes by the host's practice mode and not by front_, so a screen can get ticks even if its
    // panel came up without enterScreen.
    if (ModeScreen* s = screen(host_.practiceMode())) s->onTimer(t);
}

void ModeEngine::enterScreen(int mode) {
    // Entering the screen already in front does not call its leave(). front_ is set afterwards
    // because leaveScreen resets it to 0.
    if (front_ != mode) leaveScreen();
    front_ = mode;
    // Comes before enter(), because screens look up runs and positions in the layout as they open.
    ensureLayout();
    if (ModeScreen* s = screen(mode)) {
        s->enter();
        s->refreshLights();
    }
}

void ModeEngine::leaveScreen() {
    if (ModeScreen* s = screen(front_)) s->leave();
    front_ = 0;
}

void ModeEngine::stopRun(int mode) {
    if (ModeScreen* s = screen(mode)) s->stopRun();
}

bool ModeEngine::wheel(int steps) {
    ModeScreen* s = screen(front_);
    // False means that no front screen used the wheel step.
    return s && s->onWheel(steps);
}

void ModeEngine::resetScreens() {
    for (const auto& s : screens_)
        if (s) s->resetScreen();
}

void ModeEngine::refreshLights(int mode) {
    // Requests for a screen that is not in front are ignored; enterScreen refreshes its lights
    // when it comes up.
    if (mode == front_)
        if (ModeScreen* s = screen(mode)) s->refreshLights();
}

void ModeEngine::lessonEntered() {
    // Forces a new layout even if the new lesson happens to lie at the address of the old one,
    // which the pointer comparison in ensureLayout could not tell apart. The text state below is
    // overwritten in place, so references to it, such as those given to the panes, stay valid.
    laidOut_ = nullptr;
    run_ = ModeRun{};
    *text_ = TextState{};
    ensureLayout();
}

void ModeEngine::lessonClosed() {
    // The screen is left while the layout still holds the lesson, since leave() may still need it.
    leaveScreen();
    layout_->clear();
    laidOut_ = nullptr;
}

void ModeEngine::ensureLayout() {
    const OpenLesson* lesson = host_.lesson();
    const LessonRecord* record = host_.lessonRecord();
    if (!lesson || !record) return;
    // Does the costly layout once for a lesson; further calls come straight through to the copying
    // of first runs below.
    if (laidOut_ != lesson || layout_->lesson() != lesson) {
        LessonTitles titles{record->englishTitle, record->chineseTitle, record->lessonStart + record->lessonLength};
        layout_->setLesson(lesson, titles);
        PaneBox english, chinese;
        ScrollBarState bar;
        // Both languages are arranged so that either pane can be asked for runs. The boxes and bar
        // state are local and thrown away; what matters is the arrangement left in the layout.
        arrangePanes(*layout_, DisplayFlags{true, true}, english, chinese, bar);
        laidOut_ = lesson;
    }
    // The first runs go into the sentence records, where the screens look for text.
    if (auto* study = host_.sentenceStudy()) {
        // Stops at the shorter of the two lists. Sentence numbers start at 1 and records at 0, so
        // record 0 gets the first runs of sentence 1.
        for (std::size_t i = 0; i < study->size() && i < lesson->sentences.size(); ++i) {
            const int s = static_cast<int>(i) + 1;
            (*study)[i].firstRunEnglish = static_cast<std::uint16_t>(layout_->firstRun(s, PaneEnglish));
            (*study)[i].firstRunChinese = static_cast<std::uint16_t>(layout_->firstRun(s, PaneChinese));
        }
    }
}

// ---- Shared operations -----------------------------------------------------------------

int ModeEngine::sentenceCount() const {
    const OpenLesson* l = host_.lesson();
    return l ? static_cast<int>(l->sentences.size()) : 0;
}

int ModeEngine::NextPractisableSentence(int cursor, int direction) const {
    const OpenLesson* l = host_.lesson();
    auto* study = host_.sentenceStudy();
    // 0 is never a sentence number, so it can stand for none found.
    if (!l || !study) return 0;
    return nextPractisableSentence(cursor, direction, l->sentences, *study);
}

int ModeEngine::FirstPractisableSentence(int from) const {
    const OpenLesson* l = host_.lesson();
    auto* study = host_.sentenceStudy();
    if (!l || !study) return 0;
    return firstPractisableFrom(from, l->sentences, *study);
}

bool sentenceRangeIn(const TextLayout& layout, int sentence, std::int32_t& start, std::int32_t& end) {
    // Reads the range from the English pane even when Chinese is shown. A first run starting at
    // 4000 with length 1500 gives 4000 to 5500. On failure start and end are left as they were.
    const int k = layout.firstRun(sentence, PaneEnglish);
    if (k < 1 || k > layout.pane(PaneEnglish).runCount()) return false;
    const TextRun& r = layout.pane(PaneEnglish).run(k);
    start = r.start;
    end = r.start + r.length;
    return true;
}

bool ModeEngine::sentenceRange(int sentence, std::int32_t& start, std::int32_t& end) const {
    return sentenceRangeIn(*layout_, sentence, start, end);
}

std::string sentenceDisplayText(const TextLayout& layout, int sentence, bool english) {
    const Pane pane = english ? PaneEnglish : PaneChinese;
    const PaneLayout& p = layout.pane(pane);
    // Runs belong together while start, number and kind agree. Say run 5 is the label "A:", runs 6
    // and 7 hold the text, all three start at 9000, and run 8 starts at 12000: from moves to 6,
    // runs 6 and 7 are joined, and run 8 ends the loop. A label with no run after it at the same
    // start is kept as the text. If the sentence has no run, an empty list is joined.
    const int first = layout.firstRun(sentence, pane);
    std::vector<std::string> runs;
    int from = first;
    // An option sentence begins with its label run ("A:"), which has a kind
    // and number of its own: the sentence's text is the runs after it.
    while (from >= 1 && from < p.runCount() && p.run(from).kind == kOptionLabelKind && p.run(from).number < 0 &&
           p.run(from + 1).start == p.run(from).start)
        ++from;
    if (first >= 1) {
        const TextRun& head = p.run(from);
        for (int k = from; k <= p.runCount(); ++k) {
            const TextRun& r = p.run(k);
            if (r.start != head.start || r.number != head.number || r.kind != head.kind) break;
            runs.push_back(r.text);
        }
    }
    return joinDisplayRuns(runs, english);
}

std::string ModeEngine::displayText(int sentence, bool english) const {
    return sentenceDisplayText(*layout_, sentence, english);
}

bool beginSentenceIn(const TextLayout& layout, TextState& text, ModeRun& run, std::vector<SentenceStudy>* study,
                     int sentence, int segmentSlot) {
    std::int32_t start = 0, end = 0;
    // All checks come before the first write, so a false return leaves the run and the text state
    // untouched. segmentSlot is not part of them: the caller must pass a valid index into the
    // sentence's segments.
    if (!study || sentence < 1 || static_cast<std::size_t>(sentence) > study->size() ||
        !sentenceRangeIn(layout, sentence, start, end))
        return false;
    run.SentenceCursor = sentence;
    run.CurrentSegment = (*study)[static_cast<std::size_t>(sentence - 1)].segments[static_cast<std::size_t>(segmentSlot)];
    text.currentSentenceStart = start;
    text.nextChangePos = end;
    run.PlaybackBase = start;
    // Comes after the new range is stored, because the metrics are worked out from the text state.
    sentenceMetrics(layout, text);
    return true;
}

bool ModeEngine::beginSentence(int sentence, int segmentSlot) {
    return beginSentenceIn(*layout_, *text_, run_, host_.sentenceStudy(), sentence, segmentSlot);
}

std::int32_t ModeEngine::sentenceStartPos() const { return text_->currentSentenceStart; }
std::int32_t ModeEngine::sentenceEndPos() const { return text_->nextChangePos; }
std::int32_t ModeEngine::playFromPos() const { return text_->playFrom; }
std::int32_t ModeEngine::playToPos() const { return text_->playTo; }
void ModeEngine::setPlayRange(std::int32_t from, std::int32_t to) {
    // The play range is separate from the sentence range: it says what the voice plays, while
    // scoring uses the sentence's start and next change.
    text_->playFrom = from;
    text_->playTo = to;
}

void ModeEngine::setSentenceRange(std::int32_t start, std::int32_t nextChange) {
    // Unlike beginSentence this does not renew the metrics or move the cursor;
    // recomputeBytesPerChar has to be called for the former.
    text_->currentSentenceStart = start;
    text_->nextChangePos = nextChange;
}

void ModeEngine::recomputeBytesPerChar() { sentenceMetrics(*layout_, *text_); }

void ModeEngine::ScoreTake(int screenNo) {
    // Cleared first, so that an early return or a screen without melody analysis does not leave
    // the previous take's report standing.
    run_.LastProsody = nullptr;
    std::int32_t align = -1;
    // score() can fill in align; if it does not, the offset stays -1. Score and offset are kept in
    // the run even when the cursor has no study record and the method returns below.
    run_.LastScore = voice().score(align, run_.CurrentSegment, text_->currentSentenceStart, text_->nextChangePos);
    run_.AlignOffset = align;
    auto* study = host_.sentenceStudy();
    const int s = run_.SentenceCursor;
    if (!study || s < 1 || static_cast<std::size_t>(s) > study->size()) return;
    SentenceStudy& st = (*study)[static_cast<std::size_t>(s - 1)];
    countTake(st, screenNo);
    // On screen 2 a take spoken along with the lead voice is counted but cannot raise the best
    // score: with a best of 80, such a take at 90 leaves it at 80.
    const bool keepBest = !(screenNo == 2 && options_.FollowLeadVoice);
    // The stored score is one byte, so the value is capped before the cast; 300 would otherwise
    // wrap round to 44.
    if (keepBest && run_.LastScore > st.bestScore) st.bestScore = static_cast<std::uint8_t>(std::min(run_.LastScore, 255));
    analyseTake(screenNo, s, keepBest);
    // Hidden text makes the task harder, so the points rules are told which languages are off.
    const bool englishHidden = !host_.showEnglish(), chineseHidden = !host_.showChinese();
    int points = 0;
    switch (screenNo) {
        case 2: points = followSentencePoints(run_.LastScore, options_.FollowLeadVoice, englishHidden); break;
        case 6: points = rolePlayPoints(run_.LastScore, options_.RoleLeadVoice, englishHidden, chineseHidden); break;
        case 7: points = followTextPoints(run_.LastScore, options_.TextLeadVoice, englishHidden); break;
        case 8: points = recitePoints(run_.LastScore, englishHidden, chineseHidden); break;
        default: break;
    }
    // Called for 0 points as well, so the points display is renewed and pointsAwarded goes out
    // after each take that reaches here.
    AwardPoints(points);
    if (StudyRecord* record = host_.studyRecord()) {
        // Must follow the best score update above, since the average is worked out from the study
        // records.
        if (screenNo == 2) host_.showAverageScore(QString::fromStdString(UpdateAverageScore(*record, *study)));
    }
    accountStudyTime();
    // Sentence follow-reading grades the sentence's review; the whole-text
    // screens score takes of several sentences in one run and are left out.
    const LessonRecord* lesson = host_.lessonRecord();
    if (ReviewService* review = host_.review(); review && lesson && screenNo == 2)
        review->recordTake(lesson->lessonId, static_cast<std::uint16_t>(s), run_.LastScore);
    // Sent last, so that directly connected listeners find the score, points and records already
    // updated.
    emit takeScored(screenNo, s, run_.LastScore);
}

void ModeEngine::accountStudyTime() {
    StudyRecord* record = host_.studyRecord();
    if (!record) return;
    // One call gives the seconds for both the study record and the review, so the two stay in
    // step. Without a study record the review gets nothing either.
    const double seconds = AccountStudyTime(*record, now());
    if (ReviewService* review = host_.review()) review->addStudySeconds(seconds);
}

// The melody of the take just scored, and its best sub-scores kept as the best score is.
void ModeEngine::analyseTake(int screenNo, int sentence, bool keepBest) {
    // Role play (screen 6) gets no melody report; LastProsody keeps the null set by ScoreTake.
    if (screenNo != 2 && screenNo != 7 && screenNo != 8) return;
    run_.LastProsody =
        analyseScoredTake(voice(), run_.CurrentSegment, text_->currentSentenceStart, text_->nextChangePos, run_.LastScore);
    prosody::BestSubScoreFile* bests = host_.bestSubScores();
    const LessonRecord* record = host_.lessonRecord();
    // The report stays in the run even when keepBest is false, so a take with the lead voice can
    // still be looked at without touching the best sub-scores.
    if (!run_.LastProsody || !keepBest || !bests || !record) return;
    const prosody::ProsodyReport& r = *run_.LastProsody;
    bests->offer(record->lessonId, static_cast<std::uint16_t>(sentence), r.intonation.score, r.rhythm.score,
                 r.fluency.score);
}

void ModeEngine::AwardPoints(int n) {
    StudyRecord* record = host_.studyRecord();
    // Without a study record there is neither a display change nor a signal.
    if (!record) return;
    host_.showLessonPoints(QString::fromStdString(awardPoints(*record, sentenceCount(), n)));
    emit pointsAwarded(n);
}

void ModeEngine::PlayAlong(bool leadVoice, bool leadMusic) {
    const LessonRecord* record = host_.lessonRecord();
    if (!record) return;
    // If the lead options and the lesson give no range, nothing is played.
    if (auto r = playAlongRange(leadVoice, leadMusic, *record, text_->currentSentenceStart, text_->nextChangePos))
        voice().playRange(r->from, r->to);
}

void ModeEngine::applySpeed() {
    SkinScrollBar* bar = host_.speedBar();
    // The bar's position is mapped to a speed at the moment of the call, so a player created later
    // needs another call to get it.
    if (bar && voice().player()) voice().player()->SetPlaySpeed(speedOfBar(bar->position()));
}

void ModeEngine::applyNoise() {
    SkinScrollBar* bar = host_.noiseBar();
    // The position becomes an enum value, so it is held to 0..9 first: 12 would be stored as 9.
    if (bar && voice().player()) voice().player()->NoiseMixVol = static_cast<NoiseLevel>(std::clamp(bar->position(), 0, 9));
}

}  // namespace zelk
