/*
 * Starts playback of the selected part of a waveform and puts its view into cursor mode. Both
 * operations stop what is playing or recording, set the screen's mode, convert the selection from
 * view bytes to a range of the sound and then start it. A whole selection takes a different mode
 * from a partial one and also starts the timer and refreshes the sentence.
 */
#include "waveform/PlaySelection.h"

#include "audio/VoiceControl.h"

namespace zelk {

namespace {
void stopForSelection(PlaySelectionHost& host, const char* hint) {
    host.setModeState(10);
    VoiceStopAll();
    VoiceStopRecorder();
    host.showHint(QString::fromUtf8(hint));
}

void startCursor(WaveView& view, PlaySelectionHost& host) {
    host.clearChartDrawing();
    // Has to be set before playing starts: in this mode AppendSamples moves the cursor, otherwise
    // it would add the samples to the waveform.
    view.CursorMode = true;
    view.Cursor = view.SelStart;
}
}  // namespace

void PlayLessonSelection(WaveView& view, PlaySelectionHost& host) {
    if (!host.sentenceCurrent()) return;
    stopForSelection(host, kHintPlayLesson);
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
    VoicePlayRange(r.from, r.to);
}

RecorderSpan selectionToRecorder(std::int32_t takeStart, ViewBytes selStart, ViewBytes selEnd, int rateRatio) {
    // A ratio below 1 counts as 1, which also rules out a division by zero.
    const int ratio = rateRatio < 1 ? 1 : rateRatio;
    // Rounds down to an even byte, as a sample takes two: at ratio 2, view byte 178 becomes 89 and
    // then 88.
    auto at = [&](ViewBytes v) { return takeStart + (v / ratio) / 2 * 2; };
    return {at(selStart), at(selEnd)};
}

void PlayLearnerSelection(WaveView& view, PlaySelectionHost& host) {
    if (!host.sentenceCurrent()) return;
    stopForSelection(host, kHintPlayLearner);
    if (view.WholeSelected()) {
        host.startTimer2();
        host.setModeState(2);
        host.refreshSentenceDisplay();
    } else {
        host.setModeState(6);
    }
    startCursor(view, host);
    TAdvancedwavRec* rec = Form3().Recorder;
    if (!rec) return;
    VoiceSelectSegment(host.currentSegment());
    RecorderSpan span = selectionToRecorder(rec->PlaySpanStart, view.SelStart, view.SelEnd, Voice().RateRatio);
    rec->SetSegment(kSelectionSegment, span.start, span.end);
    VoicePlaySegment(kSelectionSegment);
}

void ConnectPlaySelection(WaveView& lesson, WaveView& learner, PlaySelectionHost& host) {
    // The callbacks keep references, so the host must live as long as they can be called.
    lesson.OnPlaySelection = [&lesson, &host] { PlayLessonSelection(lesson, host); };
    learner.OnPlaySelection = [&learner, &host] { PlayLearnerSelection(learner, host); };
}

}  // namespace zelk
