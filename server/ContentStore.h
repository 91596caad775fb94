#pragma once
// The content folder the service publishes, as lessonkit writes it:
//   catalogue.json     categories (nested or with "parent") and their books
//   lists/             book list files, List####.zelk
//   lessons/           lesson packages, fetched by the names the book lists give
//   words/             word files, Word####.zelk
//   noise/             noise files and NoiseList.txt ("[label]file" per line)
//   banner.txt         optional banner message (UTF-8, one line)
// Files are only ever served by a plain name from one of the fixed folders.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::service {

namespace fs = std::filesystem;

struct CatalogueBook {
    std::int32_t listId = 0;
    std::string name;        // GBK
    std::string version = "1";
    std::string minClient = "5.0006";
    std::string listFile;    // plain name inside lists/; empty for a web book
    bool webBook = false;    // opened as a web page instead of a book list
};

struct CatalogueCategory {
    std::int32_t id = 0;
    std::int32_t parent = 0;  // 0: top level
    std::string name;         // GBK
    std::vector<CatalogueBook> books;
};

enum class ContentFolder { Lists, Lessons, Words, Noise };

class ContentStore {
public:
    // Reads catalogue.json; false with a reason when the folder or the file is unusable.
    bool load(const fs::path& root, std::string* error);

    const std::vector<CatalogueCategory>& categories() const { return categories_; }
    const CatalogueBook* book(std::int32_t listId) const;

    // The tagged-line reply for one level: "-1" is the top. base is
    // "http://host:port" as the client reached us.
    std::string catalogueReply(std::int32_t typeId, const std::string& base) const;

    // The noise list reply: one "[label]URL" line per usable entry.
    std::string noiseListReply(const std::string& base) const;

    // The path of a file that may be served, or nullopt for anything that is
    // not a plain name of an existing regular file inside that folder.
    std::optional<fs::path> resolve(ContentFolder folder, std::string_view name) const;

    // The banner message in GBK (empty when there is none).
    std::string bannerMessage() const;

    const fs::path& root() const { return root_; }

    // The title (GBK) of a lesson named in one of the catalogue's book lists; empty when unknown.
    std::string lessonTitle(std::int32_t lessonId) const;

private:
    void emitLevel(std::string& out, std::int32_t parent, const std::string& base, int depth) const;
    fs::path root_;
    std::vector<CatalogueCategory> categories_;
    std::map<std::int32_t, std::string> lessonTitles_;
};

// A name that may be looked up in a content folder: 1..100 characters of
// letters, digits, "_", "-" and ".", not starting with ".".
bool isServableName(std::string_view name);

const char* folderName(ContentFolder folder);

}  // namespace zelk::service
