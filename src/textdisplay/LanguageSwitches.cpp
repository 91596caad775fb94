/*
 * Works out which languages show after a switch is pressed, and keeps that choice per screen. The
 * press functions take the flags by value and return new ones, so the caller can compare old with
 * new.
 */
#include "textdisplay/LanguageSwitches.h"

namespace zelk {

bool lessonHasChinese(const OpenLesson* lesson) {
    return lesson && !lesson->sentences.empty() && lesson->sentences.front().chineseText != 0;
}

DisplayFlags pressEnglishPair(DisplayFlags f, bool pictureLesson, bool chineseEnabled) {
    const bool old = f.english;
    f.english = !old;
    if (pictureLesson) f.chinese = old;
    // Comes last so that it overrides the picture rule: switching English off without Chinese
    // leaves both off.
    if (!chineseEnabled) f.chinese = false;
    return f;
}

DisplayFlags pressChinesePair(DisplayFlags f, bool pictureLesson) {
    const bool old = f.chinese;
    f.chinese = !old;
    if (pictureLesson) f.english = old;
    return f;
}

// Whatever the start, one language remains: both on gives English, both off gives Chinese.
DisplayFlags pressListenSwitch(DisplayFlags f) {
    const bool old = f.chinese;
    f.chinese = !old;
    f.english = old;
    return f;
}

DisplayFlags pressExclusive(DisplayFlags f, Pane pressed) {
    if (pressed == PaneEnglish) {
        f.english = !f.english;
        f.chinese = false;
    } else {
        f.chinese = !f.chinese;
        f.english = false;
    }
    return f;
}

void ScreenDisplayMemory::store(int screen, const DisplayFlags& flags, bool hasChinese) {
    // This check also keeps the index inside the nine-element array.
    if (screen < kFirstTextScreen || screen > kLastTextScreen) return;
    DisplayFlags& kept = screens[static_cast<std::size_t>(screen)];
    kept.english = flags.english;
    if (hasChinese) kept.chinese = flags.chinese;
}

DisplayFlags ScreenDisplayMemory::restore(int screen, bool hasChinese) const {
    if (screen < kFirstTextScreen || screen > kLastTextScreen) return {false, false};
    DisplayFlags f = screens[static_cast<std::size_t>(screen)];
    if (!hasChinese) f.chinese = false;
    // Must follow the masking above: a remembered Chinese-only choice turns into English when the
    // lesson has no Chinese.
    if (screen == 3) f.english = !f.chinese;
    return f;
}

}  // namespace zelk
