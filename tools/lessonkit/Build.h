#pragma once
// The whole content build: every lesson of content/ into packages and book
// lists for the service, the default library and its book list, the word
// files, the noises and the resource pack for the client's portable folder.
#include <filesystem>
#include <string>

namespace zelk::kit {

namespace fs = std::filesystem;

struct BuildOptions {
    fs::path contentDir;
    fs::path appDir;      // the client's portable folder (lib/, MyBook/ go inside)
    fs::path serviceDir;  // what the reference service serves
    fs::path cmuDictionary;  // index.js of cmu-pronouncing-dictionary (optional)
    std::string serviceUrl = "http://127.0.0.1:8480";
    bool unpackedDefault = false;  // also write lib/Default.zelk
    int jobs = 0;                  // 0 = one per core
};

struct BuildReport {
    int lessons = 0, books = 0, words = 0, noises = 0;
    std::uint64_t audioSeconds = 0;
    std::uint64_t serviceBytes = 0, appBytes = 0;
};

// Throws std::runtime_error on the first fault.
BuildReport buildAll(const BuildOptions& options);

}  // namespace zelk::kit
