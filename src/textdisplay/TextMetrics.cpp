/*
 * Measures GBK text in pixels, either with fixed per-character widths or from real fonts. Both
 * width functions walk the bytes and step over the trail byte that follows a lead byte. The font
 * measurer finds or creates a cached Face for the run font and adds up the fractional advances
 * that the Face remembers. Its QFont comes from qfontFor, which the drawing code uses as well, so
 * measured and drawn text share the same font settings.
 */
#include "textdisplay/TextMetrics.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

#include "common/Gbk.h"
#include "controls/Fonts.h"

namespace zelk {

int FixedMetrics::width(std::string_view gbk, const RunFont&) const {
    int w = 0;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        if (isGbkLeadByte(static_cast<unsigned char>(gbk[i]))) {
            w += 19;
            ++i;  // the trail byte belongs to the same character
        } else {
            w += 9;
        }
    }
    return w;
}

int FixedMetrics::height(const RunFont&) const { return 19; }

const char* faceFamily(int face) {
    switch (face) {
    case kPaneFace: return "Times New Roman";
    case 1: return "隶书";
    case 2: return "幼圆";
    case 3: return "黑体";
    case 4: return "楷体_GB2312";
    case 5: return "仿宋_GB2312";
    default: return "宋体";
    }
}

QFont qfontFor(const RunFont& font) {
    QFont f;
    f.setFamilies(fontFamiliesFor(QString::fromUtf8(faceFamily(font.face))));
    // Qt accepts only pixel sizes above 0, so a height of 0 or less becomes 1.
    f.setPixelSize(std::max(1, font.height));
    f.setBold(font.style & kStyleBold);
    f.setItalic(font.style & kStyleItalic);
    f.setUnderline(font.style & kStyleUnderline);
    f.setKerning(false);
    return f;
}

// One measured font: advances of the ASCII bytes and, filled on first use,
// of every two-byte character (indexed by lead << 8 | trail).
struct FontMetrics::Face {
    // -1 marks an advance that has not been measured yet.
    explicit Face(const RunFont& font) : metrics(qfontFor(font)) { ascii.fill(-1); }
    QFontMetricsF metrics;
    std::array<double, 128> ascii;
    std::vector<float> wide;

    double asciiAdvance(unsigned char b) {
        if (ascii[b] < 0) ascii[b] = metrics.horizontalAdvance(QChar(b));
        return ascii[b];
    }
    double wideAdvance(unsigned lead, int trail) {  // trail -1: a lone lead byte
        if (trail < 0) return metrics.horizontalAdvance(QChar(0xFFFD));
        // The table is allocated only when a font meets its first two-byte character. Bytes B0 A1,
        // for example, use index 0xB0A1, which is 45217.
        if (wide.empty()) wide.assign(65536, -1.0f);
        float& a = wide[(lead << 8) | static_cast<unsigned>(trail)];
        if (a < 0) {
            char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            a = static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(gbkToUtf8({pair, 2}))));
        }
        return a;
    }
};

FontMetrics::FontMetrics() = default;
FontMetrics::~FontMetrics() = default;

FontMetrics::Face& FontMetrics::faceFor(const RunFont& font) const {
    for (auto& [key, face] : faces_)
        if (key == font) return *face;
    // The Face lives behind a unique_ptr, so references to it stay valid when the vector grows.
    faces_.emplace_back(font, std::make_unique<Face>(font));
    return *faces_.back().second;
}

int FontMetrics::width(std::string_view gbk, const RunFont& font) const {
    Face& face = faceFor(font);
    double w = 0;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        auto b = static_cast<unsigned char>(gbk[i]);
        if (!isGbkLeadByte(b)) {
            w += face.asciiAdvance(b);
        } else if (i + 1 < gbk.size()) {
            w += face.wideAdvance(b, static_cast<unsigned char>(gbk[i + 1]));
            ++i;
        } else {
            w += face.wideAdvance(b, -1);
        }
    }
    // Only the sum is rounded: three advances of 5.4 give 16, where rounding each one would give
    // 15.
    return static_cast<int>(std::lround(w));
}

// The canvas reports the height it was given as the height of every text.
int FontMetrics::height(const RunFont& font) const { return font.height; }

}  // namespace zelk
