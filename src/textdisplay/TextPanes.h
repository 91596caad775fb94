#pragma once
// Arranging the two paint boxes of a text screen and sizing its scroll bar.
// The screen owns its widgets; it hands their geometry in and applies what
// comes back, so the rules stay testable without a window.
#include "textdisplay/TextLayout.h"

namespace zelk {

inline constexpr int kScrollStep = 12;  // pixels per scroll bar step

struct DisplayFlags {
    bool english = true;
    bool chinese = true;
};

struct PaneBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
};

struct ScrollBarState {
    int max = 0, largeChange = 1, smallChange = 1, position = 0;
    bool visible = false;
};

// Sizes and places the boxes by the flags, lays the lesson out for them,
// sizes the scroll bar (position back to 0) and returns the content height.
int arrangePanes(TextLayout& layout, const DisplayFlags& flags, PaneBox& english, PaneBox& chinese,
                 ScrollBarState& bar);

// For the screens that show one pane at a time.
void sizeScrollBarForPane(const TextLayout& layout, Pane pane, bool shown, const PaneBox& box,
                          ScrollBarState& bar);

}  // namespace zelk
