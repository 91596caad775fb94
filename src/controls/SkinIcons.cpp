/*
 * Supplies the fonts, blank pictures and glyphs that the skin's paint functions build on, and
 * reads back a picture's size and a painter's pixel ratio. Glyphs are described on a 16 x 16 grid,
 * which at and unit map into the caller's box; polygon and line draw in those units with the pen
 * and brush in force. drawIcon sets pen and brush, picks the shapes by icon and then restores the
 * painter. Pictures carry their pixel ratio, so painting code works in designed sizes.
 */
#include "controls/SkinInternal.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace zelk::skin::detail {

// Where the named face is not installed Qt picks another one with other widths, so code that has
// to fit a text must measure it, as fittingFont does.
QFont captionFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QFont titleFont(int pixelSize) { return captionFont(pixelSize, true); }

// The tiny amount taken off before rounding up keeps a floating-point error from adding a pixel:
// 50 x 1.1 comes out a hair above 55 and still gives 55, while 11 x 1.25 = 13.75 gives 14. A width
// or height of 0 gives a null image.
QImage blankImage(QSize size, QColor fill, qreal dpr) {
    dpr = std::max<qreal>(dpr, 1);
    // Rounded up: the picture covers all of its widget on the screen.
    QImage img(int(std::ceil(size.width() * dpr - 1e-9)), int(std::ceil(size.height() * dpr - 1e-9)),
               QImage::Format_ARGB32_Premultiplied);
    // From here on a painter works in designed units: at a ratio of 2 a picture 16 wide has 32
    // pixels but is drawn on from 0 to 16.
    img.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels, so even a transparent picture needs this.
    img.fill(fill);
    return img;
}

}  // namespace zelk::skin::detail

namespace zelk::skin {

// Undoes blankImage: 11 wide at 1.25 has 14 pixels, and 14 / 1.25 = 11.2 is cut to 11. A null
// picture gives an invalid QSize, -1 x -1.
QSize logicalSize(const QImage& picture) {
    if (picture.isNull()) return {};
    const qreal dpr = std::max<qreal>(picture.devicePixelRatio(), 1);
    // blankImage rounds up by less than one device pixel, that is less than one of ours.
    return {int(std::floor(picture.width() / dpr + 1e-6)), int(std::floor(picture.height() / dpr + 1e-6))};
}

// A painter that is not active has no device and counts as ratio 1.
qreal pixelRatioOf(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

}  // namespace zelk::skin

namespace zelk::skin::detail {

namespace {

// The shorter side sets the scale and the grid is centred, so a glyph keeps its shape in an oblong
// box: in a 32 x 16 box at the origin the scale is 1 and grid point (0, 0) lands on (8, 0).
QPointF at(const QRectF& b, double x, double y) {
    // Icons are designed on a 16 x 16 grid and scaled into the box.
    const double s = std::min(b.width(), b.height()) / 16.0;
    const double ox = b.center().x() - 8 * s, oy = b.center().y() - 8 * s;
    return {ox + x * s, oy + y * s};
}

// One grid unit as a length, for pen widths and radii. It must use the same scale as at, or
// strokes and shapes would no longer match.
double unit(const QRectF& b) { return std::min(b.width(), b.height()) / 16.0; }

void polygon(QPainter& p, const QRectF& b, std::initializer_list<QPointF> pts) {
    QPolygonF poly;
    for (const auto& q : pts) poly << at(b, q.x(), q.y());
    p.drawPolygon(poly);
}

void line(QPainter& p, const QRectF& b, double x1, double y1, double x2, double y2) {
    p.drawLine(at(b, x1, y1), at(b, x2, y2));
}

// Arc angles are in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at 60
// degrees, beside the arrow head, and ends at 330 if full, otherwise at 300, which leaves a wider
// gap.
void arcArrow(QPainter& p, const QRectF& b, const QColor& c, bool full) {
    const double s = unit(b);
    QRectF r(at(b, 3, 3), at(b, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, 60 * 16, full ? 270 * 16 : 240 * 16);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    polygon(p, b, {{9.5, 0.8}, {13.5, 3.2}, {9.2, 5.6}});
    p.setPen(QPen(c, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

// Each case starts with an outline pen and no brush. Strokes must come before the call to fill,
// which removes the pen until the case sets it again. None returns before the painter is touched.
void drawIcon(QPainter& p, Icon icon, const QRectF& b, const QColor& c) {
    if (icon == Icon::None) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = unit(b);
    const QPen pen(c, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    };
    switch (icon) {
        case Icon::Play:
            fill();
            polygon(p, b, {{4.5, 2.5}, {13, 8}, {4.5, 13.5}});
            break;
        case Icon::Stop:
            fill();
            p.drawRoundedRect(QRectF(at(b, 3.5, 3.5), at(b, 12.5, 12.5)), 1.5 * s, 1.5 * s);
            break;
        case Icon::Start:
            p.drawEllipse(QRectF(at(b, 1.5, 1.5), at(b, 14.5, 14.5)));
            fill();
            polygon(p, b, {{6.2, 4.6}, {11.6, 8}, {6.2, 11.4}});
            break;
        case Icon::Next:
            fill();
            polygon(p, b, {{2.5, 3}, {9, 8}, {2.5, 13}});
            polygon(p, b, {{8, 3}, {14.5, 8}, {8, 13}});
            break;
        case Icon::Compare:
            line(p, b, 2, 5, 12, 5);
            line(p, b, 4, 11, 14, 11);
            fill();
            polygon(p, b, {{11, 2}, {15, 5}, {11, 8}});
            polygon(p, b, {{5, 8}, {1, 11}, {5, 14}});
            break;
        case Icon::Replay:
            arcArrow(p, b, c, false);
            break;
        case Icon::Loop:
            arcArrow(p, b, c, true);
            break;
        case Icon::Delete:
            line(p, b, 2.5, 4, 13.5, 4);
            line(p, b, 6, 4, 6.5, 2);
            line(p, b, 6.5, 2, 9.5, 2);
            line(p, b, 9.5, 2, 10, 4);
            p.drawPolyline(QPolygonF({at(b, 4, 4), at(b, 5, 14), at(b, 11, 14), at(b, 12, 4)}));
            line(p, b, 8, 6.5, 8, 11.5);
            break;
        case Icon::Submit:
        case Icon::Check:
            // The tick is also drawn very small: in the 9 pixel box inside a toggle's 11 pixel
            // mark, 2.2 units come to about 1.2 pixels.
            p.setPen(QPen(c, 2.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({at(b, 2.5, 8.5), at(b, 6.5, 12.5), at(b, 13.5, 4)}));
            break;
        case Icon::Answer: {
            QPainterPath eye;
            eye.moveTo(at(b, 1, 8));
            eye.quadTo(at(b, 8, 1), at(b, 15, 8));
            eye.quadTo(at(b, 8, 15), at(b, 1, 8));
            p.drawPath(eye);
            fill();
            p.drawEllipse(at(b, 8, 8), 2.6 * s, 2.6 * s);
            break;
        }
        case Icon::Lead:
        case Icon::Mic:
            p.drawRoundedRect(QRectF(at(b, 5.5, 1.5), at(b, 10.5, 10)), 2.5 * s, 2.5 * s);
            p.drawArc(QRectF(at(b, 3, 4), at(b, 13, 12.5)), 180 * 16, 180 * 16);
            line(p, b, 8, 12.5, 8, 14.5);
            line(p, b, 5.5, 14.5, 10.5, 14.5);
            break;
        case Icon::Music:
            line(p, b, 6, 12, 6, 3);
            line(p, b, 6, 3, 13, 1.8);
            line(p, b, 13, 1.8, 13, 10.5);
            fill();
            p.drawEllipse(at(b, 4.3, 12.3), 2.3 * s, 1.8 * s);
            p.drawEllipse(at(b, 11.3, 10.8), 2.3 * s, 1.8 * s);
            break;
        case Icon::Auto:
            fill();
            polygon(p, b, {{9, 1}, {3.5, 9}, {7.5, 9}, {6.5, 15}, {12.5, 6.5}, {8.5, 6.5}});
            break;
        case Icon::Speed:
            p.drawArc(QRectF(at(b, 1.5, 3), at(b, 14.5, 16)), 0, 180 * 16);
            line(p, b, 8, 9.5, 11.5, 5);
            break;
        case Icon::Voice:
        case Icon::User:
            p.drawEllipse(QRectF(at(b, 5, 1.5), at(b, 11, 7.5)));
            // The shoulders are only the top of a circle centred on (8, 15); the circle would
            // reach y = 21, outside the grid, but the arc stops near 13.
            p.drawArc(QRectF(at(b, 2, 9), at(b, 14, 21)), 20 * 16, 140 * 16);
            break;
        case Icon::Film:
        case Icon::Listen:
            fill();
            polygon(p, b, {{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}});
            // The sound waves are strokes, so the pen that fill removed is set again.
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(at(b, 7, 5), at(b, 13, 11)), -60 * 16, 120 * 16);
            p.drawArc(QRectF(at(b, 6, 2.5), at(b, 15.5, 13.5)), -60 * 16, 120 * 16);
            break;
        case Icon::Close:
            p.setPen(QPen(c, 2 * s, Qt::SolidLine, Qt::RoundCap));
            line(p, b, 4, 4, 12, 12);
            line(p, b, 12, 4, 4, 12);
            break;
        case Icon::Minimise:
            p.setPen(QPen(c, 2 * s, Qt::SolidLine, Qt::RoundCap));
            line(p, b, 3.5, 11, 12.5, 11);
            break;
        case Icon::Help: {
            p.setPen(QPen(c, 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath q;
            q.moveTo(at(b, 5, 5.5));
            q.cubicTo(at(b, 5, 1.5), at(b, 11.5, 1.5), at(b, 11, 5.5));
            q.cubicTo(at(b, 10.7, 8), at(b, 8, 8), at(b, 8, 10.5));
            p.drawPath(q);
            fill();
            p.drawEllipse(at(b, 8, 13.6), 1.3 * s, 1.3 * s);
            break;
        }
        case Icon::Settings: {
            fill();
            QPainterPath gear;
            gear.setFillRule(Qt::OddEvenFill);
            for (int i = 0; i < 8; ++i) {
                // Eight teeth, 45 degrees apart; i = 2 gives (8, 13.6). With a radius of 1.7 they
                // reach 7.3 units from the centre, inside the grid's 8.
                const double a = i * M_PI / 4;
                const QPointF cpt = at(b, 8 + 5.6 * std::cos(a), 8 + 5.6 * std::sin(a));
                gear.addEllipse(cpt, 1.7 * s, 1.7 * s);
            }
            gear.addEllipse(at(b, 8, 8), 5.3 * s, 5.3 * s);
            p.drawPath(gear.simplified());
            // The hub is painted, not cut out, so it is white on a coloured face too.
            p.setBrush(Qt::white);
            p.drawEllipse(at(b, 8, 8), 2.2 * s, 2.2 * s);
            break;
        }
        case Icon::List:
            for (double y : {3.5, 8.0, 12.5}) {
                line(p, b, 6, y, 14, y);
                // Without this pair the first dot would remove the pen and the later rows would
                // lose their lines.
                p.save();
                fill();
                p.drawEllipse(at(b, 2.8, y), 1.2 * s, 1.2 * s);
                p.restore();
            }
            break;
        case Icon::Return:
            p.drawPolyline(QPolygonF({at(b, 6, 2.5), at(b, 2.5, 6), at(b, 6, 9.5)}));
            p.drawPolyline(QPolygonF({at(b, 2.5, 6), at(b, 10, 6)}));
            p.drawArc(QRectF(at(b, 6, 6), at(b, 14, 14)), -90 * 16, 180 * 16);
            line(p, b, 10, 14, 5, 14);
            break;
        case Icon::Download:
            line(p, b, 8, 1.5, 8, 10);
            p.drawPolyline(QPolygonF({at(b, 4, 6.5), at(b, 8, 10.5), at(b, 12, 6.5)}));
            line(p, b, 2.5, 14, 13.5, 14);
            break;
        case Icon::Upload:
            line(p, b, 8, 10.5, 8, 2);
            p.drawPolyline(QPolygonF({at(b, 4, 6), at(b, 8, 2), at(b, 12, 6)}));
            line(p, b, 2.5, 14, 13.5, 14);
            break;
        case Icon::Folder:
        case Icon::FolderOpen: {
            fill();
            QPainterPath tab;
            tab.moveTo(at(b, 1, 3));
            tab.lineTo(at(b, 6, 3));
            tab.lineTo(at(b, 7.5, 4.8));
            tab.lineTo(at(b, 15, 4.8));
            tab.lineTo(at(b, 15, 13.5));
            tab.lineTo(at(b, 1, 13.5));
            tab.closeSubpath();
            p.drawPath(tab);
            if (icon == Icon::FolderOpen) {
                // The front is painted over the body in a lighter shade, so one colour argument
                // gives both tones.
                p.setBrush(c.lighter(150));
                polygon(p, b, {{3, 7}, {16, 7}, {14, 13.5}, {1, 13.5}});
            } else {
                p.setBrush(c.lighter(135));
                p.drawRect(QRectF(at(b, 1, 6.5), at(b, 15, 13.5)));
            }
            break;
        }
        case Icon::Book:
            p.drawRoundedRect(QRectF(at(b, 2.5, 1.5), at(b, 13.5, 14.5)), 1.2 * s, 1.2 * s);
            line(p, b, 5, 1.5, 5, 14.5);
            line(p, b, 7, 5, 11.5, 5);
            line(p, b, 7, 8, 11.5, 8);
            break;
        case Icon::Lesson:
            p.drawPolyline(QPolygonF({at(b, 9.5, 1.5), at(b, 3, 1.5), at(b, 3, 14.5), at(b, 13, 14.5),
                                      at(b, 13, 5), at(b, 9.5, 1.5), at(b, 9.5, 5), at(b, 13, 5)}));
            line(p, b, 5.5, 8.5, 10.5, 8.5);
            line(p, b, 5.5, 11.5, 10.5, 11.5);
            break;
        case Icon::Words:
        case Icon::Spell:
            // Text is painted with the pen, so these cases must not call fill. The size is cut to
            // whole pixels: a 20 pixel box has a unit of 1.25 and gets letters of 16 pixels, not
            // 16.25.
            p.setFont(captionFont(int(13 * s), true));
            p.drawText(b, Qt::AlignCenter, QStringLiteral("Aa"));
            break;
        case Icon::Meaning:
            p.setFont(captionFont(int(13 * s), true));
            p.drawText(b, Qt::AlignCenter, QStringLiteral("义"));
            break;
        case Icon::Phonetic:
            p.setFont(captionFont(int(12 * s), true));
            p.drawText(b, Qt::AlignCenter, QStringLiteral("/ə/"));
            break;
        case Icon::Server:
            p.drawRoundedRect(QRectF(at(b, 2, 2), at(b, 14, 7)), 1.5 * s, 1.5 * s);
            p.drawRoundedRect(QRectF(at(b, 2, 9), at(b, 14, 14)), 1.5 * s, 1.5 * s);
            fill();
            p.drawEllipse(at(b, 11.5, 4.5), 1 * s, 1 * s);
            p.drawEllipse(at(b, 11.5, 11.5), 1 * s, 1 * s);
            break;
        case Icon::DropDown:
            fill();
            polygon(p, b, {{3.5, 5.5}, {12.5, 5.5}, {8, 11}});
            break;
        case Icon::ZoomIn:
        case Icon::ZoomOut:
        case Icon::ZoomReset:
            p.drawEllipse(QRectF(at(b, 1.5, 1.5), at(b, 11, 11)));
            // Only the handle is thicker; the marks in the lens, around its centre (6.25, 6.25),
            // return to the normal pen.
            p.setPen(QPen(c, 2.2 * s, Qt::SolidLine, Qt::RoundCap));
            line(p, b, 10.2, 10.2, 14.5, 14.5);
            p.setPen(pen);
            if (icon != Icon::ZoomReset) line(p, b, 3.8, 6.25, 8.7, 6.25);
            if (icon == Icon::ZoomIn) line(p, b, 6.25, 3.8, 6.25, 8.7);
            if (icon == Icon::ZoomReset) p.drawEllipse(at(b, 6.25, 6.25), 1.5 * s, 1.5 * s);
            break;
        case Icon::None: break;
    }
    p.restore();
}

}  // namespace zelk::skin::detail
