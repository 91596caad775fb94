// render, segment and score: the audio engine driven through the simulated
// device, as the client drives it, without a window or a sound card. Also the
// inspectors of the recording file and its segment table.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <cstdio>
#include <set>

#include "Tool.h"
#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"
#include "audio/VoiceHost.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "platform/SimulatedAudio.h"

namespace zelk::tool {
namespace {

// Must run before a player or recorder is made, since it also selects the simulated backend. The
// application object is made once and never deleted; argc and argv are static because
// QCoreApplication keeps referring to them for as long as it lives.
void ensureApp() {
    static int argc = 1;
    static char name[] = "zelk-tool";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    setAudioBackend(AudioBackend::Simulated);
}

long long requireNumber(const Args& args, const std::string& key) {
    auto v = args.number(key);
    if (!v) throw UsageError(key + " is required");
    return *v;
}

// An option given with an empty value is treated like one that is absent.
std::string requireValue(const Args& args, const std::string& key) {
    auto v = args.value(key);
    if (!v || v->empty()) throw UsageError(key + " is required");
    return *v;
}

// The data chunk of a WAV file in the recorder's format (11025 Hz, 16-bit mono).
Bytes recorderWav(const fs::path& path) {
    auto file = readFile(path);
    if (!file) throw ToolError("cannot read " + path.string());
    auto header = parseWaveHeader(file->data(), file->size());
    if (!header || !(header->format == kRecorderFormat))
        throw ToolError(path.string() + " is not an 11025 Hz 16-bit mono wave file");
    // The header may promise more sound than the file holds, so the smaller length wins: a
    // promised 1000 bytes in a file of 844 gives 844 - 44 = 800.
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(header->dataLength, static_cast<std::int64_t>(file->size() - 44)));
    return Bytes(file->begin() + 44, file->begin() + 44 + static_cast<std::ptrdiff_t>(n));
}

// The speed data file from the lesson file's trailer, as the lesson loader
// writes it. False when the file has no readable trailer or marks.
int runRender(const Args& args) {
    // Arguments are checked before any audio object exists, so a usage error leaves no output
    // behind. After that the order matters: configure the simulated device, open the player's
    // files, set speed, noise level and range, then play until an end message arrives.
    if (args.positional().size() != 1) throw UsageError("one LESSON expected");
    fs::path lesson = args.positional()[0];
    long long from = requireNumber(args, "--from"), to = requireNumber(args, "--to");
    long long speed = args.number("--speed").value_or(psNormal);
    long long level = args.number("--level").value_or(0);
    fs::path out = requireValue(args, "--out");
    if (speed < 0 || speed > 12) throw UsageError("--speed takes 0..12");
    if (level < 0 || level > 9) throw UsageError("--level takes 0..9");
    ensureApp();

    fs::path speedFile = speedDataFileFor(lesson);
    // A lesson without pitch marks is still rendered. The warning goes to stderr, apart from the
    // JSON result.
    if (!ensureSpeedDataFile(lesson))
        std::fprintf(stderr, "zelk-tool render: no pitch marks in %s; playing at normal speed\n", lesson.string().c_str());

    SimulatedAudioConfig config;
    config.outputWav = out;
    SimulatedAudio::configure(config);
    WavePlayer player;
    player.Filename = lesson;
    player.SpeedDataFile = speedFile;
    // The file names, this one included, are set before OpenFiles, and whether lesson and noise
    // could be opened is asked afterwards.
    if (auto noise = args.value("--noise")) player.NoiseName = *noise;
    player.OpenFiles();
    if (!player.Opened()) throw ToolError("cannot open " + lesson.string());
    if (args.has("--noise") && !player.NoiseOpened()) throw ToolError("cannot open the noise file");
    player.SetPlaySpeed(static_cast<int>(speed));
    player.NoiseMixVol = static_cast<NoiseLevel>(level);
    int endMessage = 0;
    // Both ways a range can end, done and overrun, set endMessage. It is the stop condition of the
    // run below and is reported, so the caller can tell the two apart.
    player.OnNotify = [&](const WindowMessageEvent& m, bool&) {
        if (m.number() == PlayDoneMessage || m.number() == PlayOverrunMessage) endMessage = m.number();
    };
    // The arguments are 64-bit and are clamped to the 32-bit range before the cast, so 3000000000
    // becomes 2147483647 instead of wrapping to a negative position.
    player.SetPlayStart(static_cast<LessonBytes>(std::clamp<long long>(from, INT32_MIN, INT32_MAX)));
    player.SetPlayEnd(static_cast<LessonBytes>(std::clamp<long long>(to, INT32_MIN, INT32_MAX)));
    player.Play();
    int buffers = SimulatedAudio::run(INT32_MAX, [&] { return endMessage != 0; });
    SimulatedAudio::closeOutput();
    std::uint64_t bytes = SimulatedAudio::outputBytes();
    // With no bytes played, a wave file of just a header is written here, so a successful render
    // leaves a file at --out even for an empty result.
    if (bytes == 0 && !writeFile(out, makeWaveHeader(player.Format(), 0))) throw ToolError("cannot write " + out.string());

    QJsonObject o;
    o.insert("out", QString::fromStdString(out.string()));
    // Start, end and speed are read back from the player, so the JSON shows the values it holds
    // and not just the arguments.
    o.insert("playStart", player.PlayStart());
    o.insert("playEnd", player.PlayEnd());
    o.insert("speed", static_cast<int>(player.PlaySpeed()));
    // Without an open noise file the level has no effect and is reported as 0, whatever --level
    // said.
    o.insert("noiseLevel", static_cast<int>(player.NoiseOpened() ? level : 0));
    o.insert("buffers", buffers);
    o.insert("bytes", static_cast<qint64>(bytes));
    o.insert("seconds", static_cast<double>(bytes) / player.Format().bytesPerSecond);
    o.insert("endMessage", endMessage);
    printJson(o);
    return 0;
}

// Receives the input device's MM_WIM_DATA for play --record: checks order and
// thread, queues each buffer again while recording.
class InputTap : public QObject {
public:
    // The buffers and their memory live inside this object while the device holds pointers to
    // them, so the object must stay in place for as long as the device is open.
    std::array<WaveBuffer, 4> headers{};
    std::array<std::array<std::uint8_t, kDeviceBufferBytes>, 4> memory{};
    // Declared after the buffers on purpose to be kept so: members are destroyed in reverse order,
    // and the device therefore goes before the memory it points into.
    std::unique_ptr<WaveIn> device = createWaveIn();
    int buffers = 0, outOfOrder = 0, offThread = 0;
    std::uint64_t bytes = 0;
    // Cleared before the device is reset, so that buffers coming back are counted but not queued
    // again.
    bool requeue = true;

    bool start() {
        // This object is named as the receiver, so the device's notices arrive in event() below.
        if (!device->open(kRecorderFormat, this)) return false;
        // All buffers are queued before the device starts, so the first sound has somewhere to go.
        // Each carries its index in user, which the order check compares.
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].data = memory[i].data();
            headers[i].capacity = kDeviceBufferBytes;
            headers[i].user = static_cast<std::intptr_t>(i);
            device->addBuffer(&headers[i]);
        }
        return device->start();
    }
    // Events of other types go on to QObject. Of the window messages only MM_WIM_DATA is handled,
    // with the returned buffer's address in lParam.
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        if (m.number() != MM_WIM_DATA) return false;
        auto* b = reinterpret_cast<WaveBuffer*>(m.lParam());
        // The notice count, taken before it is raised, says which buffer is due: the fifth notice
        // comes with buffers at 4, and 4 % 4 expects buffer 0 again.
        if (b->user != buffers % 4) ++outOfOrder;
        if (QThread::currentThread() != thread()) ++offThread;
        ++buffers;
        bytes += b->length;
        // The length has been added up by now; once queued again, the buffer belongs to the device
        // and must not be read here.
        if (requeue) device->addBuffer(b);
        return true;
    }
    // Counts the buffers whose in-queue flag is still set; asked after a reset to see whether the
    // device gave all of them back.
    int stillQueued() const {
        return static_cast<int>(std::count_if(headers.begin(), headers.end(), [](const WaveBuffer& b) { return b.flags & WhdrInQueue; }));
    }
};

// The player on the real sound device (PortAudio), for a manual check on a
// machine with a sound card or a sound server: the buffers' order, the thread
// their notices arrive on, Stop, and optionally a recording beside it.
int runPlay(const Args& args) {
    // Plays a range on the real device while counting what comes back, then reports the counts as
    // JSON. It judges only the timeout itself: wrong order or a wrong thread shows up in the
    // numbers, not in the exit code.
    if (args.positional().size() != 1) throw UsageError("one LESSON expected");
    fs::path lesson = args.positional()[0];
    long long from = requireNumber(args, "--from"), to = requireNumber(args, "--to");
    long long speed = args.number("--speed").value_or(psNormal);
    long long level = args.number("--level").value_or(0);
    long long stopAfter = args.number("--stop-after").value_or(-1);
    long long timeoutMs = args.number("--timeout-ms").value_or(120000);
    if (speed < 0 || speed > 12) throw UsageError("--speed takes 0..12");
    if (level < 0 || level > 9) throw UsageError("--level takes 0..9");
    // The application object is made here and not through ensureApp, because that would select the
    // simulated backend.
    static int argc = 1;
    static char name[] = "zelk-tool";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    setAudioBackend(AudioBackend::PortAudio);
    if (portAudioOutputDevices() == 0) throw ToolError("no sound output device");

    // Creating the tap also creates its input device, so it stands after the choice of backend.
    // The device is opened only with --record.
    InputTap input;
    bool recording = args.has("--record");
    if (recording && !input.start()) throw ToolError("cannot open the sound input device");

    WavePlayer player;
    player.Filename = lesson;
    player.SpeedDataFile = speedDataFileFor(lesson);
    if (auto noise = args.value("--noise")) player.NoiseName = *noise;
    player.OpenFiles();
    if (!player.Opened()) throw ToolError("cannot open " + lesson.string() + " on the sound device");
    player.SetPlaySpeed(static_cast<int>(speed));
    player.NoiseMixVol = static_cast<NoiseLevel>(level);
    // Buffers in the order they came back, repeats included; both the --stop-after count and the
    // order check are taken from this list.
    std::vector<const WaveBuffer*> returned;
    int endMessages = 0, offThread = 0, lastEnd = 0;
    std::uint64_t bytes = 0;
    player.OnNotify = [&](const WindowMessageEvent& m, bool&) {
        // Notices are expected on the thread the player lives on; any other is counted, not
        // refused.
        if (QThread::currentThread() != player.thread()) ++offThread;
        if (m.number() == MM_WOM_DONE) {
            auto* b = reinterpret_cast<const WaveBuffer*>(m.lParam());
            returned.push_back(b);
            bytes += b->length;
        } else if (m.number() == PlayDoneMessage || m.number() == PlayOverrunMessage) {
            ++endMessages;
            lastEnd = m.number();
        }
    };
    player.SetPlayStart(static_cast<LessonBytes>(std::clamp<long long>(from, INT32_MIN, INT32_MAX)));
    player.SetPlayEnd(static_cast<LessonBytes>(std::clamp<long long>(to, INT32_MIN, INT32_MAX)));
    QElapsedTimer clock;
    clock.start();
    player.Play();
    bool stopped = false, timedOut = false;
    // Three ways out: an end message, enough returned buffers for --stop-after, or the timeout.
    // The messages must be pumped here, since no event loop is running.
    while (endMessages == 0 && !stopped) {
        processPendingMessages();
        // The default of -1 never stops, and 0 stops in the first round. One round can deliver
        // several notices, so the comparison is "at least": with --stop-after 5 the list may
        // already hold 6.
        if (stopAfter >= 0 && static_cast<long long>(returned.size()) >= stopAfter) {
            player.Stop();
            stopped = true;
        } else if (clock.elapsed() > timeoutMs) {
            timedOut = true;
            player.Stop();
            break;
        }
        // A short sleep keeps the loop from taking a whole processor while it waits.
        QThread::msleep(1);
    }
    // Late notices (there should be none after the end message) are counted too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        processPendingMessages();
        QThread::msleep(5);
    }
    // Taken after the settling time, so wallSeconds includes those 300 ms and is not the bare
    // playing time.
    qint64 elapsed = clock.elapsed();

    // The four buffers cycle: each return is the buffer returned four before.
    std::set<const WaveBuffer*> distinct(returned.begin(), returned.end());
    int outOfOrder = 0;
    // The first four returns have nothing to be compared with. For A B C D A C the sixth, C, is
    // compared with B and counts as one out of order.
    for (std::size_t i = 4; i < returned.size(); ++i)
        if (returned[i] != returned[i - 4]) ++outOfOrder;
    // Looks at each buffer once, however often it returned, and does so before CloseFiles while
    // the player still has its device.
    int stillQueued = static_cast<int>(std::count_if(distinct.begin(), distinct.end(), [](const WaveBuffer* b) { return b->flags & WhdrInQueue; }));

    QJsonObject o;
    o.insert("backend", "portaudio");
    o.insert("playStart", player.PlayStart());
    o.insert("playEnd", player.PlayEnd());
    o.insert("speed", static_cast<int>(player.PlaySpeed()));
    o.insert("buffersReturned", static_cast<int>(returned.size()));
    o.insert("distinctBuffers", static_cast<int>(distinct.size()));
    o.insert("returnedOutOfOrder", outOfOrder);
    o.insert("noticesOffUiThread", offThread);
    o.insert("bytesPlayed", static_cast<qint64>(bytes));
    o.insert("secondsOfAudio", static_cast<double>(bytes) / player.Format().bytesPerSecond);
    o.insert("wallSeconds", static_cast<double>(elapsed) / 1000);
    o.insert("stopped", stopped);
    o.insert("timedOut", timedOut);
    o.insert("endMessages", endMessages);
    o.insert("endMessage", lastEnd);
    o.insert("buffersStillQueued", stillQueued);
    o.insert("playedPos", static_cast<qint64>(player.PlayedPos()));
    // Comes after the last value read from the player, so position and format are taken while its
    // files are open.
    player.CloseFiles();
    if (recording) {
        // Order matters: were requeue still set, the tap would queue each buffer again as the
        // reset hands it back.
        input.requeue = false;
        input.device->reset();
        // Twenty rounds of 5 ms, about a tenth of a second, let the notices of the reset arrive
        // before the counts are read.
        for (int i = 0; i < 20; ++i) {
            processPendingMessages();
            QThread::msleep(5);
        }
        QJsonObject r;
        r.insert("buffers", input.buffers);
        r.insert("bytes", static_cast<qint64>(input.bytes));
        r.insert("outOfOrder", input.outOfOrder);
        r.insert("noticesOffUiThread", input.offThread);
        r.insert("buffersStillQueuedAfterReset", input.stillQueued());
        input.device->close();
        o.insert("record", r);
    }
    printJson(o);
    // The JSON is printed in either case; only a timeout gives exit code 1, while a stop asked for
    // by --stop-after counts as success.
    return timedOut ? 1 : 0;
}

// A number without a name gives an empty string, never null, so the result can go straight into
// the JSON.
const char* messageName(int n) {
    switch (n) {
    case PlayDoneMessage: return "PlayDoneMessage";
    case PlayOverrunMessage: return "PlayOverrunMessage";
    case VoiceStartMessage: return "VoiceStartMessage";
    case RecordDoneMessage: return "RecordDoneMessage";
    case VoiceTimeoutMessage: return "VoiceTimeoutMessage";
    default: return "";
    }
}

// One compact object per line, so the messages of a run can be read one by one, with the summary
// as the last line.
void printLine(const QJsonObject& o) {
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
}

// Feeds a microphone file through the simulated input into a real recorder. Each message of the
// recorder is printed as it comes, followed by a summary of the chosen segment.
int runSegment(const Args& args) {
    fs::path input = requireValue(args, "--input");
    fs::path recordFile = requireValue(args, "--record-file");
    Bytes mic = recorderWav(input);
    ensureApp();
    SimulatedAudioConfig config;
    config.inputData = mic;
    SimulatedAudio::configure(config);

    WaveRecorder rec;
    rec.Filename = recordFile;
    rec.SegName = recordFile;
    // Appends to the name without a separator: "user.zelk" gets the segment table "user.zelks".
    rec.SegName += "s";
    rec.OpenDevice();
    if (!rec.Opened()) throw ToolError("cannot open the recording file " + recordFile.string());
    // The three detection settings are touched only when their option is given; otherwise the
    // recorder keeps its own values.
    if (auto e = args.number("--energy")) rec.SetRecEnergy(static_cast<int>(*e));
    if (auto ms = args.number("--silence-ms")) rec.SetRecLast(static_cast<int>(*ms));
    if (auto ms = args.number("--wait-ms")) rec.SetRecWaitTime(static_cast<int>(*ms));
    rec.ReferenceBytes = static_cast<RecorderBytes>(args.number("--reference-bytes").value_or(0));
    rec.ForceStart = args.has("--force-start");
    // Numbered from 1. Segments are added until this one exists, up to 100000, and the number is
    // then read back from the recorder: if it did not take it, that is a usage error.
    int segment = static_cast<int>(args.number("--segment").value_or(1));
    while (rec.SegmentCount() < segment && segment <= 100000) rec.NewSegment();
    rec.SetCurSegNo(segment);
    if (rec.CurSegNo() != segment) throw UsageError("--segment must be 1 or more");

    int buffers = 0;
    rec.OnNotify = [&](const WindowMessageEvent& m, bool&) {
        if (m.number() == MM_WIM_DATA) {
            // Counts delivered input buffers. The count dates each message below and also tells
            // the run when the input is used up.
            ++buffers;
        } else if (m.number() >= PlayDoneMessage && m.number() <= VoiceTimeoutMessage) {
            QJsonObject line;
            line.insert("buffer", buffers);
            line.insert("message", m.number());
            line.insert("name", messageName(m.number()));
            printLine(line);
        }
    };
    rec.StartRecording();
    // Rounded up, so a last, partly filled buffer counts too: with buffers of 1000 bytes, 2500
    // bytes would need (2500 + 999) / 1000 = 3.
    const int inputBuffers = static_cast<int>((mic.size() + kDeviceBufferBytes - 1) / kDeviceBufferBytes);
    // Runs until the recorder stops by itself or the whole input has been delivered, whichever
    // comes first.
    SimulatedAudio::run(INT32_MAX, [&] { return !rec.Recording() || buffers >= inputBuffers; });
    // Must be read before StopAll, so that it tells how the take itself ended and not that it was
    // stopped here.
    bool ended = rec.DetectState() == 2;
    rec.StopAll();  // a take still running at the end of the input is not entered

    SegmentFile::Span span;
    rec.GetSegment(segment, span);
    QJsonObject o;
    o.insert("segment", segment);
    o.insert("buffers", buffers);
    o.insert("takeEnded", ended);
    o.insert("start", span.start);
    o.insert("end", span.end);
    o.insert("recordedBytes", ended ? rec.RecordedBytes() : 0);
    printLine(o);
    rec.CloseDevice();
    return 0;
}

int runScore(const Args& args) {
    fs::path takeFile = requireValue(args, "--take");
    fs::path lesson = requireValue(args, "--lesson");
    long long from = requireNumber(args, "--from"), to = requireNumber(args, "--to");
    // Unless given, the reference is as long as the range: from 1000 to 45100 makes 44100.
    long long refLength = args.number("--reference-length").value_or(to - from);
    Bytes take = recorderWav(takeFile);
    ensureApp();
    SimulatedAudio::configure({});
    // Holds the recording file and is deleted with its contents at the end of the function. It is
    // declared before the voice host, so the host is destroyed first.
    QTemporaryDir dir;
    if (!dir.isValid()) throw ToolError("cannot make a temporary folder");
    VoiceHost voice;
    voice.init(fs::path(dir.path().toStdString()) / "user.zelk", lesson, {});
    if (!voice.player()->Opened()) throw ToolError("cannot open " + lesson.string());
    // The take is entered as segment 1, and the same number is passed to score() below.
    if (!voice.recorder()->EnterTake(1, take.data(), take.size())) throw ToolError("cannot enter the take");
    voice.values().ReferenceLength = static_cast<std::int32_t>(refLength);
    // Filled in by score() through a reference; -1 stands in the output if it is left untouched.
    std::int32_t offset = -1;
    int score = voice.score(offset, 1, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
    voice.closeAll();
    QJsonObject o;
    o.insert("score", score);
    o.insert("alignOffset", offset);
    printJson(o);
    return 0;
}

// The 32-bit unsigned fields are cast to qint64 because QJsonValue has no constructor for them and
// the call would be ambiguous.
QJsonObject formatJson(const WaveFormat& f) {
    QJsonObject o;
    o.insert("formatTag", f.formatTag);
    o.insert("channels", f.channels);
    o.insert("sampleRate", static_cast<qint64>(f.sampleRate));
    o.insert("bytesPerSecond", static_cast<qint64>(f.bytesPerSecond));
    o.insert("blockAlign", f.blockAlign);
    o.insert("bitsPerSample", f.bitsPerSample);
    return o;
}

bool looksLikeRecording(const fs::path&, const Bytes& head) {
    // The recorder's header has "DATA" in capitals at offset 40, where an ordinary wave file keeps
    // its data length. The size is tested first, since the reads go up to byte 44.
    return head.size() >= 44 && std::string(head.begin() + 40, head.begin() + 44) == "DATA" &&
           ByteReader(head.data() + 24, 4).u32() == 11025;
}

QJsonObject inspectRecording(const fs::path& file, const Args&) {
    auto head = readFileAt(file, 0, 44);
    if (!head || head->size() < 44) throw ToolError("shorter than the 44-byte header");
    ByteReader r(*head);
    r.seek(20);
    // Braces evaluate their items from left to right, so the six reads follow the order of the
    // file, from offset 20 to 36. Parentheses would not promise that order.
    WaveFormat f{r.u16(), r.u16(), r.u32(), r.u32(), r.u16(), r.u16()};
    // The reader now stands at offset 36: in this header the length comes before the "DATA" tag.
    std::int64_t dataLength = r.u32();
    std::int64_t size = fileSizeOf(file);
    QJsonObject o;
    o.insert("fileSize", static_cast<qint64>(size));
    o.insert("dataLength", static_cast<qint64>(dataLength));
    o.insert("dataLengthMatchesFile", dataLength == size - 44);
    o.insert("storedFormat", formatJson(f));
    // Computed from the file size and the recorder's fixed format, not from the stored length or
    // format, so it holds even when the header disagrees.
    o.insert("seconds", static_cast<double>(size - 44) / kRecorderFormat.bytesPerSecond);
    return o;
}

bool looksLikeSegments(const fs::path& file, const Bytes& head) {
    // Same extension as the speed data file, whose size is exactly 4 + 4 x count
    // (and the tag naming its data file behind the marks).
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".zelks" || head.size() < 4) return false;
    std::int64_t count = ByteReader(head.data(), 4).i32();
    // With a count of 10 a speed data file has 4 + 40 = 44 bytes, while a segment table with
    // entries of 8 bytes has 84. The size alone does not settle it, as a tag may follow the marks,
    // so that is looked for too.
    return fileSizeOf(file) != 4 + 4 * count && !readSpeedDataTag(file);
}

QJsonObject inspectSegments(const fs::path& file, const Args&) {
    auto data = readFile(file, 64u << 20);
    if (!data || data->size() < 4) throw ToolError("shorter than the 4-byte count");
    ByteReader r(*data);
    std::int32_t count = r.i32();
    // Whole entries really present, whatever the count claims: a file of 30 bytes holds (30 - 4) /
    // 8 = 3. The loop stops at the smaller of the two numbers.
    std::int64_t stored = static_cast<std::int64_t>((data->size() - 4) / 8);
    QJsonArray takes;
    std::int64_t empty = 0, bytes = 0;
    for (std::int64_t k = 1; k <= std::min<std::int64_t>(count, stored); ++k) {
        std::int32_t start = r.i32(), end = r.i32();
        // An end of 0 marks a segment without a take; it is counted but not listed.
        if (end == 0) {
            ++empty;
            continue;
        }
        QJsonObject t;
        t.insert("segment", static_cast<qint64>(k));
        t.insert("start", start);
        t.insert("end", end);
        t.insert("length", static_cast<qint64>(end) - start);
        // Widened to 64 bits before subtracting, so odd values in the file cannot overflow.
        bytes += static_cast<qint64>(end) - start;
        takes.append(t);
    }
    QJsonObject o;
    o.insert("count", count);
    o.insert("entriesStored", static_cast<qint64>(stored));
    // Segments counted but not stored have no take either: a count of 5 with 3 stored entries adds
    // 2. The maximum keeps surplus entries from making the number negative.
    o.insert("withoutTake", static_cast<qint64>(empty + std::max<std::int64_t>(count - stored, 0)));
    o.insert("takeBytes", static_cast<qint64>(bytes));
    o.insert("takes", takes);
    return o;
}

// The initialiser runs at program start and enters the commands and inspectors. The && chain stops
// at the first registration that returns false, so the later ones would then not be made.
const bool registered =
    registerCommand({"render",
                     "render LESSON --from A --to B [--speed 0..12] [--noise FILE --level 0..9] --out OUT.wav  "
                     "play a range through the player into a WAV",
                     runRender}) &&
    registerCommand({"play",
                     "play LESSON --from A --to B [--speed 0..12] [--noise FILE --level 0..9] [--record] "
                     "[--stop-after N] [--timeout-ms MS]  play a range on the sound device (PortAudio) and check "
                     "its buffers",
                     runPlay}) &&
    registerCommand({"segment",
                     "segment --input MIC.wav --record-file FILE [--energy E] [--silence-ms MS] [--wait-ms MS] "
                     "[--reference-bytes R] [--force-start] [--segment K]  feed a microphone WAV to the recorder",
                     runSegment}) &&
    registerCommand({"score",
                     "score --take TAKE.wav --lesson LESSON --from A --to B [--reference-length R]  score a take",
                     runScore}) &&
    registerInspector({"recording", 0, looksLikeRecording, inspectRecording}) &&
    registerInspector({"segments", -1, looksLikeSegments, inspectSegments});

}  // namespace
}  // namespace zelk::tool
