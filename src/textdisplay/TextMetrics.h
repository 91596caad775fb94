#pragma once
// How the layout engine measures text. The client measures with the screen's
// fonts; tests and zelk-tool use a fixed metric so that every pixel of a
// layout can be written down in a table.
#include <QFont>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelk {

// Style bits of a run (and of a sentence of a picture lesson).
inline constexpr std::uint8_t kStyleBold = 1;
inline constexpr std::uint8_t kStyleItalic = 2;
inline constexpr std::uint8_t kStyleUnderline = 4;

// The pane font: "Times New Roman" with a character height of 19 pixels.
inline constexpr int kPaneFontHeight = 19;
inline constexpr int kPaneFace = -1;

// The font a run is measured and drawn with. face kPaneFace is the pane font;
// 0..255 are the face numbers of picture lessons (1 隶书, 2 幼圆, 3 黑体,
// 4 楷体_GB2312, 5 仿宋_GB2312, any other 宋体).
struct RunFont {
    int height = kPaneFontHeight;
    std::uint8_t style = 0;
    int face = kPaneFace;
    bool operator==(const RunFont&) const = default;
};

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width in pixels of GBK text.
    virtual int width(std::string_view gbk, const RunFont& font) const = 0;
    // Height of a line of text in the font; the same for every text, also the empty one.
    virtual int height(const RunFont& font) const = 0;
};

// 9 pixels per byte below 0x80, 19 per two-byte character (a lone lead byte
// at the end counts as one), whatever the style; 19 pixels high.
class FixedMetrics final : public TextMetrics {
public:
    int width(std::string_view gbk, const RunFont& font) const override;
    int height(const RunFont& font) const override;
};

// The family name of a face number (kPaneFace for the pane font).
const char* faceFamily(int face);

// The QFont of a run font: pixel size = height, kerning off so that drawn
// text is as wide as measured. Its families are the face's Latin family and
// then its Chinese one (controls/Fonts.h), so English runs never take a
// Chinese face's Latin glyphs.
QFont qfontFor(const RunFont& font);

// Widths from a real font, measured like the designed canvas: the sum of the
// characters' advances, without kerning. Advances are cached per font and
// character, which keeps a lesson's layout fast. Needs a QGuiApplication.
class FontMetrics final : public TextMetrics {
public:
    FontMetrics();
    ~FontMetrics() override;
    int width(std::string_view gbk, const RunFont& font) const override;
    int height(const RunFont& font) const override;

private:
    struct Face;
    Face& faceFor(const RunFont& font) const;
    mutable std::vector<std::pair<RunFont, std::unique_ptr<Face>>> faces_;
};

}  // namespace zelk
