// Which installed family draws each character: English text must take the
// Latin family of its face (a Chinese face's own Latin glyphs make "l" look
// like "1"), Chinese text the Chinese family, for every face number and for
// the designed names the screens ask for directly.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/Fonts.h"
#include "QtTestApp.h"
#include "textdisplay/TextMetrics.h"

namespace zelk::test {

using testsupport::qtTestApp;
namespace {

// The families whose glyphs draw text in font (Qt gives one glyph run per
// font used, in no promised order; a family found through a substitution
// keeps the spelling it was asked by), in small letters, sorted.
std::vector<std::string> familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::string> families;
    for (const QGlyphRun& run : layout.glyphRuns()) families.push_back(run.rawFont().familyName().toLower().toStdString());
    std::sort(families.begin(), families.end());
    return families;
}

std::vector<std::string> lowerSorted(std::vector<QString> names) {
    std::vector<std::string> v;
    for (const QString& n : names) v.push_back(n.toLower().toStdString());
    std::sort(v.begin(), v.end());
    return v;
}

struct FaceCase {
    int face;
    const char* latin;
    const char* chinese;
};

const FaceCase kFaces[] = {
    // Drawn Kai first: Qt keeps a font's fallbacks under its first family,
    // so a shared Latin family would hand the Kai face's Chinese to the next.
    {4, "Charis SIL", "AR PL UKai CN"},        {kPaneFace, "Liberation Serif", "Noto Serif CJK SC"},
    {0, "Liberation Serif", "Noto Serif CJK SC"}, {1, "Liberation Sans", "Noto Sans CJK SC"},
    {2, "Liberation Sans", "Noto Sans CJK SC"},   {3, "Liberation Sans", "Noto Sans CJK SC"},
    {5, "Liberation Serif", "Noto Serif CJK SC"}, {200, "Liberation Serif", "Noto Serif CJK SC"},
};

TEST(FontFaces, EnglishTakesTheLatinFamilyAndChineseTheChineseOneForEveryFace) {
    qtTestApp();
    for (const FaceCase& c : kFaces) {
        for (int height : {13, 19}) {
            RunFont run;
            run.face = c.face;
            run.height = height;
            const QFont font = qfontFor(run);
            const QString latin = QString::fromUtf8(c.latin), chinese = QString::fromUtf8(c.chinese);
            EXPECT_EQ(familiesDrawing(QStringLiteral("Bell dollars l1I"), font), lowerSorted({latin}))
                << "face " << c.face << " at " << height;
            EXPECT_EQ(familiesDrawing(QStringLiteral("你好世界"), font), lowerSorted({chinese}))
                << "face " << c.face << " at " << height;
            // A mixed run is split between the two.
            EXPECT_EQ(familiesDrawing(QStringLiteral("Bell 你好"), font), lowerSorted({latin, chinese}))
                << "face " << c.face;
        }
    }
}

TEST(FontFaces, DesignedNamesAskedForDirectlyGiveTheSameFamilies) {
    qtTestApp();
    static const bool installed = installFontSubstitutions({}).fontConfigLoaded;
    ASSERT_TRUE(installed);
    const std::pair<const char*, const char*> cases[] = {
        {"楷体_GB2312", "Charis SIL"}, {"宋体", "Liberation Serif"}, {"Times New Roman", "Liberation Serif"},
        {"黑体", "Liberation Sans"},    {"幼圆", "Liberation Sans"},   {"仿宋_GB2312", "Liberation Serif"},
    };
    for (const auto& [designed, latin] : cases) {
        QFont font(QString::fromUtf8(designed));
        font.setPixelSize(13);
        const QStringList expected = fontFamiliesFor(QString::fromUtf8(designed));
        ASSERT_EQ(expected.size(), 2) << designed;
        EXPECT_EQ(expected.front(), QString::fromUtf8(latin)) << designed;
        EXPECT_EQ(familiesDrawing(QStringLiteral("do11ars Bell 你好"), font), lowerSorted({expected.front(), expected.back()}))
            << designed;
    }
    EXPECT_EQ(fontFamiliesFor(QStringLiteral("No Such Face")), QStringList{QStringLiteral("No Such Face")});
}

}  // namespace
}  // namespace zelk::test
