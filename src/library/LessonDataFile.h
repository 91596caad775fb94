#pragma once
// The lesson data file: a playable wave file (44-byte header, 16-bit PCM)
// whose RIFF size R ends the audio; behind it at R + 8 the trailer: a 512-byte
// reserved block, MarkCount and the pitch marks, a 20-byte signature, the
// 200-byte LibraryHeader, the 324-byte LessonRecords, and the lessons' content
// at the offsets the records give.
//
// Readers work on a ByteSource (a file read with pread, or bytes in memory)
// and never read past its end. The writer builds complete files from records
// in memory; tools and tests make their fixtures with it.
#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "library/LibraryTypes.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr std::size_t kWaveHeaderSize = 44;
inline constexpr std::size_t kReservedBlockSize = 512;
inline constexpr std::size_t kSignatureSize = 20;
inline constexpr std::size_t kLibraryHeaderSize = 200;
inline constexpr std::size_t kLessonRecordSize = 324;
inline constexpr std::size_t kSentenceSize = 148;
inline constexpr std::size_t kTestBlockSize = 14;
inline constexpr std::size_t kTestQuestionSize = 74;
inline constexpr std::size_t kTestItemSize = 60;
inline constexpr std::size_t kTestSectionSize = 16;
inline constexpr std::size_t kTextPictureBlockSize = 29;
inline constexpr std::size_t kTextPictureRecordSize = 22;
inline constexpr std::size_t kPictureEntrySize = 12;

// The text list and the role name list run "to the end of the file"; they are
// also ended by the next structure the file's records name (see
// contentBoundaries) and by these caps. Text indexes are 16-bit, role numbers
// at most 127, so nothing beyond the caps can ever be referred to.
inline constexpr std::size_t kMaxTextListLines = 32768;
inline constexpr std::size_t kMaxRoleNameLines = 128;
inline constexpr std::size_t kMaxTextListBytes = 8u << 20;
// One picture (JPEG or text picture bitmap) larger than this is left empty.
inline constexpr std::size_t kMaxPictureBytes = 32u << 20;

// The 13 signature bytes after the length byte: "程序员：Mofu3" in GBK.
const std::string& dataFileSignature();

// ---- Random access to the bytes of a file ------------------------------------

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly n bytes at offset into out; false (and nothing read) when the
    // source ends before offset + n or the read fails.
    virtual bool readAt(std::uint64_t offset, void* out, std::size_t n) const = 0;
    // n bytes at offset, or nullopt.
    std::optional<Bytes> bytesAt(std::uint64_t offset, std::size_t n) const;
};

class FileSource final : public ByteSource {
public:
    // nullptr when the file cannot be opened read-only (or is not a regular file).
    static std::unique_ptr<FileSource> open(const fs::path& path);
    ~FileSource() override;
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const override { return data_.size(); }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    std::span<const std::uint8_t> data_;
};

// ---- Records ---------------------------------------------------------------------

LibraryHeader parseLibraryHeader(ByteReader& r);
LessonRecord parseLessonRecord(ByteReader& r);
Sentence parseSentence(ByteReader& r);
void writeLibraryHeader(ByteWriter& w, const LibraryHeader& h);
void writeLessonRecord(ByteWriter& w, const LessonRecord& rec);
void writeSentence(ByteWriter& w, const Sentence& s);

// ---- Trailer (what the library reads at start-up) ----------------------------------

enum class TrailerError { None, CannotOpen, TooShort, BadSignature };

struct DataFileTrailer {
    std::uint64_t fileSize = 0;
    std::uint32_t riffSize = 0;         // R, the 32-bit value at offset 4
    std::uint64_t trailerPos = 0;       // R + 8
    std::int32_t markCount = 0;
    std::uint64_t marksOffset = 0;      // R + 524
    std::uint64_t signaturePos = 0;
    LibraryHeader header;
    // The header's lessons (none when its count is 0 or less); only the first
    // kMaxLessons are read, but the file must hold all of the counted records.
    std::vector<LessonRecord> lessons;
};

// Reads the trailer without touching the audio: the RIFF size, MarkCount, the
// signature, the header and the records. nullopt when the file cannot be
// opened, is too short at any step, or carries another signature; why (when
// given) says what, error gives the kind. A negative MarkCount is too short.
std::optional<DataFileTrailer> readDataFileTrailer(const fs::path& path, std::string* why = nullptr,
                                                   TrailerError* error = nullptr);
std::optional<DataFileTrailer> readDataFileTrailer(const ByteSource& source, std::string* why = nullptr,
                                                   TrailerError* error = nullptr);

// The marks of the trailer, for the speed data file; nullopt when they do not
// lie within the file.
std::optional<std::vector<std::int32_t>> readPitchMarks(const ByteSource& source, const DataFileTrailer& trailer);

// ---- Lesson content (what LoadLesson reads) ----------------------------------------

// Every offset named by the records of one file (sentence tables, text lists,
// role name lists, picture directories), sorted. A text list or role name list
// ends at the first of them above its start, else at the end of the file, so
// one lesson's lists never take in another lesson's bytes.
std::vector<std::uint32_t> contentBoundaries(const std::vector<LessonRecord>& recordsOfFile);

// Reads one lesson's content into out (cleared first; out.lessonIndex is left
// to the caller). false with why when a table lies beyond the file or a count
// is above its limit: more than 800 sentences, 200 pictures, or 800/200/100
// test records. A sentence number outside -128..127 is clamped into it. A
// picture whose bytes lie outside the file or do not decode stays a null image.
// On failure out is left empty.
// The page picture count is clamped to the picture count when pages are summed.
bool readLessonContent(const ByteSource& source, const LessonRecord& record,
                       const std::vector<std::uint32_t>& boundaries, OpenLesson& out, std::string* why = nullptr);

// Convenience for tools: lesson number (1-based) of an already read trailer.
bool readLessonContent(const fs::path& path, const DataFileTrailer& trailer, int lessonNumber, OpenLesson& out,
                       std::string* why = nullptr);

// The height of a lesson without page pictures: the lowest extent of any
// sentence's picture, marker and English text blocks, plus 20.
int computedPageHeight(const std::vector<Sentence>& sentences);

// ---- Writer ------------------------------------------------------------------------------

struct TextPictureSource {
    std::array<std::int16_t, 4> splits{};
    Bytes bitmap;  // the picture's bytes as stored (a BMP); empty = none in this pane
};

struct LessonSource {
    // ID, titles, colour, audio positions and the page picture count are taken
    // as given; the counts and the four offsets are filled in by the writer.
    LessonRecord record;
    std::vector<Sentence> sentences;
    TestTables tests;                    // written only for a test paper (accompStart -1)
    std::vector<std::string> textList;   // GBK lines
    std::vector<std::string> roleNames;  // GBK lines; role r is line r - 1
    // The text picture block is written when this is set, when textPictures is
    // not empty or when textAsPicture is not 0.
    bool textPictureBlock = false;
    std::int32_t textAsPicture = 0;
    std::vector<std::array<TextPictureSource, 2>> textPictures;  // per sentence; missing = none
    std::vector<Bytes> pictures;                                 // JPEG bytes, picture 1 first
};

// Appends a sentence with its texts to the lesson's text list and sets its two
// text indexes. The English line goes first, so a Chinese text never gets
// index 0 (below 1 means none); without a Chinese text the index is 0.
void addSentence(LessonSource& lesson, Sentence sentence, const std::string& englishGbk,
                 const std::string& chineseGbk = {});

struct DataFileSource {
    std::vector<std::int16_t> samples;
    std::uint32_t sampleRate = 22050;
    Bytes reserved;  // the 512-byte block; cut or zero padded
    std::vector<std::int32_t> marks;
    std::string title;  // GBK, at most 187 bytes
    DateTime version = 0;
    std::vector<LessonSource> lessons;
};

// Where the writer put things, so tests can damage a file at a known place.
struct DataFileLayout {
    std::uint64_t trailerPos = 0;
    std::uint64_t markCountPos = 0;
    std::uint64_t signaturePos = 0;
    std::uint64_t headerPos = 0;
    std::vector<std::uint64_t> recordPos;
    std::vector<LessonRecord> records;              // as written, offsets filled in
    std::vector<std::uint32_t> testBlockPos;        // 0 when not a test paper
    std::vector<std::uint32_t> textPictureBlockPos; // 0 when none
    std::vector<std::uint32_t> textPictureRecordsPos;
};

Bytes buildLessonDataFile(const DataFileSource& source, DataFileLayout* layout = nullptr);
// What follows the audio in a data file whose data chunk holds audioBytes
// (source.samples is not read), for writers that stream long audio: the
// wave header, the samples, then these bytes give buildLessonDataFile's file.
Bytes buildLessonTrailer(const DataFileSource& source, std::uint32_t audioBytes, DataFileLayout* layout = nullptr);
bool writeLessonDataFile(const fs::path& path, const DataFileSource& source, DataFileLayout* layout = nullptr);

// The 44-byte header of a 16-bit mono PCM wave with dataBytes of samples.
Bytes waveHeader(std::uint32_t dataBytes, std::uint32_t sampleRate = 22050);

// A QImage as BMP bytes, the form text pictures are stored in.
Bytes bmpBytes(const QImage& image);

}  // namespace zelk
