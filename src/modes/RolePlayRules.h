#pragma once
// The role-play screen's rules, free of widgets: how roles are named, which
// roles the selection window offers, the text of the chosen-roles label, and
// where a run starts in the lesson audio. Texts are GBK.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/LibraryTypes.h"

namespace zelk {

// RoleMask is 32 bits: role r is bit r - 1, so roles above 32 cannot be chosen.
inline constexpr int kMaxMaskRole = 32;
// The label stops listing roles once its text is longer than this (GBK bytes).
inline constexpr std::size_t kRoleLabelLimit = 32;

inline constexpr std::uint32_t roleBit(int role) {
    return role >= 1 && role <= kMaxMaskRole ? std::uint32_t{1} << (role - 1) : 0;
}

// Role r's name: in a picture lesson line r - 1 of the role name list
// (nothing when the line is missing), elsewhere a letter (1 = "A"); roles
// past "Z" are named by their number.
std::optional<std::string> roleName(int role, const std::vector<std::string>& roleNames, bool pictureLesson);

// What the window and the label show for role r: its name as above and,
// where the lesson's role name list names a lettered role, that name after
// the letter ("A（Emma）"), so the learner knows whom a letter stands for.
std::optional<std::string> roleCaption(int role, const std::vector<std::string>& roleNames, bool pictureLesson);

// One line of the selection window's check list.
struct RoleItem {
    int role = 0;
    std::string text;  // "选择角色 " + the role's caption (GBK)
    bool operator==(const RoleItem&) const = default;
};

// One item per distinct role number (number field above 0) in the order of
// first appearance; roles without a name or without a mask bit get none.
std::vector<RoleItem> roleItems(const std::vector<Sentence>& sentences, const std::vector<std::string>& roleNames,
                                bool pictureLesson);

// The mask the ticked items give.
std::uint32_t maskOfItems(const std::vector<RoleItem>& items, const std::vector<bool>& ticked);

// LblAct_6: "未选择角色" for 0, else "选择角色: " and the chosen roles joined
// by ", ", "..." once the text grew past kRoleLabelLimit.
std::string roleLabelText(std::uint32_t mask, const std::vector<std::string>& roleNames, bool pictureLesson);

// Where Start begins to play: the end of the sentence before the first line
// that has a role and a length (its own start when that sentence has no
// length); playFrom when that line is the first sentence or there is none.
std::int32_t rolePlayStart(const std::vector<Sentence>& sentences, std::int32_t playFrom);

// The subtitles run this many bytes of lesson audio ahead of the play position.
inline constexpr std::int32_t kSubtitleLead = 8000;

}  // namespace zelk
