#pragma once
// "界面大小": the whole window drawn larger on a big screen, so that the
// designed 800-pixel form fills it. The learner's choice is kept in
// User/interface.ini of the data folder ("scale=fit" or a percentage) and
// applied at the next start as Qt's scale factor, which must be set before
// the application object exists; every panel, dialog and the hint balloon
// grow with it.
#include <string>
#include <vector>

#include "common/AppDir.h"

namespace zelk {

inline constexpr int kScaleFitScreen = 0;  // "适合屏幕"

// 100, 125, 150, 200 and kScaleFitScreen, in the order the learner sees them.
const std::vector<int>& interfaceScaleChoices();
// "100%" ... "200%", "适合屏幕" (UTF-8).
std::string interfaceScaleLabel(int choice);

// The stored choice; 适合屏幕 when there is none or it is not one of the choices.
int readInterfaceScale(const AppDir& dataDir);
bool writeInterfaceScale(const AppDir& dataDir, int choice);

// The scale factor for a screen of width x height pixels (as the desktop
// gives them at factor 1): a percentage as it is; 适合屏幕 the largest step
// of 1/8 at which the form still fits (800 x 768, the tall layout, when the
// screen has room for it, else 800 x 600), never below 1. Steps of 1/8 keep
// the logical screen at whole pixels, so the tall layout is kept.
double interfaceScaleFactor(int choice, int width, int height);

}  // namespace zelk
