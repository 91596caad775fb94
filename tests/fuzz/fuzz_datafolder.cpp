// The small text files of the data folder read at start-up: lib/owner.zelk
// (the association code) and Download/FileNameList.zelk (downloads to take
// up). Names from the list never leave Download/, and the list is gone
// afterwards.
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "common/Files.h"
#include "library/DataFolders.h"
#include "library/LessonLibrary.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    auto b = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    return {b("BA0001a.zelk\r\nBA0002a.zelk\r\n"), b("../User/user.ini\r\n/etc/passwd\r\nBA0003a.zelk"), b("4711\r\nrest")};
}

void zelkFuzzOne(const Bytes& input) {
    static const AppDir dir = [] {
        AppDir d(fuzzScratch() / "data");
        std::filesystem::create_directories(d.root() / "lib");
        d.ensureDataFolders();
        writeFile(d.root() / "Download" / "BA0001a.zelk", Bytes{1});
        return d;
    }();
    writeFile(dir.root() / "lib" / "owner.zelk", input);
    readAssociationId(dir);
    writeFile(dir.root() / "Download" / "FileNameList.zelk", input);
    LessonLibrary library;
    loadLessonLibrary(library, dir, {});
    if (fileExists(dir.root() / "Download" / "FileNameList.zelk")) std::abort();
    for (const auto& entry : library.dataFiles) {
        if (entry.rfind("Download\\", 0) != 0 || !isPlainFileName(entry.substr(9))) std::abort();
    }
}
