/*
 * Makes a lesson in two steps: prepareImport turns the chosen files into an ImportDraft in memory,
 * and installImport stores that draft as a data file and as entries of the book of own material.
 * Sentence times come from speech synthesis when there is no media, from pauses in the voice for a
 * plain text, or from subtitle cues otherwise. The draft counts in samples, and installImport
 * converts to bytes when it fills the records. In between, moveBoundary can shift single edges. A
 * progress callback that returns false while work is going on cancels either step, and the result
 * then carries cancelled instead of a message.
 */
#include "import/MaterialImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "authoring/LessonWriter.h"
#include "authoring/PitchMarks.h"
#include "authoring/Speech.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "import/AudioPauses.h"
#include "import/CueTimeline.h"
#include "import/PlainText.h"
#include "import/TextEncoding.h"
#include "library/BookList.h"
#include "library/LessonLibrary.h"

namespace zelk::importer {

namespace {

constexpr std::uint64_t kMaxTextFileBytes = 64u << 20;
// Positions are signed 32-bit bytes; leave room for a song's accompaniment.
constexpr std::uint64_t kMaxAudioSamples = 0x3FFFFFFFull / 2;
constexpr std::size_t kMaxTextBytes = 1000;  // of one sentence's text, GBK
constexpr double kSongGapSeconds = 0.5;
constexpr std::int64_t kPitchChunk = 30 * kLessonRate;

std::string nameOf(const fs::path& p) { return p.stem().string(); }

// On failure message holds the full text for the learner, with what naming the kind of file, so
// callers can return at once.
std::optional<std::string> readText(const fs::path& path, std::string& message, const char* what) {
    auto bytes = readFile(path, kMaxTextFileBytes);
    if (!bytes) {
        message = std::string("无法打开") + what + "：" + path.filename().string();
        return std::nullopt;
    }
    auto text = decodeText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!text) {
        message = std::string(what) + "的编码无法识别（应为 UTF-8、UTF-16 或 GBK 文本）：" + path.filename().string();
        return std::nullopt;
    }
    return std::move(text->utf8);
}

double rms(const std::vector<std::int16_t>& v) {
    double s = 0;
    for (std::int16_t x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

// Text with no audio: spoken sentence by sentence with the pauses of the
// bundled lessons.
bool speakText(const std::vector<Bilingual>& text, ImportDraft& draft, const ImportProgress& progress,
               std::string& message) {
    authoring::Voice voice;
    authoring::appendSilence(draft.audio, 0.5);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Chinese-only entries are not spoken and get no sentence, so the draft can end up empty;
        // prepareImport checks for that.
        if (text[i].english.empty()) continue;
        if (i > 0) authoring::appendSilence(draft.audio, 0.7);
        authoring::Spoken s;
        try {
            s = authoring::speakInto(draft.audio, text[i].english, voice);
        } catch (const std::exception&) {
            message = "无法用 espeak-ng 朗读文本（请确认已安装 espeak-ng）";
            return false;
        }
        // Spoken positions are halved into samples, the unit of the draft; installImport doubles
        // them again.
        draft.sentences.push_back({s.start / 2, (s.start + s.length) / 2, text[i].english, text[i].chinese, 0});
        // Returning false with message still empty is how prepareImport tells a cancel from a
        // failure.
        if (progress && !progress(0.95 * double(i + 1) / double(text.size()))) return false;
    }
    authoring::appendSilence(draft.audio, 0.8);
    return true;
}

std::string partTitle(const std::string& title, std::size_t part, std::size_t parts) {
    return parts == 1 ? title : title + " (" + std::to_string(part + 1) + "/" + std::to_string(parts) + ")";
}

// Pitch marks piece by piece (cut at a quiet point near every 30 s), so a
// long file reports progress and never needs more than one piece's frames.
bool markAll(const std::vector<std::int16_t>& audio, std::vector<std::int32_t>& marks, const ImportProgress& progress) {
    const QuietMap quiet(audio);
    const auto n = static_cast<std::int64_t>(audio.size());
    std::int64_t at = 0;
    while (at < n) {
        // A rest of up to 45 s is taken whole, so no tiny last piece arises: 100 s are cut near 30
        // and 60, and the last 40 stay together. Each cut lies at least 28 s past at, so the loop
        // moves on.
        std::int64_t end = n - at <= kPitchChunk * 3 / 2 ? n
                                                          : quiet.quietest(at + kPitchChunk, at + kPitchChunk - 2 * kLessonRate,
                                                                           at + kPitchChunk + 2 * kLessonRate);
        authoring::Pcm piece(audio.begin() + at, audio.begin() + end);
        // Puts a mark at the seam between pieces, unless the last one already lies there or
        // beyond; positions are bytes, hence twice at.
        if (at > 0 && (marks.empty() || marks.back() < 2 * at)) marks.push_back(static_cast<std::int32_t>(2 * at));
        for (std::int32_t m : authoring::pitchMarks(piece)) marks.push_back(m + static_cast<std::int32_t>(2 * at));
        at = end;
        if (progress && !progress(0.9 * double(at) / double(n))) return false;
    }
    return true;
}

}  // namespace

// Converts character by character so that the cut never splits a GBK pair. Control characters and
// characters without a GBK form are left out, and a tab becomes a space. With maxBytes 5, three
// two-byte characters give 4 bytes, as the third would make 6.
std::string gbkText(const std::string& utf8, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::string_view ch(utf8.data() + i, std::min(n, utf8.size() - i));
        i += n;
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t') out += static_cast<char>(c == '\t' ? ' ' : c);
        } else if (auto g = utf8ToGbk(ch)) {
            if (out.size() + g->size() > maxBytes) break;
            out += *g;
        }
        // Only a single-byte character can get here over the limit, by exactly one byte, so
        // pop_back removes just that character.
        if (out.size() > maxBytes) {
            out.pop_back();
            break;
        }
    }
    return out;
}

bool isSubtitleFileName(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".srt" || ext == ".vtt" || ext == ".lrc" || ext == ".ass" || ext == ".ssa";
}

// The first file of each kind wins, and whatever is neither subtitle nor .txt counts as media. For
// a.srt, b.txt and c.mp4, b.txt goes to ignored because the subtitles already give the times.
ImportSource importSourceOf(const std::vector<fs::path>& files, std::vector<fs::path>* ignored) {
    ImportSource s;
    for (const fs::path& f : files) {
        std::string ext = f.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        fs::path* slot = isSubtitleFileName(f) ? &s.subtitles : ext == ".txt" ? &s.text : &s.media;
        // One timing source: a subtitle file and a text exclude each other.
        const bool taken = !slot->empty() || (slot == &s.subtitles && !s.text.empty()) ||
                           (slot == &s.text && !s.subtitles.empty());
        if (taken) {
            if (ignored) ignored->push_back(f);
            continue;
        }
        *slot = f;
    }
    return s;
}

PrepareResult prepareImport(const ImportSource& source, const ImportProgress& progress) {
    PrepareResult r;
    ImportDraft& d = r.draft;
    auto failed = [&](std::string message) {
        r.message = std::move(message);
        return r;
    };
    // Subtitles and text first: a file that does not parse is reported at
    // once, before minutes of decoding.
    std::optional<SubtitleParse> subs;
    std::vector<Bilingual> text;
    if (!source.subtitles.empty()) {
        auto utf8 = readText(source.subtitles, r.message, "字幕文件");
        if (!utf8) return r;
        auto format = detectSubtitleFormat(*utf8, source.subtitles.filename().string());
        if (!format) return failed("无法识别字幕格式（支持 SRT、WebVTT、LRC 和 ASS/SSA）：" + source.subtitles.filename().string());
        subs = parseSubtitles(*utf8, *format);
        if (!subs->ok) return failed("字幕文件无法解析，" + subs->message + "（" + source.subtitles.filename().string() + "）");
    } else if (!source.text.empty()) {
        auto utf8 = readText(source.text, r.message, "文本文件");
        if (!utf8) return r;
        text = splitPlainText(*utf8);
        if (text.empty()) return failed("文本文件中没有句子：" + source.text.filename().string());
    }
    d.title = !source.title.empty() ? source.title : nameOf(!source.media.empty() ? source.media : source.text);

    if (source.media.empty()) {
        if (text.empty()) return failed("请选择媒体文件，或一个文本文件");
        if (!speakText(text, d, progress, r.message)) {
            r.cancelled = r.message.empty();
            return r;
        }
        if (d.sentences.empty()) return failed("文本中没有英文句子可以朗读");
        r.ok = true;
        return r;
    }

    auto media = MediaFile::open(source.media, &r.message);
    if (!media) return r;
    d.media = media->info();
    // Embedded subtitles are a last resort: the first text stream is taken only if there is no
    // subtitle file, no text and no stream named by the caller.
    int stream = source.subtitleStream;
    if (!subs && text.empty() && stream < 0)
        for (const MediaStream& s : d.media.streams)
            if (s.textSubtitle) {
                stream = s.index;
                break;
            }
    if (!subs && text.empty() && stream < 0) return failed("请选择字幕文件或文本文件（这个媒体文件里没有文字字幕）");
    const bool song = subs && subs->lyrics;
    // Room for the declared length, but never more than the file could hold
    // (a damaged header may declare gigabytes).
    const double declared = std::min(d.media.durationSeconds, double(std::max<std::int64_t>(fileSizeOf(source.media), 0)) / 1000);
    // This is only a reservation; longer audio still grows the vector. The size limit credits a
    // file with one second per 1000 bytes, so 3000000 bytes reserve for at most 3000 s, whatever
    // the header says.
    d.audio.reserve(static_cast<std::size_t>(std::clamp(declared, 0.0, 4 * 3600.0) * kLessonRate * 1.01));
    std::vector<std::int16_t> side;
    bool tooLong = false;
    // A block that would pass the limit is dropped and tooLong is set; decodeProgress then returns
    // false, which asks the decoder to stop. The side channel is kept only for songs.
    auto sink = [&](std::span<const std::int16_t> mono, std::span<const std::int16_t> s) {
        if (d.audio.size() + mono.size() > kMaxAudioSamples) {
            tooLong = true;
            return;
        }
        d.audio.insert(d.audio.end(), mono.begin(), mono.end());
        if (song) side.insert(side.end(), s.begin(), s.end());
    };
    auto decodeProgress = [&](double f) { return !tooLong && (!progress || progress(0.9 * f)); };
    MediaFile::Result decoded = media->decode(kLessonRate, sink, stream, decodeProgress);
    // Tested before cancelled, because the stop for length and the learner's cancel go through the
    // same callback.
    if (tooLong) return failed("媒体太长：一课最多约 6 小时的声音");
    if (decoded.cancelled) {
        r.cancelled = true;
        return r;
    }
    if (!decoded.ok) return failed(decoded.message + "：" + source.media.filename().string());

    // Measured from the decoded samples rather than the declared duration, so the cue checks fit
    // the audio really held.
    const std::int64_t mediaMs = msOfSamples(static_cast<std::int64_t>(d.audio.size()));
    const QuietMap quiet(d.audio);
    if (!text.empty()) {
        std::vector<Range> ranges = alignByPauses(d.audio, text.size(), quiet);
        if (ranges.size() != text.size())
            return failed("文本有 " + std::to_string(text.size()) + " 句，但声音中只分出 " + std::to_string(ranges.size()) +
                          " 段说话；请检查文本是否与声音对应");
        for (std::size_t i = 0; i < text.size(); ++i)
            d.sentences.push_back({ranges[i].start, ranges[i].end, text[i].english, text[i].chinese, 0});
        r.ok = true;
        return r;
    }

    std::vector<Cue> cues = subs ? std::move(subs->cues) : std::move(decoded.cues);
    // orderCues clips ends to mediaMs and would leave such a cue ending at or before its start.
    // late points into cues, so the message is built before they are moved.
    if (const Cue* late = firstCuePastEnd(cues, mediaMs)) return failed(pastEndMessage(*late, mediaMs));
    TimelineNotes notes;
    cues = orderCues(std::move(cues), mediaMs, notes);
    d.notes = notes.lines();
    if (cues.empty()) return failed("字幕中没有带文字的句子");
    std::vector<Range> ranges;
    for (const Cue& c : cues) ranges.push_back({samplesOfMs(c.startMs), samplesOfMs(c.endMs)});
    snapEdges(ranges, quiet);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        Bilingual b = splitBilingual(cues[i].text);
        d.sentences.push_back({ranges[i].start, ranges[i].end, std::move(b.english), std::move(b.chinese), cues[i].line});
    }
    if (song) {
        d.song = true;
        // The difference of the two channels cancels a voice mixed in the
        // middle: a karaoke backing good enough to sing over. A mono song
        // (or one whose channels are the same) keeps its voice.
        bool backing = side.size() == d.audio.size() && rms(side) > 0.05 * rms(d.audio);
        // The side signal counts as a backing when its level is above 5% of the audio's, for
        // example over 100 against 2000. Both choices have exactly as many samples as the audio,
        // which installImport relies on when it uses one length for both.
        d.accompaniment = backing ? std::move(side) : d.audio;
        d.notes.push_back(backing ? "按歌曲导入：伴奏由左右声道相减得到（人声减弱）" : "按歌曲导入：单声道歌曲，伴奏为原曲");
    }
    if (progress) progress(1.0);
    r.ok = true;
    return r;
}

// Keeps the sentence at least 100 ms long and between its neighbours, which it may touch. With a
// sentence from 1.0 to 3.0 s and the next starting at 3.5, the end may go from 1.1 to 3.5 s;
// anything else returns false and changes nothing.
bool moveBoundary(ImportDraft& draft, std::size_t i, bool end, std::int64_t at) {
    if (i >= draft.sentences.size()) return false;
    const std::int64_t minLength = samplesOfMs(100);
    DraftSentence& s = draft.sentences[i];
    std::int64_t lo, hi;
    if (end) {
        lo = s.start + minLength;
        hi = i + 1 < draft.sentences.size() ? draft.sentences[i + 1].start : static_cast<std::int64_t>(draft.audio.size());
    } else {
        lo = i > 0 ? draft.sentences[i - 1].end : 0;
        hi = s.end - minLength;
    }
    if (at < lo || at > hi) return false;
    (end ? s.end : s.start) = at;
    return true;
}

// Checks the book and its limits first, then writes the data file, the book list and FileNameList
// in that order, so the book never gains an entry for a data file that was not written.
InstallResult installImport(const ImportDraft& draft, const AppDir& appDir, DateTime version,
                            const ImportProgress& progress) {
    InstallResult r;
    auto failed = [&](std::string message) {
        r.message = std::move(message);
        return r;
    };
    if (draft.sentences.empty() || draft.audio.empty()) return failed("没有可以导入的句子");
    appDir.ensureDataFolders();
    const fs::path listPath = appDir.path("MyBook\\List" + listIdDigits(kOwnBookListId) + ".zelk");
    BookList book;
    // A damaged list stops the import; starting a new one would overwrite the entries it still
    // holds.
    if (fileExists(listPath)) {
        BookListParse p = readBookListFile(listPath);
        if (p.status != BookListStatus::Ok) return failed("“我的素材”的目录文件已损坏：" + listPath.filename().string());
        book = std::move(p.list);
    } else {
        book.listId = kOwnBookListId;
        book.title = gbkText(kOwnBookTitle);
    }
    // Rounds up: one sentence more than kMaxSentences already makes two parts.
    const std::size_t parts = (draft.sentences.size() + kMaxSentences - 1) / kMaxSentences;
    if (book.entries.size() + parts > static_cast<std::size_t>(kMaxBookListEntries))
        return failed("“我的素材”已有 " + std::to_string(book.entries.size()) + " 课，最多 300 课，无法再添加");

    // Free lesson IDs: no entry of the book and no file in Download/ has them.
    std::vector<std::int32_t> ids;
    for (std::int32_t n = 1; n <= 0xFFFF && ids.size() < parts; ++n) {
        std::int32_t id = kOwnLessonIdBase | n;
        // Both tests are needed: a data file is named after its first lesson ID, so the IDs of
        // further parts show up only in the book's entries.
        bool used = fileExists(appDir.path("Download\\" + dataFileNameForLessonId(id)));
        for (const LessonEntry& e : book.entries) used = used || e.lessonId == id;
        if (!used) ids.push_back(id);
    }
    if (ids.size() < parts) return failed("已导入的课程太多，没有可用的课程编号");
    const std::string fileName = dataFileNameForLessonId(ids[0]);
    const fs::path dataFile = appDir.path("Download\\" + fileName);

    // A song's accompaniment follows its audio after a short gap, with the
    // same timing (the song layout of the bundled lessons).
    std::vector<std::int16_t> songAudio;
    if (draft.song) {
        songAudio = draft.audio;
        songAudio.insert(songAudio.end(), static_cast<std::size_t>(kSongGapSeconds * kLessonRate), 0);
        songAudio.insert(songAudio.end(), draft.accompaniment.begin(), draft.accompaniment.end());
    }
    const std::vector<std::int16_t>& audio = draft.song ? songAudio : draft.audio;

    DataFileSource file;
    file.title = gbkText(draft.title, 187);
    file.version = version;
    // For a song the marks cover the accompaniment too. A cancel here leaves neither a lesson file
    // nor a list entry behind.
    if (!markAll(audio, file.marks, progress)) {
        r.cancelled = true;
        return r;
    }
    const auto bytes = [](std::int64_t samples) { return static_cast<std::int32_t>(2 * samples); };
    const auto total = static_cast<std::int64_t>(draft.audio.size());
    std::int64_t partStart = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t first = p * kMaxSentences, last = std::min(draft.sentences.size(), first + kMaxSentences);
        // A part ends halfway between its last sentence and the next one, so 100000 and 102000
        // give 101000, and the next part starts there. The last part runs to the end of the audio.
        const std::int64_t partEnd =
            last == draft.sentences.size() ? total : (draft.sentences[last - 1].end + draft.sentences[last].start) / 2;
        LessonSource lesson;
        const std::string title = partTitle(draft.title, p, parts);
        lesson.record.lessonId = ids[p];
        lesson.record.chineseTitle = gbkText(title, 139);
        lesson.record.englishTitle = gbkText(title, 139);
        lesson.record.lessonStart = bytes(partStart);
        lesson.record.lessonLength = bytes(partEnd - partStart);
        if (draft.song) {
            // Start and length cover the whole accompaniment in each part.
            lesson.record.accompStart = bytes(total + static_cast<std::int64_t>(kSongGapSeconds * kLessonRate));
            lesson.record.accompLength = bytes(total);
        }
        for (std::size_t i = first; i < last; ++i) {
            const DraftSentence& s = draft.sentences[i];
            Sentence rec;
            rec.kind = 3;
            // Counted from the beginning of the whole audio, not of the part.
            rec.start = bytes(s.start);
            rec.length = bytes(s.end - s.start);
            addSentence(lesson, rec, gbkText(s.english, kMaxTextBytes), gbkText(s.chinese, kMaxTextBytes));
        }
        file.lessons.push_back(std::move(lesson));
        partStart = partEnd;
    }
    if (!authoring::writeDataFileStreamed(dataFile, file, audio))
        return failed("无法写入课程文件：" + dataFile.string());

    const std::int64_t size = fileSizeOf(dataFile);
    for (std::size_t p = 0; p < parts; ++p) {
        LessonEntry e;
        e.lessonId = ids[p];
        e.title = gbkText(partTitle(draft.title, p, parts), 200);
        e.version = version;
        // The parts share one data file, so each entry shows the size of the whole file, in KB
        // rounded down.
        e.sizeKb = static_cast<std::int32_t>(size / 1024);
        e.fileName = fileName;
        book.entries.push_back(e);
        r.entries.push_back(e);
    }
    if (!writeFileAtomic(listPath, encodeBookList(book))) {
        // Without its list entry the file would only block its lesson ID, as the search above
        // skips IDs whose file exists.
        removeFile(dataFile);
        return failed("无法写入“我的素材”的目录：" + listPath.string());
    }
    // The next start takes the file up as it takes up a finished download.
    const fs::path names = appDir.path("Download\\FileNameList.zelk");
    std::string list;
    if (auto old = readFile(names, 4u << 20)) list.assign(old->begin(), old->end());
    // If the last line has no line break, the new name would run on into it.
    if (!list.empty() && list.back() != '\n') list += "\r\n";
    list += fileName + "\r\n";
    writeFileAtomic(names, list);
    if (progress) progress(1.0);
    r.ok = true;
    r.dataFile = dataFile;
    r.bookList = listPath;
    return r;
}

}  // namespace zelk::importer
