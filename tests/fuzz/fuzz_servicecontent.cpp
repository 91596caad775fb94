// The service's content folder as an operator fills it: catalogue.json and
// noise/NoiseList.txt on any content. Loading never fails hard; every reply
// line is one "<Key>value" or "[label]URL" line, and the URLs point into the
// service's own folders at names it can serve.
//
// Input: written as both catalogue.json and NoiseList.txt of a folder that
// holds one real book list and one noise file.
#include <cstdlib>

#include "ContentStore.h"
#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "common/Files.h"
#include "library/BookList.h"

using namespace zelk;
using namespace zelk::service;

namespace {

const std::string kBase = "http://127.0.0.1:8480";

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each line of a reply ends with CR LF and holds no other line break.
std::vector<std::string_view> replyLines(std::string_view reply) {
    std::vector<std::string_view> lines;
    while (!reply.empty()) {
        const auto eol = reply.find("\r\n");
        if (eol == std::string_view::npos) std::abort();
        const std::string_view line = reply.substr(0, eol);
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        lines.push_back(line);
        reply.remove_prefix(eol + 2);
    }
    return lines;
}

void checkCatalogueReply(const std::string& reply) {
    for (std::string_view line : replyLines(reply)) {
        const auto close = line.find('>');
        if (line.empty() || line[0] != '<' || close == std::string_view::npos) std::abort();
        if (line.substr(1, close - 1) == "BookInfoFile" && line.substr(close + 1, kBase.size() + 1) != kBase + "/")
            std::abort();
    }
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    return {text(R"({"categories": [{"id": 10, "name": "英语", "categories": [{"id": 11, "name": "口语", "books": [)"
                 R"({"listId": 8, "title": "新版", "list": "lists/List0008.zelk", "edition": 2},)"
                 R"({"listId": 9, "title": "x", "list": "List0009.zelk", "minClient": 5.0007}]}]},)"
                 R"({"name": "网络课程", "books": [{"listId": 20, "title": "网页书", "webBook": true}]},)"
                 R"({"id": 30, "parent": 11, "name": "a\r\nb"}]})"),
            text(R"({"categories": [{"id": 1, "parent": 1}, {"id": 2, "parent": 1, "books": [{"listId": 0}]}]})"),
            text("[Rain]rain.zelk\r\n[Missing]gone.zelk\r\nno label\r\n[Bad]../x\r\n[]rain.zelk\n[Up]RAIN.ZELK")};
}

void zelkFuzzOne(const Bytes& input) {
    static const std::filesystem::path root = [] {
        const auto r = fuzzScratch() / "content";
        std::filesystem::create_directories(r / "lists");
        std::filesystem::create_directories(r / "noise");
        BookList list;
        list.listId = 8;
        list.title = "New";
        LessonEntry e;
        e.lessonId = 1201;
        e.title = "Lesson 1";
        e.fileName = "L1201.zelk";
        list.entries.push_back(e);
        writeFile(r / "lists" / "List0008.zelk", encodeBookList(list));
        writeFile(r / "noise" / "rain.zelk", Bytes(100, 1));
        return r;
    }();
    writeFile(root / "catalogue.json", input);
    writeFile(root / "noise" / "NoiseList.txt", input);

    ContentStore store;
    std::string error;
    if (!store.load(root, &error) && !store.categories().empty()) std::abort();
    checkCatalogueReply(store.catalogueReply(-1, kBase));
    for (const CatalogueCategory& c : store.categories()) {
        if (c.id <= 0) std::abort();
        checkCatalogueReply(store.catalogueReply(c.id, kBase));
        for (const CatalogueBook& b : c.books) {
            if (!b.webBook && !isServableName(b.listFile)) std::abort();
            store.lessonTitle(b.listId);
        }
    }
    const std::string noisePrefix = kBase + "/noise/";
    const std::string noise = store.noiseListReply(kBase);
    for (std::string_view line : replyLines(noise)) {
        const auto close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string_view::npos || close < 2) std::abort();
        const std::string_view url = line.substr(close + 1);
        if (url.substr(0, noisePrefix.size()) != noisePrefix ||
            !store.resolve(ContentFolder::Noise, url.substr(noisePrefix.size())))
            std::abort();
    }
}
