// Role-play as a learner does it: the role window offers the lesson's roles
// by name, in the order they first speak; the learner takes Emma's lines of
// the coffee-shop dialogue into the microphone, then replays the dialogue
// and hears the takes in place of Emma's lines. The text marks who speaks.
#include <gtest/gtest.h>

#include <QListWidget>

#include "ClientJourney.h"
#include "controls/SkinButton.h"
#include "modes/RolePlayScreen.h"

namespace zelk::journey {
namespace {

const char* const kEmmaLines[] = {"Hi. Could I have a large latte, please?", "Hot, please. It's a bit cold outside.",
                                  "Yes, I'll take a blueberry muffin.", "Can I pay by card?",
                                  "Thank you. Have a nice day!"};

std::vector<std::uint32_t> rateRuns(const std::vector<HeardBuffer>& heard) {
    std::vector<std::uint32_t> runs;
    for (const HeardBuffer& b : heard)
        if (runs.empty() || runs.back() != b.rate) runs.push_back(b.rate);
    return runs;
}

TEST(JourneyRolePlay, EmmasLinesTakenThenTheDialogueReplayedWithThem) {
    std::vector<std::int16_t> mic;
    for (const char* line : kEmmaLines) {
        const auto v = learnerVoice(line, 0.3, 2.5);
        if (!v) GTEST_SKIP() << "espeak-ng or sox is missing";
        mic.insert(mic.end(), v->begin(), v->end());
    }
    JourneySetup setup;
    setup.microphone = mic;
    ClientJourney j(setup);
    REQUIRE_JOURNEY(j);
    j.openLesson(1);

    // The role window comes up as the screen opens: Emma is ticked, OK pressed.
    QStringList offered;
    j.onModal = [&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("CheckListBox_Act"));
        if (!list) return false;
        offered.clear();
        for (int i = 0; i < list->count(); ++i) {
            offered << list->item(i)->text();
            if (list->item(i)->text().contains(QStringLiteral("Emma"))) list->item(i)->setCheckState(Qt::Checked);
        }
        j.click(modal->findChild<SkinButton*>(QStringLiteral("Sti_Act_Ok")));
        return true;
    };
    j.showScreen(6);
    ASSERT_TRUE(j.waitUntil([&] { return !offered.isEmpty() && !QApplication::activeModalWidget(); }, 5000));
    j.onModal = nullptr;
    // In the order they first speak: the barista opens the dialogue.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_TRUE(offered[0].contains(QStringLiteral("Barista"))) << offered[0].toStdString();
    EXPECT_TRUE(offered[1].contains(QStringLiteral("Emma"))) << offered[1].toStdString();
    auto* s = j.engine().screenAs<RolePlayScreen>(6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->roleMask(), 1u);
    EXPECT_TRUE(j.textOf(QStringLiteral("LblAct_6")).contains(QStringLiteral("Emma")));
    j.saveShot(QStringLiteral("role-play-chosen-1024x768.png"));

    // The sound settings opened and cancelled: the choice stays, and the
    // role window does not come up again.
    int roleWindows = 0;
    j.onModal = [&](QWidget* modal) {
        if (modal->findChild<QListWidget*>(QStringLiteral("CheckListBox_Act"))) ++roleWindows;
        return false;
    };
    j.click(QStringLiteral("Sti_Set_T"));
    j.waitUntil([&] { return !QApplication::activeModalWidget(); }, 3000);
    j.waitUntil([] { return false; }, 100);
    j.onModal = nullptr;
    EXPECT_EQ(roleWindows, 0) << "the roles were asked for again";
    EXPECT_EQ(s->roleMask(), 1u);
    EXPECT_TRUE(j.textOf(QStringLiteral("LblAct_6")).contains(QStringLiteral("Emma")));

    // The text marks who speaks: the left margin of the English pane holds ink.
    const QImage pane = j.grab(QStringLiteral("PbEnglish_6"));
    EXPECT_GT(countColour(pane.copy(0, 0, 44, pane.height()), QColor(0x2f, 0x6d, 0xb5), 60), 20)
        << "no speaker marks beside the lines";

    j.clearHeard();
    j.click(QStringLiteral("Sti_Start_6"));
    ASSERT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 150.0)) << "the role-play did not end";
    for (int k = 2; k <= 10; k += 2) EXPECT_TRUE(s->hasTake(k)) << "no take of Emma's line " << k;
    for (int k = 1; k <= 9; k += 2) EXPECT_FALSE(s->hasTake(k)) << k;

    // The replay: the lesson voice with the five takes in Emma's places.
    j.clearHeard();
    j.click(QStringLiteral("Sti_Play_6"));
    ASSERT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 150.0)) << "the replay did not end";
    const auto runs = rateRuns(j.heard());
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 11025u), 5) << "takes heard in the replay";
    EXPECT_GT(j.heardRms(11025), 300.0) << "the takes were silent";
    EXPECT_GT(j.heardRms(22050), 300.0) << "the lesson voice was silent";
    j.saveShot(QStringLiteral("role-play-replayed-1024x768.png"));
}

}  // namespace
}  // namespace zelk::journey
