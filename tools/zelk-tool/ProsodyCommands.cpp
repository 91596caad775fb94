// pitch: the F0 contour of a recording, as the client's pitch tracker sees it.
// prosody: a take against a lesson sentence: both contours and the three
// sub-scores beside the take's score.
#include <QJsonArray>
#include <cmath>
#include <cstring>

#include "Tool.h"
#include "audio/AudioFiles.h"
#include "audio/VoiceScore.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "prosody/PitchTracker.h"
#include "prosody/SubScores.h"

namespace zelk::tool {
namespace {

// Rounded to a step of 0.1, 0.01 or 0.001 (divided, so the JSON shows the
// short decimal).
double rounded(double v, double step) {
    // The reciprocal is rounded so the scale is a whole number: step 0.01 gives 100, and 1.2345
    // becomes 123, then 123 / 100 = 1.23. This works only for steps that divide 1 evenly.
    const double scale = std::round(1 / step);
    return std::round(v * scale) / scale;
}

struct Pcm16 {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// A 16-bit mono PCM wave file with the 44-byte header.
Pcm16 readMonoWav(const fs::path& path) {
    auto file = readFile(path);
    if (!file) throw ToolError("cannot read " + path.string());
    auto header = parseWaveHeader(file->data(), file->size());
    // Format tag 1 is plain PCM. Everything after this point assumes one 16-bit sample per frame,
    // and the lower rate bound also keeps the division by sampleRate in runPitch away from zero.
    if (!header || header->format.formatTag != 1 || header->format.channels != 1 || header->format.bitsPerSample != 16 ||
        header->format.sampleRate < 4000 || header->format.sampleRate > 96000)
        throw ToolError(path.string() + " is not a 16-bit mono PCM wave file");
    // The header's declared length is capped by the bytes present after the header, so a truncated
    // recording is read as far as it goes: a file of 1044 bytes that declares 5000 yields 1000.
    std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(header->dataLength, static_cast<std::int64_t>(file->size()) - 44));
    return {static_cast<int>(header->format.sampleRate), prosody::samplesOf(file->data() + 44, n)};
}

// [[t, hz, st], ...]: hz 0 and st null where unvoiced.
QJsonArray contourJson(const prosody::Contour& c, const std::vector<double>& st) {
    QJsonArray frames;
    // One index runs over both the contour and st, so st must hold a value for each frame of c.
    for (std::size_t k = 0; k < c.size(); ++k) {
        QJsonArray f;
        f.append(rounded(c.timeOf(k), 0.001));
        f.append(rounded(c.hz[k], 0.01));
        // NaN in st marks an unvoiced frame. A default QJsonValue is null, so such a frame at 0.12
        // s reads [0.12, 0, null].
        f.append(std::isnan(st[k]) ? QJsonValue() : QJsonValue(rounded(st[k], 0.01)));
        frames.append(f);
    }
    return frames;
}

// Both commands build their contour output here, so a key changed here changes in "pitch" and in
// both halves of "prosody". Sizes are cast to qint64 because QJsonValue has no constructor for
// size_t.
QJsonObject contourSummary(const prosody::Contour& c, const std::vector<double>& st) {
    QJsonObject o;
    o.insert("hop", c.hop);
    o.insert("frames", static_cast<qint64>(c.size()));
    o.insert("voicedFrames", static_cast<qint64>(c.voicedCount()));
    o.insert("medianHz", rounded(prosody::medianHz(c), 0.01));
    o.insert("contour", contourJson(c, st));
    return o;
}

// Reads the file, lays the options over the tracker's defaults, tracks the pitch and prints the
// summary. Args::number yields integers, so the limits are given in whole Hz.
int runPitch(const Args& args) {
    if (args.positional().size() != 1) throw UsageError("one WAV expected");
    fs::path wav = args.positional()[0];
    Pcm16 pcm = readMonoWav(wav);
    prosody::PitchOptions options;
    if (auto v = args.number("--min-hz")) options.minHz = static_cast<double>(*v);
    if (auto v = args.number("--max-hz")) options.maxHz = static_cast<double>(*v);
    // Checked after the defaults are merged, so one option given alone is also tested against the
    // default of the other. 100 and 200 pass as exactly an octave; 100 and 199 do not.
    if (options.minHz < 30 || options.maxHz > 1000 || options.minHz * 2 > options.maxHz)
        throw UsageError("--min-hz and --max-hz take 30..1000 Hz, at least an octave apart");
    prosody::Contour c = prosody::trackPitch(pcm.samples, pcm.sampleRate, options);
    QJsonObject o = contourSummary(c, prosody::semitones(c));
    o.insert("sampleRate", pcm.sampleRate);
    // The cast makes this a floating-point division: 8000 samples at 16000 Hz give 0.5, not 0.
    o.insert("seconds", static_cast<double>(pcm.samples.size()) / pcm.sampleRate);
    printJson(o);
    return 0;
}

// The lesson's pitch marks: from its trailer, else from the speed data file beside it.
std::vector<std::int32_t> lessonMarks(const fs::path& lesson) {
    // A failure at any of the three stages (opening, trailer, marks) falls through to the speed
    // data file. Marks found in the trailer win, and the speed file is then not read.
    if (auto source = FileSource::open(lesson))
        if (auto trailer = readDataFileTrailer(*source))
            if (auto marks = readPitchMarks(*source, *trailer)) return *marks;
    auto speed = readFile(speedDataFileFor(lesson), 64u << 20);
    if (!speed || speed->size() < 4) throw ToolError(lesson.string() + " has no pitch marks (no trailer, no speed data file)");
    // The speed data starts with a 32-bit count followed by the 32-bit marks. The size test above
    // guarantees that the count itself can be read.
    ByteReader r(*speed);
    std::int64_t count = r.i32();
    std::vector<std::int32_t> marks;
    // The loop ends at the count or at the end of the data, whichever comes first: a 24-byte file
    // that claims 100 marks yields (24 - 4) / 4 = 5. A negative count yields none.
    for (std::int64_t k = 0; k < count && r.remaining() >= 4; ++k) marks.push_back(r.i32());
    return marks;
}

QJsonObject subScoreJson(const prosody::SubScore& s) {
    QJsonObject o;
    o.insert("score", s.score);
    o.insert("hint", QString::fromStdString(s.hint));
    return o;
}

// Turns frame numbers into seconds. With a hop of 0.01, frames 12 and 85 become [0.12, 0.85]. The
// hop must come from the contour the span was measured on.
QJsonArray spanJson(prosody::FrameSpan s, double hop) {
    return QJsonArray{rounded(static_cast<double>(s.begin) * hop, 0.001), rounded(static_cast<double>(s.end) * hop, 0.001)};
}

// Checks the options, loads both recordings and the lesson's marks, scores the take with
// scoreTake, then hands that score and the samples to analyseTake for the sub-scores. Nothing is
// printed until all of it has succeeded.
int runProsody(const Args& args) {
    // An option with an empty value is treated like a missing one. UsageError makes main print the
    // command's usage and exit with 2.
    auto need = [&](const char* key) {
        auto v = args.value(key);
        if (!v || v->empty()) throw UsageError(std::string(key) + " is required");
        return *v;
    };
    fs::path takeFile = need("--take"), lessonFile = need("--lesson");
    auto from = args.number("--from"), to = args.number("--to");
    if (!from || !to) throw UsageError("--from and --to are required");
    // Together these tests put both bounds within 0..INT32_MAX, since from is below to. They also
    // make the default reference length below positive.
    if (*from < 0 || *to <= *from || *to > INT32_MAX) throw UsageError("--from A --to B need 0 <= A < B");
    // Without the option the reference is as long as the chosen span: from 1000 to 5000 gives
    // 4000.
    long long refLength = args.number("--reference-length").value_or(*to - *from);

    auto take = readFile(takeFile);
    if (!take) throw ToolError("cannot read " + takeFile.string());
    auto takeHeader = parseWaveHeader(take->data(), take->size());
    // The take must match the recorder format exactly, because its rate is passed to analyseTake
    // as a fixed 11025. The lesson may have a higher rate, which the ratio below accounts for.
    if (!takeHeader || !(takeHeader->format == kRecorderFormat))
        throw ToolError(takeFile.string() + " is not an 11025 Hz 16-bit mono wave file");
    const std::size_t takeBytes = static_cast<std::size_t>(
        std::min<std::int64_t>(takeHeader->dataLength, static_cast<std::int64_t>(take->size()) - 44));

    auto lesson = readFile(lessonFile, 1u << 30);
    if (!lesson) throw ToolError("cannot read " + lessonFile.string());
    auto lessonHeader = parseWaveHeader(lesson->data(), lesson->size());
    // The lower rate limit keeps the integer ratio below at 1 or more.
    if (!lessonHeader || lessonHeader->format.channels != 1 || lessonHeader->format.bitsPerSample != 16 ||
        lessonHeader->format.sampleRate < 11025)
        throw ToolError(lessonFile.string() + " is not 16-bit mono lesson audio");
    const std::int64_t lessonData = std::min<std::int64_t>(lessonHeader->dataLength, static_cast<std::int64_t>(lesson->size()) - 44);
    const std::vector<std::int32_t> marks = lessonMarks(lessonFile);

    // The take's score, computed as the client does (the lesson read with the
    // player's rule: zeros past the data chunk).
    ScoreInputs in;
    // Take offsets count from the first data byte, and readTake adds the 44 header bytes itself.
    // Lesson offsets count from the start of the file, header included, so the two readers must
    // not be swapped.
    in.takeStart = 0;
    in.takeEnd = static_cast<std::int64_t>(takeBytes);
    in.refStart = *from;
    in.refEnd = *to;
    in.referenceLength = refLength;
    // Whole lesson samples per take sample, by integer division: 22050 / 11025 = 2.
    in.ratio = static_cast<int>(lessonHeader->format.sampleRate / kRecorderFormat.sampleRate);
    // Returns a short count at the end of the take and 0 outside it. With 1000 bytes of data, a
    // request for 256 at offset 900 copies 100.
    auto readTake = [&](std::int64_t offset, std::uint8_t* out, std::size_t n) -> std::size_t {
        if (offset < 0 || offset >= static_cast<std::int64_t>(takeBytes)) return 0;
        std::size_t got = std::min<std::size_t>(n, takeBytes - static_cast<std::size_t>(offset));
        std::memcpy(out, take->data() + 44 + offset, got);
        return got;
    };
    // Reports n bytes for each request, real or padded. With 1000 data bytes the end is 1044, so
    // 256 bytes from offset 1000 are 44 from the file and 212 zeros. The buffer is cleared first
    // so that both the early return and a partial copy leave zeros behind.
    auto readLesson = [&](std::int64_t offset, std::uint8_t* out, std::size_t n) -> std::size_t {
        std::memset(out, 0, n);
        const std::int64_t end = 44 + lessonData;
        if (offset < 44 || offset >= end) return n;
        std::memcpy(out, lesson->data() + offset, std::min<std::size_t>(n, static_cast<std::size_t>(end - offset)));
        return n;
    };
    ScoreResult existing = scoreTake(in, readTake, readLesson);

    // All of the lesson's data is converted, not just the sentence; from and to travel with it in
    // LessonSentence to mark the part that is meant.
    const std::vector<std::int16_t> lessonSamples = prosody::samplesOf(lesson->data() + 44, static_cast<std::size_t>(lessonData));
    const std::vector<std::int16_t> takeSamples = prosody::samplesOf(take->data() + 44, takeBytes);
    prosody::LessonSentence sentence{lessonSamples, static_cast<int>(lessonHeader->format.sampleRate), marks, *from, *to};
    prosody::ProsodyReport r = prosody::analyseTake(sentence, {takeSamples, 11025}, existing.score);

    QJsonObject lessonJson = contourSummary(r.lesson, r.lessonSemitones);
    lessonJson.insert("speech", spanJson(r.lessonSpeech, r.lesson.hop));
    QJsonObject takeJson = contourSummary(r.take, r.takeSemitones);
    takeJson.insert("speech", spanJson(r.takeSpeech, r.take.hop));
    QJsonObject scores;
    scores.insert("intonation", subScoreJson(r.intonation));
    scores.insert("rhythm", subScoreJson(r.rhythm));
    scores.insert("fluency", subScoreJson(r.fluency));
    const prosody::ProsodyMeasures& m = r.measures;
    // Counts go out as they are; the other measures are rounded to a step chosen for each.
    QJsonObject measures;
    measures.insert("voicedPairs", m.voicedPairs);
    measures.insert("correlation", rounded(m.correlation, 0.001));
    measures.insert("rangeRatio", rounded(m.rangeRatio, 0.001));
    measures.insert("lessonEnd", rounded(m.lessonEnd, 0.01));
    measures.insert("takeEnd", rounded(m.takeEnd, 0.01));
    measures.insert("stresses", m.stresses);
    measures.insert("stressShiftMs", rounded(m.stressShiftMs, 0.1));
    measures.insert("rateRatio", rounded(m.rateRatio, 0.001));
    measures.insert("extraPauses", m.extraPauses);
    measures.insert("extraPauseSeconds", rounded(m.extraPauseSeconds, 0.01));
    measures.insert("startSeconds", rounded(m.startSeconds, 0.01));

    // The order of the inserts has no effect on the output, as QJsonObject keeps its keys sorted.
    QJsonObject o;
    o.insert("score", existing.score);
    o.insert("alignOffset", existing.alignOffset);
    o.insert("scores", scores);
    o.insert("measures", measures);
    o.insert("lesson", lessonJson);
    o.insert("take", takeJson);
    printJson(o);
    return 0;
}

// The initialiser runs during static initialisation, which puts the commands in the table before
// main looks them up. Because of the &&, "prosody" is registered only if registering "pitch"
// returned true.
const bool registered =
    registerCommand({"pitch", "pitch WAV [--min-hz F] [--max-hz F]  F0 contour of a 16-bit mono recording (10 ms frames)",
                     runPitch}) &&
    registerCommand({"prosody",
                     "prosody --take TAKE.wav --lesson LESSON --from A --to B [--reference-length R]  both contours "
                     "and the intonation, rhythm and fluency sub-scores",
                     runProsody});

}  // namespace
}  // namespace zelk::tool
