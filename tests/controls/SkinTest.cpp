/*
 * Checks that control names lead to a skin entry, that painted faces, pictures and backgrounds
 * have the expected sizes, and that designed font names resolve to installed families. The skin
 * tests look up a ButtonSpec by control name, paint it for a given Face into a QImage and compare
 * sizes or pixels. Tests that paint or measure text call app() first, and the screenshot tests
 * install the font substitutions before they draw. Those screenshot tests save PNG files to look
 * at and assert little beyond a successful save.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/Fonts.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>

using namespace zelk;
using namespace zelk::test;
using namespace zelk::skin;

namespace {

// Counts pixels with any opacity at all. The comparison is evaluated before +=, so each pixel adds
// 0 or 1, and a null image gives 0 because its height is 0.
int inkedPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

// The file fontconfig has for a family (empty when none).
fs::path fontFileOf(const char* family) {
    // The parsed pattern belongs to this function and has to be destroyed below. Both substitution
    // calls must run before FcFontMatch, which expects a pattern already completed with the
    // configuration rules and defaults.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    fs::path file;
    FcChar8* value = nullptr;
    // The string stays owned by the match pattern, so it is copied into the path before that
    // pattern is destroyed; the order of these lines matters.
    if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

fs::path screenshotPath(const char* file) {
    fs::path dir(screenshotDir());
    fs::create_directories(dir);
    return dir / file;
}

}  // namespace

// A name resolves either as a whole entry or by dropping an underscore and trailing number to get
// the kind: Sti_Start_2 gives Sti_Start, while StiButton_1_T is matched whole. Letter case is
// ignored, as stiok shows. An empty or non-numeric suffix, as in Sti_Start_ or Sti_Start_x, finds
// nothing.
TEST(SkinCatalog, FindsButtonsByNameAndByKind) {
    struct Case {
        const char* control;
        const char* entry;  // nullptr = unknown
    } cases[] = {
        {"Sti_Start_2", "Sti_Start"},
        {"Sti_Reclead_6", "Sti_RecLead"},     // the designed names mix cases
        {"Sti_Uservoice_5", "Sti_UserVoice"},
        {"StiAutoSpeed_2", "StiAutoSpeed"},
        {"StiButton_1_T", "StiButton_1_T"},   // exact name, not the kind "StiButton_1"
        {"StiButton_2A_T", "StiButton_2A_T"},
        {"stiok", "StiOk"},
        {"Sti_Start_", nullptr},
        {"Sti_Start_x", nullptr},
        {"Sti_Unknown_3", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const ButtonSpec* s = findButtonSpec(c.control);
        if (!c.entry) {
            EXPECT_EQ(s, nullptr) << c.control;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.control;
        EXPECT_EQ(s->name, std::string_view(c.entry)) << c.control;
    }
}

// Only presence is checked, not which entry is found. EXPECT rather than ASSERT lets one run list
// every name that lacks an entry.
TEST(SkinCatalog, EveryControlTheScreensNameHasAFace) {
    const char* controls[] = {
        "Sti_Play_1", "Sti_Stop_1", "Sti_Circle_1", "Sti_English_1", "Sti_Chinese_1", "Sti_Start_2",
        "Sti_Next_2", "Sti_Compare_2", "Sti_RecLead_2", "Sti_SongLead_2", "Sti_SongMusic_2",
        "Sti_AutoFollow_2", "StiAutoSpeed_2", "Sti_Replay_3", "Sti_Delete_3", "Sti_UserVoice_3",
        "Sti_FilmVoice_3", "Sti_Uservoice_5", "Sti_Reclead_6", "Sti_RecLead_7", "Sti_SongLead_7",
        "Sti_Compare_8", "Sti_Handle_9", "Sti_Ans_9", "Sti_Ans_10", "StiButton_11_T", "StiButton_8A_T",
        "Sti_List_T", "Sti_Set_T", "StiButton_Return", "StiButton_Start", "StiButton_Download",
        "StiButton_TypeList", "StiButton_MyBook", "StiButton_MyWordList", "Sti_Help_M", "Sti_mini_M",
        "Sti_Exit_M", "Sti_Net1_M", "StiButton_Neta", "StiButton_Netd", "Sti_logIn", "Sti_Regist",
        "Sti_MyAccount", "StiButton_EnterList", "StiButton_DefaultList", "StiButton_EnterMyBook",
        "StiButton_MyBook_Cancel", "StiButton_MyBook_Exit", "StiButton_Hint_Cancel", "StiDefault",
        "Sti_Test", "StiOk", "StiCancel", "StiClose", "Sti_close", "Sti_mini_8", "Sti_Act_Ok",
        "StiButton_Test", "StiButton_more", "StiButton_Noise", "StiDownload", "StiButton_Spell",
        "StiButton_Explain", "StiButton_Play_Word", "StiButton_WordNext", "StiButton_ShowSpell",
        "StiButton_ShowExplain", "StiButton_ShowPhonetic"};
    for (const char* name : controls) EXPECT_NE(findButtonSpec(name), nullptr) << name;
}

// Runs over the whole catalogue, so a new entry is covered without touching the test. Whole images
// are compared, which means a difference of one pixel is enough to count as a visible state
// change.
TEST(SkinPainter, FacesHaveTheirSizeAndTheStatesLookDifferent) {
    app();
    for (const auto& look : buttonSpecs()) {
        const QImage up = paintButtonFace(look, Face::Up);
        const QImage dn = paintButtonFace(look, Face::Dn);
        const QImage off = paintButtonFace(look, Face::Off);
        EXPECT_EQ(up.size(), look.size) << look.name;
        EXPECT_GT(inkedPixels(up), 0) << look.name;
        EXPECT_NE(up, dn) << look.name << ": pressing shows";
        EXPECT_NE(up, off) << look.name << ": disabled shows";
    }
    // Lit means something different per family, but it must show where it is used.
    for (const char* name : {"Sti_Start_3", "Sti_English_1", "StiButton_3_T", "StiButton_Start", "Sti_logIn"}) {
        const ButtonSpec* s = findButtonSpec(name);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(paintButtonFace(*s, Face::Up), paintButtonFace(*s, Face::On)) << name;
    }
    const ButtonSpec* tab = findButtonSpec("StiButton_2_T");
    EXPECT_NE(paintButtonFace(*tab, Face::Off2), paintButtonFace(*tab, Face::Off)) << "the current screen stands out";
}

TEST(SkinPainter, CaptionsFitTheirButtons) {
    app();
    for (const auto& look : buttonSpecs()) {
        if (look.caption.isEmpty()) continue;
        QFont f("WenQuanYi Micro Hei");
        // Pixel size, not point size, keeps the measured width independent of screen resolution.
        // The 6 pixels added below are the required margin: a button 72 wide accepts a caption of
        // at most 66.
        f.setPixelSize(11);
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(look.caption) + 6, look.size.width()) << look.name;
    }
}

TEST(SkinPainter, SkinnedControlsTakeTheSkinSizes) {
    app();
    QWidget parent;
    auto* b = new SkinButton(&parent);
    ASSERT_TRUE(applyButtonSkin(*b, "Sti_Start_2"));
    EXPECT_EQ(b->size(), QSize(72, 30));
    EXPECT_EQ(b->caption(), QStringLiteral("开始"));
    EXPECT_FALSE(applyButtonSkin(*b, "NoSuchButton"));

    auto* speed = new SkinScrollBar(&parent);
    applyScrollSkin(*speed, ScrollStyle::Slider, kSpeedTrackLength);
    speed->setParams(0, 6, -6);
    // Rendering comes before the size checks because a scroll bar takes its size from its pictures
    // when it paints.
    rendered(*speed);
    EXPECT_EQ(speed->size(), QSize(153, 16)) << "TrackStart 1, TrackEnd 152";
    EXPECT_EQ(speed->engine().trackStart, 1);

    auto* pane = new SkinScrollBar(&parent);
    applyScrollSkin(*pane, ScrollStyle::Vertical, kPaneTrackTall);
    rendered(*pane);
    EXPECT_EQ(pane->kind(), sbVertical);
    EXPECT_EQ(pane->size(), QSize(16, 16 + kPaneTrackTall + 16));
    EXPECT_GT(pane->engine().trackEnd - pane->engine().trackStart, pane->engine().thumbLength);
}

// The four corners must share one colour, since pixel (0, 0) supplies the key: a corner of another
// colour would not be keyed out with the rest. The 18-pixel limit further down makes a picture
// drawn at y + 3 end at 21, inside its 24-pixel row.
TEST(SkinPainter, RightMarkKeysOnAPlainTopLeftPixel) {
    app();
    const QImage mark = paintPicture(Picture::AnswerRight);
    EXPECT_EQ(mark.size(), QSize(43, 42));
    const QRgb key = mark.pixel(0, 0);
    for (QPoint p : {QPoint(42, 0), QPoint(0, 41), QPoint(42, 41)}) EXPECT_EQ(mark.pixel(p), key);
    // Book list pictures fit a 24-pixel row at y + 3.
    for (Picture p : {Picture::Marked, Picture::Unmarked, Picture::StateMissing, Picture::StateReady,
                      Picture::StateConverting, Picture::StateBusy})
        EXPECT_LE(paintPicture(p).height(), 18) << pictureName(p).toStdString();
}

// The tall variants differ from the normal ones in height alone, by 168 pixels in each case: 768 -
// 600, 678 - 510 and 634 - 466.
TEST(SkinPainter, BackgroundsHaveTheLayoutSizes) {
    app();
    struct Case {
        Background kind;
        bool tall;
        QSize size;
    } cases[] = {
        {Background::StartScreen, false, {800, 600}}, {Background::StartScreen, true, {800, 768}},
        {Background::ToolPanel, false, {205, 510}},   {Background::ToolPanel, true, {205, 678}},
        {Background::StudyScreen, false, {595, 466}}, {Background::StudyScreen, true, {595, 634}},
    };
    for (const auto& c : cases) EXPECT_EQ(paintBackground(c.kind, c.tall).size(), c.size);
}

TEST(SkinScreenshot, SheetOfEveryPictureAndState) {
    app();
    installFontSubstitutions({});
    const QImage sheet = paintSkinSheet();
    const fs::path out = screenshotPath("skin.png");
    ASSERT_TRUE(sheet.save(QString::fromStdString(out.string())));
    EXPECT_TRUE(fs::file_size(out) > 10000);

    // The tool panel as it will stand: background, screen buttons, sliders.
    QWidget panel;
    panel.resize(205, 510);
    QImage bg = paintBackground(Background::ToolPanel, false);
    const ToolPanelLayout l = toolPanelLayout(false);
    const char* buttons[] = {"StiButton_1_T", "StiButton_2_T", "StiButton_3_T", "StiButton_4_T",
                             "StiButton_5_T", "StiButton_6_T", "StiButton_7_T", "StiButton_8_T",
                             "StiButton_9_T", "StiButton_10_T", "StiButton_11_T"};
    QPainter p(&bg);
    // Three columns 65 pixels apart and rows 31 apart: index 10 lands in column 1, row 3, at y 57
    // + 93 = 150. Index 1 is drawn as the current screen, index 4 unlit, the others lit.
    for (int i = 0; i < 11; ++i) {
        const ButtonSpec* s = findButtonSpec(buttons[i]);
        const Face face = i == 1 ? Face::Off2 : (i == 4 ? Face::Up : Face::On);
        p.drawImage(l.screenButtons.left() + (i % 3) * 65, 57 + (i / 3) * 31, paintButtonFace(*s, face));
    }
    auto* speed = new SkinScrollBar(&panel);
    applyScrollSkin(*speed, ScrollStyle::Slider, kSpeedTrackLength);
    // Arguments are position, max, min, so the thumb stands in the middle here and at the far end
    // for the noise slider.
    speed->setParams(0, 6, -6);
    auto* noise = new SkinScrollBar(&panel);
    applyScrollSkin(*noise, ScrollStyle::Slider, kSpeedTrackLength);
    noise->setParams(9, 9, 0);
    p.drawImage(l.speedSlider, rendered(*speed, Qt::transparent));
    p.drawImage(l.noiseSlider, rendered(*noise, Qt::transparent));
    const char* bottom[] = {"Sti_List_T", "Sti_Set_T", "Sti_Upload_T"};
    for (int i = 0; i < 3; ++i)
        p.drawImage(l.bottomButtons.left() + (i % 2) * 99, l.bottomButtons.top() + (i / 2) * 36,
                    paintButtonFace(*findButtonSpec(bottom[i]), Face::On));
    p.end();
    ASSERT_TRUE(bg.save(QString::fromStdString(screenshotPath("skin-toolpanel.png").string())));
}

// Each designed name is checked three ways: what fontconfig matches, the family list handed out,
// and what Qt really picks. With no font directory given there is no phonetic font, hence the id
// of -1.
TEST(Fonts, DesignedFacesResolveToTheInstalledOnes) {
    app();
    const auto result = installFontSubstitutions({});
    EXPECT_TRUE(result.fontConfigLoaded);
    EXPECT_EQ(result.phoneticFontId, -1);
    // The Latin family comes first, in fontconfig and in Qt alike.
    struct Case {
        const char* designed;
        const char* latin;
        const char* chinese;
    } cases[] = {
        {"Times New Roman", "Liberation Serif", "Noto Serif CJK SC"}, {"宋体", "Liberation Serif", "Noto Serif CJK SC"},
        {"仿宋_GB2312", "Liberation Serif", "Noto Serif CJK SC"},     {"楷体_GB2312", "Charis SIL", "AR PL UKai CN"},
        {"黑体", "Liberation Sans", "Noto Sans CJK SC"},              {"幼圆", "Liberation Sans", "Noto Sans CJK SC"},
        {"隶书", "Liberation Sans", "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fontConfigMatch(QString::fromUtf8(c.designed)), QString::fromUtf8(c.latin)) << c.designed;
        EXPECT_EQ(fontFamiliesFor(QString::fromUtf8(c.designed)),
                  (QStringList{QString::fromUtf8(c.latin), QString::fromUtf8(c.chinese)}))
            << c.designed;
        QFont f(QString::fromUtf8(c.designed));
        f.setPixelSize(16);
        // QFontInfo reports the font actually found, whereas QFont::family would merely repeat the
        // requested name.
        EXPECT_EQ(QFontInfo(f).family(), QString::fromUtf8(c.latin)) << c.designed << " in Qt";
    }
    // Metric compatibility keeps the designed pixel layouts.
    QFont times("Times New Roman");
    times.setPixelSize(19);
    // The exact width holds only while the substitute has the advance widths of the designed font;
    // another fallback could shift text in fixed layouts.
    EXPECT_EQ(QFontMetrics(times).horizontalAdvance("Hello world"), 91);
}

TEST(Fonts, PhoneticFontIsAddedWhenPresentAndABrokenOneIsRefused) {
    app();
    const fs::path dir = fs::temp_directory_path() / "zelk-h6-fonts";
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block closes the stream, so the bytes are written out before the loader reads
        // the file.
        std::ofstream junk(dir / "StPhonet.TTF", std::ios::binary);
        junk << "not a font";
    }
    EXPECT_EQ(installFontSubstitutions(dir).phoneticFontId, -1);

    // A real face under the designed name, found without regard to case.
    const fs::path source = fontFileOf("Liberation Serif");
    if (source.empty()) GTEST_SKIP() << "no Liberation Serif file to copy";
    // The junk file must go first: its name differs from the new one only in case, so both would
    // match the search.
    fs::remove(dir / "StPhonet.TTF");
    fs::copy_file(source, dir / "stphonet.ttf");
    const int id = installFontSubstitutions(dir).phoneticFontId;
    EXPECT_GE(id, 0);
    // An application font stays registered for the whole process, so it is removed before later
    // tests run and before its file is deleted.
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
    fs::remove_all(dir);
}

TEST(SkinScreenshot, TheSixChineseFacesAndTimes) {
    app();
    installFontSubstitutions({});
    const char* faces[] = {"宋体", "黑体", "楷体_GB2312", "隶书", "幼圆", "仿宋_GB2312", "Times New Roman"};
    const QString sample = QStringLiteral("宋体 黑体 楷体 Times New Roman  英语听说训练 Hello world");
    QImage img(920, 40 + int(std::size(faces)) * 44, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont label("WenQuanYi Micro Hei");
    label.setPixelSize(12);
    int y = 20;
    for (const char* face : faces) {
        QFont f(QString::fromUtf8(face));
        f.setPixelSize(22);
        p.setPen(QColor(0x55, 0x67, 0x7A));
        p.setFont(label);
        // The label prints the requested name beside the family Qt resolved, so a wrong
        // substitution can be read off the picture.
        p.drawText(QRect(16, y, 230, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(face) + " → " + QFontInfo(f).family());
        p.setPen(Qt::black);
        p.setFont(f);
        p.drawText(QRect(250, y, 640, 30), Qt::AlignLeft | Qt::AlignVCenter, sample);
        y += 44;
    }
    p.end();
    ASSERT_TRUE(img.save(QString::fromStdString(screenshotPath("fonts.png").string())));
}
