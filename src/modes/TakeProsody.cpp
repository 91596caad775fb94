/*
 * Cuts a window of lesson sound and pitch marks around a sentence and hands it to the prosody
 * analysis, either with the learner's take or alone for the contour. Both public analyses go
 * through lessonWindow and give an empty result when ok() fails. Positions arrive as byte offsets
 * into the lesson and leave relative to the window's start.
 */
#include "modes/TakeProsody.h"

#include <algorithm>

#include "audio/VoiceHost.h"
#include "prosody/MarkContour.h"

namespace zelk {

namespace {

// The mark contour judges a period by its neighbours: the sentence is read
// with a little of the sound around it.
constexpr double kMarginSeconds = 0.05;

// The lesson sentence with its marks, on a window of the lesson sound around
// from..to; positions rebased to the window's start.
struct LessonWindow {
    std::vector<std::int16_t> audio;
    std::vector<std::int32_t> marks;
    int sampleRate = 0;
    std::int64_t from = 0, to = 0;
    // A window returned early by lessonWindow has no audio and fails here, so callers need just
    // this one test.
    bool ok() const { return !audio.empty() && !marks.empty() && to > from; }
};

LessonWindow lessonWindow(VoiceHost& voice, std::int32_t from, std::int32_t to) {
    LessonWindow w;
    WavePlayer* player = voice.player();
    if (!player || !player->Opened() || to <= from) return w;
    w.sampleRate = static_cast<int>(player->Format().sampleRate);
    // Seconds become whole samples first, then bytes at two per sample: at 11025 Hz, 551 samples
    // make 1102 bytes.
    const std::int64_t margin = static_cast<std::int64_t>(kMarginSeconds * w.sampleRate) * 2;
    // The start is held at 0 and rounded down to an even byte so that no 16-bit sample is split:
    // from 5001 with a margin of 1102 gives 3899, then 3898.
    const std::int64_t start = std::max<std::int64_t>(0, from - margin) & ~std::int64_t{1};
    w.audio = player->LessonSamples(start, std::int64_t{to} + margin);
    for (std::int32_t m : player->MarksBetween(start, std::int64_t{to} + margin))
        w.marks.push_back(static_cast<std::int32_t>(m - start));
    // Near the lesson's beginning the margin is cut short, so from is measured against the real
    // start and not assumed to equal the margin.
    w.from = from - start;
    w.to = to - start;
    return w;
}

}  // namespace

std::shared_ptr<const prosody::ProsodyReport> analyseScoredTake(VoiceHost& voice, int segNo, std::int32_t from,
                                                                std::int32_t to, int score) {
    const LessonWindow w = lessonWindow(voice, from, to);
    if (!w.ok()) return nullptr;
    const std::vector<std::int16_t> take = voice.takeSamples(segNo);
    if (take.empty()) return nullptr;
    const prosody::LessonSentence sentence{w.audio, w.sampleRate, w.marks, w.from, w.to};
    return std::make_shared<const prosody::ProsodyReport>(prosody::analyseTake(sentence, {take, 11025}, score));
}

std::vector<double> lessonSemitones(VoiceHost& voice, std::int32_t from, std::int32_t to) {
    const LessonWindow w = lessonWindow(voice, from, to);
    if (!w.ok()) return {};
    return prosody::semitones(prosody::markContour(w.marks, w.audio, w.sampleRate, w.from, w.to));
}

std::vector<SubScoreRow> subScoreRows(const prosody::ProsodyReport& report, const prosody::BestSubScores& best) {
    return {{"语调", report.intonation.score, best.intonation, report.intonation.hint},
            {"节奏", report.rhythm.score, best.rhythm, report.rhythm.hint},
            {"流利", report.fluency.score, best.fluency, report.fluency.hint}};
}

}  // namespace zelk
