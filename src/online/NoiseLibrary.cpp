/*
 * Keeps the installed noise entries as labelled text lines on disk and filters a service reply
 * against them. An offered entry is first turned into the entry a download of it would make, and
 * that form is looked up in the installed list without regard to case, so both sides must keep the
 * same shape.
 */
#include "online/NoiseLibrary.h"

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "online/ServiceAddresses.h"

namespace zelk {

std::vector<std::string> loadInstalledNoises(const std::filesystem::path& listFile) {
    if (fileExists(listFile)) {
        if (auto bytes = readFile(listFile, 1 << 20)) {
            std::vector<std::string> out;
            for (std::string& l : splitLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
                if (!l.empty()) out.push_back(std::move(l));
            // A readable but empty file returns an empty list; the default entry is not put back.
            return out;
        }
    }
    std::vector<std::string> list{kDefaultNoiseEntry};
    saveInstalledNoises(listFile, list);
    return list;
}

bool saveInstalledNoises(const std::filesystem::path& listFile, const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& e : entries) text += e + "\r\n";
    return writeFileAtomic(listFile, Bytes(text.begin(), text.end()));
}

void dropUnlabelled(std::vector<std::string>& entries) {
    std::erase_if(entries, [](const std::string& e) { return LabelOf(e).empty(); });
}

bool containsNoCase(const std::vector<std::string>& entries, std::string_view entry) {
    for (const auto& e : entries)
        if (gbkEqualsNoCase(e, entry)) return true;
    return false;
}

std::vector<std::string> offeredNoises(std::string_view reply, const std::vector<std::string>& installed) {
    std::vector<std::string> out;
    for (std::string& e : splitLines(reply)) {
        if (LabelOf(e).empty()) continue;
        // The lookup uses the stored form, since the offered one still holds a path:
        // "[Rain]a/rain.zelk" is searched as "[Rain]rain.zelk".
        if (containsNoCase(installed, installedEntryFor(e))) continue;
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::string> noiseFileNameOf(std::string_view url) {
    std::string name = LastPathSegment(url);
    // The limit counts bytes: a 200-byte name passes it, a 201-byte name does not.
    if (!isPlainFileName(name) || name.size() > 200) return std::nullopt;
    return name;
}

std::string installedEntryFor(std::string_view offered) {
    return "[" + LabelOf(offered) + "]" + LastPathSegment(offered);
}

}  // namespace zelk
