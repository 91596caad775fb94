#pragma once
// The installed noise list (Noise/NoiseList.zelk, "[label]file" lines) and
// the filtering of the service's offered list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr const char* kDefaultNoiseEntry = "[Default]Noise.zelk";

// Loads the list file; a missing file gives the default entry, written at once.
std::vector<std::string> loadInstalledNoises(const std::filesystem::path& listFile);
bool saveInstalledNoises(const std::filesystem::path& listFile, const std::vector<std::string>& entries);
// Entries without a label are dropped (in memory only).
void dropUnlabelled(std::vector<std::string>& entries);
bool containsNoCase(const std::vector<std::string>& entries, std::string_view entry);
// The offered entries not installed yet, in reply order.
std::vector<std::string> offeredNoises(std::string_view reply, const std::vector<std::string>& installed);
// The file a noise URL is stored as: LastPathSegment, when it is a plain file name.
std::optional<std::string> noiseFileNameOf(std::string_view url);
// The installed entry a download of an offered entry makes.
std::string installedEntryFor(std::string_view offered);

}  // namespace zelk
