#pragma once
// The English/Chinese switches of the text screens and the languages each
// screen remembers. Plain rules, so that the widgets only apply them.
#include <array>

#include "library/LibraryTypes.h"
#include "textdisplay/TextPanes.h"

namespace zelk {

// The text screens that carry language switches: 1 playback, 3 listening
// discrimination, 6 role-play, 7 full-text follow-reading, 8 recitation.
// Screens 2, 4 and 5 only keep their memory here.
inline constexpr int kFirstTextScreen = 1;
inline constexpr int kLastTextScreen = 8;

// A lesson has Chinese text when its first sentence names a Chinese text.
bool lessonHasChinese(const OpenLesson* lesson);

// Screens 1 and 6. Over pictures only one language shows at a time, so the
// other switch takes the old value of the pressed one.
DisplayFlags pressEnglishPair(DisplayFlags f, bool pictureLesson, bool chineseEnabled);
DisplayFlags pressChinesePair(DisplayFlags f, bool pictureLesson);
// Screen 3: one handler for both buttons; exactly one language shows.
DisplayFlags pressListenSwitch(DisplayFlags f);
// Screens 7 and 8: the pressed language toggles, the other goes off.
DisplayFlags pressExclusive(DisplayFlags f, Pane pressed);

// ModeDisplayFlags: the languages each screen 1..8 last showed.
struct ScreenDisplayMemory {
    // Index 0 unused; the defaults of a new learner.
    std::array<DisplayFlags, 9> screens{{{true, true},
                                         {true, true},
                                         {true, true},
                                         {false, true},
                                         {true, true},
                                         {true, true},
                                         {true, true},
                                         {true, false},
                                         {true, false}}};

    // Leaving a screen: the Chinese flag is kept only when the lesson has
    // Chinese, so a lesson without it does not wipe the learner's choice.
    void store(int screen, const DisplayFlags& flags, bool hasChinese);
    // Entering a screen: Chinese is forced off without Chinese text; screen 3
    // always shows exactly one language.
    DisplayFlags restore(int screen, bool hasChinese) const;
};

}  // namespace zelk
