#pragma once
// Lookup of English words in the local dictionary (Dict.idx + Dict.lib, see
// DictFormat.h). The lookup keeps its state like the panel expects it: the
// current entry after a hit, or the nearby headwords after a miss. The index is
// opened for each lookup, so a dictionary installed while the client runs is
// found at the next right click.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppDir.h"
#include "common/Bytes.h"

namespace zelk {

namespace fs = std::filesystem;

struct DictIndexEntry {     // 37 bytes in Dict.idx
    std::string headword;   // GBK, at most 30 bytes
    std::int32_t offset = 0;  // of the entry text in Dict.lib
    std::int16_t length = 0;  // of the entry text in bytes
    friend bool operator==(const DictIndexEntry&, const DictIndexEntry&) = default;
};

enum LookupResult : int { kLookupFound = 0, kLookupNotFound = 1, kLookupNoIndex = 10 };

// The endings tried, in this order, to find the stem of an inflected word.
inline constexpr std::array<std::string_view, 18> SuffixList = {
    "ier", "er", "iest", "est", "ies", "es", "ing", "ied", "ed",
    "ion", "ly", "ness", "less", "ism", "ment", "ful", "able", "s"};

inline constexpr std::size_t kLookupWordLimit = 80;  // bytes of the word looked up
inline constexpr std::size_t kNearbyLimit = 10;

// Random access to one dictionary file. Reads never go past its end.
class DictSource {
public:
    virtual ~DictSource() = default;
    virtual std::int64_t size() const = 0;
    // Up to n bytes at offset; shorter at the end of the file, empty outside it.
    virtual std::string read(std::int64_t offset, std::size_t n) = 0;
};

class Dictionary {
public:
    // Resolves Dict.idx and Dict.lib in the data folder (case-insensitively) at each use.
    explicit Dictionary(AppDir appDir);
    // Explicit files (the inspector names an index; its Dict.lib lies beside it).
    Dictionary(fs::path indexFile, fs::path libraryFile);
    // Files held in memory (tests, fuzzing); no library means "Dict.lib missing".
    static Dictionary fromMemory(Bytes index, std::optional<Bytes> library);

    // 0 found (currentEntry() is the hit), 1 not found (nearbyList() filled),
    // 10 the index cannot be opened.
    int LookupWord(std::string_view word);

    const DictIndexEntry& currentEntry() const { return current_; }
    const std::vector<DictIndexEntry>& nearbyList() const { return nearby_; }
    // The learner chose nearby entry i: it becomes the current entry. False when i is out of range.
    bool chooseNearby(std::size_t i);

    // The restored entry text (GBK); nullopt when Dict.lib cannot be opened. A
    // range outside Dict.lib yields the part inside it (often nothing).
    std::optional<std::string> entryText(const DictIndexEntry& entry) const;
    // The current entry's text as display lines; nullopt without Dict.lib.
    std::optional<std::vector<std::string>> currentEntryLines() const;

    // The count field as stored, and the records the index really holds (the
    // count clamped to the whole records in the file, 0 for a negative count);
    // nullopt when the index cannot be opened.
    struct IndexSummary {
        std::int32_t storedCount = 0;
        std::int64_t usableCount = 0;
        std::optional<DictIndexEntry> first, last;
    };
    std::optional<IndexSummary> summary() const;

private:
    Dictionary() = default;
    std::unique_ptr<DictSource> openIndex() const;
    std::unique_ptr<DictSource> openLibrary() const;

    AppDir appDir_;
    fs::path indexFile_, libraryFile_;
    std::shared_ptr<const Bytes> memIndex_, memLibrary_;
    bool inMemory_ = false;

    DictIndexEntry current_;
    std::vector<DictIndexEntry> nearby_;
};

// Splits an entry text into display lines: CR ends a line, LF is ignored, a
// TAB counts as a space; a last line without CR counts, a final CR adds no line.
std::vector<std::string> splitEntryLines(std::string_view text);

// Byte-wise comparison of the upper-cased forms (the index order): <0, 0, >0.
int compareHeadwords(std::string_view a, std::string_view b);

}  // namespace zelk
