// Screen titles, backgrounds and the sheet of every skin picture.
#include "controls/SkinInternal.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>

namespace zelk::skin {

using detail::blankImage;
using detail::captionFont;
using detail::drawIcon;
using detail::drawLogo;
using detail::rgb;
using detail::titleFont;

namespace {

// Shared by the painters below, both as a fill and as the pen for text on dark grounds.
const QColor kWhite(255, 255, 255);

// The colour stops are tied to r's own top and bottom edges, so each rectangle shows the full
// range from top to bottom whatever its height.
void verticalGradient(QPainter& p, const QRectF& r, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// A white rounded card with a soft shadow.
void card(QPainter& p, const QRectF& r, double radius = 8) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow is three translucent layers, widest first, so their alphas of 10, 20 and 30 add
    // up towards the card. Each layer grows by i on every side and moves down 2: for i = 3 it
    // reaches 3 pixels left and right, 1 above and 5 below r. Callers must leave that much room
    // around the card.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(30, 60, 100, 10 * (4 - i)));
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    p.setBrush(kWhite);
    p.setPen(QPen(rgb(0xD3DDE8), 1));
    // The half-pixel inset puts the centre line of the 1-pixel pen in the middle of a pixel row;
    // on whole coordinates antialiasing would smear the border over two rows.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// (x, y) is the top left of an 18-pixel line: the 14-pixel bar starts at y + 2 to sit centred in
// it, and the text begins 9 pixels to the right. The painter's state is restored, so callers keep
// their own pen, brush and font.
void sectionLabel(QPainter& p, int x, int y, const QString& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(colors::kBlue));
    p.drawRoundedRect(QRectF(x, y + 2, 3, 14), 1.5, 1.5);
    p.setPen(rgb(colors::kInk));
    p.setFont(titleFont(14));
    p.drawText(QRectF(x + 9, y, 180, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

// Modes count from 1, so entry 0 is only a filler that keeps the index equal to the mode. The
// bound 11 must grow together with the table, and with the one in screenTitleText.
Icon titleIcon(int mode) {
    static const Icon icons[] = {Icon::None, Icon::Play,   Icon::Mic,    Icon::Listen, Icon::Spell,  Icon::List,
                                 Icon::User, Icon::Lesson, Icon::Book,   Icon::Submit, Icon::Replay, Icon::Words};
    return mode >= 1 && mode <= 11 ? icons[mode] : Icon::None;
}

}  // namespace

// A song replaces the names of modes 1, 2, 7 and 8 only; for the other modes it falls through to
// the normal table, so mode 3 reads the same either way. A mode outside 1 to 11 gives an empty
// string.
QString screenTitleText(int mode, bool song) {
    static const char* normal[] = {"", "连续播放", "句子跟读", "听辨句子", "听写填空", "拼句练习",
                                   "角色扮演", "全文跟读", "全文背诵", "模拟测试", "逐题练习", "单词训练"};
    if (mode < 1 || mode > 11) return {};
    if (song) {
        if (mode == 1) return QStringLiteral("歌曲欣赏");
        if (mode == 2) return QStringLiteral("逐句跟唱");
        if (mode == 7) return QStringLiteral("全曲跟唱");
        if (mode == 8) return QStringLiteral("歌词背唱");
    }
    return QString::fromUtf8(normal[mode]);
}

// The picture is transparent around the disc and the text, so it can lie on any ground. The
// 16-pixel icon is inset by 6 on each side of the 28-pixel disc. An out-of-range mode still gets
// the disc, with Icon::None and an empty title.
QImage paintScreenTitle(int mode, bool song, qreal dpr) {
    QImage img = blankImage(QSize(200, 44), Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(colors::kBlue));
    p.drawEllipse(QRectF(10, 8, 28, 28));
    drawIcon(p, titleIcon(mode), QRectF(16, 14, 16, 16), kWhite);
    p.setPen(rgb(colors::kInk));
    p.setFont(titleFont(19));
    p.drawText(QRectF(48, 0, 150, 44), Qt::AlignLeft | Qt::AlignVCenter, screenTitleText(mode, song));
    return img;
}

// The sizes depend on each other: the tool panel and study screen widths, 205 + 595, make the
// start screen's 800, and the study screen plus the 44-pixel strip of paintScoreStrip is as high
// as the tool panel (466 + 44 = 510, or 634 + 44 = 678 when tall). Tall adds 168 to every height,
// so a change to one number usually needs the matching ones.
QSize backgroundSize(Background kind, bool tall) {
    switch (kind) {
        case Background::StartScreen: return {800, tall ? 768 : 600};
        case Background::ToolPanel: return {205, tall ? 678 : 510};
        case Background::StudyScreen: return {595, tall ? 634 : 466};
        case Background::MonitorDialog: return {595, tall ? 678 : 510};
    }
    // Reached only by a value outside the enum; the default QSize is an invalid one.
    return {};
}

// The upper parts are fixed from the top, while the bottom buttons hang from the lower edge: with
// a height of 510 they start at 426 and end 14 pixels above the edge, with 678 they start at 594.
// paintTool draws its labels and rules from this same result, so moving a rectangle here moves its
// decoration too.
ToolPanelLayout toolPanelLayout(bool tall) {
    const int h = backgroundSize(Background::ToolPanel, tall).height();
    return {QRect(7, 52, 191, 156), QPoint(26, 246), QPoint(26, 306), QRect(7, h - 84, 191, 70)};
}

namespace {

// Drawn back to front: the header and the foot cover parts of the full-size gradient painted
// first.
void paintStart(QPainter& p, QSize s) {
    verticalGradient(p, QRectF(0, 0, s.width(), s.height()), rgb(0xEEF3F9), rgb(0xE2EAF3));
    // Header: mark and name on the left; the book's title picture and the
    // user box go to its right.
    verticalGradient(p, QRectF(0, 0, s.width(), 90), kWhite, rgb(0xF3F7FC));
    p.fillRect(QRectF(0, 0, s.width(), 3), rgb(colors::kBlue));
    p.fillRect(QRectF(0, 89, s.width(), 1), rgb(0xC9D6E4));
    drawLogo(p, QRectF(22, 22, 46, 46));
    p.setPen(rgb(colors::kInk));
    p.setFont(titleFont(22));
    p.drawText(QRectF(80, 20, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("zelk英语听说训练平台"));
    p.setPen(rgb(0x6B7F95));
    p.setFont(captionFont(12));
    p.drawText(QRectF(81, 50, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("English Listening & Speaking"));
    // The grid's card and the foot with its links.
    const int foot = s.height() - 64;
    // The card takes the height left between its top at 104 and a 70-pixel gap above the foot: at
    // 600 the foot starts at 536, so the card is 362 high and ends at 466.
    card(p, QRectF(18, 104, s.width() - 36, foot - 104 - 70));
    p.fillRect(QRectF(0, foot, s.width(), 64), rgb(0xDCE5EF));
    p.fillRect(QRectF(0, foot, s.width(), 1), rgb(0xC9D6E4));
}

void paintTool(QPainter& p, QSize s, bool tall) {
    verticalGradient(p, QRectF(0, 0, s.width(), s.height()), rgb(0xEAF0F7), rgb(0xE0E8F1));
    p.fillRect(QRectF(s.width() - 1, 0, 1, s.height()), rgb(0xC9D6E4));
    const ToolPanelLayout l = toolPanelLayout(tall);
    sectionLabel(p, 12, 18, QStringLiteral("学习模式"));
    auto rule = [&](int y) { p.fillRect(QRectF(12, y, s.width() - 24, 1), rgb(0xCBD7E4)); };
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), here 207, so the
    // rule lies at 213.
    rule(l.screenButtons.bottom() + 6);
    sectionLabel(p, 12, l.speedSlider.y() - 26, QStringLiteral("播放速度"));
    sectionLabel(p, 12, l.noiseSlider.y() - 26, QStringLiteral("背景噪声"));
    p.setPen(rgb(0x6B7F95));
    p.setFont(captionFont(12));
    for (QPoint at : {l.speedSlider, l.noiseSlider}) {
        // The two sliders are told apart by position alone, so toolPanelLayout must never give
        // them the same point.
        const bool speed = at == l.speedSlider;
        p.drawText(QRectF(4, at.y() - 1, 20, 18), Qt::AlignCenter, speed ? QStringLiteral("慢") : QStringLiteral("弱"));
        // The end captions are 20 pixels wide: the left one spans x 4 to 24, just before the
        // slider at 26, and the right one starts 155 past the slider's x, at 181, inside the
        // 205-pixel panel.
        p.drawText(QRectF(at.x() + 155, at.y() - 1, 20, 18), Qt::AlignCenter,
                   speed ? QStringLiteral("快") : QStringLiteral("强"));
    }
    rule(l.noiseSlider.y() + 32);
    rule(l.bottomButtons.top() - 10);
}

void paintStudy(QPainter& p, QSize s) {
    p.fillRect(QRectF(0, 0, s.width(), s.height()), rgb(0xFBFCFE));
    const int bar = s.height() - 120;
    verticalGradient(p, QRectF(0, bar, s.width(), 120), rgb(0xF1F5FA), rgb(0xE8EEF5));
    p.fillRect(QRectF(0, bar, s.width(), 1), rgb(0xD5DFEA));
    // Drawn last so that the edge line runs unbroken over both the page and the 120-pixel bar at
    // the bottom.
    p.fillRect(QRectF(0, 0, 1, s.height()), rgb(0xD5DFEA));
}

void paintMonitor(QPainter& p, QSize s) {
    p.fillRect(QRectF(0, 0, s.width(), s.height()), rgb(0xFBFCFE));
    verticalGradient(p, QRectF(0, 0, s.width(), 44), rgb(0x4A8BD1), rgb(colors::kBlue));
    p.setPen(kWhite);
    p.setFont(titleFont(16));
    p.drawText(QRectF(16, 0, 400, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("声音监测参数设置"));
    // The height leaves 130 pixels below the card: at 510 it ends at 380, 20 pixels above the
    // foot, which starts at 400.
    card(p, QRectF(16, 60, s.width() - 32, s.height() - 60 - 130));
    const int foot = s.height() - 110;
    p.fillRect(QRectF(0, foot, s.width(), 110), rgb(0xEEF3F9));
    p.fillRect(QRectF(0, foot, s.width(), 1), rgb(0xD5DFEA));
}

}  // namespace

// Only the tool panel needs the tall flag again, to ask for its layout; the other painters work
// out their positions from the size. Coordinates stay the same for every dpr, which is passed on
// to blankImage alone.
QImage paintBackground(Background kind, bool tall, qreal dpr) {
    const QSize s = backgroundSize(kind, tall);
    QImage img = blankImage(s, kWhite, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (kind) {
        case Background::StartScreen: paintStart(p, s); break;
        case Background::ToolPanel: paintTool(p, s, tall); break;
        case Background::StudyScreen: paintStudy(p, s); break;
        case Background::MonitorDialog: paintMonitor(p, s); break;
    }
    return img;
}

// The left edge line has the colour and position of the one in paintStudy, so the two join up when
// the strip is put directly above or below that background at the same x.
QImage paintScoreStrip(qreal dpr) {
    QImage img = blankImage(QSize(595, 44), kWhite, dpr);
    QPainter p(&img);
    verticalGradient(p, QRectF(0, 0, 595, 44), kWhite, rgb(0xF1F5FA));
    p.fillRect(QRectF(0, 43, 595, 1), rgb(0xD5DFEA));
    p.fillRect(QRectF(0, 0, 1, 44), rgb(0xD5DFEA));
    return img;
}

QImage paintIntroPicture(qreal dpr) {
    QImage img = blankImage(QSize(640, 400), kWhite, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0, rgb(0x3F80C5));
    g.setColorAt(1, rgb(0x1E4C7E));
    p.fillRect(QRect(0, 0, 640, 400), g);
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    // Five rings of radius 80, 125, 170, 215 and 260 around a point near the lower right corner;
    // what falls outside the image is clipped. No brush is set, so only the faint outlines appear.
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(560, 360), 80.0 + i * 45, 80.0 + i * 45);
    drawLogo(p, QRectF(270, 90, 100, 100));
    p.setPen(kWhite);
    p.setFont(titleFont(30));
    p.drawText(QRectF(0, 212, 640, 44), Qt::AlignCenter, QStringLiteral("zelk英语听说训练平台"));
    p.setFont(captionFont(15));
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRectF(0, 262, 640, 26), Qt::AlignCenter, QStringLiteral("听得懂 · 说得出 · 记得住"));
    return img;
}

// ---------------------------------------------------------------- the sheet

QImage paintSkinSheet() {
    // The image must be created at its final height, so the top of every section is worked out
    // before anything is drawn. Each section's start builds on the one before, and a taller
    // section therefore pushes down all that follow.
    const int width = 1540;
    const auto& specs = buttonSpecs();
    const int rowH = 54;
    const int headH = 40;
    // The cast applies to size + 1 and the division is an integer one, so an odd count still gets
    // its last row: 5 specs give 3 rows and 40 + 162 = 202 pixels.
    const int buttonsH = headH + int(specs.size() + 1) / 2 * rowH;
    const int picturesY = buttonsH + 20;
    // (1540 - 16) / 112 gives 13 pictures to a row. The drawing loop wraps by its own test on x,
    // which also breaks after 13; change both together or the reserved height no longer fits.
    const int perRow = (width - 16) / 112;
    const int pictureRows = (int(allPictures().size()) + perRow - 1) / perRow;
    const int scrollY = picturesY + 30 + pictureRows * 76 + 10;
    const int titlesY = scrollY + 140;
    const int backY = titlesY + 140;
    QImage img = blankImage(QSize(width, backY + 400), rgb(0xF6F8FB));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Pen and font are set on every call because heading() and label() share one painter and
    // neither restores it.
    auto label = [&](int x, int y, const QString& text, int w = 150) {
        p.setPen(rgb(0x55677A));
        p.setFont(captionFont(11));
        p.drawText(QRectF(x, y, w, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    auto heading = [&](int y, const QString& text) {
        p.setPen(rgb(colors::kInk));
        p.setFont(titleFont(16));
        p.drawText(QRectF(16, y, 800, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
    };

    heading(8, QStringLiteral("按钮：抬起 Up · 按下 Dn · 点亮 On · 禁用 Off · 禁用且点亮 Off2"));
    const Face faces[] = {Face::Up, Face::Dn, Face::On, Face::Off, Face::Off2};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Specs fill the two columns left to right: index 3 lands in column 1, row 1, at x 756 and
        // y 94. The 172 pixels for the name and five steps of 112 make 732, which fits the
        // 740-pixel column.
        const int col = int(i % 2), row = int(i / 2);
        const int x0 = 16 + col * 740, y0 = headH + row * rowH;
        label(x0, y0, QString::fromLatin1(specs[i].name.data(), int(specs[i].name.size())), 170);
        int x = x0 + 172;
        for (Face f : faces) {
            p.drawImage(x, y0, paintButtonFace(specs[i], f));
            x += 112;
        }
    }

    heading(picturesY, QStringLiteral("图标与标记"));
    int x = 16, y = picturesY + 30;
    for (Picture pic : allPictures()) {
        const QImage im = paintPicture(pic);
        if (x + 110 > width) {
            x = 16;
            y += 76;
        }
        p.fillRect(QRect(x - 2, y - 2, im.width() + 4, im.height() + 4), kWhite);
        p.drawImage(x, y, im);
        label(x, y + 46, pictureName(pic), 108);
        x += 112;
    }

    heading(scrollY, QStringLiteral("滚动条与滑块"));
    const auto slider = paintScrollPictures(ScrollStyle::Slider, kSpeedTrackLength);
    const auto vertical = paintScrollPictures(ScrollStyle::Vertical, 100);
    int sx = 16;
    for (const QImage* im : {&slider.scroll, &slider.scrollC, &slider.bar}) {
        p.drawImage(sx, scrollY + 34, *im);
        sx += im->width() + 20;
    }
    // A slider as drawn: fill up to the thumb at two thirds.
    const int thumbAt = 1 + (kSpeedTrackLength - 11) * 2 / 3;
    p.drawImage(sx + 1, scrollY + 34, slider.scroll);
    p.drawImage(sx + thumbAt, scrollY + 34, slider.bar);
    // The source is cropped to thumbAt - 1 pixels and starts at sx + 1, so the fill ends exactly
    // where the thumb begins and cannot cover it, although it is drawn later.
    p.drawImage(QPoint(sx + 1, scrollY + 34), slider.scrollC, QRect(0, 0, thumbAt - 1, 16));
    sx += 180;
    for (const QImage* im : {&vertical.arrowUp, &vertical.arrowDn, &vertical.arrowUpN, &vertical.arrowDnN,
                             &vertical.scroll, &vertical.bar}) {
        p.drawImage(sx, scrollY + 30, *im);
        sx += im->width() + 14;
    }
    // A vertical bar as drawn.
    p.drawImage(sx, scrollY + 10, vertical.arrowUp);
    // The track was painted with a length of 100, so it starts at 26, below the 16 pixels left for
    // the upper arrow, and the lower arrow follows at 126.
    p.drawImage(sx, scrollY + 26, vertical.scroll);
    p.drawImage(sx, scrollY + 26 + 30, vertical.bar);
    p.drawImage(sx, scrollY + 126, vertical.arrowDn);
    p.drawImage(sx + 40, scrollY + 10, paintPaneSeparator(132));

    heading(titlesY, QStringLiteral("屏幕标题"));
    for (int m = 1; m <= 15; ++m) {
        // Numbers 12 to 15 stand for the song titles, those of modes 1, 2, 7 and 8. For m = 14
        // this gives mode 7 as a song, drawn in the second row, sixth place.
        const int mode = m <= 11 ? m : (m == 12 ? 1 : m == 13 ? 2 : m == 14 ? 7 : 8);
        const int i = m - 1;
        // Titles are 200 pixels wide but only 182 apart; their transparent ground keeps one from
        // wiping out the end of its neighbour.
        p.drawImage(16 + (i % 8) * 182, titlesY + 26 + (i / 8) * 50, paintScreenTitle(mode, m > 11));
    }

    heading(backY, QStringLiteral("背景（缩小一半）"));
    int bx = 16;
    for (Background b : {Background::StartScreen, Background::ToolPanel, Background::StudyScreen,
                         Background::MonitorDialog}) {
        const QImage im = paintBackground(b, false);
        const QImage half = im.scaled(im.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(bx, backY + 30, half);
        bx += half.width() + 16;
    }
    // The strip and the intro picture share the last column, one above the other, each at about
    // half size like the backgrounds.
    p.drawImage(bx, backY + 30, paintScoreStrip().scaled(QSize(298, 22), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawImage(bx, backY + 60, paintIntroPicture().scaled(QSize(320, 200), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return img;
}

}  // namespace zelk::skin
