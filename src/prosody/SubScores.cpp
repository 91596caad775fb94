/*
 * Scores a take against its lesson sentence. analyseTake extracts pitch contours and spectral
 * frames from both recordings, finds the speech in each, aligns the two, and then runs the three
 * scorers, which read the shared ProsodyReport and write their scores and measures back into it.
 * The speech spans and lessonToTake must be in place before a scorer runs. lessonToTake is indexed
 * from the start of lessonSpeech, while the frame numbers it holds count from the start of the
 * take.
 */
#include "prosody/SubScores.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "prosody/MarkContour.h"
#include "prosody/PitchTracker.h"
#include "prosody/Spectral.h"

namespace zelk::prosody {
namespace {

constexpr double kSpeechDb = 35;        // speech: within this of the loudest frame
constexpr double kPauseDb = 30;         // a pause: quieter than this below the loudest
constexpr std::size_t kTakePause = 25;  // frames (250 ms) of quiet that count as a pause in a take
// 120 ms, a lower bar than for the take, so a brief gap in the lesson can already excuse a pause
// there.
constexpr std::size_t kLessonPause = 12;

int clampScore(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 100.0))); }

// Half-open span from the first to the last loud frame; quiet stretches between them stay inside.
// A loudest frame of 70 dB gives a gate of 35, one of 50 dB gives 20 because of the floor. The
// span stays empty when nothing reaches 35 dB.
FrameSpan speechSpan(const Features& f) {
    FrameSpan s;
    if (f.size() == 0) return s;
    const double loudest = *std::max_element(f.levelDb.begin(), f.levelDb.end());
    const double gate = std::max(20.0, loudest - kSpeechDb);
    if (loudest < 35) return s;  // nothing louder than a quiet room
    std::size_t first = f.size(), last = 0;
    for (std::size_t k = 0; k < f.size(); ++k)
        if (f.levelDb[k] >= gate) first = std::min(first, k), last = k;
    if (first <= last) s = {first, last + 1};
    return s;
}

// Runs of quiet frames inside a span, at least minFrames long.
std::vector<FrameSpan> pausesIn(const Features& f, FrameSpan span, std::size_t minFrames) {
    std::vector<FrameSpan> out;
    if (span.empty()) return out;
    // Measured inside the span, so a louder noise outside it cannot turn soft speech into pauses.
    const double loudest = *std::max_element(f.levelDb.begin() + static_cast<std::ptrdiff_t>(span.begin),
                                             f.levelDb.begin() + static_cast<std::ptrdiff_t>(span.end));
    const double gate = loudest - kPauseDb;
    std::size_t k = span.begin;
    while (k < span.end) {
        if (f.levelDb[k] >= gate) {
            ++k;
            continue;
        }
        std::size_t a = k;
        while (k < span.end && f.levelDb[k] < gate) ++k;
        if (k - a >= minFrames) out.push_back({a, k});
    }
    return out;
}

// A copy of the contour voiced only inside the span (its median then belongs
// to the speech, not to a noise before it).
Contour within(const Contour& c, FrameSpan s) {
    Contour out = c;
    for (std::size_t k = 0; k < out.hz.size(); ++k)
        if (k < s.begin || k >= s.end) out.hz[k] = 0;
    return out;
}

// frame counts from the start of the recording, not of the span; level is the smoothed one.
struct Peak {
    std::size_t frame;
    double level;
};

// Syllable nuclei: maxima of the smoothed level that stand 3 dB above the
// quieter stretches on both sides and lie within 15 dB of the loudest.
std::vector<Peak> energyPeaks(const Features& f, FrameSpan s) {
    std::vector<Peak> peaks;
    if (s.size() < 5) return peaks;
    std::vector<double> l(f.size(), 0);
    for (std::size_t k = s.begin; k < s.end; ++k) {
        double sum = 0;
        int n = 0;
        // Five-frame average, shortened at the edges of the span so that frames outside it do not
        // leak in.
        for (std::size_t j = (k >= s.begin + 2 ? k - 2 : s.begin); j <= std::min(k + 2, s.end - 1); ++j) sum += f.levelDb[j], ++n;
        l[k] = sum / n;
    }
    const double loudest = *std::max_element(l.begin() + static_cast<std::ptrdiff_t>(s.begin), l.begin() + static_cast<std::ptrdiff_t>(s.end));
    for (std::size_t k = s.begin; k < s.end; ++k) {
        if (l[k] < loudest - 15) continue;
        const std::size_t a = k >= s.begin + 7 ? k - 7 : s.begin, b = std::min(k + 7, s.end - 1);
        bool top = true;
        // Highest within 7 frames on either side. On a plateau the earliest frame wins, since an
        // equal level before k rules k out, so accepted peaks are at least 8 frames apart.
        for (std::size_t j = a; j <= b && top; ++j) top = l[j] < l[k] || (l[j] == l[k] && j >= k);
        if (!top) continue;
        const std::size_t wa = k >= s.begin + 15 ? k - 15 : s.begin, wb = std::min(k + 15, s.end - 1);
        double left = *std::min_element(l.begin() + static_cast<std::ptrdiff_t>(wa), l.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        double right = *std::min_element(l.begin() + static_cast<std::ptrdiff_t>(k), l.begin() + static_cast<std::ptrdiff_t>(wb) + 1);
        // Near an edge of the span the syllable may have no quiet stretch on that side, so the 3
        // dB drop is not demanded there.
        bool edgeLeft = wa == s.begin, edgeRight = wb == s.end - 1;
        if ((l[k] - left >= 3 || edgeLeft) && (l[k] - right >= 3 || edgeRight)) peaks.push_back({k, l[k]});
    }
    return peaks;
}

// With an even count this is the upper of the middle two: 60, 62, 65, 70 gives 65, so two of those
// four count as stressed in scoreRhythm.
double medianLevel(const std::vector<Peak>& p) {
    std::vector<double> v;
    for (const Peak& x : p) v.push_back(x.level);
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t k = from; k < to; ++k) s += v[k];
    return to > from ? s / double(to - from) : 0;
}

// Pearson correlation over [from, to), with the standard deviations as optional extras. If either
// side is constant the result is 0, which avoids dividing by zero.
double correlationOf(const std::vector<double>& a, const std::vector<double>& b, std::size_t from, std::size_t to,
                     double* spreadA = nullptr, double* spreadB = nullptr) {
    const double ma = mean(a, from, to), mb = mean(b, from, to);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = from; k < to; ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    const double n = double(std::max<std::size_t>(to - from, 1));
    if (spreadA) *spreadA = std::sqrt(saa / n);
    if (spreadB) *spreadB = std::sqrt(sbb / n);
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

void scoreIntonation(ProsodyReport& r) {
    // The lined-up frames voiced in both, in the lesson's order.
    std::vector<double> a, b;
    for (std::size_t i = r.lessonSpeech.begin; i < r.lessonSpeech.end; ++i) {
        const std::size_t j = r.lessonToTake[i - r.lessonSpeech.begin];
        const double x = r.lessonSemitones[i], y = j < r.takeSemitones.size() ? r.takeSemitones[j] : kUnvoiced;
        if (std::isnan(x) || std::isnan(y)) continue;
        a.push_back(x);
        b.push_back(y);
    }
    ProsodyMeasures& m = r.measures;
    m.voicedPairs = static_cast<int>(a.size());
    // Ten pairs are also what the code below relies on: the tail takes at least 5 values and the
    // last third at least 3.
    if (a.size() < 10) {
        r.intonation = {0, kHintNoVoice};
        return;
    }
    double sa = 0, sb = 0;
    m.correlation = correlationOf(a, b, 0, a.size(), &sa, &sb);
    // A lesson that hardly moves (spread up to 0.3 semitones) gives no usable ratio, so the range
    // is treated as matched.
    m.rangeRatio = sa > 0.3 ? sb / sa : 1.0;
    // The end of the sentence: its last sixth of voiced frames (at least 5)
    // against the whole; and the melody of its last third on its own, where
    // a question and a statement part.
    const std::size_t tail = std::max<std::size_t>(5, a.size() / 6);
    m.lessonEnd = mean(a, a.size() - tail, a.size()) - mean(a, 0, a.size());
    m.takeEnd = mean(b, b.size() - tail, b.size()) - mean(b, 0, b.size());
    const double lastThird = correlationOf(a, b, a.size() - a.size() / 3, a.size());

    // The last third weighs more than the whole: correlations of 0.8 overall and 0.5 at the end
    // give 0.32 + 0.30 = 0.62. An opposite melody is floored at 0.
    const double shape = std::max(0.0, 0.4 * m.correlation + 0.6 * lastThird);
    // Equals the smaller of the ratio and its inverse, so half and double the lesson's range both
    // give 0.5. The 1e-3 keeps the logarithm finite for a monotone take.
    const double range = std::exp(-std::abs(std::log(std::max(m.rangeRatio, 1e-3))));
    // The first semitone of difference is free; a difference of 5 gives exp(-1), about 0.37.
    const double end = std::exp(-std::max(0.0, std::abs(m.lessonEnd - m.takeEnd) - 1) / 4);
    r.intonation.score = clampScore(100 * shape * range * end);
    if (r.intonation.score >= 70) return;
    // A narrowed copy of the right melody is flat, not wrong at the end.
    if (m.rangeRatio < 0.65 && m.correlation >= 0.6) r.intonation.hint = kHintFlat;
    else if (m.lessonEnd > 1.5 && m.takeEnd < m.lessonEnd - 2) r.intonation.hint = kHintRiseAtEnd;
    else if (m.lessonEnd < 0.5 && m.takeEnd > std::max(0.5, m.lessonEnd + 1.5)) r.intonation.hint = kHintFallAtEnd;
    else if (m.rangeRatio < 0.65) r.intonation.hint = kHintFlat;
    else if (m.rangeRatio > 1.6) r.intonation.hint = kHintTooWide;
    else r.intonation.hint = kHintMelody;
}

void scoreRhythm(ProsodyReport& r, const Features& fl, const Features& ft) {
    ProsodyMeasures& m = r.measures;
    const int base = existingScoreOnHundred(m.existingScore);
    const std::vector<Peak> lp = energyPeaks(fl, r.lessonSpeech), tp = energyPeaks(ft, r.takeSpeech);
    const double lMedian = medianLevel(lp), tMedian = medianLevel(tp);
    double shift = 0;
    for (const Peak& p : lp) {
        if (p.level < lMedian) continue;  // stressed: the louder half of the syllables
        ++m.stresses;
        // The lookup stays in range because energyPeaks returns frames of lessonSpeech alone.
        const double expected = double(r.lessonToTake[p.frame - r.lessonSpeech.begin]);
        // The nearest take peak within 25 frames (250 ms) of where the alignment puts this
        // syllable. Peaks are not used up, so two stresses may match the same one.
        const Peak* near = nullptr;
        for (const Peak& q : tp)
            if (std::abs(double(q.frame) - expected) <= 25 && (!near || std::abs(double(q.frame) - expected) < std::abs(double(near->frame) - expected)))
                near = &q;
        // A missing syllable costs as much as one at the limit of the search. One 4 frames off and
        // quieter than the take's median costs 40 + 60 = 100 ms.
        if (!near) shift += 250;
        else shift += std::abs(double(near->frame) - expected) * 1000 * ft.hop + (near->level < tMedian ? 60 : 0);
    }
    m.stressShiftMs = m.stresses ? shift / m.stresses : 0;
    // Without stresses timing equals base, so the score falls back to the existing one. A mean
    // shift of 120 ms gives 37; with a base of 80 that makes 48 + 14.7, rounded to 63, and the
    // stress hint because timing is the weaker part.
    const double timing = m.stresses ? 100 * std::exp(-m.stressShiftMs / 120) : base;
    r.rhythm.score = clampScore(0.6 * base + 0.4 * timing);
    if (r.rhythm.score < 70) r.rhythm.hint = timing < base ? kHintStress : kHintRhythm;
}

void scoreFluency(ProsodyReport& r, const Features& fl, const Features& ft) {
    ProsodyMeasures& m = r.measures;
    const std::vector<FrameSpan> lessonPauses = pausesIn(fl, r.lessonSpeech, kLessonPause);
    const std::vector<FrameSpan> takePauses = pausesIn(ft, r.takeSpeech, kTakePause);
    auto speaking = [](FrameSpan s, const std::vector<FrameSpan>& pauses) {
        // The pauses come from pausesIn on the same span and do not overlap, so the subtraction
        // cannot wrap below zero.
        std::size_t n = s.size();
        for (const FrameSpan& p : pauses) n -= p.size();
        return double(n);
    };
    // Above 1 the take is faster than the lesson, below 1 slower. The loudest frame of a span lies
    // in no pause, so the lesson's time is at least one frame and the logarithm below stays
    // finite.
    m.rateRatio = speaking(r.lessonSpeech, lessonPauses) / std::max(1.0, speaking(r.takeSpeech, takePauses));
    double pausePenalty = 0;
    // A pause is excused when some frame of a lesson pause maps to within 10 frames (100 ms) of
    // it, which leaves room for loose alignment in silence.
    for (const FrameSpan& p : takePauses) {
        bool inLesson = false;
        for (const FrameSpan& q : lessonPauses)
            for (std::size_t i = q.begin; i < q.end && !inLesson; ++i) {
                std::size_t j = r.lessonToTake[i - r.lessonSpeech.begin];
                inLesson = j + 10 >= p.begin && j <= p.end + 10;
            }
        if (inLesson) continue;
        ++m.extraPauses;
        const double seconds = double(p.size()) * ft.hop;
        m.extraPauseSeconds += seconds;
        // 20 points for a pause of 250 ms, 35 for one of a second.
        pausePenalty += 20 + 20 * (seconds - 0.25);
    }
    m.startSeconds = double(r.takeSpeech.begin) * ft.hop;
    // Measured from the recorder's pre-roll or the lesson's own lead-in, whichever is longer. Half
    // a second more is free, then 20 points per second up to 30.
    const double lateness = m.startSeconds - std::max(kTakePreRollSeconds, double(r.lessonSpeech.begin) * fl.hop);
    const double latePenalty = std::min(30.0, std::max(0.0, 20 * (lateness - 0.5)));
    // Ratios from about 0.82 to 1.22 cost nothing; 0.7 costs about 23 points.
    const double ratePenalty = 150 * std::max(0.0, std::abs(std::log(m.rateRatio)) - 0.2);
    r.fluency.score = clampScore(100 - pausePenalty - latePenalty - ratePenalty);
    if (r.fluency.score >= 75) return;
    // The hint names the largest penalty; ties go to the pause first, then to the late start.
    if (pausePenalty >= latePenalty && pausePenalty >= ratePenalty) r.fluency.hint = kHintPause;
    else if (latePenalty >= ratePenalty) r.fluency.hint = kHintLate;
    else r.fluency.hint = m.rateRatio < 1 ? kHintSlow : kHintFast;
}

}  // namespace

// Maps 1 to 0 and 120 to 100; 60 becomes 49.6 and rounds to 50. Values outside the range are
// clamped first.
int existingScoreOnHundred(int score) { return clampScore((std::clamp(score, 1, 120) - 1) * 100.0 / 119.0); }

ProsodyReport analyseTake(const LessonSentence& lesson, const TakeRecording& take, int existingScore) {
    ProsodyReport r;
    r.measures.existingScore = existingScore;
    const std::int64_t n = static_cast<std::int64_t>(lesson.audio.size());
    // Byte offsets become sample indices, limited to the audio; a reversed range yields an empty
    // sentence.
    const std::int64_t fromS = std::clamp<std::int64_t>(lesson.from / 2, 0, n), toS = std::clamp<std::int64_t>(lesson.to / 2, 0, n);
    const auto sentence = lesson.audio.subspan(static_cast<std::size_t>(fromS), static_cast<std::size_t>(std::max<std::int64_t>(toS - fromS, 0)));

    r.lesson = markContour(lesson.marks, lesson.audio, lesson.sampleRate, lesson.from, lesson.to);
    r.take = trackPitch(take.samples, take.sampleRate);
    const Features fl = spectralFeatures(sentence, lesson.sampleRate), ft = spectralFeatures(take.samples, take.sampleRate);
    r.lessonSpeech = speechSpan(fl);
    r.takeSpeech = speechSpan(ft);
    // The spans come from the spectral frames but index the contours here, so both must count
    // frames from the same starting point.
    r.lessonSemitones = semitones(within(r.lesson, r.lessonSpeech));
    r.takeSemitones = semitones(within(r.take, r.takeSpeech));
    // Contour and features may differ in length; padding with unvoiced frames lets scoreIntonation
    // index the lesson's semitones by any frame of its speech span.
    r.lessonSemitones.resize(fl.size(), kUnvoiced);
    r.takeSemitones.resize(ft.size(), kUnvoiced);
    // With no speech on one side there is nothing to align, so the scorers are skipped and their
    // measures keep the defaults.
    if (r.lessonSpeech.empty() || r.takeSpeech.empty()) {
        r.intonation = r.rhythm = r.fluency = {0, kHintNoVoice};
        return r;
    }
    r.lessonToTake = alignFrames(fl, r.lessonSpeech, ft, r.takeSpeech);
    scoreIntonation(r);
    scoreRhythm(r, fl, ft);
    scoreFluency(r, fl, ft);
    return r;
}

}  // namespace zelk::prosody
