// The product mark, drawn in one place for the screens, the application
// icons and the scalable icon, from one set of numbers.
#include "controls/SkinInternal.h"

#include <QLinearGradient>

#include <array>

namespace zelk::skin {

namespace {

// The mark on a grid of 16 units: a rounded square (corner 22 % of the side)
// with a top-left to bottom-right blue gradient, and six round-capped white
// bars of a speech wave, 1.5 units thick, two units apart from x = 3.
constexpr unsigned kLogoTop = 0x5A9BE0;
constexpr unsigned kLogoBottom = 0x2A64A3;
constexpr double kLogoCorner = 0.22;
constexpr double kBarWidth = 1.5;
constexpr std::array<double, 6> kBarHeights = {3, 6, 9, 5, 7, 3};
constexpr double barX(std::size_t i) { return 3.0 + 2.0 * static_cast<double>(i); }

}  // namespace

namespace detail {

void drawLogo(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, rgb(kLogoTop));
    g.setColorAt(1, rgb(kLogoBottom));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * kLogoCorner, r.width() * kLogoCorner);
    const double u = r.width() / 16;
    p.setPen(QPen(Qt::white, kBarWidth * u, Qt::SolidLine, Qt::RoundCap));
    for (std::size_t i = 0; i < kBarHeights.size(); ++i) {
        const double x = r.left() + barX(i) * u;
        const double half = kBarHeights[i] / 2 * u;
        p.drawLine(QPointF(x, r.center().y() - half), QPointF(x, r.center().y() + half));
    }
    p.restore();
}

}  // namespace detail

QImage paintLogo(int size) {
    QImage img = detail::blankImage(QSize(size, size));
    QPainter p(&img);
    detail::drawLogo(p, QRectF(0, 0, size, size));
    return img;
}

QByteArray logoSvg() {
    auto n = [](double v) { return QByteArray::number(v, 'g', 6); };
    auto colour = [](unsigned v) { return QByteArray("#") + QByteArray::number(v, 16).rightJustified(6, '0'); };
    QByteArray s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\">\n"
         "  <defs><linearGradient id=\"face\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
         "<stop offset=\"0\" stop-color=\"" + colour(kLogoTop) + "\"/>"
         "<stop offset=\"1\" stop-color=\"" + colour(kLogoBottom) + "\"/></linearGradient></defs>\n";
    s += "  <rect width=\"16\" height=\"16\" rx=\"" + n(16 * kLogoCorner) + "\" fill=\"url(#face)\"/>\n";
    s += "  <g stroke=\"#ffffff\" stroke-width=\"" + n(kBarWidth) + "\" stroke-linecap=\"round\">\n";
    for (std::size_t i = 0; i < kBarHeights.size(); ++i) {
        const double half = kBarHeights[i] / 2;
        s += "    <line x1=\"" + n(barX(i)) + "\" y1=\"" + n(8 - half) + "\" x2=\"" + n(barX(i)) + "\" y2=\"" +
             n(8 + half) + "\"/>\n";
    }
    s += "  </g>\n</svg>\n";
    return s;
}

}  // namespace zelk::skin
