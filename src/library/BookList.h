#pragma once
// Book list files: a book's table of contents with its title picture, its
// download servers and its service addresses. Reader, writer, and the save of
// the learner's own list. Texts are GBK bytes as stored.
//
// Limits the reader enforces (a file breaking one is refused as a whole, the
// held list stays as it was): at most 300 entries (a negative or larger count
// is refused); the entries, the two text sections and the title picture must
// lie inside the file; files above kMaxBookListFileBytes are not read. A
// picture that does not decode only leaves the list without a picture.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "library/LibraryTypes.h"

namespace zelk {

inline constexpr std::size_t kBookListHeaderSize = 390;
inline constexpr std::size_t kLessonEntrySize = 259;
inline constexpr std::uint64_t kMaxBookListFileBytes = 32u << 20;
inline constexpr std::size_t kBookListMagicCapacity = 15;
inline constexpr std::size_t kBookListTitleCapacity = 150;
inline constexpr std::size_t kBookListSecondTextCapacity = 142;
inline constexpr std::size_t kEntryTitleCapacity = 200;
inline constexpr std::size_t kEntryFileNameCapacity = 20;

enum class BookListStatus {
    Ok,
    Unreadable,    // missing, unreadable or above the size limit
    TooShort,      // fewer than 390 bytes
    ForeignMagic,  // not "zelk_List" in any case
    Damaged,       // count or a range outside the limits above
};

struct BookListParse {
    BookListStatus status = BookListStatus::Unreadable;
    std::string why;  // what was wrong, for logs and tools
    BookList list;    // complete only when status is Ok; path left empty
};

// Parses the bytes of a whole book list file. The ServiceUrlList lines are
// those of the file (empty when the section is absent).
BookListParse parseBookList(const Bytes& file);

// A damaged book list made readable: its header as it is, sections and the
// picture lying outside the file dropped, the entries cut to those present
// whole (at most 300). nullopt when not even the header is a book list's.
std::optional<Bytes> salvageBookList(const Bytes& file, std::size_t* entriesKept = nullptr);

// Reads and parses a file, observing kMaxBookListFileBytes.
BookListParse readBookListFile(const fs::path& path);

// What loading a book list needs besides the file.
struct BookListEnv {
    AppDir appDir;
    // Loads the book's word file (the vocabulary trainer's); returns whether
    // the book has words to practise. Unset: the book has none.
    std::function<bool(const fs::path& wordFile)> loadWordFile;
};

// Reads a book list file into the held list. Returns false for a missing,
// short or damaged file (held list unchanged) and for a foreign magic (held
// ListID and entries cleared, as the callers then fall back to another
// list). On success also sets the list's path, takes the built-in service
// addresses when the file has none, and checks and loads the word file;
// *hasWords receives the word file's verdict.
bool loadBookList(BookList& list, const fs::path& path, const BookListEnv& env, bool* hasWords = nullptr);

// Writes a complete book list file: header, ServiceUrlList, FileServerList,
// the picture bytes given (JPEG, written as they are) and at most 300
// entries, with all offsets and sizes set. Sections with no lines and an
// empty picture are written absent (offset and size 0). The held offsets and
// sizes of the list are ignored.
Bytes encodeBookList(const BookList& list, std::span<const std::uint8_t> pictureJpeg = {});

// Saves the learner's own list (Lib/MyList.zelk): the header as held, the
// client's service addresses, the entries; never a picture or server lines.
// The list then holds what the file holds (its addresses and offsets).
// Written atomically: a failed save leaves the old file.
bool saveBookList(BookList& list, const fs::path& path);

// The learner's new empty list: "我的列表", ListID 0, nothing else.
BookList emptyLearnerList();

// True for "zelk_List" in any case (loading) / exactly (the learner's books).
bool isBookListMagic(std::string_view magic);
bool isExactBookListMagic(std::string_view magic);

// The ListID in the "0000" form: at least four digits, a minus sign before them.
std::string listIdDigits(std::int32_t listId);

// The word file of a book: temp/Word<ListID>.zelk, or MyBook/Word<ListID>.zelk
// when the first one is missing.
fs::path wordFilePath(const AppDir& appDir, std::int32_t listId);

// Download/<data file name> of an entry, or none when the name read from the
// file is not a plain file name (such an entry is shown but never used as a path).
std::optional<fs::path> entryDataFilePath(const AppDir& appDir, const LessonEntry& entry);

}  // namespace zelk
