/*
 * Turns the role numbers carried by the sentences into names, window items, label text and a
 * 32-bit mask, and finds where a run starts in the audio. The window's items and the label both
 * take their wording from roleCaption, which builds on roleName, so a role reads the same in both.
 * The results depend only on the arguments; the prefixes and brackets are converted to GBK once
 * and kept in function statics.
 */
#include "modes/RolePlayRules.h"

#include <algorithm>

#include "common/Gbk.h"

namespace zelk {

namespace {

const std::string& itemPrefix() {
    static const std::string p = utf8ToGbkLossy("选择角色 ");
    return p;
}

const std::string& labelPrefix() {
    static const std::string p = utf8ToGbkLossy("选择角色: ");
    return p;
}

}  // namespace

std::optional<std::string> roleName(int role, const std::vector<std::string>& roleNames, bool pictureLesson) {
    if (role < 1) return std::nullopt;
    if (pictureLesson) {
        if (static_cast<std::size_t>(role) > roleNames.size()) return std::nullopt;
        return roleNames[static_cast<std::size_t>(role) - 1];
    }
    // A letter past "Z" would be punctuation or, above 127, half a GBK character.
    if (role <= 26) return std::string(1, static_cast<char>('A' + role - 1));
    return std::to_string(role);
}

std::optional<std::string> roleCaption(int role, const std::vector<std::string>& roleNames, bool pictureLesson) {
    auto name = roleName(role, roleNames, pictureLesson);
    // A picture lesson's name is already the line from the list, so nothing is added to it. With
    // the list {"Tom", "Emma"} a lettered role 2 becomes "B（Emma）", while role 3 stays "C".
    if (!name || pictureLesson || role < 1 || static_cast<std::size_t>(role) > roleNames.size()) return name;
    const std::string& line = roleNames[static_cast<std::size_t>(role) - 1];
    if (line.empty()) return name;
    static const std::string open = utf8ToGbkLossy("（"), close = utf8ToGbkLossy("）");
    return *name + open + line + close;
}

std::vector<RoleItem> roleItems(const std::vector<Sentence>& sentences, const std::vector<std::string>& roleNames,
                                bool pictureLesson) {
    std::vector<RoleItem> items;
    std::vector<int> seen;
    for (const Sentence& s : sentences) {
        const int r = s.number;
        if (r < 1 || std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
        // Noted before the checks below, so a number that gets no item is not examined again. In a
        // lettered lesson the numbers 2, 1, 2, 40 give items for 2 and 1, in that order.
        seen.push_back(r);
        if (roleBit(r) == 0) continue;
        if (auto name = roleCaption(r, roleNames, pictureLesson)) items.push_back({r, itemPrefix() + *name});
    }
    return items;
}

std::uint32_t maskOfItems(const std::vector<RoleItem>& items, const std::vector<bool>& ticked) {
    std::uint32_t mask = 0;
    // Item i pairs with tick i, and the shorter list ends the loop. Ticking roles 1 and 3 gives 1
    // | 4 = 5.
    for (std::size_t i = 0; i < items.size() && i < ticked.size(); ++i)
        if (ticked[i]) mask |= roleBit(items[i].role);
    return mask;
}

std::string roleLabelText(std::uint32_t mask, const std::vector<std::string>& roleNames, bool pictureLesson) {
    if (mask == 0) return utf8ToGbkLossy("未选择角色");
    std::string text = labelPrefix();
    const std::string separator = ", ";
    for (int r = 1; r <= kMaxMaskRole && (std::uint64_t{1} << (r - 1)) <= mask; ++r) {
        if (!(mask & roleBit(r))) continue;
        // Tested before a caption is added, so the text can pass the limit by part of one caption.
        // With bare letters the prefix takes 10 bytes and each role 3: eight roles make 34, and a
        // ninth becomes "...".
        if (text.size() > kRoleLabelLimit) {
            text += "...";
            return text;
        }
        // A role without a name line is never offered; a stale bit of one shows nothing.
        if (auto name = roleCaption(r, roleNames, pictureLesson)) text += *name + separator;
    }
    if (text.size() >= separator.size() && text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
        text.resize(text.size() - separator.size());
    return text;
}

std::int32_t rolePlayStart(const std::vector<Sentence>& sentences, std::int32_t playFrom) {
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const Sentence& s = sentences[i];
        if (s.number <= 0 || s.length <= 0) continue;
        if (i == 0) return playFrom;
        const Sentence& before = sentences[i - 1];
        // If the sentence before starts at 4000 with length 1000, the run starts at 5000.
        return before.length > 0 ? before.start + before.length : before.start;
    }
    return playFrom;
}

}  // namespace zelk
