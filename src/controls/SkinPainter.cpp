// Button faces, scroll-bar pictures and the small pictures of the skin.
#include "controls/SkinInternal.h"
#include "controls/SkinScrollBar.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>

namespace zelk::skin {

using detail::blankImage;
using detail::captionFont;
using detail::drawIcon;
using detail::rgb;

namespace {

// What a button's style and state decide about its painting: lookOf fills it in, and drawFrame,
// drawIndicator and paintButtonFace read it. When only the five colours are given in braces the
// flags are false, so a flag has to be set after the colours.
struct Look {
    QColor top, bottom, border, text, icon;
    bool bold = false;
    bool sunken = false;    // pressed: content one pixel down
    bool checked = false;   // toggles: the indicator is filled
    bool underline = false; // links
    bool noFrame = false;
};

const QColor kWhite(255, 255, 255);
const QColor kInk = rgb(colors::kInk);
const QColor kBlue = rgb(colors::kBlue);
const QColor kBlueDark = rgb(colors::kBlueDark);
// Also serves as a signal: drawIndicator takes this colour as a look's icon colour to mean a
// disabled toggle, so disabled() must go on using it there.
const QColor kMuted = rgb(colors::kMuted);

Look plain() { return {kWhite, rgb(0xEDF2F8), rgb(0xAFC2D6), kInk, kBlue}; }
// Besides the darker colours this sets sunken, by which paintButtonFace moves the content down, so
// each style that uses it for Dn gets the shift too.
Look pressed() {
    Look l{rgb(0xD3E2F3), rgb(0xC7D9EE), rgb(0x6F93BA), rgb(0x1D3A5A), kBlueDark};
    l.sunken = true;
    return l;
}
Look filled() { return {rgb(0x4A8BD1), kBlue, rgb(0x255C96), kWhite, kWhite}; }
Look disabled() { return {rgb(0xF1F3F6), rgb(0xEBEEF2), rgb(0xD3D9E0), kMuted, kMuted}; }

// Turns a style and a face into colours and flags. The same face differs between styles: Off2 is
// grey with a bluer border for actions and dialogs, a grey box that is still ticked for toggles
// without an icon, and strong blue with bold text for tabs and segments.
Look lookOf(ButtonStyle style, Face face, bool withIcon) {
    switch (style) {
        case ButtonStyle::Action:
        case ButtonStyle::Dialog:
            switch (face) {
                case Face::Up: return plain();
                case Face::Dn: return pressed();
                case Face::On: return filled();
                case Face::Off: return disabled();
                case Face::Off2: {
                    Look l = disabled();
                    l.border = rgb(0xA9C1DB);
                    return l;
                }
            }
            break;
        case ButtonStyle::Toggle: {
            Look l;
            // A switch with its own glyph has no check box: lit fills it.
            if (withIcon && face == Face::On) return filled();
            switch (face) {
                case Face::Up: l = plain(); break;
                case Face::Dn: l = pressed(); break;
                // Assigning from braces builds a fresh Look and would clear a flag set before it,
                // so checked is set after the switch.
                case Face::On: l = {rgb(0xE4EFFB), rgb(0xD5E6F8), rgb(0x4F86C2), rgb(0x1F4F86), kBlue}; break;
                case Face::Off: l = disabled(); break;
                case Face::Off2:
                    l = disabled();
                    l.checked = true;
                    // This replaces the whole look and so clears checked again, which changes
                    // nothing on the picture: paintButtonFace draws a check box only for toggles
                    // without an icon.
                    if (withIcon) l = {rgb(0xE1E8F0), rgb(0xD9E1EA), rgb(0xA9C1DB), rgb(0x8497AB), rgb(0x8497AB)};
                    break;
            }
            if (face == Face::On) l.checked = true;
            return l;
        }
        case ButtonStyle::Tab:
            switch (face) {
                case Face::On: return {kWhite, rgb(0xF2F6FB), rgb(0xB8C7D8), kInk, kBlue};
                case Face::Up: return {rgb(0xEEF5FD), rgb(0xE1EDFA), rgb(0x7FA6D0), kBlue, kBlue};
                case Face::Dn: return pressed();
                case Face::Off2: {
                    Look l{rgb(0x3F80C5), rgb(0x2B66A6), rgb(0x22568E), kWhite, kWhite};
                    l.bold = true;
                    return l;
                }
                case Face::Off: return disabled();
            }
            break;
        case ButtonStyle::Segment:
            switch (face) {
                case Face::Up:
                case Face::On: return plain();
                case Face::Dn: return pressed();
                // For a segment both Off faces give the strong blue look, not the grey of
                // disabled(), so such a segment stands out instead of fading.
                case Face::Off:
                case Face::Off2: {
                    Look l = filled();
                    l.bold = true;
                    return l;
                }
            }
            break;
        case ButtonStyle::Menu:
            switch (face) {
                case Face::On: return filled();
                case Face::Up: return {rgb(0x68A5E6), rgb(0x4287CE), rgb(0x2F6FB2), kWhite, kWhite};
                case Face::Dn: {
                    Look l{rgb(0x2B66A6), kBlueDark, rgb(0x1B4878), kWhite, kWhite};
                    l.sunken = true;
                    return l;
                }
                case Face::Off:
                case Face::Off2: return {rgb(0xD8DEE5), rgb(0xCDD4DC), rgb(0xBCC5CF), rgb(0x8C96A1), rgb(0x8C96A1)};
            }
            break;
        case ButtonStyle::Icon:
            switch (face) {
                case Face::Up: return {kWhite, rgb(0xF1F5FA), rgb(0xC3D0DE), rgb(0x4A6583), rgb(0x4A6583)};
                case Face::On: return {kWhite, rgb(0xF1F5FA), rgb(0xC3D0DE), rgb(0x4A6583), rgb(0x4A6583)};
                case Face::Dn: return pressed();
                case Face::Off:
                case Face::Off2: return disabled();
            }
            break;
        case ButtonStyle::Link: {
            Look l{Qt::transparent, Qt::transparent, Qt::transparent, kBlue, kBlue};
            // Makes drawFrame return at once. Below, On keeps the plain blue text without a line,
            // Up and Dn darken and underline it, and the two Off faces grey it.
            l.noFrame = true;
            if (face == Face::Up) {
                l.text = kBlueDark;
                l.underline = true;
            } else if (face == Face::Dn) {
                l.text = rgb(0x1B4878);
                l.underline = true;
                l.sunken = true;
            } else if (face == Face::Off || face == Face::Off2) {
                l.text = kMuted;
            }
            return l;
        }
    }
    // Reached only by a style or face that the switches above do not list.
    return plain();
}

// The largest caption size (down to 10 px) whose text fits the room.
QFont fittingFont(const QString& text, int room, int pixelSize, bool bold) {
    // Tries each size from pixelSize down to 11 and returns the first that fits: 14 means 14, 13,
    // 12, 11. After that, size 10 is returned without measuring, so the text may still be wider
    // than the room, and the caller must cope with that.
    for (int px = pixelSize; px > 10; --px) {
        const QFont f = captionFont(px, bold);
        if (QFontMetrics(f).horizontalAdvance(text) <= room) return f;
    }
    return captionFont(10, bold);
}

void drawFrame(QPainter& p, const QRectF& r, const Look& l, double radius) {
    if (l.noFrame) return;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, l.top);
    g.setColorAt(1, l.bottom);
    p.setPen(QPen(l.border, 1));
    p.setBrush(g);
    // Half a pixel inwards puts the one pixel border wholly inside the picture: on a 64 x 24
    // button its centre line runs at x = 0.5 and x = 63.5.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The check box of a toggle without an icon of its own.
void drawIndicator(QPainter& p, const QRectF& box, const Look& l) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (l.checked) {
        p.setPen(Qt::NoPen);
        // A Look has no disabled flag, so the icon colour tells. Off2 on a toggle comes from
        // disabled() with kMuted and gets a grey box with a white tick; On comes with kBlue and
        // gets a blue one.
        p.setBrush(l.icon == kMuted ? kMuted : kBlue);
        p.drawRoundedRect(box, 2.5, 2.5);
        drawIcon(p, Icon::Check, box.adjusted(1, 1, -1, -1), kWhite);
    } else {
        p.setPen(QPen(l.icon == kMuted ? kMuted.lighter(115) : rgb(0x8FA6BF), 1.2));
        p.setBrush(kWhite);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    }
    p.restore();
}

}  // namespace

// Takes the look from lookOf, draws the frame, then lays out the icon or check box, the gap and
// the caption as one centred group. One call paints one face, so a button needs a call for each
// state it can show.
QImage paintButtonFace(const ButtonSpec& look, Face face, qreal dpr) {
    const Look l = lookOf(look.style, face, look.icon != Icon::None);
    QImage img = blankImage(look.size, Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, look.size.width(), look.size.height());
    const double radius = look.size.height() >= 26 ? 5 : 4;
    drawFrame(p, r, l, radius);

    // On and Off2 are the lit faces. They show the second caption only if there is one, so a
    // button with a single text keeps it in each state.
    const bool lit = face == Face::On || face == Face::Off2;
    const QString text = lit && !look.litCaption.isEmpty() ? look.litCaption : look.caption;
    const double dy = l.sunken ? 1 : 0;
    const int h = look.size.height();
    // A check box appears only where there is no icon, so the two never meet and marker is the
    // width of whichever is drawn.
    const bool toggleBox = look.style == ButtonStyle::Toggle && look.icon == Icon::None;
    // Style Icon sizes its glyph by height: a button 20 high gets 12.4. The other styles leave 4
    // pixels above and below, up to a glyph of 16: 20 high gets 12, and 24 or more gets 16.
    const double glyph = look.icon == Icon::None ? 0 : (look.style == ButtonStyle::Icon ? h * 0.62 : std::min(16.0, h - 8.0));
    const double marker = toggleBox ? std::min(11.0, h - 7.0) : glyph;
    // With only one of the two parts there is no gap, or that part would sit off centre.
    const double gap = marker > 0 && !text.isEmpty() ? 5 : 0;
    const int basePx = h >= 30 ? 14 : (h >= 24 ? 13 : 12);
    const bool bold = l.bold || look.style == ButtonStyle::Menu;
    // The 10 are side margins. The 64 x 24 return button has a glyph of 16 and a gap of 5, which
    // leaves 64 - 10 - 21 = 33 for the text, tried first at 13 pixels.
    const int room = look.size.width() - 10 - int(marker + gap);
    const QFont font = fittingFont(text, room, basePx, bold);
    const QFontMetrics fm(font);
    const double textW = fm.horizontalAdvance(text);
    const double total = marker + gap + textW;
    // If the caption of that button is 26 wide, the group is 16 + 5 + 26 = 47, the icon starts at
    // 8.5 and the text at 29.5. A group wider than the button makes x negative and runs over both
    // edges alike.
    double x = (r.width() - total) / 2;
    const double cy = r.height() / 2 + dy;

    if (toggleBox) {
        drawIndicator(p, QRectF(x, cy - marker / 2, marker, marker), l);
    } else if (glyph > 0) {
        drawIcon(p, look.icon, QRectF(x, cy - glyph / 2, glyph, glyph), l.icon);
    }
    x += marker + gap;
    if (!text.isEmpty()) {
        QFont f = font;
        f.setUnderline(l.underline);
        p.setFont(f);
        p.setPen(l.text);
        // The rectangle is moved by dy just as cy is, so caption and icon sink together. The 2
        // extra pixels leave room for a last letter that reaches past its measured width.
        p.drawText(QRectF(x, dy, textW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return img;
}

// ---------------------------------------------------------------- scroll bars

namespace {

// Takes the length along the bar and the thickness across it, so 40 and 16 make a picture 16 wide
// and 40 high for a vertical bar.
QImage sized(ScrollBarKind k, int along, int across, qreal dpr) {
    return blankImage(k == sbHorizontal ? QSize(along, across) : QSize(across, along), Qt::transparent, dpr);
}

// The bar is 5 high and centred on y = 8 of a picture as high as the slider's thumb, so the two
// line up. A slider's empty and filled grooves both come from here and differ only in colour, so
// one can cover the other exactly.
QImage groove(int length, QColor fill, QColor border, qreal dpr) {
    QImage img = sized(sbHorizontal, length, 16, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 5.5, length - 1, 5), 2.5, 2.5);
    return img;
}

QImage sliderThumb(qreal dpr) {
    QImage img = sized(sbHorizontal, 11, 16, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0, kWhite);
    g.setColorAt(1, rgb(0xE3ECF6));
    p.setPen(QPen(kBlue, 1.4));
    p.setBrush(g);
    // Inset by half the 1.4 border, so the stroke ends at the picture's edges: 0.7 + 9.6 + 0.7 =
    // 11 and 0.7 + 14.6 + 0.7 = 16.
    p.drawRoundedRect(QRectF(0.7, 0.7, 9.6, 14.6), 3, 3);
    p.setPen(QPen(rgb(0x7FA6D0), 1));
    p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 11.5));
    return img;
}

QImage verticalArrow(bool up, bool enabled, qreal dpr) {
    QImage img = sized(sbVertical, 16, 16, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgb(enabled ? 0xC3D0DE : 0xDCE1E7), 1));
    p.setBrush(rgb(enabled ? 0xF4F7FB : 0xF3F4F6));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
    p.setPen(QPen(enabled ? rgb(0x4F7096) : rgb(0xBAC3CD), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (up) p.drawPolyline(QPolygonF({QPointF(4.5, 9.5), QPointF(8, 6), QPointF(11.5, 9.5)}));
    else p.drawPolyline(QPolygonF({QPointF(4.5, 6.5), QPointF(8, 10), QPointF(11.5, 6.5)}));
    return img;
}

QImage verticalTrack(int length, qreal dpr) {
    QImage img = sized(sbVertical, length, 16, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 16, length), rgb(0xF4F7FB));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xE1E8F0));
    // The channel leaves 4 on each side and 2 at each end. It needs a length above 4, which
    // paintScrollPictures ensures.
    p.drawRoundedRect(QRectF(4, 2, 8, length - 4), 4, 4);
    p.setPen(rgb(0xE1E8F0));
    p.drawLine(0, 0, 0, length);
    p.drawLine(15, 0, 15, length);
    return img;
}

// The picture is 40 long whatever the track, so its size says nothing about how much of the
// content is in view.
QImage verticalThumb(qreal dpr) {
    QImage img = sized(sbVertical, 40, 16, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 16, 0);
    g.setColorAt(0, rgb(0x8FB2D8));
    g.setColorAt(1, rgb(0x6E97C6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2.5, 1, 11, 38), 5.5, 5.5);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    for (double y : {16.5, 19.5, 22.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    return img;
}

}  // namespace

ScrollPictures paintScrollPictures(ScrollStyle style, int trackLength, qreal dpr) {
    ScrollPictures s;
    // Shorter lengths, 0 and negative ones included, become 48, which leaves the 40 pixel vertical
    // thumb 8 pixels to move in.
    trackLength = std::max(trackLength, 48);
    if (style == ScrollStyle::Slider) {
        // One-pixel arrows: the slider is all track, the fill ends at the thumb.
        s.arrowUp = s.arrowDn = s.arrowUpN = s.arrowDnN = sized(sbHorizontal, 1, 16, dpr);
        s.scroll = groove(trackLength, rgb(0xD9E2EC), rgb(0xB8C7D8), dpr);
        s.scrollC = groove(trackLength, rgb(0x3D7EC4), rgb(0x2F6FB2), dpr);
        s.bar = sliderThumb(dpr);
    } else {
        s.arrowUp = verticalArrow(true, true, dpr);
        s.arrowDn = verticalArrow(false, true, dpr);
        s.arrowUpN = verticalArrow(true, false, dpr);
        s.arrowDnN = verticalArrow(false, false, dpr);
        // No filled track is painted for this style; scrollC is set for the slider only.
        s.scroll = verticalTrack(trackLength, dpr);
        s.bar = verticalThumb(dpr);
    }
    return s;
}

// Paints for the pixel ratio the bar has at this moment, so it must be called again once that
// ratio changes. The kind has to agree with the pictures, which are drawn lying for a slider and
// upright otherwise.
void applyScrollSkin(SkinScrollBar& bar, ScrollStyle style, int trackLength) {
    const ScrollPictures s = paintScrollPictures(style, trackLength, bar.devicePixelRatioF());
    bar.setKind(style == ScrollStyle::Slider ? sbHorizontal : sbVertical);
    bar.setPictureArrowUp(s.arrowUp);
    bar.setPictureArrowDn(s.arrowDn);
    bar.setPictureArrowUpN(s.arrowUpN);
    bar.setPictureArrowDnN(s.arrowDnN);
    bar.setPictureScroll(s.scroll);
    bar.setPictureScrollC(s.scrollC);
    bar.setPictureBar(s.bar);
}

// ---------------------------------------------------------------- pictures

namespace {

QImage checkBox(bool marked, qreal dpr) {
    QImage img = blankImage(QSize(16, 16), Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (marked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
        drawIcon(p, Icon::Check, QRectF(2, 2, 12, 12), kWhite);
    } else {
        p.setPen(QPen(rgb(0x8FA6BF), 1.2));
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    }
    return img;
}

// The glyph fills the middle 10 x 10 of the disc. A grid unit is then 0.625, so the usual stroke
// of 1.6 units comes out one pixel thick.
QImage dot(qreal dpr, QColor fill, Icon icon, QColor glyph = kWhite) {
    QImage img = blankImage(QSize(16, 16), Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    drawIcon(p, icon, QRectF(3, 3, 10, 10), glyph);
    return img;
}

QImage glyphPicture(qreal dpr, QSize size, Icon icon, QColor c) {
    QImage img = blankImage(size, Qt::transparent, dpr);
    QPainter p(&img);
    drawIcon(p, icon, QRectF(QPointF(0, 0), QSizeF(size)), c);
    return img;
}

// Knob and text change sides. On, the knob covers 27.5 to 40.5 and the text is centred in 4 to 28;
// off, the knob covers 2.5 to 15.5 and the text has 16 to 40.
QImage switchPicture(bool on, const QString& text, qreal dpr) {
    QImage img = blankImage(QSize(44, 18), Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kBlue : rgb(0xCBD5E0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 43, 17), 8.5, 8.5);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(on ? 27.5 : 2.5, 2.5, 13, 13));
    p.setPen(on ? kWhite : rgb(0x5C6B7B));
    p.setFont(captionFont(10, true));
    p.drawText(QRectF(on ? 4 : 16, 0, 24, 18), Qt::AlignCenter, text);
    return img;
}

// Kind 0 is an empty grey ring, 1 a blue ring with a dot, 2 a green disc with a tick; another
// value looks like 0. For 2 the disc is painted over the white inside of the ring.
QImage option(int kind, qreal dpr) {
    QImage img = blankImage(QSize(16, 16), Qt::transparent, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ring = kind == 2 ? rgb(0x2E9D5B) : (kind == 1 ? kBlue : rgb(0x8FA6BF));
    p.setPen(QPen(ring, 1.4));
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (kind == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    } else if (kind == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        drawIcon(p, Icon::Check, QRectF(3, 3, 10, 10), kWhite);
    }
    return img;
}

// The right mark is drawn by the screens with the colour of its top-left
// pixel as transparent, so its corners stay a plain white.
QImage answerMark(bool right, qreal dpr) {
    // The circle cannot touch the corner pixel: its line is 3 thick and starts 4.5 - 1.5 = 3 from
    // the left and 2.5 from the top. The wrong mark gets the same white ground.
    QImage img = blankImage(QSize(43, 42), kWhite, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = right ? rgb(0x2E9D5B) : rgb(0xD04A3F);
    p.setPen(QPen(c, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4.5, 4, 34, 34));
    drawIcon(p, right ? Icon::Check : Icon::Close, QRectF(11.5, 11, 20, 20), c);
    return img;
}

// Uses paintButtonFace so that the picture matches the dialog buttons. The first string of the
// spec is not read there.
QImage returnPicture(qreal dpr) {
    const ButtonSpec look{"ImgReturn_1", "返回", ButtonStyle::Dialog, Icon::Return, QSize(64, 24), {}};
    return paintButtonFace(look, Face::Up, dpr);
}

QImage zoomPicture(Icon icon, bool down, qreal dpr) {
    const ButtonSpec look{"zoom", "", ButtonStyle::Icon, icon, QSize(20, 20), {}};
    return paintButtonFace(look, down ? Face::Dn : Face::Up, dpr);
}

}  // namespace

// Each call paints afresh and keeps nothing, so code that shows a picture often does better to
// hold the result. The switch has no default, which lets a compiler warn about a value without a
// case; a number outside the enumeration gives a null image.
QImage paintPicture(Picture picture, qreal dpr) {
    switch (picture) {
        case Picture::Marked: return checkBox(true, dpr);
        case Picture::Unmarked: return checkBox(false, dpr);
        case Picture::StateMissing: return dot(dpr, rgb(0xB4BEC9), Icon::Download);
        case Picture::StateConverting: return dot(dpr, rgb(0xE39B2D), Icon::Replay);
        case Picture::StateReady: return dot(dpr, rgb(0x2E9D5B), Icon::Check);
        case Picture::StateBusy: return dot(dpr, kBlue, Icon::Download);
        case Picture::CurrentBookOn: return switchPicture(true, QStringLiteral("当前"), dpr);
        case Picture::CurrentBookOff: return switchPicture(false, QString(), dpr);
        case Picture::WordsOwnedOn: return switchPicture(true, QStringLiteral("已选"), dpr);
        case Picture::WordsOwnedOff: return switchPicture(false, QString(), dpr);
        case Picture::TreeFolder: return glyphPicture(dpr, QSize(16, 16), Icon::Folder, rgb(0xE2A33A));
        case Picture::TreeFolderOpen: return glyphPicture(dpr, QSize(16, 16), Icon::FolderOpen, rgb(0xE2A33A));
        case Picture::TreeBook: return glyphPicture(dpr, QSize(16, 16), Icon::Book, kBlue);
        case Picture::TreeLesson: return glyphPicture(dpr, QSize(16, 16), Icon::Lesson, rgb(0x4A6583));
        case Picture::OptionBlank: return option(0, dpr);
        case Picture::OptionSelected: return option(1, dpr);
        case Picture::OptionRight: return option(2, dpr);
        case Picture::AnswerRight: return answerMark(true, dpr);
        case Picture::AnswerWrong: return answerMark(false, dpr);
        case Picture::UploadListen: return dot(dpr, kBlue, Icon::Listen);
        case Picture::UploadSend: return dot(dpr, rgb(0x2E9D5B), Icon::Upload);
        case Picture::UploadStop: return dot(dpr, rgb(0xD0463C), Icon::Stop);
        case Picture::UserName: return glyphPicture(dpr, QSize(16, 16), Icon::User, kBlue);
        case Picture::LoginArrow: return glyphPicture(dpr, QSize(16, 16), Icon::DropDown, kBlue);
        case Picture::ServerIcon: return glyphPicture(dpr, QSize(16, 16), Icon::Server, kBlue);
        case Picture::ServerDrop: return glyphPicture(dpr, QSize(16, 16), Icon::DropDown, kBlue);
        case Picture::ReturnToList: return returnPicture(dpr);
        case Picture::ZoomInUp: return zoomPicture(Icon::ZoomIn, false, dpr);
        case Picture::ZoomInDn: return zoomPicture(Icon::ZoomIn, true, dpr);
        case Picture::ZoomOutUp: return zoomPicture(Icon::ZoomOut, false, dpr);
        case Picture::ZoomOutDn: return zoomPicture(Icon::ZoomOut, true, dpr);
        case Picture::ZoomResetUp: return zoomPicture(Icon::ZoomReset, false, dpr);
        case Picture::ZoomResetDn: return zoomPicture(Icon::ZoomReset, true, dpr);
        case Picture::ZoomPlayUp: return zoomPicture(Icon::Play, false, dpr);
        case Picture::ZoomPlayDn: return zoomPicture(Icon::Play, true, dpr);
    }
    return {};
}

// Counts from 0 to ZoomPlayDn, so the enumeration must start at 0, have no gaps and end with
// ZoomPlayDn: a value added after it would be missing here. The list is built on the first call
// and lasts as long as the program, so the reference stays valid.
const std::vector<Picture>& allPictures() {
    static const std::vector<Picture> all = [] {
        std::vector<Picture> v;
        for (int i = 0; i <= static_cast<int>(Picture::ZoomPlayDn); ++i) v.push_back(static_cast<Picture>(i));
        return v;
    }();
    return all;
}

QString pictureName(Picture picture) {
    // The enumeration's number is the index, so the names must keep its order. The assertion below
    // catches a missing or extra name, but not two that changed places.
    static const char* names[] = {
        "Marked", "Unmarked", "StateMissing", "StateConverting", "StateReady", "StateBusy",
        "CurrentBookOn", "CurrentBookOff", "WordsOwnedOn", "WordsOwnedOff", "TreeFolder",
        "TreeFolderOpen", "TreeBook", "TreeLesson", "OptionBlank", "OptionSelected", "OptionRight",
        "AnswerRight", "AnswerWrong", "UploadListen", "UploadSend", "UploadStop", "UserName", "LoginArrow",
        "ServerIcon", "ServerDrop", "ReturnToList", "ZoomInUp", "ZoomInDn", "ZoomOutUp",
        "ZoomOutDn", "ZoomResetUp", "ZoomResetDn", "ZoomPlayUp", "ZoomPlayDn"};
    static_assert(std::size(names) == static_cast<std::size_t>(Picture::ZoomPlayDn) + 1);
    return QString::fromLatin1(names[static_cast<int>(picture)]);
}

QImage paintPaneSeparator(int height, qreal dpr) {
    // A height below 1 would give a null image, which cannot be painted on.
    height = std::max(height, 1);
    QImage img = blankImage(QSize(6, height), rgb(0xF4F7FB), dpr);
    // Whole-pixel columns as rectangles: an aliased line's pen would straddle
    // half a pixel at a scale above 1.
    QPainter p(&img);
    auto column = [&](int x, unsigned colour) { p.fillRect(QRect(x, 0, 1, height), rgb(colour)); };
    column(0, 0xD5DFEA);
    column(5, 0xD5DFEA);
    column(3, 0xE6ECF3);
    return img;
}

}  // namespace zelk::skin
