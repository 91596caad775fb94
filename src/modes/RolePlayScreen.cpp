/*
 * Connects the role-play flow to the panel's widgets, the voice and the shell. A click, a timer
 * tick or a voice message is handed to the flow, with a fresh snapshot from shell() where the flow
 * needs one, and the effects it returns go to carryOut, which applies them to panes, labels,
 * recorder and host. Two effects, the role question and the end of scoring, feed an answer back
 * into the flow and so enter carryOut again from within. Without a panel the constructor stops
 * early and the widget pointers stay null.
 */
#include "modes/RolePlayScreen.h"

#include <QMouseEvent>
#include <QWidget>

#include "audio/VoiceHost.h"
#include "common/DateTime.h"
#include "common/Gbk.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "library/StudyRecords.h"
#include "modes/RoleSelectWindow.h"
#include "modes/ModeRules.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/SubtitlePane.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

namespace {

QString fromGbk(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

// The size is in pixels, not points, so the text keeps to the fixed label heights set in arrange()
// whatever the screen's DPI.
QFont labelFont() {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

}  // namespace

void RoleLabel::mousePressEvent(QMouseEvent* e) {
    // Fires on the press, not the release. The connected slot is called directly, so everything
    // the click sets off is finished before QLabel sees the event.
    if (e->button() == Qt::LeftButton && isEnabled()) emit clicked();
    QLabel::mousePressEvent(e);
}

RolePlayScreen::RolePlayScreen(ModeEngine& engine)
    : ModeScreen(engine, 6), flow_(engine.run(), engine.text(), engine.options(), engine.layout()) {
    QWidget* panel = engine.host().panel(6);
    // Without a panel there is nothing to build: panes_, act_ and score_ stay null, which is why
    // enter, stopRun, refreshLights and onWheel test panes_ first.
    if (!panel) return;
    panes_ = new SubtitlePanes(panel, 6, engine.layout(), engine.text());
    panes_->setDictPanel(engine.host().dictPanel());
    // Who speaks each line: its role's letter beside it (not over the pictures of a picture lesson).
    auto markOf = [this](int number) {
        // The lesson is looked up at each call rather than captured, so the marks follow whichever
        // lesson is open then. An empty role name list means no marks at all, although roleName
        // could still supply letters.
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

    onClick(StudyControl::Start, &RolePlayScreen::StiStart6Click);
    onClick(StudyControl::Stop, &RolePlayScreen::StiStop6Click);
    onClick(StudyControl::Play, &RolePlayScreen::StiPlay6Click);
    onClick(StudyControl::Delete, &RolePlayScreen::StiDelete6Click);
    onClick(StudyControl::RecLead, &RolePlayScreen::StiReclead6Click);
    reportShownLanguages(*this, *panes_);
    arrange();
}

void RolePlayScreen::arrange() {
    // Both labels move down by the same shift on a tall screen, so they keep their places relative
    // to each other.
    const int shift = engine().host().tallScreen() ? kTallShift : 0;
    act_->setGeometry(9, 322 + shift, 350, 14);
    score_->setGeometry(384, 320 + shift, 200, 16);
}

// Gathers what the flow needs for one event. The state and the run flag are copies, while the
// lesson, record and study pointers refer to the host's own data, so take a new snapshot after
// anything that may change the state or the lesson instead of keeping an old one.
RolePlayFlow::Shell RolePlayScreen::shell() const {
    ModeHost& h = engine().host();
    RolePlayFlow::Shell s;
    s.state = static_cast<RolePlayState>(static_cast<std::uint8_t>(h.modeState()));
    s.runActive = h.runActive();
    s.lesson = h.lesson();
    s.record = h.lessonRecord();
    s.study = h.sentenceStudy();
    // Asks the recorder at the moment of the call, so the answer reflects takes cleared or
    // recorded since the snapshot was made.
    s.takeHeld = [this](int segment) { return segmentHoldsTake(segment); };
    return s;
}

bool RolePlayScreen::segmentHoldsTake(int segment) const {
    WaveRecorder* rec = voice().recorder();
    SegmentFile::Span span;
    // A missing recorder, an unknown segment and an empty span (end equal to start) all count as
    // no take.
    return rec && rec->GetSegment(segment, span) && span.end > span.start;
}

bool RolePlayScreen::hasTake(int sentence) const { return flow_.hasTake(shell(), sentence); }

// Applies the flow's effects to the real objects. Effects without a handler of their own below are
// left to SharedEffects. Handlers that need the flow's next answer call shell() again, because
// effects applied earlier may already have changed the state the caller's snapshot held.
void RolePlayScreen::carryOut(const RolePlayFlow::Effects& effects) {
    using F = RolePlayFlow;
    ModeHost& h = engine().host();
    flow::carryOut(effects, flow::Visit{SharedEffects{*this},
        [&](const flow::RefreshLights&) { refreshLights(); },
        [&](const F::RefreshButtons&) { h.refreshScreenButtons(mode()); },
        [&](const flow::CountStudyTime&) { engine().accountStudyTime(); },
        [&](const flow::BlackenSentence& e) {
            // The partial fill is dropped before the sentence gets its plain text colour back, so
            // no filled part is left over it.
            panes_->clearFill();
            panes_->recolourSentence(e.start, kTextColour);
        },
        [&](const flow::HighlightCurrent&) { panes_->highlightCurrent(); },
        [&](const flow::ProgressFill& e) {
            // Ordinary playback fills only while the English box is visible; FillTake below has no
            // such condition.
            if (panes_->englishBox()->isVisible()) panes_->progressFill(e.t);
        },
        [&](const F::FillTake& e) { panes_->progressFill(e.t); },
        [&](const flow::RepaintPanes&) { panes_->repaintFromState(); },
        [&](const flow::RefreshPanes&) { panes_->refresh(); },
        [&](const flow::StartTake& e) { voice().startRecording(e.segment, e.reference); },
        [&](const flow::PlaySegment& e) { voice().playSegment(e.segment); },
        [&](const flow::ScoreTake& e) { engine().ScoreTake(e.screen); },
        [&](const F::AfterScoring&) { carryOut(flow_.takeScored(shell())); },
        [&](const flow::PlayAlong& e) { engine().PlayAlong(e.leadVoice, e.leadMusic); },
        [&](const F::EnterPanes&) { enterPanes(*this, *panes_, false); },
        [&](const F::ChooseRoles& e) {
            // A mask of 0 means that no role was chosen, and it is handed to the flow like any
            // other answer.
            std::uint32_t mask = 0;
            if (chooser) {
                mask = chooser(e.items);
            } else {
                QWidget* panel = h.panel(mode());
                // The window runs its own event loop until it closes, so other events may be
                // handled meanwhile. The snapshot for rolesChosen is therefore taken after the
                // answer, not before the question.
                mask = RoleSelectWindow::choose(panel ? panel->window() : nullptr, e.items);
            }
            carryOut(flow_.rolesChosen(shell(), mask));
        },
        [&](const F::ShowRoleLabel& e) { act_->setText(fromGbk(e.text)); },
        [&](const F::ShowTakeScore& e) {
            score_->setText(QStringLiteral("本句得分：") + QString::fromStdString(scoreOutOfMax(e.score)));
        },
        [&](const F::ClearScore&) { score_->clear(); },
        [&](const F::DeleteTakes& e) {
            WaveRecorder* rec = voice().recorder();
            // Without a recorder nothing is cleared, and the host is told of no discarded
            // recordings.
            if (!rec) return;
            // Every take thrown away counts towards compacting the recording store,
            // as a Delete on the question screens does.
            int discarded = 0;
            for (const int seg : e.segments) {
                SegmentFile::Span span;
                // The span has to be read before ClearSegment below, since the count concerns what
                // the segment held until now. The segment is cleared whether or not it was
                // counted.
                if (rec->GetSegment(seg, span) && span.end != 0) ++discarded;
                rec->ClearSegment(seg);
            }
            h.countDiscardedRecordings(discarded);
        },
        [&](const F::ClearUploadedMark& e) { h.clearUploadedMark(e.row); },
    });
}

// ---- Entering, lights, buttons ---------------------------------------------------------

void RolePlayScreen::enter() {
    if (!panes_) return;
    // Placed again at each entry, so the labels follow the host's current tallScreen() answer and
    // not the one from construction.
    arrange();
    carryOut(flow_.entered(shell()));
}

void RolePlayScreen::leave() { carryOut(flow_.left()); }

// Stopped by the shell: the line being heard is no longer marked.
void RolePlayScreen::stopRun() {
    if (panes_) carryOut(flow_.stoppedByShell());
}

void RolePlayScreen::refreshLights() {
    if (!panes_) return;
    // The flow alone works out which buttons are usable; this method only copies its answer to the
    // widgets. RecLead is the one button here that can also be lit.
    const RolePlayFlow::Lights l = flow_.lights(shell());
    setButton(StudyControl::Start, l.startEnabled, false);
    setButton(StudyControl::Play, l.playEnabled, false);
    setButton(StudyControl::Delete, l.deleteEnabled, false);
    setButton(StudyControl::RecLead, l.leadEnabled, l.leadLit);
    setButton(StudyControl::Stop, l.stopEnabled, false);
    act_->setEnabled(l.labelEnabled);
}

// The click handlers hold no conditions of their own: whether a press has any effect is up to the
// flow. Stop and RecLead pass no snapshot, as their flow methods take none.
void RolePlayScreen::LblAct6Click() { carryOut(flow_.labelClicked(shell())); }
void RolePlayScreen::StiStart6Click() { carryOut(flow_.startPressed(shell())); }
void RolePlayScreen::StiPlay6Click() { carryOut(flow_.playPressed(shell())); }
void RolePlayScreen::StiStop6Click() { carryOut(flow_.stopPressed()); }
void RolePlayScreen::StiDelete6Click() { carryOut(flow_.deletePressed(shell())); }
void RolePlayScreen::StiReclead6Click() { carryOut(flow_.leadPressed()); }

// ---- Timer3 and the voice's messages ---------------------------------------------------

void RolePlayScreen::onTimer(WindowTimer t) {
    // Carrying out a tick can stop the audio, which handles pending events and may deliver this
    // timer again. The flag turns such a nested tick away, so that two ticks never work on the
    // same line at once.
    if (t != WindowTimer::RolePlayProgress || inTimer_) return;
    inTimer_ = true;
    // One snapshot serves both reading() and tick(), so the value passed on is the kind that this
    // state asked for: a play position, a record length, or 0 when nothing is read.
    const RolePlayFlow::Shell s = shell();
    std::int32_t value = 0;
    switch (flow_.reading(s)) {
        case RolePlayFlow::Reading::PlayPosition:
            voice().updatePlayPosition();
            value = voice().values().PlayPosition;
            break;
        case RolePlayFlow::Reading::RecordLength:
            voice().updateRecordLength();
            value = voice().values().RecordLength;
            break;
        case RolePlayFlow::Reading::None:
            break;
    }
    carryOut(flow_.tick(s, value));
    // Cleared only after the effects are carried out, because it is during them that a nested tick
    // can arrive.
    inTimer_ = false;
}

// Each message gets a snapshot of its own when it is handled; other numbers are ignored.
void RolePlayScreen::onMessage(const WindowMessageEvent& m) {
    switch (m.number()) {
        case VoiceStartMessage: carryOut(flow_.voiceStarted(shell())); break;
        case RecordDoneMessage: carryOut(flow_.recordDone(shell())); break;
        case PlayDoneMessage: carryOut(flow_.playDone(shell())); break;
        default: break;
    }
}

bool RolePlayScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
