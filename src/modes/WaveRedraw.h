#pragma once
// The main window's chart redraw: both wave views brought up to date and
// repainted. Kept apart so that the text display and the wave views, whose
// headers share some constant names, never meet in one file.
namespace zelk {
void redrawWaveViews();
}
