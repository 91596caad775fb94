#include "waveform/PlaySelection.h"

#include "waveform/StudyVoice.h"

namespace zelk {

namespace {
void stopForSelection(VoiceHost& voice, PlaySelectionHost& host, const char* hint) {
    host.setModeState(10);
    voice.stopAll();
    voice.stopRecorder();
    host.showHint(QString::fromUtf8(hint));
}

void startCursor(WaveView& view, PlaySelectionHost& host) {
    host.clearChartDrawing();
    view.CursorMode = true;
    view.Cursor = view.SelStart;
}
}  // namespace

void PlayLessonSelection(StudyVoice& voice, PlaySelectionHost& host) {
    if (!host.sentenceCurrent()) return;
    WaveView& view = voice.lessonView;
    stopForSelection(voice.host, host, kHintPlayLesson);
    if (view.WholeSelected()) {
        host.setModeState(0);
        host.refreshSentenceDisplay();
        host.startTimer2();
    } else {
        host.setModeState(5);
    }
    startCursor(view, host);
    LessonRange r = selectionToLesson(host.sentenceStart(), host.sentenceEnd(), view.Total(), view.SelStart,
                                      view.SelEnd);
    host.keepPlayRange(r.from, r.to);
    voice.host.playRange(r.from, r.to);
}

RecorderSpan selectionToRecorder(std::int32_t takeStart, ViewBytes selStart, ViewBytes selEnd, int rateRatio) {
    const int ratio = rateRatio < 1 ? 1 : rateRatio;
    auto at = [&](ViewBytes v) { return takeStart + (v / ratio) / 2 * 2; };
    return {at(selStart), at(selEnd)};
}

void PlayLearnerSelection(StudyVoice& voice, PlaySelectionHost& host) {
    if (!host.sentenceCurrent()) return;
    WaveView& view = voice.learnerView;
    stopForSelection(voice.host, host, kHintPlayLearner);
    if (view.WholeSelected()) {
        host.startTimer2();
        host.setModeState(2);
        host.refreshSentenceDisplay();
    } else {
        host.setModeState(6);
    }
    startCursor(view, host);
    TAdvancedwavRec* rec = voice.host.recorder();
    if (!rec) return;
    voice.host.selectSegment(host.currentSegment());
    RecorderSpan span = selectionToRecorder(rec->PlaySpanStart, view.SelStart, view.SelEnd, voice.host.rateRatio());
    rec->SetSegment(kSelectionSegment, span.start, span.end);
    voice.host.playSegment(kSelectionSegment);
}

void ConnectPlaySelection(StudyVoice& voice, PlaySelectionHost& host) {
    voice.lessonView.OnPlaySelection = [&voice, &host] { PlayLessonSelection(voice, host); };
    voice.learnerView.OnPlaySelection = [&voice, &host] { PlayLearnerSelection(voice, host); };
}

}  // namespace zelk
