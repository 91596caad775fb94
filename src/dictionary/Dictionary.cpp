/*
 * Finds a word by binary search over fixed-size index records, reading one record at a time, and
 * fetches its text from the library by offset and length. FileSource and MemorySource hide where
 * the bytes come from, so search and text code are the same for both. LookupWord sets the current
 * entry and the nearby list, chooseNearby can replace the current entry from that list, and
 * currentEntryLines reads the text of whichever is current. Sources are opened per call; only
 * those two results last between calls.
 */
#include "dictionary/Dictionary.h"

#include <algorithm>
#include <fstream>

#include "common/Gbk.h"
#include "dictionary/DictFormat.h"

namespace zelk {
namespace {

class FileSource final : public DictSource {
public:
    explicit FileSource(const fs::path& path) : in_(path, std::ios::binary) {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        // tellg gives -1 on failure, the same value size_ starts with, so isOpen covers a failed
        // open and a failed measurement alike.
        size_ = static_cast<std::int64_t>(in_.tellg());
    }
    bool isOpen() const { return in_.is_open() && size_ >= 0; }
    std::int64_t size() const override { return size_; }
    std::string read(std::int64_t offset, std::size_t n) override {
        if (offset < 0 || offset >= size_) return {};
        // Shortens the request to what is left: size 100, offset 90 and n 37 give 10. The check
        // above keeps the difference positive.
        n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
        std::string out(n, '\0');
        // A short read leaves the stream in a failed state, in which seekg would do nothing;
        // clearing it keeps one bad read from spoiling the later ones.
        in_.clear();
        in_.seekg(offset);
        in_.read(out.data(), static_cast<std::streamsize>(n));
        // Cuts off the zero padding when fewer bytes arrived than asked for, so callers can judge
        // by the length.
        out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
        return out;
    }

private:
    std::ifstream in_;
    std::int64_t size_ = -1;
};

// Shares ownership of the bytes, so an open source stays valid even if the Dictionary that made it
// goes away.
class MemorySource final : public DictSource {
public:
    explicit MemorySource(std::shared_ptr<const Bytes> data) : data_(std::move(data)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(data_->size()); }
    std::string read(std::int64_t offset, std::size_t n) override {
        if (offset < 0 || offset >= size()) return {};
        n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size() - offset));
        return std::string(reinterpret_cast<const char*>(data_->data()) + offset, n);
    }

private:
    std::shared_ptr<const Bytes> data_;
};

// The index as one lookup sees it: the count clamped to the records present,
// so a damaged count never makes a read leave the file.
class IndexReader {
public:
    explicit IndexReader(DictSource& source) : source_(source) {
        std::string head = source.read(0, kDictCountSize);
        if (head.size() == kDictCountSize) {
            ByteReader r(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
            storedCount_ = r.i32();
        }
        // A file of 115 bytes has (115 - 4) / 37 = 3 slots, one of them unused, so a stored count
        // of 50 becomes 2 and -1 becomes 0. A head too short to read leaves the stored count at 0.
        count_ = std::clamp<std::int64_t>(storedCount_, 0, dictEntriesThatFit(source.size()));
    }
    std::int32_t storedCount() const { return storedCount_; }
    std::int64_t count() const { return count_; }

    // n counts from 1 and must not exceed count(); the callers' loops keep to that. Record 1 lies
    // at offset 41.
    DictIndexEntry entry(std::int64_t n) {
        std::string raw = source_.read(static_cast<std::int64_t>(dictIndexEntryOffset(n)), kDictIndexEntrySize);
        ByteReader r(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
        DictIndexEntry e;
        e.headword = r.pstring(kDictHeadwordCapacity);
        e.offset = r.i32();
        e.length = r.i16();
        return e;
    }

private:
    // Held by reference: the source must outlive the reader.
    DictSource& source_;
    std::int32_t storedCount_ = 0;
    std::int64_t count_ = 0;
};

struct SearchOutcome {
    bool found = false;
    std::int64_t position = 1;  // the last entry read
    DictIndexEntry last;
};

// With 5 records and a word that belongs between 3 and 4, it reads 3, then 4, and ends with
// position 4. An empty index reads nothing and leaves position 1 with a blank entry.
SearchOutcome binarySearch(IndexReader& index, std::string_view word) {
    SearchOutcome s;
    std::string upperWord = gbkUpper(word);
    std::int64_t low = 1, high = index.count();
    while (low <= high) {
        std::int64_t mid = (low + high) / 2;
        s.position = mid;
        s.last = index.entry(mid);
        int c = compareHeadwords(upperWord, s.last.headword);
        if (c == 0) {
            s.found = true;
            return s;
        }
        if (c < 0) high = mid - 1;
        else low = mid + 1;
    }
    return s;
}

// True when cut is the start of a character (never inside a two-byte GBK pair).
bool isCharBoundary(std::string_view s, std::size_t cut) {
    // Steps from the start by whole characters; a pair that straddles cut carries i past it. For a
    // pair at bytes 0 and 1, cut 1 gives i = 2 and false. cut must not exceed the length of s.
    std::size_t i = 0;
    while (i < cut) i += isGbkLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    return i == cut;
}

// The first ending of SuffixList the word ends with that is shorter than the word.
std::optional<std::string_view> matchingSuffix(std::string_view word) {
    for (std::string_view suffix : SuffixList) {
        if (suffix.size() >= word.size()) continue;
        std::size_t cut = word.size() - suffix.size();
        // The second byte of a pair can equal an ASCII letter, so a plain tail match could split a
        // character.
        if (!isCharBoundary(word, cut)) continue;
        // List order decides, not length: "ies" is placed before "es" and "s", so it is taken
        // where all three fit.
        if (gbkEqualsNoCase(word.substr(cut), suffix)) return suffix;
    }
    return std::nullopt;
}

}  // namespace

int compareHeadwords(std::string_view a, std::string_view b) { return gbkCompareNoCase(a, b); }

std::vector<std::string> splitEntryLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') {
            // A moved-from string has no defined content, so it is cleared before reuse.
            lines.push_back(std::move(line));
            line.clear();
        } else if (c != '\n') {
            line += c == '\t' ? ' ' : c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

Dictionary::Dictionary(AppDir appDir) : appDir_(std::move(appDir)) {}

Dictionary::Dictionary(fs::path indexFile, fs::path libraryFile)
    : indexFile_(std::move(indexFile)), libraryFile_(std::move(libraryFile)) {}

// A missing library is kept as a null pointer, which openLibrary turns into "cannot be opened".
// The index pointer is set in any case, so openIndex succeeds for such a dictionary.
Dictionary Dictionary::fromMemory(Bytes index, std::optional<Bytes> library) {
    Dictionary d;
    d.inMemory_ = true;
    d.memIndex_ = std::make_shared<const Bytes>(std::move(index));
    if (library) d.memLibrary_ = std::make_shared<const Bytes>(std::move(*library));
    return d;
}

std::unique_ptr<DictSource> Dictionary::openIndex() const {
    if (inMemory_) return std::make_unique<MemorySource>(memIndex_);
    auto f = std::make_unique<FileSource>(appDir_.empty() ? indexFile_ : appDir_.path("Dict.idx"));
    if (!f->isOpen()) return nullptr;
    return f;
}

std::unique_ptr<DictSource> Dictionary::openLibrary() const {
    if (inMemory_) {
        if (!memLibrary_) return nullptr;
        return std::make_unique<MemorySource>(memLibrary_);
    }
    auto f = std::make_unique<FileSource>(appDir_.empty() ? libraryFile_ : appDir_.path("Dict.lib"));
    if (!f->isOpen()) return nullptr;
    return f;
}

// Without an index the nearby list is emptied but the current entry stays as it was. The source
// has to live to the end of the method, because the nearby list is read through it too.
int Dictionary::LookupWord(std::string_view word) {
    std::string_view w = word.substr(0, std::min(word.size(), kLookupWordLimit));
    nearby_.clear();
    auto source = openIndex();
    if (!source) return kLookupNoIndex;
    IndexReader index(*source);

    SearchOutcome s = binarySearch(index, w);
    if (!s.found) {
        // The second search replaces the first outcome. After "walking" misses, "walk" is
        // searched, and if that misses as well, the nearby list surrounds "walk". Just one ending
        // is tried.
        if (auto suffix = matchingSuffix(w)) s = binarySearch(index, w.substr(0, w.size() - suffix->size()));
    }
    // A miss also changes the current entry, to the last record read; with no records there is
    // nothing to copy and the earlier entry stays.
    if (index.count() > 0) current_ = s.last;
    if (s.found) return kLookupFound;

    // The list starts one before where the search ended, so that the headword
    // just below the word is offered too. It may run up to the last entry.
    std::int64_t position = s.position > 1 ? s.position - 1 : s.position;
    // Ending at position 4 of 5, the list holds records 3, 4 and 5.
    for (std::int64_t n = position; n <= index.count() && nearby_.size() < kNearbyLimit; ++n)
        nearby_.push_back(index.entry(n));
    return kLookupNotFound;
}

bool Dictionary::chooseNearby(std::size_t i) {
    if (i >= nearby_.size()) return false;
    current_ = nearby_[i];
    if (current_.headword.size() > kDictHeadwordCapacity) current_.headword.resize(kDictHeadwordCapacity);
    return true;
}

std::optional<std::string> Dictionary::entryText(const DictIndexEntry& entry) const {
    auto source = openLibrary();
    if (!source) return std::nullopt;
    // An empty string means the library is there but the entry names no text; nullopt is kept for
    // a library that cannot be opened.
    if (entry.offset < 0 || entry.length <= 0) return std::string();
    std::string text = source->read(entry.offset, static_cast<std::size_t>(entry.length));
    // One key, taken from the entry's start, covers the whole text, so a text cut short by the end
    // of the file is still restored correctly.
    dictScramble(text, entry.offset);
    return text;
}

std::optional<std::vector<std::string>> Dictionary::currentEntryLines() const {
    // Before any lookup the current entry has length 0, which gives an empty list of lines.
    auto text = entryText(current_);
    if (!text) return std::nullopt;
    return splitEntryLines(*text);
}

std::optional<Dictionary::IndexSummary> Dictionary::summary() const {
    auto source = openIndex();
    if (!source) return std::nullopt;
    IndexReader index(*source);
    IndexSummary s;
    s.storedCount = index.storedCount();
    s.usableCount = index.count();
    if (s.usableCount > 0) {
        // first and last stay unset for an empty index, where record 1 does not exist.
        s.first = index.entry(1);
        s.last = index.entry(s.usableCount);
    }
    return s;
}

}  // namespace zelk
