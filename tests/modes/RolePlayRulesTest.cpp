// The role-play rules and the role selection window: role names and items,
// the chosen-roles label, where a run starts, and the window's mask.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTimer>

#include "../app/AppFixtures.h"
#include "common/Gbk.h"
#include "modes/RolePlayRules.h"
#include "modes/RoleSelectWindow.h"

namespace zelk {
namespace {

std::string gbk(const char* utf8) { return utf8ToGbkLossy(utf8); }
std::string utf8(const std::string& g) { return gbkToUtf8(g); }

std::vector<Sentence> withRoles(const std::vector<int>& roles) {
    std::vector<Sentence> out;
    std::int32_t at = 1000;
    for (int r : roles) {
        Sentence s;
        s.number = static_cast<std::int16_t>(r);
        s.start = at;
        s.length = 500;
        at += 600;
        out.push_back(s);
    }
    return out;
}

TEST(RolePlayRules, RoleItemsInOrderOfFirstAppearance) {
    const struct {
        std::vector<int> roles;
        std::vector<std::string> names;
        bool picture;
        std::vector<std::pair<int, const char*>> items;
    } cases[] = {
        // A lettered role whose name the lesson gives shows it after the letter.
        {{2, 1, 2}, {"Emma", "Barista"}, false, {{2, "选择角色 B（Barista）"}, {1, "选择角色 A（Emma）"}}},
        {{0, 2, 1, 2, 3}, {"x"}, false, {{2, "选择角色 B"}, {1, "选择角色 A（x）"}, {3, "选择角色 C"}}},
        // A picture lesson names its roles; a role without a name line gets no item.
        {{1, 3, 2}, {gbk("老师"), "Tom"}, true, {{1, "选择角色 老师"}, {2, "选择角色 Tom"}}},
        // The mask has 32 bits: role 33 cannot be chosen.
        {{33, 32, 27}, {"x"}, false, {{32, "选择角色 32"}, {27, "选择角色 27"}}},
        {{0, 0}, {"x"}, false, {}},
    };
    for (const auto& c : cases) {
        const auto items = roleItems(withRoles(c.roles), c.names, c.picture);
        ASSERT_EQ(items.size(), c.items.size()) << ::testing::PrintToString(c.roles);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].role, c.items[i].first);
            EXPECT_EQ(utf8(items[i].text), c.items[i].second);
        }
    }
}

TEST(RolePlayRules, RoleLabelListsTheChosenRoles) {
    const std::vector<std::string> letters;  // not a picture lesson: no names needed
    const std::vector<std::string> names = {gbk("老师"), "Tom", "Mary"};
    const std::vector<std::string> dialogue = {"Emma", "Barista"};
    const struct {
        std::uint32_t mask;
        const std::vector<std::string>* names;
        bool picture;
        const char* text;
    } cases[] = {
        {0, &letters, false, "未选择角色"},
        {1, &letters, false, "选择角色: A"},
        {0b101, &letters, false, "选择角色: A, C"},
        {0b110, &names, true, "选择角色: Tom, Mary"},
        {0b1001, &names, true, "选择角色: 老师"},  // role 4 has no name line
        // Past 32 bytes the list stops with "...": 10 bytes of prefix, 3 per letter.
        {0xFFF, &letters, false, "选择角色: A, B, C, D, E, F, G, H, ..."},
        {0x80000000u, &letters, false, "选择角色: 32"},
        {0b11, &dialogue, false, "选择角色: A（Emma）, B（Barista）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(roleLabelText(c.mask, *c.names, c.picture)), c.text) << c.mask;
}

TEST(RolePlayRules, RunStartsAtTheEndOfTheSentenceBeforeTheFirstRoleLine) {
    auto sentences = withRoles({0, 0, 1, 2});
    EXPECT_EQ(rolePlayStart(sentences, 0), sentences[1].start + sentences[1].length);
    sentences[1].length = 0;  // the sentence before has no length: its own start
    EXPECT_EQ(rolePlayStart(sentences, 0), sentences[1].start);
    sentences[2].length = 0;  // a line without length does not count
    EXPECT_EQ(rolePlayStart(sentences, 0), sentences[2].start);
    EXPECT_EQ(rolePlayStart(withRoles({1, 2}), 77), 77);  // the first sentence speaks: the lesson start
    EXPECT_EQ(rolePlayStart(withRoles({0, 0}), 77), 77);  // no role at all
}

TEST(RoleSelectWindow, OkGivesTheTickedRolesAndClosingGivesNone) {
    apptest::app();
    RoleSelectWindow w;
    EXPECT_EQ(w.objectName(), QStringLiteral("TFormActor"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("角色选择窗口"));
    EXPECT_EQ(w.size(), QSize(317, 281));
    EXPECT_EQ(w.CheckListBox_Act()->geometry(), QRect(24, 36, 273, 193));
    const auto items = roleItems(withRoles({0, 3, 1, 2}), {}, false);
    w.setItems(items);
    ASSERT_EQ(w.CheckListBox_Act()->count(), 3);
    EXPECT_EQ(w.CheckListBox_Act()->item(0)->text(), QStringLiteral("选择角色 C"));
    w.CheckListBox_Act()->item(0)->setCheckState(Qt::Checked);  // C
    w.CheckListBox_Act()->item(2)->setCheckState(Qt::Checked);  // B
    w.StiActOkClick();
    EXPECT_EQ(w.mask(), 0b110u);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Filled again: nothing ticked, no result kept.
    w.setItems(items);
    EXPECT_EQ(w.mask(), 0u);
    EXPECT_EQ(w.CheckListBox_Act()->item(0)->checkState(), Qt::Unchecked);

    // The modal path: ticked and OK from inside the running window, then once closed without OK.
    auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<RoleSelectWindow*>(top); d && d->isVisible()) {
                    d->CheckListBox_Act()->item(1)->setCheckState(Qt::Checked);
                    ok ? d->StiActOkClick() : d->reject();
                }
        });
    };
    answer(true);
    EXPECT_EQ(RoleSelectWindow::choose(nullptr, items), 0b1u);  // item 1 is A
    answer(false);
    EXPECT_EQ(RoleSelectWindow::choose(nullptr, items), 0u);
}

}  // namespace
}  // namespace zelk
