#include "modes/ReciteScreen.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "modes/LearnerChart.h"
#include "modes/ScreenSupport.h"
#include "platform/WaveDevice.h"
#include "textdisplay/SubtitlePanes.h"
#include "waveform/Chart.h"

namespace zelk {

namespace {

constexpr int kRecitationRow = 3;  // the upload panel's row of this screen's takes

}  // namespace

ReciteScreen::ReciteScreen(ModeEngine& engine) : ModeScreen(engine, 8), positions_(voice().values().RecSpanTable) {
    QWidget* panel = engine.host().panel(8);
    if (!panel) return;
    // The shell's placeholder switches give way to the panes' own.
    for (const char* name : {"Sti_English_8", "Sti_Chinese_8"})
        if (SkinButton* b = button(name)) shellSwitches_.push_back(b);
    panes_ = new SubtitlePanes(panel, 8, engine.layout(), engine.text());
    reportShownLanguages(*this, *panes_, [this](const DisplayFlags&) { repaint(); });

    chart_.create(panel, 8, learnerView());

    onClick("Sti_Start_8", &ReciteScreen::StiStart8Click);
    onClick("Sti_Compare_8", &ReciteScreen::StiCompare8Click);
    onClick("Sti_Play_8", &ReciteScreen::StiPlay8Click);
    onClick("Sti_Stop_8", &ReciteScreen::StiStop8Click);
    arrange();
}

QWidget* ReciteScreen::PbDisplay_8() const { return panes_ ? panes_->displayBox() : nullptr; }
SkinButton* ReciteScreen::Sti_English_8() const { return panes_ ? panes_->englishSwitch() : nullptr; }
SkinButton* ReciteScreen::Sti_Chinese_8() const { return panes_ ? panes_->chineseSwitch() : nullptr; }
bool ReciteScreen::displaysChinese() const { return panes_ && panes_->displayBox()->pane() == PaneChinese; }
int ReciteScreen::displayOffset() const { return panes_ ? panes_->displayBox()->offset() : 0; }
bool ReciteScreen::firstWordHint() const { return panes_ && panes_->show(PaneEnglish).reciteFirstWord; }
bool ReciteScreen::underlined(std::int32_t start) const {
    return panes_ && panes_->show(PaneEnglish).isUnderlined(start);
}

void ReciteScreen::arrange() {
    const bool tall = engine().host().tallScreen();
    panes_->setTallScreen(tall);
    // PnlWavChart_8: below the text box, above the toggle rows.
    const QRect g(6, 263 + (tall ? kTallShift : 0), 500, 88);
    chart_.chart()->setGeometry(g);
    chart_.placeZoomImages(g.right() - 4 - 3 * 22, g.top() + 4);
}

bool ReciteScreen::accompaniment() const {
    const LessonRecord* r = engine().host().lessonRecord();
    return r && hasAccompaniment(*r);
}

const std::vector<Sentence>* ReciteScreen::sentences() const {
    const OpenLesson* l = engine().host().lesson();
    return l ? &l->sentences : nullptr;
}

int ReciteScreen::nextSentence(int after) const {
    const auto* list = sentences();
    auto* study = engine().host().sentenceStudy();
    return list && study ? nextReciteSentence(after, *list, *study) : 0;
}

int ReciteScreen::segmentOf(int sentence) const {
    auto* study = engine().host().sentenceStudy();
    if (!study || sentence < 1 || static_cast<std::size_t>(sentence) > study->size()) return 0;
    return (*study)[static_cast<std::size_t>(sentence - 1)].segments[kTakeSlot];
}

// ---- Entering and lights -----------------------------------------------------------------

void ReciteScreen::enter() {
    if (!panes_) return;
    arrange();
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    enterPanes(*this, *panes_, true);  // one language at a time here
    idleAtLessonStart(engine());
    chart_.bind();
    chart_.clear();
    repaint();
    refreshLights();
}

void ReciteScreen::leave() {
    if (QTimer* t = engine().host().timer(WindowTimer::PlaybackProgress)) t->stop();
}

// Stopped by the shell: no sentence is current any more.
void ReciteScreen::stopRun() {
    if (!panes_) return;
    engine().text().runActive = false;
    engine().text().currentSentenceStart = -1;
    updateHint();
    panes_->repaintFromState();
}

void ReciteScreen::refreshLights() {
    if (!panes_) return;
    const ModeHost& h = engine().host();
    const bool run = h.runActive();
    for (SkinButton* b : shellSwitches_) b->hide();
    for (const char* name : {"Sti_Start_8", "Sti_Play_8", "Sti_Compare_8"}) enableButton(name, !run);
    enableButton("Sti_Stop_8", run);
    showSwitchesUnlessSong(*panes_, h.lessonRecord());
}

// ---- Painting helpers --------------------------------------------------------------------

// The hint display: while a sentence waits to be recited with English shown,
// its first word only, every run of it underlined.
void ReciteScreen::updateHint() {
    PaneShow& english = panes_->show(PaneEnglish);
    const std::int32_t current = engine().text().currentSentenceStart;
    const bool hint = !accompaniment() && engine().host().modeState() == 1 && current >= 0;
    english.reciteFirstWord = hint;
    english.underlined.clear();
    if (hint) english.underlined.push_back(current);
}

void ReciteScreen::repaint() {
    updateHint();
    panes_->refresh();
}

void ReciteScreen::highlight() {
    updateHint();
    panes_->highlightCurrent();
}

void ReciteScreen::scaleViewToSentence() {
    chart_.reset(viewLengthOf(engine().sentenceEndPos() - engine().sentenceStartPos()));
}

void ReciteScreen::scaleViewToTake(int segment) {
    SegmentFile::Span span;
    if (voice().recorder() && voice().recorder()->GetSegment(segment, span))
        chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
}

bool ReciteScreen::startSentence(int sentence) {
    if (!engine().beginSentence(sentence, kTakeSlot)) return false;
    scaleViewToSentence();
    return true;
}

void ReciteScreen::startTake(std::int32_t reference) {
    engine().run().ChartState = 1;
    voice().startRecording(engine().run().CurrentSegment, reference);
}

void ReciteScreen::finish() {
    if (QTimer* t = engine().host().timer(WindowTimer::PlaybackProgress)) t->stop();
    engine().FinishRun(8);
    engine().run().ChartState = 0;
    panes_->show(PaneEnglish).fill.clear();
    repaint();
}

// The take's position now, in recorder bytes: its start and the recorded
// length so far. Before the first buffer the recorder still holds the last
// take's ends, which say nothing about this one. The recorded length leaves
// out a pre-roll, which a take started at once does not have: without it
// back, every cut would fall one buffer early, into the sentence before.
std::int32_t ReciteScreen::takePosition() {
    WaveRecorder* rec = voice().recorder();
    if (!rec) return 0;
    voice().updateRecordLength();
    if (rec->DetectState() != 1) return rec->TakeBase;
    const std::int32_t r = std::max(voice().values().RecordLength, 0) / std::max(voice().rateRatio(), 1);
    return rec->TakeBase + r + (rec->ForceStart ? static_cast<std::int32_t>(kDeviceBufferBytes) : 0);
}

// ---- Buttons -----------------------------------------------------------------------------

void ReciteScreen::StiStart8Click() {
    ModeHost& h = engine().host();
    const LessonRecord* record = h.lessonRecord();
    if (!record || !panes_) return;
    h.clearUploadedMark(kRecitationRow);
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->stop();
    h.setModeState(kStoppedState);
    voice().stopAll();
    TextState& text = engine().text();
    ModeRun& run = engine().run();
    if (accompaniment()) {
        if (WaveRecorder* rec = voice().recorder())
            for (int s = 1; s <= engine().sentenceCount(); ++s)
                if (const int seg = segmentOf(s); seg > 0) rec->ClearSegment(seg);
        h.setRunActive(true);
        run.PlaybackHalted = false;
        h.setModeState(7);
        text.currentSentenceStart = -1;
        text.nextChangePos = 0;  // the first tick locates the sentence
        run.PlaybackBase = record->lessonStart;
        engine().setPlayRange(record->accompStart, record->accompStart + record->accompLength);
        positions_.reset();
        run.SentenceCursor = 0;
        chart_.reset(viewLengthOf(record->accompLength));
        voice().playRange(engine().playFromPos(), engine().playToPos());
        voice().values().ForceStartOnce = true;  // the take runs with the music from its first buffer
        run.ChartState = 1;
        voice().startRecording(kWholeTakeSegment, record->accompLength);
        h.refreshScreenButtons(8);
        if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->start();
        repaint();
        highlight();
        return;
    }
    const int s = nextSentence(0);
    if (s < 1) return;
    h.setRunActive(true);
    run.PlaybackHalted = false;
    h.setModeState(1);
    if (!startSentence(s)) return finish();
    startTake(engine().sentenceEndPos() - engine().sentenceStartPos());  // no lesson voice: the learner recites
    highlight();
    h.refreshScreenButtons(8);
    repaint();
}

void ReciteScreen::StiCompare8Click() {
    ModeHost& h = engine().host();
    const int s = nextSentence(0);
    if (s < 1 || !panes_) return;
    h.setModeState(kStoppedState);
    voice().stopAll();
    h.setRunActive(true);
    engine().run().PlaybackHalted = false;
    h.setModeState(2);
    if (!startSentence(s)) return finish();
    voice().playRange(engine().sentenceStartPos(), engine().sentenceEndPos());
    highlight();
    h.refreshScreenButtons(8);
    repaint();
}

void ReciteScreen::StiPlay8Click() {
    ModeHost& h = engine().host();
    const LessonRecord* record = h.lessonRecord();
    if (!record || !panes_) return;
    ModeRun& run = engine().run();
    TextState& text = engine().text();
    if (accompaniment()) {
        // The continuous take again: from the first sentence's take to the last one's.
        WaveRecorder* rec = voice().recorder();
        if (!rec) return;
        SegmentFile::Span first{}, last{};
        bool found = false;
        for (int s = 1; s <= engine().sentenceCount(); ++s) {
            SegmentFile::Span span;
            const int seg = segmentOf(s);
            if (seg < 1 || !rec->GetSegment(seg, span) || span.end <= span.start) continue;
            if (!found) first = span;
            last = span;
            found = true;
        }
        if (!found || last.end <= first.start) return;
        h.setModeState(kStoppedState);
        voice().stopAll();
        rec->SetSegment(kWholeTakeSegment, first.start, last.end);
        h.setRunActive(true);
        run.PlaybackHalted = false;
        h.setModeState(8);
        scaleViewToTake(kWholeTakeSegment);
        voice().playSegment(kWholeTakeSegment);
        text.currentSentenceStart = -1;
        text.nextChangePos = 0;
        run.PlaybackBase = record->lessonStart;
        engine().setPlayRange(record->accompStart, record->accompStart + record->accompLength);
        run.SentenceCursor = 1;
        if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->start();
        repaint();
        h.refreshScreenButtons(8);
        highlight();
        return;
    }
    const int s = nextSentence(0);
    if (s < 1) return;
    h.setModeState(kStoppedState);
    voice().stopAll();
    h.setRunActive(true);
    run.PlaybackHalted = false;
    h.setModeState(4);
    if (!startSentence(s)) return finish();
    scaleViewToTake(run.CurrentSegment);
    voice().playSegment(run.CurrentSegment);
    highlight();
    h.refreshScreenButtons(8);
    repaint();
}

void ReciteScreen::StiStop8Click() {
    ModeHost& h = engine().host();
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->stop();
    h.setRunActive(false);
    engine().run().PlaybackHalted = true;
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().run().ChartState = 0;
    engine().text().currentSentenceStart = -1;
    panes_->show(PaneEnglish).fill.clear();
    h.refreshScreenButtons(8);
    repaint();
}

// ---- Messages and timers -----------------------------------------------------------------

void ReciteScreen::onMessage(const WindowMessageEvent& m) {
    if (!panes_) return;
    switch (m.number()) {
        case MM_WOM_DONE: appendOutput(m); break;
        case MM_WIM_DATA: appendInput(m); break;
        case RecordDoneMessage:
            if (engine().host().modeState() == 1) recordDone();
            else if (engine().host().modeState() == 7) recordDoneContinuous();
            break;
        case PlayDoneMessage: playDone(); break;
        default: break;
    }
}

void ReciteScreen::appendOutput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    if (!b || !b->data) return;
    const int state = engine().host().modeState();
    // State 7 draws the recitation itself, not the music under it.
    if (state == 3 || state == 7) return;
    const int ratio = state == 4 || state == 8 ? voice().rateRatio() : 1;
    chart_.append(b->data, std::min(b->length, b->capacity), ratio);
}

void ReciteScreen::appendInput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    const int chart = engine().run().ChartState;
    const int state = engine().host().modeState();
    if (!b || !b->data || chart == 0 || (state != 1 && state != 7)) return;
    const int ratio = voice().rateRatio();
    if (chart == 1) {
        // Until the take begins the view shows the pre-roll and the latest buffer.
        chart_.clear();
        if (WaveRecorder* rec = voice().recorder()) chart_.append(rec->PreRoll.data(), rec->PreRoll.size(), ratio);
    }
    chart_.append(b->data, std::min(b->length, b->capacity), ratio);
}

void ReciteScreen::recordDone() {
    voice().stopAll();
    engine().ScoreTake(8);
    engine().host().setModeState(1);
    const int s = nextSentence(engine().run().SentenceCursor);
    if (s < 1 || !startSentence(s)) {
        finish();
        return;
    }
    startTake(engine().sentenceEndPos() - engine().sentenceStartPos());
    highlight();
    repaint();
}

// The continuous take ended: cut it into the sentences' takes and mix the music under them.
void ReciteScreen::recordDoneContinuous() {
    WaveRecorder* rec = voice().recorder();
    const LessonRecord* record = engine().host().lessonRecord();
    const auto* list = sentences();
    if (!rec || !record || !list) {
        finish();
        return;
    }
    SegmentFile::Span whole;
    if (rec->GetSegment(kWholeTakeSegment, whole)) positions_.clampTo(whole.start, whole.end);
    const int count = std::min<int>(static_cast<int>(list->size()), kMaxSpanTable);
    for (int s = 1; s <= count; ++s) {
        const int seg = segmentOf(s);
        if (seg < 1) continue;
        const SpanPair span = positions_.span(s);
        if (span.end > span.start) rec->SetSegment(seg, span.start, span.end);
        else rec->ClearSegment(seg);
    }
    const std::vector<AudioRange> ranges = accompanimentRanges(*record, *list);
    for (int s = 1; s <= count && static_cast<std::size_t>(s) <= ranges.size(); ++s)
        voice().values().OrigSpanTable[static_cast<std::size_t>(s - 1)] =
            SpanPair{ranges[static_cast<std::size_t>(s - 1)].from, ranges[static_cast<std::size_t>(s - 1)].to};
    finish();
    voice().mixRecordings(count);
    repaint();
}

void ReciteScreen::playDone() {
    ModeHost& h = engine().host();
    ModeRun& run = engine().run();
    switch (h.modeState()) {
        case 2:  // the lesson voice was heard: now the take
            h.setModeState(3);
            scaleViewToTake(run.CurrentSegment);
            voice().playSegment(run.CurrentSegment);
            repaint();
            break;
        case 3:
        case 4: {
            const int state = h.modeState();
            const int s = nextSentence(run.SentenceCursor);
            if (s < 1 || !startSentence(s)) {
                finish();
                return;
            }
            if (state == 3) {
                h.setModeState(2);
                voice().playRange(engine().sentenceStartPos(), engine().sentenceEndPos());
            } else {
                scaleViewToTake(run.CurrentSegment);
                voice().playSegment(run.CurrentSegment);
            }
            highlight();
            repaint();
            break;
        }
        case 8: finish(); break;
        default: break;  // 7: the music ended, the take goes on until the learner stops
    }
    redrawWaveViews(engine().studyVoice());
}

void ReciteScreen::onTimer(WindowTimer t) {
    if (t == WindowTimer::PlaybackProgress) Timer1();
}

void ReciteScreen::Timer1() {
    ModeHost& h = engine().host();
    const int state = h.modeState();
    const LessonRecord* record = h.lessonRecord();
    if ((state != 7 && state != 8) || !record || !panes_) return;
    TextState& text = engine().text();
    voice().updatePlayPosition();
    const std::int32_t t = lessonTimeOfAccompaniment(engine().run().PlaybackBase, voice().values().PlayPosition, *record);
    if (t < text.nextChangePos) {
        if (state == 7 && positions_.cursor() >= 1) positions_.follow(takePosition());
        if (panes_->displayBox()->isVisible() && text.currentSentenceStart >= 0) panes_->progressFill(t);
        return;
    }
    panes_->clearFill();
    locatePosition(engine().layout(), t, text);
    if (text.currentSentenceStart >= 0) sentenceMetrics(engine().layout(), text);
    else text.currentSentenceNo = 0;
    if (state == 7) {
        positions_.located(text.currentSentenceNo, voice().recorder() ? voice().recorder()->TakeBase : 0, takePosition());
        engine().run().SentenceCursor = positions_.cursor();
    }
    highlight();
}

bool ReciteScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
