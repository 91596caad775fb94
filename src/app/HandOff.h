#pragma once
// Single-instance hand-off: the command-line forms, the hand-off file and
// the (length, kind) message a second start sends to the running instance,
// and the parsing half of ProcessLink. No windows here; the channel that
// carries the message is InstanceChannel.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

namespace fs = std::filesystem;

enum class HandOffKind : std::int32_t { None = 0, Link = 1, FilePath = 2, StoredLink = 3 };

// The text a hand-off may carry; longer ones are refused by both sides.
inline constexpr std::int64_t kMaxHandOffBytes = 64 * 1024;

inline constexpr char kListLinkKey[] = "zelkClient_ListLink";
inline constexpr char kNoSetting[] = "null";

enum class ArgumentKind { None, Link, File, Ignored };

struct StartArgument {
    ArgumentKind kind = ArgumentKind::None;
    std::string value;  // the argument's bytes as given (local 8-bit encoding)
};

// The first positional argument: none, a "zelk://" link (scheme compared
// without regard to case), an existing file, or anything else (ignored).
StartArgument classifyArgument(const std::optional<std::string>& first);

bool hasZelkScheme(std::string_view argument);
// "zelk://host/x" -> "http://host/x" (everything after the seventh character).
std::string linkToHttp(std::string_view zelkLink);

using ReadSettingFn = std::function<std::string(std::string_view key)>;
using WriteSettingFn = std::function<void(std::string_view key, std::string_view value)>;

// Reads the stored link and consumes it ("null" written at once). Empty when none.
std::string takeStoredLink(const ReadSettingFn& read, const WriteSettingFn& write);

struct HandOff {
    HandOffKind kind = HandOffKind::None;
    std::string text;
};

// Steps 1-5 of the second-instance procedure.
HandOff secondInstanceHandOff(const StartArgument& argument, const ReadSettingFn& read, const WriteSettingFn& write);

// The hand-off file: the executable's file name with "zelk" appended, in folder.
fs::path handOffFilePath(const fs::path& folder, const fs::path& executable);

struct HandOffMessageParams {
    std::int64_t length = 0;  // wParam
    HandOffKind kind = HandOffKind::None;  // lParam
};

// Step 6: writes the file (deleting a stale one first). A file that cannot be
// created turns the kind into None; the length is still sent.
HandOffMessageParams writeHandOffFile(const fs::path& file, const HandOff& handOff);

// Step 2.1-2.2 of the first instance: length bytes of the file (fewer when it
// is shorter); nullopt when it cannot be opened or the length is out of range.
std::optional<std::string> readHandOffFile(const fs::path& file, std::int64_t length);

// The parsing half of ProcessLink.
struct LinkTarget {
    bool ok = false;                         // false: no file name, nothing to download
    std::string url;                         // the link without its query
    std::string fileName;                    // name in Temp/, extension ".zelk"
    std::optional<std::int64_t> contentId;   // set when parsed (0 when not a valid integer)
};
LinkTarget parseLink(std::string_view link, bool parseContentId);

// StrToIntDef(text, 0) for 64-bit values: optional sign, decimal digits, in range.
std::int64_t parseInt64Or0(std::string_view text);

}  // namespace zelk
