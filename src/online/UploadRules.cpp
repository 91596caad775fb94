/*
 * Decides which of the three upload rows are ready and builds the texts that identify an upload.
 * The row number leads to an upload kind, and the kind picks the take slot in each sentence's
 * study data.
 */
#include "online/UploadRules.h"

#include "online/SignIn.h"

namespace zelk {

std::string uploadRowCaption(int row, bool song) {
    switch (row) {
        case 1: return song ? "" : "角色扮演";
        case 2: return song ? "全曲跟唱" : "全文跟读";
        case 3: return song ? "卡拉OK" : "全文背诵";
        default: return {};
    }
}

bool uploadRowComplete(int row, bool song, const std::vector<Sentence>& sentences,
                       const std::vector<SentenceStudy>& study, const std::function<bool(int)>& hasTake) {
    if (row < 1 || row > 3 || (row == 1 && song)) return false;
    // Row 3 has kind 4 and so slot index 3; the row check above keeps the index within 1 to 3.
    const std::size_t slot = static_cast<std::size_t>(uploadKindOfRow(row)) - 1;
    bool any = false;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (sentences[i].length <= 0) continue;
        const bool take = i < study.size() && study[i].segments[slot] > 0 && hasTake(study[i].segments[slot]);
        if (row == 1) {
            // Row 1 needs just one sentence with a take and firstRunEnglish set, while rows 2 and
            // 3 fail at the first missing take.
            if (take && i < study.size() && study[i].firstRunEnglish != 0) return true;
        } else {
            if (!take) return false;
            any = true;
        }
    }
    // Without any, a lesson with no sentence of positive length would count as complete.
    return row != 1 && any;
}

std::string uploadFileName(const SignInRecord& member, std::int32_t lessonId, int kind) {
    return member.memberName.substr(0, 25) + "." + std::to_string(lessonId) + "_" + std::to_string(kind) + ".mp3";
}

std::string uploadContentType(const SignInRecord& member, std::int32_t lessonId, int kind) {
    return member.memberName.substr(0, 25) + "." + std::to_string(member.memberId) + "." + member.memberCode + ".." +
           std::to_string(lessonId) + "." + std::to_string(kind);
}

bool uploadIdentityUsable(const SignInRecord& member) {
    // Empty texts pass, while two-byte GBK characters fail because their lead bytes lie outside
    // the allowed set.
    return isAllowedNameText(member.memberName) && isAllowedNameText(member.memberCode);
}

}  // namespace zelk
