/*
 * Shows a picture at its logical size and turns left-button presses and releases into signals;
 * what they do is left to whoever connects to them.
 */
#include "waveform/ViewImage.h"

#include "controls/SkinPainter.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelk {

ViewImage::ViewImage(QWidget* parent, const QImage& picture) : QWidget(parent) {
    setPicture(picture);
}

void ViewImage::setPicture(const QImage& picture) {
    picture_ = picture;
    // A null picture leaves the widget at its previous size.
    if (!picture_.isNull()) setFixedSize(skin::logicalSize(picture_));
    update();
}

void ViewImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void ViewImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit pressed();
}

void ViewImage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit released();
}

}  // namespace zelk
