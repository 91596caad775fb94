/*
 * Stores the learner's window size choice as a "scale=" line and turns a choice into a scale
 * factor. The list in interfaceScaleChoices decides what is valid for reading, writing and scaling
 * alike, and a stored value that cannot be used falls back to fitting the screen.
 */
#include "common/InterfaceScale.h"

#include <algorithm>
#include <cmath>

#include "common/Files.h"

namespace zelk {

namespace {

constexpr const char* kFile = "User/interface.ini";
constexpr int kFormWidth = 800, kTallHeight = 768, kNormalHeight = 600;

bool isChoice(int choice) {
    const auto& c = interfaceScaleChoices();
    return std::find(c.begin(), c.end(), choice) != c.end();
}

}  // namespace

const std::vector<int>& interfaceScaleChoices() {
    static const std::vector<int> choices = {100, 125, 150, 200, kScaleFitScreen};
    return choices;
}

std::string interfaceScaleLabel(int choice) {
    return choice == kScaleFitScreen ? std::string("适合屏幕") : std::to_string(choice) + "%";
}

int readInterfaceScale(const AppDir& dataDir) {
    const auto bytes = readFile(dataDir.path(kFile), 4096);
    if (!bytes) return kScaleFitScreen;
    const std::string text(bytes->begin(), bytes->end());
    const auto at = text.find("scale=");
    if (at == std::string::npos) return kScaleFitScreen;
    // Without a line end, npos leaves a huge count, which substr cuts at the end of the text. In
    // "scale=125\n" the count is 9 - 0 - 6 = 3.
    const std::string value = text.substr(at + 6, text.find_first_of("\r\n", at) - at - 6);
    if (value == "fit") return kScaleFitScreen;
    int percent = 0;
    for (char c : value) {
        // The limit on percent stops a long run of digits before it can overflow int.
        if (c < '0' || c > '9' || percent > 1000) return kScaleFitScreen;
        percent = percent * 10 + (c - '0');
    }
    // An empty value leaves percent at 0, which is kScaleFitScreen itself.
    return isChoice(percent) ? percent : kScaleFitScreen;
}

bool writeInterfaceScale(const AppDir& dataDir, int choice) {
    if (!isChoice(choice)) return false;
    const std::string text = "scale=" + (choice == kScaleFitScreen ? std::string("fit") : std::to_string(choice)) + "\n";
    return writeFileAtomic(dataDir.path(kFile), text);
}

double interfaceScaleFactor(int choice, int width, int height) {
    if (choice != kScaleFitScreen) return isChoice(choice) ? choice / 100.0 : 1.0;
    if (width <= 0 || height <= 0) return 1.0;
    const int formHeight = height >= kTallHeight ? kTallHeight : kNormalHeight;
    const double fit = std::min(double(width) / kFormWidth, double(height) / formHeight);
    // Rounds down to eighths so the form still fits: 1920 x 1080 gives min(2.4, 1.406), then 11 /
    // 8 = 1.375.
    return std::max(1.0, std::floor(fit * 8) / 8);
}

}  // namespace zelk
