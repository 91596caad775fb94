// A scripted study session on a data folder, run by the crash campaign and
// killed at a random moment: it enters lessons, makes takes with the real
// recorder on the simulated microphone, answers, earns points, drills words,
// saves, downloads a lesson and compacts the recordings, over and over. After
// each action the client acknowledges (a take ended, a save returned) it
// appends one line to the acknowledgement log, which the campaign checks
// against the files after the kill.
//
//   crash_session DATA_DIR ACK_LOG PACKAGE
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "app/ClientModel.h"
#include "audio/MediaConversion.h"
#include "audio/WaveRecorder.h"
#include "common/Files.h"
#include "library/LessonLibrary.h"
#include "library/WordRecords.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

using namespace zelk;

namespace {

constexpr int kBufferSamples = 2048;

// One take's microphone: a little silence, voice, then silence that ends it.
Bytes takeInput(int voiceBuffers) {
    Bytes b;
    auto put = [&](bool voice, int buffers) {
        for (int i = 0; i < buffers * kBufferSamples; ++i) {
            std::int16_t v = voice ? static_cast<std::int16_t>((i % 4 < 2 ? 1 : -1) * (5000 + (i * 7) % 3000)) : 0;
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    };
    put(false, 2);
    put(true, voiceBuffers);
    put(false, 12);
    return b;
}

class AckLog {
public:
    explicit AckLog(const char* path) : fd_(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
    // One write per line: a kill leaves whole lines, at most the last one torn.
    void line(const std::string& text) {
        std::string l = text + "\n";
        if (fd_ >= 0 && ::write(fd_, l.data(), l.size()) < 0) std::perror("ack log");
    }

private:
    int fd_;
};

std::uint64_t takeHash(WaveRecorder& rec, int k, std::int64_t* length) {
    SegmentFile::Span s;
    if (!rec.GetSegment(k, s) || s.end <= s.start) return 0;
    Bytes b(static_cast<std::size_t>(s.end - s.start));
    b.resize(rec.ReadRecording(s.start, b.data(), b.size()));
    *length = static_cast<std::int64_t>(b.size());
    return fnv1a64(b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crash_session DATA_DIR ACK_LOG PACKAGE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    setAudioBackend(AudioBackend::Simulated);
    // One fixed day: no decay between the runs, so points only grow.
    FakeClock clock(encodeDateTime(2026, 5, 4, 10, 0, 0));
    setAppClock(&clock);
    const AppDir dir{fs::path(argv[1])};
    AckLog ack(argv[2]);
    const fs::path package = argv[3];

    ClientModel model(dir, nullptr);
    if (!model.setUp()) return 3;
    WaveRecorder rec;
    rec.Filename = dir.path("User/user.zelk");
    rec.SegName = rec.Filename;
    rec.SegName += "s";
    rec.OpenDevice();
    if (!rec.Opened()) return 4;
    rec.SetRecLast(1000);
    ConversionContext conversion;
    conversion.appDir = dir;
    conversion.library = &model.library;
    ack.line("start");

    for (int i = 0;; ++i) {
        const int lessons = static_cast<int>(model.library.lessons.size());
        if (lessons == 0) return 5;
        const int index = 1 + i % lessons;
        if (!loadLesson(model.library, dir, index, model.lesson)) return 6;
        if (!model.studyFile.LoadLessonStudy(model.library, model.lesson, model.lessonStudy).empty()) return 7;
        StudyRecord& study = model.library.lessons[static_cast<std::size_t>(index - 1)].study;

        // A take into a new segment, kept in the sentence's record.
        rec.NewSegment();
        const int segment = rec.CurSegNo();
        SimulatedAudioConfig input;
        input.inputData = takeInput(3 + i % 5);
        SimulatedAudio::configure(input);
        rec.StartRecording();
        SimulatedAudio::run(200, [&] { return !rec.Recording(); });
        std::int64_t length = 0;
        if (std::uint64_t hash = takeHash(rec, segment, &length); hash != 0)
            ack.line("take " + std::to_string(segment) + " " + std::to_string(length) + " " + std::to_string(hash));
        if (!model.lessonStudy.sentences.empty()) {
            SentenceStudy& s = model.lessonStudy.sentences[static_cast<std::size_t>(i) % model.lessonStudy.sentences.size()];
            s.segments[0] = segment;
            s.bestScore = static_cast<std::uint8_t>(std::min(120, s.bestScore + 1));
            s.takeCount += 1;
        }
        // An answer earns a point.
        study.points = static_cast<std::uint16_t>(std::min<int>(study.level, study.points + 1));

        // A word drilled.
        auto& words = model.words.table.entries;
        if (!words.empty()) {
            WordEntry& w = words[static_cast<std::size_t>(i) % words.size()];
            w.spellScore = static_cast<std::int8_t>(std::min(100, w.spellScore + 1));
            if (model.saveWordRecords())
                ack.line("word " + std::to_string(i % words.size()) + " " + std::to_string(w.spellScore));
        }
        if (model.saveSettingsAndStudy().empty())
            ack.line("points " + std::to_string(study.lessonId) + " " + std::to_string(study.points));

        if (i % 5 == 4) {  // a download of a lesson the learner may have already
            const fs::path arrived = dir.path("Download") / package.filename();
            if (copyFile(package, arrived) && convertPackageNow(arrived, conversion).converted)
                ack.line("download " + convertedDataFilePath(arrived).filename().string());
        }
        if (i % 9 == 8 && rec.CompactFile()) ack.line("compact");
    }
}
