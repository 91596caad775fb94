#pragma once
// Whole-file and ranged reads with explicit limits, and the atomic save every
// learner file goes through: a crash or a full disk mid-write never destroys
// what was saved before.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Bytes.h"

namespace zelk {

namespace fs = std::filesystem;

// Reads a whole file; nullopt when it cannot be opened or is larger than maxBytes.
std::optional<Bytes> readFile(const fs::path& path, std::uint64_t maxBytes = 256u << 20);

// Reads up to size bytes at offset; the result may be shorter at the end of the file.
std::optional<Bytes> readFileAt(const fs::path& path, std::uint64_t offset, std::size_t size);

// Size in bytes, or -1 when the file does not exist.
std::int64_t fileSizeOf(const fs::path& path);

bool fileExists(const fs::path& path);

// Writes all size bytes to an open descriptor (retrying short writes and EINTR).
bool writeAll(int fd, const void* data, std::size_t size);

// Renames from over to (both in one folder, from's bytes already synced),
// then syncs the folder: until then a power loss may bring back the old
// name, or neither. false with errno when the rename failed; a folder that
// cannot be synced is only logged, as the new file is in place either way.
bool renameDurably(const fs::path& from, const fs::path& to);
// Syncs a folder's list of names; false with errno when it cannot.
bool syncFolder(const fs::path& folder);
// A finished part written by other means (a copy, a download): its bytes
// synced, then renamed over to durably. false (errno kept) when either fails;
// the part is then left for the caller to remove.
bool installPartDurably(const fs::path& part, const fs::path& to);

// Writes data to "<path>.part" and renames it over path (durably) only when
// all of it reached the disk.
bool writeFileAtomic(const fs::path& path, const Bytes& data);
bool writeFileAtomic(const fs::path& path, std::string_view data);

// What the learner reads when a save failed with err (the errno the save
// left): a full disk and a folder that cannot be written are named, as the
// learner can do something about them; any other failure gives fallback.
// Every save replaces the old file only when complete, so each text also
// says that what was saved before is unchanged.
std::string saveFailureMessage(int err, std::string_view fallback);

// Plain write (for files the formats update in place or temporary files).
bool writeFile(const fs::path& path, const Bytes& data);

// Copies a file; false on any error (the target may then be missing).
bool copyFile(const fs::path& from, const fs::path& to);

// Removes a file if it exists; true when it is gone afterwards.
bool removeFile(const fs::path& path);

}  // namespace zelk
