#include "modes/RolePlayScreen.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/DateTime.h"
#include "common/Gbk.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "library/StudyRecords.h"
#include "modes/RoleSelectWindow.h"
#include "modes/ScreenSupport.h"
#include "modes/ModeRules.h"
#include "modes/RolePlayRules.h"
#include "textdisplay/SubtitlePane.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

namespace {

constexpr int kRolePlaySlot = 1;  // SentenceStudy segment of screen 6
constexpr int kUploadRow = 1;     // the upload panel's role-play row

QString fromGbk(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

QFont labelFont() {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

}  // namespace

void RoleLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && isEnabled()) emit clicked();
    QLabel::mousePressEvent(e);
}

RolePlayScreen::RolePlayScreen(ModeEngine& engine) : ModeScreen(engine, 6) {
    QWidget* panel = engine.host().panel(6);
    if (!panel) return;
    panes_ = new SubtitlePanes(panel, 6, engine.layout(), engine.text());
    panes_->setDictPanel(engine.host().dictPanel());
    // Who speaks each line: its role's letter beside it (not over the pictures of a picture lesson).
    auto markOf = [this](int number) {
        const OpenLesson* l = this->engine().host().lesson();
        if (!l || l->pictureLesson || l->roleNames.empty()) return QString();
        const auto name = roleName(number, l->roleNames, false);
        return name ? QString::fromStdString(gbkToUtf8(*name)) : QString();
    };
    panes_->englishBox()->setSpeakerMarks(markOf);
    panes_->chineseBox()->setSpeakerMarks(markOf);
    act_ = new RoleLabel(QStringLiteral("未选择角色"), panel);
    act_->setObjectName(QStringLiteral("LblAct_6"));
    act_->setFont(labelFont());
    act_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; } QLabel:disabled { color: #7F8FA8; }"));
    act_->setCursor(Qt::PointingHandCursor);
    score_ = new QLabel(panel);
    score_->setObjectName(QStringLiteral("LblScore_6"));
    score_->setFont(labelFont());
    score_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; }"));
    connect(act_, &RoleLabel::clicked, this, &RolePlayScreen::LblAct6Click);

    onClick("Sti_Start_6", &RolePlayScreen::StiStart6Click);
    onClick("Sti_Stop_6", &RolePlayScreen::StiStop6Click);
    onClick("Sti_Play_6", &RolePlayScreen::StiPlay6Click);
    onClick("Sti_Delete_6", &RolePlayScreen::StiDelete6Click);
    onClick("Sti_Reclead_6", &RolePlayScreen::StiReclead6Click);
    reportShownLanguages(*this, *panes_);
    arrange();
}

void RolePlayScreen::arrange() {
    const int shift = engine().host().tallScreen() ? kTallShift : 0;
    act_->setGeometry(9, 322 + shift, 350, 14);
    score_->setGeometry(384, 320 + shift, 200, 16);
}

bool RolePlayScreen::rolesUsable() const {
    const OpenLesson* lesson = engine().host().lesson();
    return lesson && !lesson->roleNames.empty();
}

// ---- Entering and the roles ------------------------------------------------------------

void RolePlayScreen::enter() {
    if (!panes_) return;
    ModeHost& h = engine().host();
    arrange();
    engine().run().PlaybackHalted = true;
    engine().text().currentSentenceStart = -1;
    score_->clear();
    act_->setText(QStringLiteral("未选择角色"));
    roleMask_ = 0;
    // A lesson without role names is no dialogue: the screen stays idle.
    if (!rolesUsable()) {
        refreshLights();
        return;
    }
    if (const LessonRecord* r = h.lessonRecord()) engine().setPlayRange(r->lessonStart, r->lessonStart + r->lessonLength);
    enterPanes(*this, *panes_, false);
    refreshLights();
    chooseRoles();
    showRoleLabel();
}

void RolePlayScreen::leave() { setTimer3(false); }

// Stopped by the shell: the line being heard is no longer marked.
void RolePlayScreen::stopRun() {
    if (!panes_) return;
    engine().text().runActive = false;
    engine().text().currentSentenceStart = -1;
    panes_->repaintFromState();
}

void RolePlayScreen::chooseRoles() {
    const OpenLesson* lesson = engine().host().lesson();
    roleMask_ = 0;
    if (!lesson || lesson->roleCount == 0) return;
    const auto items = roleItems(lesson->sentences, lesson->roleNames, lesson->pictureLesson);
    if (chooser) {
        roleMask_ = chooser(items);
    } else {
        QWidget* panel = engine().host().panel(6);
        roleMask_ = RoleSelectWindow::choose(panel ? panel->window() : nullptr, items);
    }
}

void RolePlayScreen::showRoleLabel() {
    const OpenLesson* lesson = engine().host().lesson();
    const std::vector<std::string> none;
    act_->setText(fromGbk(roleLabelText(roleMask_, lesson ? lesson->roleNames : none, lesson && lesson->pictureLesson)));
    panes_->refresh();
}

void RolePlayScreen::LblAct6Click() {
    if (engine().host().runActive() || !rolesUsable()) return;
    chooseRoles();
    showRoleLabel();
}

// ---- Lights ----------------------------------------------------------------------------

void RolePlayScreen::refreshLights() {
    if (!panes_) return;
    const bool run = engine().host().runActive();
    const bool usable = rolesUsable();
    setButton("Sti_Start_6", !run && usable, false);
    setButton("Sti_Play_6", !run && usable, false);
    setButton("Sti_Delete_6", !run && usable, false);
    setButton("Sti_Reclead_6", !run, engine().options().RoleLeadVoice);
    setButton("Sti_Stop_6", run, false);
    act_->setEnabled(!run && usable);
}

// ---- Buttons ---------------------------------------------------------------------------

void RolePlayScreen::StiStart6Click() {
    ModeHost& h = engine().host();
    const OpenLesson* lesson = h.lesson();
    if (!lesson || !rolesUsable() || h.runActive()) return;
    h.setRunActive(true);
    engine().text().runActive = true;
    h.clearUploadedMark(kUploadRow);  // a new role-play may be uploaded again
    engine().setSentenceRange(-1, 0);
    engine().run().PlaybackBase = rolePlayStart(lesson->sentences, engine().playFromPos());
    engine().run().PlaybackHalted = false;
    h.setModeState(0);
    voice().playRange(engine().run().PlaybackBase, engine().playToPos());
    h.refreshScreenButtons(6);
    setTimer3(true);
    panes_->refresh();
}

void RolePlayScreen::StiPlay6Click() {
    ModeHost& h = engine().host();
    if (!rolesUsable() || h.runActive()) return;
    h.setRunActive(true);
    engine().text().runActive = true;
    engine().setSentenceRange(-1, 0);
    h.setModeState(4);
    engine().run().PlaybackBase = engine().playFromPos();
    engine().run().PlaybackHalted = false;
    voice().playRange(engine().playFromPos(), engine().playToPos());
    setTimer3(true);
    h.refreshScreenButtons(6);
    panes_->refresh();
}

void RolePlayScreen::StiStop6Click() {
    haltRun(engine());
    setTimer3(false);
    blackenCurrent();
    engine().text().currentSentenceStart = -1;
    engine().host().refreshScreenButtons(6);
    panes_->refresh();
}

void RolePlayScreen::StiDelete6Click() {
    if (engine().host().runActive()) return;
    auto* study = engine().host().sentenceStudy();
    WaveRecorder* rec = voice().recorder();
    if (!study || !rec) return;
    // Every take thrown away counts towards compacting the recording store,
    // as a Delete on the question screens does.
    int discarded = 0;
    for (const SentenceStudy& st : *study) {
        const int seg = st.segments[kRolePlaySlot];
        if (seg <= 0) continue;
        SegmentFile::Span span;
        if (rec->GetSegment(seg, span) && span.end != 0) ++discarded;
        rec->ClearSegment(seg);
    }
    engine().host().countDiscardedRecordings(discarded);
}

void RolePlayScreen::StiReclead6Click() {
    engine().options().RoleLeadVoice = !engine().options().RoleLeadVoice;
    refreshLights();
}

// ---- Timer3 ----------------------------------------------------------------------------

void RolePlayScreen::onTimer(WindowTimer t) {
    if (t != WindowTimer::RolePlayProgress || inTimer_) return;
    inTimer_ = true;
    Timer3();
    inTimer_ = false;
}

void RolePlayScreen::Timer3() {
    ModeHost& h = engine().host();
    const TextState& text = engine().text();
    const std::int32_t base = engine().run().PlaybackBase;
    switch (h.modeState()) {
        case 0:
        case 4: {
            voice().updatePlayPosition();
            const std::int32_t t = base + voice().values().PlayPosition;
            followPlayback(t);
            const int r = currentRole();
            if (r <= 0 || !(roleMask_ & roleBit(r))) break;
            if (h.modeState() == 0) learnersTurn(t);
            else replayTake(t);
            break;
        }
        case 2:
            voice().updateRecordLength();
            if (text.currentSentenceStart >= 0) panes_->progressFill(base + std::max(0, voice().values().RecordLength));
            break;
        case 5:
            voice().updatePlayPosition();
            if (text.currentSentenceStart >= 0) panes_->progressFill(base + voice().values().PlayPosition);
            break;
        default: break;
    }
}

void RolePlayScreen::followPlayback(std::int32_t t) {
    TextState& text = engine().text();
    if (t + kSubtitleLead >= text.nextChangePos) {
        blackenCurrent();
        locatePosition(engine().layout(), t + kSubtitleLead, text);
        // Also between sentences: the role of the line is read from the current run.
        engine().recomputeBytesPerChar();
        panes_->highlightCurrent();
    } else if (text.currentSentenceStart >= 0 && panes_->englishBox()->isVisible()) {
        panes_->progressFill(t);
    }
}

int RolePlayScreen::currentRole() const {
    const TextState& text = engine().text();
    const PaneLayout& pane = engine().layout().pane(PaneEnglish);
    const int k = text.firstRunOfCurrent;
    if (text.currentSentenceStart < 0 || k < 1 || k > pane.runCount()) return 0;
    return pane.run(k).number;
}

int RolePlayScreen::sentenceAtCurrentStart() const {
    const std::int32_t current = engine().text().currentSentenceStart;
    for (int s = 1; s <= engine().sentenceCount(); ++s) {
        std::int32_t start = 0, end = 0;
        if (engine().sentenceRange(s, start, end) && start == current) return s;
    }
    return 0;
}

bool RolePlayScreen::hasTake(int sentence) const {
    auto* study = engine().host().sentenceStudy();
    WaveRecorder* rec = voice().recorder();
    if (!study || !rec || sentence < 1 || static_cast<std::size_t>(sentence) > study->size()) return false;
    SegmentFile::Span span;
    const int seg = (*study)[static_cast<std::size_t>(sentence - 1)].segments[kRolePlaySlot];
    return seg > 0 && rec->GetSegment(seg, span) && span.end > span.start;
}

// The lesson stopped where a chosen role speaks: the learner's take goes in its place.
void RolePlayScreen::learnersTurn(std::int32_t t) {
    ModeHost& h = engine().host();
    const int s = sentenceAtCurrentStart();
    auto* study = h.sentenceStudy();
    if (s < 1 || !study || static_cast<std::size_t>(s) > study->size()) return;
    engine().recomputeBytesPerChar();
    engine().run().PlaybackBase = t;  // where the lesson stopped
    // Idle while the audio stops: a pending end message of the lesson is not the run's end.
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().run().SentenceCursor = s;
    engine().run().CurrentSegment = (*study)[static_cast<std::size_t>(s - 1)].segments[kRolePlaySlot];
    h.setModeState(1);
    engine().run().ChartState = 1;
    voice().startRecording(engine().run().CurrentSegment, engine().sentenceEndPos() - engine().sentenceStartPos());
}

// The replay reached a chosen line: its take plays when there is one, else the lesson goes on.
void RolePlayScreen::replayTake(std::int32_t t) {
    ModeHost& h = engine().host();
    const int s = sentenceAtCurrentStart();
    if (s < 1) return;
    engine().run().SentenceCursor = s;
    if (!hasTake(s)) return;
    engine().recomputeBytesPerChar();
    engine().run().PlaybackBase = t;
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().run().CurrentSegment = (*h.sentenceStudy())[static_cast<std::size_t>(s - 1)].segments[kRolePlaySlot];
    h.setModeState(5);
    voice().playSegment(engine().run().CurrentSegment);
}

// ---- Messages --------------------------------------------------------------------------

void RolePlayScreen::onMessage(const WindowMessageEvent& m) {
    switch (m.number()) {
        case VoiceStartMessage: voiceStart(); break;
        case RecordDoneMessage: recordDone(); break;
        case PlayDoneMessage: playDone(); break;
        default: break;
    }
}

void RolePlayScreen::voiceStart() {
    if (engine().host().modeState() != 1) return;
    engine().host().setModeState(2);
    engine().PlayAlong(engine().options().RoleLeadVoice, false);
}

void RolePlayScreen::recordDone() {
    ModeHost& h = engine().host();
    const int state = h.modeState();
    if (state != 1 && state != 2) return;
    setTimer3(false);
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().ScoreTake(6);  // also the study time
    score_->setText(QStringLiteral("本句得分：") + QString::fromStdString(scoreOutOfMax(engine().run().LastScore)));
    continueAfterLine(0);
}

void RolePlayScreen::playDone() {
    ModeHost& h = engine().host();
    if (StudyRecord* r = h.studyRecord()) AccountStudyTime(*r, now());
    switch (h.modeState()) {
        case 5:
            setTimer3(false);
            continueAfterLine(4);
            break;
        case 0:
        case 4: runEnded(); break;
        default: break;
    }
}

// After a learner's line (a take recorded, or a take replayed): the lesson
// goes on from the end of that line.
void RolePlayScreen::continueAfterLine(int state) {
    ModeHost& h = engine().host();
    TextState& text = engine().text();
    h.setModeState(state);
    engine().run().PlaybackBase = text.nextChangePos;
    blackenCurrent();
    locatePosition(engine().layout(), text.nextChangePos + 1, text);
    engine().recomputeBytesPerChar();
    panes_->highlightCurrent();
    // A line that ends the lesson leaves nothing to play, and no end message would come.
    if (engine().run().PlaybackBase >= engine().playToPos()) {
        runEnded();
        return;
    }
    voice().playRange(engine().run().PlaybackBase, engine().playToPos());
    setTimer3(true);
}

void RolePlayScreen::runEnded() {
    ModeHost& h = engine().host();
    setTimer3(false);
    blackenCurrent();
    h.setRunActive(false);
    engine().text().runActive = false;
    engine().run().PlaybackHalted = true;
    h.setModeState(kStoppedState);
    engine().text().currentSentenceStart = -1;
    h.refreshScreenButtons(6);
    panes_->refresh();
}

// ---- Helpers ---------------------------------------------------------------------------

void RolePlayScreen::setTimer3(bool on) {
    if (QTimer* t = engine().host().timer(WindowTimer::RolePlayProgress)) on ? t->start() : t->stop();
}

void RolePlayScreen::blackenCurrent() { recolourCurrent(*panes_, engine().text(), kTextColour); }

bool RolePlayScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
