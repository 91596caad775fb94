/*
 * Chooses box positions and widths from the display flags, runs the layout at those widths, and
 * derives the scroll range from the resulting heights. The caller must fill in the box heights
 * beforehand; arrangePanes compares the content with the English box's height in every mode.
 */
#include "textdisplay/TextPanes.h"

#include <algorithm>

namespace zelk {

int arrangePanes(TextLayout& layout, const DisplayFlags& flags, PaneBox& english, PaneBox& chinese,
                 ScrollBarState& bar) {
    bar.visible = false;
    const OpenLesson* lesson = layout.lesson();
    int content = 0;
    if (flags.english && flags.chinese) {
        // The Chinese box ends at 336 + 220 = 556, the same right edge as a single pane at 6 +
        // 550.
        english.left = 6;
        english.width = 300;
        chinese.left = 336;
        chinese.width = 220;
        bool firstHasChinese = lesson && !lesson->sentences.empty() && !layout.sentenceText(1, PaneChinese).empty();
        if (firstHasChinese) layout.layoutPair(english.width, chinese.width);
        else layout.layoutPane(PaneEnglish, english.width);
        content = std::max(layout.pane(PaneEnglish).height, layout.pane(PaneChinese).height);
    } else if (flags.english) {
        english.left = 6;
        english.width = 550;
        layout.layoutPane(PaneEnglish, english.width);
        layout.layoutPane(PaneChinese, english.width);  // kept ready for a switch
        content = layout.pane(PaneEnglish).height;
    } else if (flags.chinese) {
        chinese.left = 6;
        chinese.width = 550;
        layout.layoutPane(PaneChinese, chinese.width);
        layout.layoutPane(PaneEnglish, chinese.width);
        content = layout.pane(PaneChinese).height;
    }
    // A page taller than its text must still be scrollable to its end.
    if (lesson && lesson->pictureLesson) content = std::max(content, lesson->pageHeight);
    bar.position = 0;
    if (content > english.height) {
        // With 500 of content in a height of 400, max is 100 / 12 + 1 = 9, and 9 steps of 12
        // pixels cover the missing 100.
        bar.max = (content - english.height) / kScrollStep + 1;
        bar.largeChange = english.height / 20 + 1;
        bar.smallChange = 1;
        bar.visible = true;
    }
    english.visible = flags.english;
    chinese.visible = flags.chinese;
    return content;
}

void sizeScrollBarForPane(const TextLayout& layout, Pane pane, bool shown, const PaneBox& box,
                          ScrollBarState& bar) {
    int height = layout.pane(pane).height;
    if (shown && height > box.height) {
        bar.max = (height - box.height + kScrollStep) / kScrollStep;
        bar.largeChange = box.height / 20 + 1;
        bar.smallChange = 1;
        // Unlike arrangePanes, this keeps the reader's position and only pulls it back into the
        // new range.
        bar.position = std::clamp(bar.position, 0, bar.max);
        bar.visible = true;
    } else {
        bar.visible = false;
    }
}

}  // namespace zelk
