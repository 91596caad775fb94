// import: the learner's own material made into a lesson, headless, through
// the client's import engine; prints the sentences as JSON.
#include <QJsonArray>

#include "Tool.h"
#include "common/DateTime.h"
#include "common/Gbk.h"
#include "import/AudioPauses.h"
#include "import/MaterialImport.h"

namespace zelk::tool {
namespace {

QString utf8(const std::string& s) { return QString::fromStdString(s); }

// Describes the streams found in the media file, so that a user can see the indexes and kinds on
// offer.
QJsonObject mediaJson(const importer::MediaInfo& m) {
    QJsonArray streams;
    for (const importer::MediaStream& s : m.streams) {
        QJsonObject o{{"index", s.index}, {"codec", utf8(s.codec)}};
        // Audio is tested first; only a subtitle stream is split further into text and bitmap, and
        // what is neither becomes "other".
        o.insert("kind", s.audio ? "audio" : s.subtitle ? (s.textSubtitle ? "text-subtitle" : "bitmap-subtitle") : "other");
        if (!s.language.empty()) o.insert("language", utf8(s.language));
        if (!s.title.empty()) o.insert("title", utf8(s.title));
        streams.append(o);
    }
    return QJsonObject{{"container", utf8(m.container)}, {"declaredSeconds", m.durationSeconds},
                       {"audioStream", m.audioStream}, {"sampleRate", m.sampleRate},
                       {"channels", m.channels}, {"streams", streams}};
}

// Works in two steps: prepareImport turns the source into a draft, and installImport writes the
// draft into the data folder. All argument checks come before both.
int runImport(const Args& args) {
    importer::ImportSource source;
    if (args.positional().size() > 1) throw UsageError("at most one MEDIA expected");
    if (!args.positional().empty()) source.media = args.positional()[0];
    if (auto v = args.value("--subtitles")) source.subtitles = *v;
    if (auto v = args.value("--text")) source.text = *v;
    if (auto v = args.number("--stream")) source.subtitleStream = static_cast<int>(*v);
    source.title = args.valueOr("--title", "");
    auto out = args.value("--out");
    if (!out || out->empty()) throw UsageError("--out DIR is required");
    // Subtitles and plain text exclude each other. Text may stand alone without media, but
    // subtitles need a media file, as the next check shows.
    if (!source.subtitles.empty() && !source.text.empty()) throw UsageError("give --subtitles or --text, not both");
    if (source.media.empty() && source.text.empty()) throw UsageError("MEDIA or --text is required");

    importer::PrepareResult prepared = importer::prepareImport(source);
    // A failed preparation ends the command here, before anything is installed in DIR.
    if (!prepared.ok) throw ToolError(prepared.message);
    const importer::ImportDraft& draft = prepared.draft;
    importer::InstallResult installed = importer::installImport(draft, AppDir(*out), now());
    if (!installed.ok) throw ToolError(installed.message);

    QJsonArray sentences;
    for (std::size_t i = 0; i < draft.sentences.size(); ++i) {
        const importer::DraftSentence& s = draft.sentences[i];
        // Positions in the draft are samples; "start" and "end" are given as byte offsets of
        // 16-bit mono sound, hence the factor 2. Sample 11025 becomes byte 22050, the unit the
        // other commands take for --from and --to. The index counts from 1.
        QJsonObject o{{"index", static_cast<int>(i + 1)},
                      {"start", static_cast<qint64>(2 * s.start)},
                      {"end", static_cast<qint64>(2 * s.end)},
                      {"startMs", static_cast<qint64>(importer::msOfSamples(s.start))},
                      {"endMs", static_cast<qint64>(importer::msOfSamples(s.end))},
                      {"english", utf8(s.english)},
                      {"chinese", utf8(s.chinese)}};
        // Left out when the draft has no line number, so a reader must treat it as optional.
        if (s.line > 0) o.insert("line", s.line);
        sentences.append(o);
    }
    QJsonArray lessons, notes;
    for (const LessonEntry& e : installed.entries)
        lessons.append(QJsonObject{{"lessonId", e.lessonId}, {"title", jsonText(e.title)}, {"fileName", jsonText(e.fileName)}});
    for (const std::string& n : draft.notes) notes.append(utf8(n));
    // The length is computed from the samples of the draft, not from the duration the media file
    // declares; mediaJson reports that one separately.
    QJsonObject o{{"title", utf8(draft.title)},
                  {"song", draft.song},
                  {"seconds", double(draft.audio.size()) / importer::kLessonRate},
                  {"dataFile", utf8(installed.dataFile.string())},
                  {"bookList", utf8(installed.bookList.string())},
                  {"lessons", lessons},
                  {"notes", notes},
                  {"sentences", sentences}};
    // An import from text alone has no media to describe, so the key is then absent.
    if (!source.media.empty()) o.insert("media", mediaJson(draft.media));
    printJson(o);
    return 0;
}

const bool registered = registerCommand(
    {"import",
     "import [MEDIA] [--subtitles FILE | --text FILE | --stream N] --out DIR [--title T]  make a lesson of the "
     "learner's own material in the data folder DIR",
     runImport});

}  // namespace
}  // namespace zelk::tool
