// The screens' control table against the panels built from it and the skins.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AppFixtures.h"
#include "app/StudyPanel.h"
#include "controls/SkinButton.h"
#include "controls/SkinPainter.h"
#include "modes/StudyControls.h"

namespace zelk::apptest {

// Checks the table alone, without building a widget. Both sets start empty for each screen, so a
// kind may return on another screen but not twice on one; insert().second is false for a
// duplicate.
TEST(StudyControls, EveryScreenNamesEachKindOnceAndEveryNameHasASkin) {
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        std::set<StudyControl> kinds;
        std::set<std::string> names;
        ASSERT_FALSE(screenControls(mode).empty()) << mode;
        for (const ControlPlace& place : screenControls(mode)) {
            EXPECT_TRUE(kinds.insert(place.control).second) << place.objectName;
            EXPECT_TRUE(names.insert(place.objectName).second) << place.objectName;
            // A misspelt name would come up as a blank button.
            EXPECT_NE(skin::findButtonSpec(place.objectName), nullptr) << place.objectName;
            if (mode != ModeWords) {
                // For example Sti_Play_1 on screen 1; the underscore keeps a 1 from matching the
                // end of an 11.
                EXPECT_TRUE(std::string(place.objectName).ends_with("_" + std::to_string(mode))) << place.objectName;
            }
        }
    }
    // Numbers just outside the screens give an empty list.
    EXPECT_TRUE(screenControls(0).empty());
    EXPECT_TRUE(screenControls(12).empty());
}

TEST(StudyControls, ThePanelHostsExactlyTheScreensControls) {
    // Qt needs the application object before the first widget.
    app();
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        StudyPanel panel(mode, nullptr);
        // Goes through all kinds rather than the table's entries, so that a kind the screen lacks
        // is also checked to have no button.
        for (int k = 0; k < kStudyControlCount; ++k) {
            const auto kind = static_cast<StudyControl>(k);
            const ControlPlace* place = findControl(mode, kind);
            SkinButton* b = panel.control(kind);
            if (!place) {
                EXPECT_EQ(b, nullptr) << mode << " kind " << k;
                continue;
            }
            ASSERT_NE(b, nullptr) << place->objectName;
            EXPECT_EQ(b->objectName().toStdString(), place->objectName);
            EXPECT_EQ(b->parentWidget(), &panel);
            EXPECT_EQ(panel.button(place->objectName), b);
        }
        // Equal counts rule out a button in the panel that is missing from the table.
        EXPECT_EQ(panel.buttons().size(), screenControls(mode).size()) << mode;
    }
}

}  // namespace zelk::apptest
