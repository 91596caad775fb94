// The cookie file the settings store keeps (Netscape format, values in the
// store's own encoding): any file is read without harm, and a value written
// is read back as written, whatever the file held before.
#include <cctype>
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "app/SettingsStore.h"
#include "common/Files.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    const auto file = fuzzScratch() / "seed-cookies.txt";
    removeFile(file);
    SettingsStore store(file, "www.example.test");
    store.WriteSetting("zelkClient_UserName", "learner");
    store.WriteSetting("zelkClient_ListLink", "zelk://www.example.test/list.php?id=7&x=\xd6\xd0");
    Bytes written = readFile(file).value_or(Bytes{});
    std::string_view other = "# Netscape HTTP Cookie File\n.example.test\tTRUE\t/\tFALSE\t0\tname\tvalue\n";
    return {written, Bytes(other.begin(), other.end())};
}

void zelkFuzzOne(const Bytes& input) {
    const auto file = fuzzScratch() / "cookies.txt";
    writeFile(file, input);
    SettingsStore store(file, "www.example.test");
    store.ReadSetting("zelkClient_UserName");
    store.cookieData();
    const std::string_view text(reinterpret_cast<const char*>(input.data()), std::min<std::size_t>(input.size(), 64));
    decodeSettingText(text);
    // Every byte but NUL (which the escapes cannot carry) comes back as written.
    std::string value;
    for (char c : text)
        if (c != '\0') value += c;
    store.WriteSetting("zelkFuzz", value);
    if (fileExists(file) && store.ReadSetting("zelkFuzz") != value && !value.empty()) {
        // Written values must come back unless the file could not be written.
        if (readFile(file)) std::abort();
    }
}
