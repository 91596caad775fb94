#pragma once
// Choosing the current book list (at start-up, a named file, or the default
// list), the download server for it, and the start screen's grid rows.
#include <cstdint>
#include <string>
#include <vector>

#include "library/BookList.h"
#include "library/LibraryTypes.h"

namespace zelk {

struct FileDamage;

inline constexpr std::size_t kMaxMediaServerBytes = 199;  // as the learner settings store it
inline constexpr std::size_t kRowTitleBytes = 100;

inline constexpr int kRowNotInLibrary = -1;
inline constexpr int kRowInLibrary = 0;
inline constexpr int kRowConverting = 9;  // its audio arrived and is being converted

struct BookListRow {
    std::int32_t lessonId = 0;
    std::int32_t listId = 0;
    int libraryIndex = 0;  // 1-based into the lesson table; 0 = not in the library
    int state = kRowNotInLibrary;
    bool marked = false;  // ticked for download
    std::uint16_t points = 0;
    std::uint8_t averageScore = 0;
    DateTime lastStudy = 0;  // 0 = none
    std::string title;       // first 100 bytes of the entry's title
    std::string fileName;    // as the entry gives it (check before using it as a path)
    std::int32_t sizeKb = 0;
    DateTime version = 0;  // of the lesson in the library
};

// The current book list and what is built from it.
struct CurrentBookList {
    BookList list;
    std::vector<BookListRow> rows;
    bool hasWords = false;  // the book's word file has words to practise
};

struct MediaServerState {
    std::string fastest;  // FastestServer of the latest probe; empty before any
    std::string media;    // MediaServer, the learner setting
};

// "[label]..." -> "label"; empty without "[" or a "]" after it.
std::string serverLabel(const std::string& entry);

// The download server for a list's server lines: the fastest server, else
// the saved one, each only when it has a label and is one of the lines; else
// built-in file server 1, or the first line when that has a label. Cut to
// kMaxMediaServerBytes.
std::string chooseMediaServer(const std::string& fastest, const std::string& saved,
                              const std::vector<std::string>& serverLines);

// One row per entry, looked up in the library by lesson ID (first match).
std::vector<BookListRow> buildBookListRows(const BookList& list, const LessonLibrary& library);

// The default book list Lib/DefaultList.zelk as read at start-up, before any
// window: its ListID is the DefaultProductId of service requests (0 when the
// list cannot be read) and its entries name downloaded lesson files.
struct DefaultBookList {
    bool loaded = false;
    BookList list;
    std::int32_t productId() const { return loaded ? list.listId : 0; }
};
// With damage given, a damaged default list is repaired as far as it can be
// read (its old bytes kept aside) and damage says so.
DefaultBookList readDefaultBookList(const AppDir& appDir, FileDamage* damage = nullptr);

// mode 0: Lib/CurrentList.zelk, else Lib/MyList.zelk, else Lib/DefaultList.zelk;
// mode 2: path, else the default list; any other mode: the default list.
// Then chooses servers.media and rebuilds the rows. When every file fails
// the list keeps what the failed loads left.
void selectBookList(int mode, const fs::path& path, CurrentBookList& current, const BookListEnv& env,
                    const LessonLibrary& library, MediaServerState& servers);

}  // namespace zelk
