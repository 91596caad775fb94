/*
 * Turns a start argument into text that a second start can leave in a file for the running
 * instance, and turns a received link into a download target. On the sending side the argument is
 * classified, made into a HandOff and written, which yields the length and kind to send. The
 * receiving side reads back that many bytes, and parseLink splits a link into address, local file
 * name and content id. The functions keep no state; stored settings are reached through the
 * callbacks passed in.
 */
#include "app/HandOff.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"

namespace zelk {

bool hasZelkScheme(std::string_view argument) {
    static constexpr std::string_view scheme = "zelk://";
    if (argument.size() < scheme.size()) return false;
    // The cast matters for local 8-bit text: std::tolower is undefined for negative char values.
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(argument[i])) != scheme[i]) return false;
    return true;
}

std::string linkToHttp(std::string_view zelkLink) {
    return "http://" + std::string(zelkLink.size() > 7 ? zelkLink.substr(7) : std::string_view{});
}

StartArgument classifyArgument(const std::optional<std::string>& first) {
    if (!first) return {};
    if (hasZelkScheme(*first)) return {ArgumentKind::Link, *first};
    std::error_code ec;
    // The error_code overload makes a failed file lookup count as no file instead of throwing.
    if (!first->empty() && fs::is_regular_file(fs::path(*first), ec)) return {ArgumentKind::File, *first};
    return {ArgumentKind::Ignored, *first};
}

std::string takeStoredLink(const ReadSettingFn& read, const WriteSettingFn& write) {
    std::string value = read(kListLinkKey);
    // Whoever reads a stored link consumes it.
    write(kListLinkKey, kNoSetting);
    return value == kNoSetting ? std::string() : value;
}

// Reads the stored link only when there was no argument at all; with an ignored argument it stays
// stored for a later start.
HandOff secondInstanceHandOff(const StartArgument& argument, const ReadSettingFn& read, const WriteSettingFn& write) {
    HandOff h;
    switch (argument.kind) {
        case ArgumentKind::None:
            h.text = takeStoredLink(read, write);
            if (!h.text.empty()) h.kind = HandOffKind::StoredLink;
            break;
        case ArgumentKind::Link:
            h.text = linkToHttp(argument.value);
            h.kind = HandOffKind::Link;
            break;
        case ArgumentKind::File:
            h.text = argument.value;
            h.kind = HandOffKind::FilePath;
            break;
        case ArgumentKind::Ignored: break;
    }
    // Empty text or more than 65536 bytes resets both fields, so a kind other than None comes with
    // text that readHandOffFile accepts by length.
    if (h.text.empty() || static_cast<std::int64_t>(h.text.size()) > kMaxHandOffBytes) h = HandOff{};
    return h;
}

fs::path handOffFilePath(const fs::path& folder, const fs::path& executable) {
    return folder / (executable.filename().string() + "zelk");
}

HandOffMessageParams writeHandOffFile(const fs::path& file, const HandOff& handOff) {
    HandOffMessageParams p;
    if (handOff.kind == HandOffKind::None) return p;
    p.length = static_cast<std::int64_t>(handOff.text.size());
    p.kind = handOff.kind;
    removeFile(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        p.kind = HandOffKind::None;
        return p;
    }
    out.write(handOff.text.data(), static_cast<std::streamsize>(handOff.text.size()));
    // Closed before the check because buffered bytes may reach the disk only now, and a failure
    // then shows in the stream state.
    out.close();
    if (!out) p.kind = HandOffKind::None;
    return p;
}

std::optional<std::string> readHandOffFile(const fs::path& file, std::int64_t length) {
    if (length < 1 || length > kMaxHandOffBytes) return std::nullopt;
    auto bytes = readFileAt(file, 0, static_cast<std::size_t>(length));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::int64_t parseInt64Or0(std::string_view text) {
    // std::from_chars accepts a minus but no plus sign, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "12x" gives 0, as does a number too large for 64 bits.
    if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return v;
}

LinkTarget parseLink(std::string_view link, bool parseContentId) {
    LinkTarget t;
    const auto q = link.find('?');
    if (parseContentId && q != std::string_view::npos) {
        // Upper-cased so that the key matches in any letter case; the digits of the id are not
        // affected.
        const std::string query = gbkUpper(link.substr(q + 1));
        static constexpr std::string_view key = "CONTENTID=";
        if (const auto k = query.find(key); k != std::string::npos) {
            const auto from = k + key.size();
            const auto amp = query.find('&', from);
            t.contentId = parseInt64Or0(std::string_view(query).substr(from, amp == std::string::npos ? amp : amp - from));
        }
    }
    const std::string_view bare = link.substr(0, q);
    t.url = std::string(bare);
    const auto slash = bare.find_last_of('/');
    std::string name(slash == std::string_view::npos ? bare : bare.substr(slash + 1));
    // A link ending in a slash names no file: url and any content id are filled in, but ok stays
    // false.
    if (name.empty()) return t;
    const auto dot = name.find_last_of('.');
    // Only the last extension is replaced: "a.b.zip" becomes "a.b.zelk", and a name without a dot
    // simply gains the extension.
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".zelk";
    // The name comes from outside: it may only name a file inside Temp/.
    if (!isPlainFileName(name)) return t;
    t.fileName = std::move(name);
    t.ok = true;
    return t;
}

}  // namespace zelk
