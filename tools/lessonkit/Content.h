#pragma once
// The readable sources of the bundled books (content/books/*.json and
// content/words/*.json, described in content/README.md), parsed into plain
// records. Texts are UTF-8 here; they become GBK when the files are written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kit.h"

namespace zelk::kit {

namespace fs = std::filesystem;

struct Role {
    std::string name;
    Voice voice;
};

struct SourceSentence {
    std::string cls = "paragraph";  // title, heading, paragraph, paragraph5, runon, option
    int number = 0;                 // role or option number
    std::string en, zh;
    // Picture lessons.
    int page = 0;                   // 1-based page picture; 0 = none
    std::array<int, 2> at{};        // anchor inside its page
    std::string picture;            // sentence picture drawn by lessonkit
};

struct SourceQuestion {
    std::string text;
    std::vector<std::string> choices;  // empty = a blank to fill
    std::string after;                 // text behind the blank
    std::string key;
    int points = 1;
    bool hideWrong = false;
};

struct SourceSection {
    std::string heading;
    int answerSeconds = 0;
    std::vector<SourceSentence> sentences;
    std::optional<SourceSentence> prompt;
    std::vector<SourceQuestion> questions;
};

struct SourceLesson {
    std::string code;  // "DT0001": two letters and the number
    std::int32_t id = 0;
    std::string type;  // dialogue, reading, song, picture, test
    std::string en, zh;
    Voice voice;
    std::vector<Role> roles;
    std::vector<SourceSentence> sentences;
    std::vector<std::string> pages;  // picture lessons: the scene of each page
    // Songs.
    int tempo = 100;
    std::vector<std::string> chords;
    // Test papers.
    std::vector<SourceSection> sections;
};

struct SourceWord {
    std::string lesson, word, zh;
};

struct SourceBook {
    std::string file;  // the source's file name, for messages
    std::int32_t listId = 0;
    std::string title, category, colour;
    double version = 0;  // DateTime
    bool isDefault = false;
    std::vector<std::string> include;  // lesson codes of other books (default book)
    std::vector<SourceLesson> lessons;
    std::vector<SourceWord> words;
};

// content/catalogue.json: the category tree (ids and parents) that the
// books' "category" names, and catalogue entries without lessons of their
// own: another edition, one needing a newer client, a web book.
struct SourceCategory {
    int id = 0;
    std::string name;
    int parent = 0;  // 0 = top level
};

struct CatalogueEntry {
    std::int32_t listId = 0;
    std::string title, category;
    int edition = 1;         // BookVersion
    double minClient = 0;    // BookCurVersion; 0 = the service's default
    bool webBook = false;
    std::int32_t sameAs = 0;  // a book whose lessons its book list lists
};

struct Content {
    std::vector<SourceBook> books;
    std::vector<SourceCategory> categories;
    std::vector<CatalogueEntry> catalogueEntries;
    std::map<std::string, const SourceLesson*> lessonsByCode;
    std::vector<const SourceLesson*> lessonsOf(const SourceBook& book) const;
};

// "DT0001" -> ('D' << 24) | ('T' << 16) | 1; nullopt for any other form.
std::optional<std::int32_t> lessonIdOf(const std::string& code);

// Reads content/books/*.json (sorted by name), the word files they name and
// content/catalogue.json when it is there.
// Throws std::runtime_error naming the file and the fault.
Content loadContent(const fs::path& contentDir);

}  // namespace zelk::kit
