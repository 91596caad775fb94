// The button catalogue: caption, look and size of every skinned button.
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"

#include <algorithm>
#include <cctype>

namespace zelk::skin {

namespace {

using S = ButtonStyle;
using I = Icon;

// These sizes are shared, so changing one resizes every entry that names it and needs a look at
// the screens where those buttons stand side by side.
const QSize kMain(72, 30);     // Play, Stop, Start, ... of the study screens (top 531 when tall)
const QSize kOption(72, 26);   // loop, record lead, answer (top 533)
// At 19 pixels high, a switch leaves one free pixel before the next row, 20 further down.
const QSize kSwitch(72, 19);   // the two toggle rows, 20 pixels apart (tops 523 and 543)
const QSize kLang(58, 19);     // English / Chinese
// Three of these take 186 of the 191 pixels that toolPanelLayout gives the screen buttons, so
// there are only 5 to spare for gaps.
const QSize kTool(62, 28);     // screen buttons, three to a row of the 205-pixel tool panel
// Two side by side take 184 of the 191 pixels of toolPanelLayout's bottom area, whose height of 70
// has room for two such rows.
const QSize kToolWide(92, 28); // list, settings, upload
const QSize kMenu(104, 34);    // start-screen buttons
const QSize kBox(76, 28);      // buttons of boxes and dialogs
const QSize kIcon(24, 24);
const QSize kLink(64, 18);

// Each entry gives the control name, caption, style, icon and size, in that order, then a last
// text that is filled only for Sti_logIn. Entries of style Icon have an empty caption. Names must
// differ by more than upper and lower case, since the lookup ignores case and stops at the first
// match; Sti_close and StiClose are distinct because of the underscore.
std::vector<ButtonSpec> makeSpecs() {
    // A name ending in an underscore and digits is listed here only when its look differs from
    // that of its kind, or when the kind has no entry. Sti_Play_6 is there to replace the caption
    // and icon of Sti_Play, while Sti_mini_8 stands alone: with no Sti_mini in the table, a name
    // such as Sti_mini_9 finds nothing.
    return {
        // Per-screen kinds: Sti_Play_1, Sti_Start_2, ... share the entry of their kind.
        {"Sti_Play", "播放", S::Action, I::Play, kMain, {}},
        {"Sti_Stop", "停止", S::Action, I::Stop, kMain, {}},
        {"Sti_Start", "开始", S::Action, I::Start, kMain, {}},
        {"Sti_Next", "下一句", S::Action, I::Next, kMain, {}},
        {"Sti_Compare", "对比", S::Action, I::Compare, kMain, {}},
        {"Sti_Replay", "重听", S::Action, I::Replay, kMain, {}},
        {"Sti_Delete", "删除", S::Action, I::Delete, kMain, {}},
        {"Sti_Play_6", "回放", S::Action, I::Replay, kMain, {}},  // the dialogue with the learner's takes
        {"Sti_Play_7", "回放", S::Action, I::Replay, kMain, {}},  // the learner's takes of the whole text
        {"Sti_Handle", "提交", S::Action, I::Submit, kMain, {}},
        {"Sti_Ans", "答案", S::Toggle, I::Answer, kOption, {}},
        {"Sti_Circle", "循环", S::Toggle, I::Loop, kOption, {}},
        {"Sti_RecLead", "领读", S::Toggle, I::Lead, kOption, {}},
        {"Sti_SongLead", "领唱", S::Toggle, I::Lead, kSwitch, {}},
        {"Sti_SongMusic", "伴奏", S::Toggle, I::Music, kSwitch, {}},
        {"Sti_AutoFollow", "自动跟读", S::Toggle, I::None, kSwitch, {}},
        {"StiAutoSpeed", "自动变速", S::Toggle, I::None, kSwitch, {}},
        {"Sti_Intonation", "语调", S::Toggle, I::None, kSwitch, {}},  // pitch contours over the wave charts
        {"Sti_English", "英文", S::Toggle, I::None, kLang, {}},
        {"Sti_Chinese", "中文", S::Toggle, I::None, kLang, {}},
        {"Sti_UserVoice", "我的声音", S::Toggle, I::None, kSwitch, {}},
        {"Sti_FilmVoice", "课文原声", S::Toggle, I::None, kSwitch, {}},

        // Tool panel.
        {"StiButton_1_T", "连续播放", S::Tab, I::None, kTool, {}},
        {"StiButton_1A_T", "歌曲欣赏", S::Tab, I::None, kTool, {}},
        {"StiButton_2_T", "句子跟读", S::Tab, I::None, kTool, {}},
        {"StiButton_2A_T", "逐句跟唱", S::Tab, I::None, kTool, {}},
        {"StiButton_3_T", "听辨句子", S::Tab, I::None, kTool, {}},
        {"StiButton_4_T", "听写填空", S::Tab, I::None, kTool, {}},
        {"StiButton_5_T", "拼句练习", S::Tab, I::None, kTool, {}},
        {"StiButton_6_T", "角色扮演", S::Tab, I::None, kTool, {}},
        {"StiButton_7_T", "全文跟读", S::Tab, I::None, kTool, {}},
        {"StiButton_7A_T", "全曲跟唱", S::Tab, I::None, kTool, {}},
        {"StiButton_8_T", "全文背诵", S::Tab, I::None, kTool, {}},
        {"StiButton_8A_T", "歌词背唱", S::Tab, I::None, kTool, {}},
        {"StiButton_9_T", "模拟测试", S::Tab, I::None, kTool, {}},
        {"StiButton_10_T", "逐题练习", S::Tab, I::None, kTool, {}},
        {"StiButton_11_T", "单词训练", S::Tab, I::None, kTool, {}},
        {"Sti_List_T", "课程列表", S::Tab, I::List, kToolWide, {}},
        {"Sti_Set_T", "声音设置", S::Tab, I::Settings, kToolWide, {}},
        {"Sti_Upload_T", "上传录音", S::Tab, I::Upload, kToolWide, {}},

        // Start screen.
        {"StiButton_Start", "开始学习", S::Menu, I::Start, kMenu, {}},
        {"StiButton_Download", "下载课程", S::Menu, I::Download, kMenu, {}},
        {"StiButton_TypeList", "课程目录", S::Menu, I::Folder, kMenu, {}},
        {"StiButton_MyBook", "我的图书", S::Menu, I::Book, kMenu, {}},
        {"StiButton_MyWordList", "我的词库", S::Menu, I::Words, kMenu, {}},
        {"StiButton_Import", "导入素材", S::Menu, I::FolderOpen, kMenu, {}},
        {"StiButton_Return", "返回课程", S::Menu, I::Return, kMenu, {}},
        {"StiButton_Review", "今日复习", S::Menu, I::Replay, kMenu, {}},
        {"StiButton_Stats", "学习统计", S::Link, I::None, kLink, {}},
        {"Sti_Help_M", "", S::Icon, I::Help, kIcon, {}},
        {"Sti_mini_M", "", S::Icon, I::Minimise, kIcon, {}},
        {"Sti_Exit_M", "", S::Icon, I::Close, kIcon, {}},
        {"Sti_Net1_M", "访问网站", S::Link, I::None, kLink, {}},
        {"StiButton_Neta", "网站首页", S::Link, I::None, kLink, {}},
        {"StiButton_Netb", "学习社区", S::Link, I::None, kLink, {}},
        {"StiButton_Netc", "使用帮助", S::Link, I::None, kLink, {}},
        {"StiButton_Netd", "联系我们", S::Link, I::None, kLink, {}},

        // Sign-in, upload, catalogue and my-books boxes.
        {"Sti_logIn", "登录", S::Dialog, I::None, kBox, "注销"},
        {"Sti_Regist", "注册", S::Dialog, I::None, kBox, {}},
        {"Sti_MyAccount", "我的帐户", S::Dialog, I::None, kBox, {}},
        {"Sti_Close_LogIn", "", S::Icon, I::Close, kIcon, {}},
        {"Sti_Close_Upload", "关闭", S::Dialog, I::None, kBox, {}},
        {"Sti_Cancel_Upload", "取消上传", S::Dialog, I::None, kBox, {}},
        {"StiButton_EnterList", "打开目录", S::Dialog, I::None, kBox, {}},
        {"StiButton_DefaultList", "默认目录", S::Dialog, I::None, kBox, {}},
        {"Sti_Close_TypeList", "", S::Icon, I::Close, kIcon, {}},
        {"StiButton_EnterMyBook", "打开图书", S::Dialog, I::None, kBox, {}},
        {"StiButton_MyBook_Cancel", "取消", S::Dialog, I::None, kBox, {}},
        {"StiButton_MyBook_Import", "导入素材", S::Dialog, I::None, kBox, {}},
        {"StiButton_MyBook_Exit", "", S::Icon, I::Close, kIcon, {}},
        {"StiButton_Hint_Cancel", "", S::Icon, I::Close, QSize(18, 18), {}},

        // Sound monitoring dialog.
        {"StiDefault", "默认值", S::Dialog, I::None, kBox, {}},
        {"Sti_Test", "测试", S::Dialog, I::Mic, kBox, {}},
        {"StiOk", "确定", S::Dialog, I::None, kBox, {}},
        {"StiCancel", "取消", S::Dialog, I::None, kBox, {}},
        {"StiClose", "", S::Icon, I::Close, kIcon, {}},
        {"Sti_close", "", S::Icon, I::Close, kIcon, {}},
        {"Sti_mini_8", "", S::Icon, I::Minimise, kIcon, {}},

        // Role and noise windows.
        {"Sti_Act_Ok", "确定", S::Dialog, I::None, kBox, {}},
        {"StiButton_Test", "", S::Icon, I::Play, QSize(26, 26), {}},
        {"StiButton_more", "更多噪声", S::Dialog, I::Download, QSize(96, 28), {}},
        {"StiButton_Noise", "确定", S::Dialog, I::None, kBox, {}},
        {"StiDownload", "下载", S::Dialog, I::Download, kBox, {}},

        // Vocabulary trainer.
        {"StiButton_Spell", "拼写模式", S::Segment, I::Spell, QSize(96, 28), {}},
        {"StiButton_Explain", "词义模式", S::Segment, I::Meaning, QSize(96, 28), {}},
        {"StiButton_Play_Word", "播放", S::Action, I::Play, kMain, {}},
        {"StiButton_WordNext", "下一个", S::Action, I::Next, kMain, {}},
        {"StiButton_ShowSpell", "显示拼写", S::Toggle, I::None, kSwitch, {}},
        {"StiButton_ShowExplain", "显示词义", S::Toggle, I::None, kSwitch, {}},
        {"StiButton_ShowPhonetic", "显示音标", S::Toggle, I::None, kSwitch, {}},
    };
}

// The length test comes first because this form of std::equal trusts b to be at least as long as
// a. The casts to unsigned char are needed as std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A linear scan in table order; the pointer returned refers to an element of the shared table, so
// callers do not own it.
const ButtonSpec* findExact(std::string_view name) {
    for (const auto& s : buttonSpecs())
        if (equalsNoCase(s.name, name)) return &s;
    return nullptr;
}

}  // namespace

const std::vector<ButtonSpec>& buttonSpecs() {
    // Built on the first call and never changed afterwards, so pointers and references to its
    // entries stay valid until the program ends.
    static const std::vector<ButtonSpec> specs = makeSpecs();
    return specs;
}

// The full name is tried first, so a numbered entry wins over its kind: Sti_Play_6 gets its own
// caption, whereas Sti_Play_1 is not in the table, loses its suffix and gets Sti_Play.
// Sti_Reclead_6 becomes Sti_Reclead and matches Sti_RecLead because case is ignored. The result is
// null when neither form is known.
const ButtonSpec* findButtonSpec(std::string_view name) {
    if (const auto* s = findExact(name)) return s;
    // Sti_Start_2 -> Sti_Start; the designed names mix cases (Sti_Reclead_6).
    const auto cut = name.find_last_of('_');
    // A name that ends in an underscore is turned away here, because std::all_of is true for an
    // empty range and the next test would accept the empty suffix as a number.
    if (cut == std::string_view::npos || cut + 1 == name.size()) return nullptr;
    const auto suffix = name.substr(cut + 1);
    // Only digits may be cut off; an unknown name ending in _T or _M is not shortened, so it
    // cannot pick up the look of some other control.
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; })) return nullptr;
    // The exact lookup is used rather than this function again, so one suffix at most is removed:
    // Sti_Start_2_3 is looked up as Sti_Start_2 and finds nothing.
    return findExact(name.substr(0, cut));
}

// All five faces are painted for the device pixel ratio the button has at this moment. They are
// not repainted when that ratio changes later, for instance on a move to another screen; the skin
// has to be applied again for that. Every setter redraws, so the button may resize as soon as the
// face it is showing arrives.
void applyButtonSkin(SkinButton& button, const ButtonSpec& look) {
    const qreal dpr = button.devicePixelRatioF();
    button.setCaption(look.caption);
    button.setPictureUp(paintButtonFace(look, Face::Up, dpr));
    button.setPictureDn(paintButtonFace(look, Face::Dn, dpr));
    button.setPictureOn(paintButtonFace(look, Face::On, dpr));
    button.setPictureOff(paintButtonFace(look, Face::Off, dpr));
    // Once this picture is set, pickFace can choose Off2, so a button that is lit and then
    // disabled still looks lit.
    button.setPictureOff2(paintButtonFace(look, Face::Off2, dpr));
}

// An unknown name returns false and leaves the button's caption and pictures untouched, so the
// caller can tell that no skin was applied.
bool applyButtonSkin(SkinButton& button, std::string_view controlName) {
    const auto* look = findButtonSpec(controlName);
    if (!look) return false;
    // The dereferenced spec selects the other overload, which does the painting.
    applyButtonSkin(button, *look);
    return true;
}

}  // namespace zelk::skin
