#pragma once
// Turning a downloaded lesson package into a lesson data file: the package's
// MP3 is decoded into a wave file beside it (same name, ".zelk"), the trailer
// is put behind the decoded samples at AudioLength + 44, the package is
// deleted and the file's lessons join the library and the book list rows.
// The hidden window Mp3PlayerThread does it in the background with a
// decoder per package; convertPackageNow does the same on the calling thread
// (tools, benchmarks). Also here: the intro sound at first start, and the
// window's own MP3 player for word sounds and the upload preview.
#include <QImage>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "library/BookListSelection.h"
#include "library/LibraryTypes.h"
#include "library/PackageFile.h"

namespace zelk {

class Mp3Player;
struct UploadLesson;

// What the conversion works on: the library, the data folder, and the rows
// of the book list in memory (may be none).
struct ConversionContext {
    AppDir appDir;
    LessonLibrary* library = nullptr;
    std::vector<BookListRow>* rows = nullptr;
    // Told of each row that now shows a lesson of the library (lesson ID, state).
    std::function<void(std::int32_t lessonId, int state)> rowChanged;
};

// packagePath with its extension replaced by ".zelk".
std::filesystem::path convertedDataFilePath(const std::filesystem::path& packagePath);

// Where the decoder writes and the trailer is placed: the data file's name
// + ".part". It replaces the data file only when complete and checked, so
// the old lesson stays usable until then and after any failure.
std::filesystem::path convertingDataFilePath(const std::filesystem::path& packagePath);

// ConvertPackage steps 1 to 4: the header and trailer checks, and the
// declared sizes against the bytes the package holds (the sound the MP3 can
// decode to, the lessons of the trailer). nullopt with why when the package
// is not to be converted; it is then left as it is.
std::optional<PackageHeader> prepareConversion(const std::filesystem::path& packagePath, std::string* why = nullptr);

// The DataFileList entry for a file: relative to the data folder with "\"
// separators when it lies under it ("Download\\x.zelk"), else absolute.
std::string dataFileEntryFor(const AppDir& appDir, const std::filesystem::path& file);

// Whether a decoded length is near enough to AudioLength to be the
// package's sound (not a cut or broken stream).
bool decodedLengthAcceptable(std::int64_t decoded, std::int64_t announced);

// FinishConversion on the decoded part: sizes into its wave header, the
// trailer copied to AudioLength + 44 (the file then ends with it), the file
// checked as the library reads it (trailer, every lesson's content), then
// renamed over the data file; the package deleted, the lessons joined.
// false with why when any step fails: the part is removed, the package and
// the old data file stay.
bool FinishConversion(const std::filesystem::path& packagePath, ConversionContext& context, std::string* why = nullptr);

// Steps 4 to 6 on an already converted data file. The file is appended to the
// DataFileList even when its trailer cannot be read (then without lessons);
// returns the lessons added (-1: none readable).
int RegisterDataFile(const std::filesystem::path& path, ConversionContext& context);

struct ConversionResult {
    bool converted = false;
    std::string why;               // when not converted
    std::int64_t decodedBytes = 0; // what the decoder wrote
    std::int32_t audioLength = 0;  // what the package announced
    int lessonsAdded = 0;
};

// The whole conversion on the calling thread.
ConversionResult convertPackageNow(const std::filesystem::path& packagePath, ConversionContext& context);

// ---- The hidden window ------------------------------------------------------------

// The intro's picture and panel belong to the main window; it shows them.
struct IntroView {
    std::function<void(const QImage& picture)> showPicture;  // panel to the front, picture centred, hand cursor
    std::function<bool()> panelVisible;
    std::function<void()> hidePanel;
};

class Mp3PlayerThread : public QObject {
    Q_OBJECT
public:
    explicit Mp3PlayerThread(ConversionContext context, QObject* parent = nullptr);
    // A package whose decoding never finished is deleted.
    ~Mp3PlayerThread() override;

    // grid: repaints the book list grid when this package is done (may be empty).
    void ConvertPackage(const std::filesystem::path& packagePath, std::function<void()> grid = {});
    void ConvertDefaultLibrary();

    // First start: shows the pack's intro picture and plays its intro sound
    // from tempPath; onEnd runs once the intro is over (by itself about three
    // seconds after the sound ended, or at once on EndIntro).
    void PlayIntro(const std::filesystem::path& packPath, const std::filesystem::path& tempPath, IntroView view,
                   std::function<void()> onEnd);
    // A mouse press on the panel or the picture.
    void EndIntro();
    bool IntroRunning() const { return intro_ != nullptr; }

    // Word sounds and the upload preview: stop, input close, input open, play.
    void PlayFile(const std::filesystem::path& mp3);
    void StopPlayer();
    // From PlayFile until the device has played the file out (or a stop, or an error).
    bool FilePlaying() const { return filePlaying_; }

    const std::filesystem::path& PendingPackage() const { return pendingPackage_; }
    int ConversionsRunning() const { return running_; }
    ConversionContext& Context() { return context_; }

    // The pause after the intro sound: steps of processing messages.
    int IntroTailSteps = 100;
    int IntroTailPauseMs = 30;

    Mp3Player* XaudioPlayer1 = nullptr;

signals:
    // A package became a lesson data file (its path), or was given up.
    void conversionFinished(QString dataFile, int lessonsAdded);

private:
    void onConversionEof(Mp3Player& decoder);
    void onConversionAck(Mp3Player& decoder, int command, const std::filesystem::path& package,
                         std::function<void()> grid);
    void onIntroEof();

    ConversionContext context_;
    std::filesystem::path pendingPackage_;
    std::vector<std::filesystem::path> unfinished_;  // decoded parts not yet finished
    int running_ = 0;

    bool filePlaying_ = false;

    Mp3Player* intro_ = nullptr;
    std::filesystem::path introTemp_;
    IntroView introView_;
    std::function<void()> introEnd_;
};

}  // namespace zelk
