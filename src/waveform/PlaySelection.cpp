/*
 * Plays the selected part of a take by converting view bytes to recorder positions and loading
 * them into a scratch segment, after the take's own segment has been selected.
 */
#include "waveform/PlaySelection.h"

#include "audio/VoiceHost.h"

namespace zelk {

void startSelectionCursor(WaveView& view) {
    view.CursorMode = true;
    view.Cursor = view.SelStart;
}

RecorderSpan selectionToRecorder(std::int32_t takeStart, ViewBytes selStart, ViewBytes selEnd, int rateRatio) {
    const int ratio = rateRatio < 1 ? 1 : rateRatio;
    // Rounds down to an even byte offset: 15 view bytes at ratio 2 give 7, then 6.
    auto at = [&](ViewBytes v) { return takeStart + (v / ratio) / 2 * 2; };
    return {at(selStart), at(selEnd)};
}

void playTakeSelection(VoiceHost& voice, const WaveView& learnerView, int segNo) {
    WaveRecorder* rec = voice.recorder();
    if (!rec) return;
    voice.selectSegment(segNo);
    RecorderSpan span =
        selectionToRecorder(rec->PlaySpanStart, learnerView.SelStart, learnerView.SelEnd, voice.rateRatio());
    rec->SetSegment(kSelectionSegment, span.start, span.end);
    voice.playSegment(kSelectionSegment);
}

}  // namespace zelk
