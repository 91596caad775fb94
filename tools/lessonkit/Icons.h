#pragma once
// The application icons of an installed client: the product mark in the
// hicolor theme's sizes and as a scalable SVG, laid out as the theme wants
// (hicolor/<n>x<n>/apps/<name>.png, hicolor/scalable/apps/<name>.svg).
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::kit {

const std::vector<int>& iconSizes();

// Throws std::runtime_error when a file cannot be written.
void writeIcons(const std::filesystem::path& outDir, const std::string& name);

}  // namespace zelk::kit
