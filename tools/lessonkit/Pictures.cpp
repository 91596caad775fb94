/*
 * Paints the kit's pictures in code with QPainter, from book titles and skins to lesson scenes and
 * test symbols. The draw functions fill a canvas, paint it from back to front and return the
 * image; encoding is left to jpegOf, so that a caller such as buildPicture can still draw on a
 * page first. Later shapes cover earlier ones, and a painter's pen and brush stay in force until
 * changed, so the order of statements matters. Scene and object names that match no branch raise
 * no error and leave just the background parts.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <stdexcept>

#include "library/Jpeg.h"

namespace zelk::kit {

namespace {

// A new QImage holds undefined pixels, so it is filled at once. The format carries no
// transparency, which suits JPEG.
QImage canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// The hint belongs to one painter, so each new painter has to set it again.
void setup(QPainter& p) { p.setRenderHint(QPainter::Antialiasing, true); }

const QColor kSkinDark(28, 74, 128), kSkinLight(214, 230, 245), kSkinAccent(240, 160, 40);

}  // namespace

QFont latinFont(int pixelSize, bool bold) {
    QFont f("Liberation Serif");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Lessons.cpp measures line breaks, text widths and the blanks of test papers with this font.
// Changing it changes the stored layout as well as the look.
QFont songFont(int pixelSize, bool bold) {
    QFont f("AR PL UMing CN");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Failure becomes an exception, so callers get either JPEG bytes or no result.
Bytes jpegOf(const QImage& image) {
    auto jpeg = encodeJpeg(image, 88);
    if (!jpeg) throw std::runtime_error("JPEG encoding failed");
    return *jpeg;
}

QImage drawBookTitle(const QString& title, const QColor& colour) {
    QImage img = canvas(240, 90, colour);
    QPainter p(&img);
    setup(p);
    QLinearGradient g(0, 0, 0, 90);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(120));
    p.fillRect(img.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // The rings grow as they move left and down: the first has its centre at (210, 20) and radius
    // 30, the last at (174, 44) and radius 60. What falls outside the image is clipped.
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(210 - 12 * i, 20 + 8 * i), 30 + 10 * i, 30 + 10 * i);
    p.setPen(Qt::white);
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(10, 8, 220, 74), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    return img;
}

// which indexes the tables directly and must be 0 to 3. The sizes fit together: widths 205 + 595
// make 800, and the 90-pixel band of skin 0 plus 510 makes 600. The tall forms add 168 to each
// height, so 90 + 678 makes 768.
QImage drawSkin(int which, bool tall) {
    static const int widths[] = {800, 205, 595, 595};
    static const int heights[] = {600, 510, 466, 510};
    static const int tallHeights[] = {768, 678, 634, 678};
    int w = widths[which], h = tall ? tallHeights[which] : heights[which];
    QImage img = canvas(w, h, kSkinLight);
    QPainter p(&img);
    setup(p);
    // Skin 1 shades from left to right, the others from top to bottom.
    QLinearGradient g(0, 0, which == 1 ? w : 0, which == 1 ? 0 : h);
    g.setColorAt(0, which == 1 ? kSkinDark : kSkinLight.lighter(104));
    g.setColorAt(1, which == 1 ? kSkinDark.lighter(140) : kSkinLight.darker(108));
    p.fillRect(img.rect(), g);
    // Soft wave bands along the bottom, the skin's motif.
    for (int k = 0; k < 3; ++k) {
        QPainterPath path;
        // Each wave starts 25 pixels higher than the one before: at height 600 the bases are 560,
        // 535 and 510. All reach down to the bottom edge, so the translucent colours add up and
        // the skin darkens downwards.
        int base = h - 40 - 25 * k;
        path.moveTo(0, base);
        for (int x = 0; x <= w; x += 20) path.lineTo(x, base + 10 * std::sin((x + 90 * k) / 70.0));
        path.lineTo(w, h);
        path.lineTo(0, h);
        p.fillPath(path, QColor(kSkinDark.red(), kSkinDark.green(), kSkinDark.blue(), 30 + 15 * k));
    }
    if (which == 0) {
        // Painted after the gradient and waves to cover them. The accent stripe takes the band's
        // last 4 pixels, which is why the title is centred in 86 pixels and not 90.
        p.fillRect(QRect(0, 0, w, 90), kSkinDark);
        p.fillRect(QRect(0, 86, w, 4), kSkinAccent);
        QFont f("WenQuanYi Micro Hei");
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(24, 0, w - 48, 86), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("zelk英语听说训练平台"));
    } else if (which == 3) {
        p.setPen(QPen(kSkinDark, 2));
        p.drawRoundedRect(QRectF(4, 4, w - 8, h - 8), 10, 10);
    } else if (which == 2) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1));
        p.drawRect(QRect(2, 2, w - 5, h - 5));
    }
    return img;
}

QImage drawIntro() {
    QImage img = canvas(480, 300, kSkinDark);
    QPainter p(&img);
    setup(p);
    // The corners lie about 283 pixels from the centre, beyond the radius of 260, so they keep the
    // plain dark colour.
    QRadialGradient g(240, 150, 260);
    g.setColorAt(0, kSkinDark.lighter(160));
    g.setColorAt(1, kSkinDark);
    p.fillRect(img.rect(), g);
    p.setPen(QPen(kSkinAccent, 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // The remainder shuffles the bars so that they look like a sound level: i = 0 to 4 gives
        // 0, 2, 4, 1, 3 and heights of 20, 56, 92, 38 and 74. Their x runs from 190 to 290,
        // centred on 240.
        int hgt = 20 + 18 * ((i * 7) % 5);
        p.drawLine(QPointF(190 + 25 * i, 110 - hgt / 2), QPointF(190 + 25 * i, 110 + hgt / 2));
    }
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 170, 480, 50), Qt::AlignCenter, QString::fromUtf8("zelk英语听说训练平台"));
    f.setPixelSize(15);
    f.setBold(false);
    // The painter holds its own copy of the font, so the smaller size takes effect only when it is
    // set again.
    p.setFont(f);
    p.drawText(QRect(0, 220, 480, 30), Qt::AlignCenter, QString::fromUtf8("听 · 说 · 读 · 练"));
    return img;
}

namespace {

// at is the foot of the trunk and the tree grows upwards from it, all measures scaled by s. The
// pen is left switched off for the shapes that follow.
void drawTree(QPainter& p, QPointF at, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 70, 40));
    p.drawRect(QRectF(at.x() - 6 * s, at.y() - 40 * s, 12 * s, 40 * s));
    p.setBrush(QColor(50, 140, 60));
    p.drawEllipse(at + QPointF(0, -65 * s), 38 * s, 34 * s);
    p.setBrush(QColor(70, 165, 75));
    p.drawEllipse(at + QPointF(-18 * s, -55 * s), 22 * s, 20 * s);
}

// at is the hip, not the feet: the legs end 28 pixels lower and the head's centre is 46 higher. A
// person at (150, 290) therefore stands on y 318.
void drawPerson(QPainter& p, QPointF at, const QColor& shirt, bool girl) {
    p.setPen(QPen(QColor(60, 40, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at + QPointF(-6, 0), at + QPointF(-9, 28));
    p.drawLine(at + QPointF(6, 0), at + QPointF(9, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    if (girl) {
        QPolygonF dress{at + QPointF(0, -34), at + QPointF(16, 4), at + QPointF(-16, 4)};
        p.drawPolygon(dress);
    } else {
        p.drawRoundedRect(QRectF(at.x() - 11, at.y() - 34, 22, 36), 5, 5);
    }
    p.setBrush(QColor(250, 215, 180));
    p.drawEllipse(at + QPointF(0, -46), 11, 12);
    p.setBrush(QColor(70, 45, 30));
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. Drawn
    // after the face, it covers the top of the head as hair.
    p.drawChord(QRectF(at.x() - 12, at.y() - 60, 24, 22), 0, 180 * 16);
}

}  // namespace

QImage drawScene(const QString& scene, int page) {
    QImage img = canvas(kPageWidth, kPageHeight, QColor(190, 225, 250));
    QPainter p(&img);
    setup(p);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(150, 200, 245));
    sky.setColorAt(1, QColor(220, 240, 255));
    p.fillRect(QRect(0, 0, kPageWidth, 200), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(QPointF(480, 50), 28, 28);
    p.setBrush(QColor(120, 190, 90));
    // Starts at 190, 10 pixels above the end of the sky, so no gap shows between them.
    p.drawRect(QRect(0, 190, kPageWidth, 150));
    if (scene == "park") {
        drawTree(p, QPointF(230, 220), 1.3);
        drawTree(p, QPointF(470, 200), 0.9);
        p.setBrush(QColor(80, 150, 210));
        p.drawEllipse(QRectF(300, 240, 200, 60));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(380, 258, 18, 12));
        p.drawEllipse(QRectF(420, 266, 18, 12));
        for (int i = 0; i < 12; ++i) {
            p.setBrush(i % 2 ? QColor(230, 80, 120) : QColor(250, 200, 60));
            p.drawEllipse(QPointF(30 + 22 * i, 300 + 8 * (i % 3)), 6, 6);
        }
        drawPerson(p, QPointF(150, 290), QColor(230, 90, 110), true);
        drawPerson(p, QPointF(185, 292), QColor(60, 110, 200), false);
    } else if (scene == "picnic") {
        drawTree(p, QPointF(90, 230), 1.2);
        // The cloth is red first, and the white squares go on top where i + j is odd. Six by two
        // squares of 30 pixels cover its 180 by 60 exactly.
        p.setBrush(QColor(220, 60, 60));
        p.drawRect(QRectF(200, 260, 180, 60));
        p.setBrush(Qt::white);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 2; ++j)
                if ((i + j) % 2) p.drawRect(QRectF(200 + 30 * i, 260 + 30 * j, 30, 30));
        p.setBrush(QColor(200, 30, 40));
        p.drawEllipse(QPointF(260, 285), 9, 9);
        p.drawEllipse(QPointF(280, 288), 9, 9);
        p.setBrush(QColor(250, 170, 40));
        p.drawRect(QRectF(320, 268, 14, 28));
        drawPerson(p, QPointF(180, 300), QColor(230, 90, 110), true);
        drawPerson(p, QPointF(410, 300), QColor(60, 110, 200), false);
    }
    // Text is drawn with the pen, which the shapes above left switched off.
    p.setPen(QColor(40, 60, 90));
    QFont f = latinFont(13);
    p.setFont(f);
    p.drawText(QRect(kPageWidth - 60, kPageHeight - 22, 55, 18), Qt::AlignRight, QString::number(page));
    return img;
}

QImage drawObject(const QString& name) {
    QImage img = canvas(kObjectWidth, kObjectHeight, QColor(250, 246, 236));
    QPainter p(&img);
    setup(p);
    p.setPen(QPen(QColor(80, 70, 60), 2));
    if (name == "lamp") {
        p.setBrush(QColor(250, 210, 90));
        p.drawPolygon(QPolygonF{QPointF(40, 20), QPointF(80, 20), QPointF(95, 50), QPointF(25, 50)});
        p.drawLine(60, 50, 60, 85);
        p.drawRect(40, 85, 40, 8);
    } else if (name == "clock") {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(60, 50), 36, 36);
        for (int i = 0; i < 12; ++i) {
            // Steps of 30 degrees clockwise from the top. Cosine is subtracted because y grows
            // downwards: i = 3 lands at (90, 50), the right-hand side.
            double a = i * 3.14159 / 6;
            p.drawPoint(QPointF(60 + 30 * std::sin(a), 50 - 30 * std::cos(a)));
        }
        p.drawLine(60, 50, 60, 26);
        p.drawLine(60, 50, 78, 50);
    } else if (name == "books") {
        const QColor c[] = {QColor(200, 60, 60), QColor(60, 120, 200), QColor(60, 160, 90), QColor(220, 160, 40)};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(c[i]);
            // Every second book is 6 pixels shorter and starts 6 lower, so all of them end at y
            // 84, just above the shelf line.
            p.drawRect(18 + 22 * i, 20 + 6 * (i % 2), 18, 64 - 6 * (i % 2));
        }
        p.drawLine(10, 85, 110, 85);
    } else if (name == "cup") {
        p.setBrush(QColor(90, 160, 200));
        p.drawRoundedRect(QRectF(30, 35, 50, 50), 6, 6);
        // The handle overlaps the cup by 4 pixels; left unfilled, it lets the cup show through.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(76, 45, 20, 24));
        p.drawArc(QRectF(40, 10, 12, 20), 0, 180 * 16);
        p.drawArc(QRectF(56, 8, 12, 22), 180 * 16, 180 * 16);
    } else if (name == "window") {
        p.setBrush(QColor(170, 215, 250));
        p.drawRect(20, 12, 80, 76);
        p.drawLine(60, 12, 60, 88);
        p.drawLine(20, 50, 100, 50);
    } else if (name == "plant") {
        p.setBrush(QColor(190, 100, 60));
        p.drawPolygon(QPolygonF{QPointF(40, 60), QPointF(80, 60), QPointF(72, 92), QPointF(48, 92)});
        p.setBrush(QColor(70, 160, 80));
        p.drawEllipse(QRectF(30, 24, 26, 38));
        p.drawEllipse(QRectF(62, 22, 26, 40));
        p.drawEllipse(QRectF(47, 10, 26, 44));
    }
    return img;
}

// A number of 0 or less gives the word for "play" instead of a digit; buildTest uses that form.
QImage drawSectionButton(int number) {
    QImage img = canvas(40, 20, QColor(255, 255, 255));
    QPainter p(&img);
    setup(p);
    p.setBrush(kSkinDark);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 39, 19), 5, 5);
    p.setPen(Qt::white);
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, number > 0 ? QString::number(number) : QString::fromUtf8("播放"));
    return img;
}

QImage drawTick() {
    QImage img = canvas(20, 20, Qt::white);
    QPainter p(&img);
    setup(p);
    p.setPen(QPen(QColor(20, 160, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(3, 11), QPointF(8, 16), QPointF(17, 4)});
    return img;
}

QImage drawChoiceMark(bool selected) {
    QImage img = canvas(16, 16, Qt::white);
    QPainter p(&img);
    setup(p);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    // Radius 6.5 plus half the pen's width is 7.25, which stays inside the 8 pixels from centre to
    // edge. Both states share this ring, so selecting adds only the dot.
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    }
    return img;
}

}  // namespace zelk::kit
