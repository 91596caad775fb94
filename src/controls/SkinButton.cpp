/*
 * Turns mouse and enable events into state changes of the engine, then into a picture, a size and
 * signals. Handlers update the engine first, call redraw() so that the widget takes the size of
 * the face now due, and call updateRepeatTimer() when the repeat condition may have changed. The
 * press itself emits the first mouseEvent; later ones come from the timer through onTick().
 */
#include "controls/SkinButton.h"

#include "common/Log.h"
#include "controls/SkinPainter.h"

#include <QMouseEvent>
#include <QPainter>

#include <exception>

namespace zelk {

// A held button shows Dn only while the pointer is over it; dragged off, it shows Up even when
// lit, since On requires that it is not pressed. When disabled, the press state is ignored and a
// lit button without an Off2 picture falls back to Off.
ButtonFace StiButtonEngine::pickFace(bool hasOff2) const {
    if (enabled) {
        if (pressed && pointerInside) return ButtonFace::Dn;
        if (!pressed && activeLight) return ButtonFace::On;
        return ButtonFace::Up;
    }
    if (activeLight && hasOff2) return ButtonFace::Off2;
    return ButtonFace::Off;
}

bool StiButtonEngine::press(bool leftButton) {
    if (!leftButton || !enabled) return false;
    pressed = true;
    return true;
}

// The right and lower edges are exclusive: in a 50-pixel control x = 49 is inside and x = 50 is
// not.
bool StiButtonEngine::move(int x, int y, int w, int h) {
    const bool inside = x >= 0 && y >= 0 && x < w && y < h;
    const bool changed = inside != pointerInside;
    pointerInside = inside;
    return changed;
}

SkinButton::SkinButton(QWidget* parent) : QWidget(parent), timer_(std::make_unique<QtRepeatTimer>()) {
    resize(50, 50);
    // The designed control gets every pointer move, not only dragged ones.
    setMouseTracking(true);
    timer_->setTickHandler([this] { onTick(); });
}

SkinButton::~SkinButton() = default;

void SkinButton::setRepeatTimer(std::unique_ptr<RepeatTimer> timer) {
    // The old timer is stopped before it is destroyed. The new one must not be null, as it is used
    // at once, and it takes over a repeat already under way.
    if (timer_) timer_->stop();
    timer_ = std::move(timer);
    timer_->setTickHandler([this] { onTick(); });
    updateRepeatTimer();
}

void SkinButton::setPicture(QImage& own, const QImage& p) {
    own = p.copy();
    redraw();
}

void SkinButton::setActiveLight(bool on) {
    if (on == engine_.activeLight) return;
    engine_.activeLight = on;
    // While hidden only the flag changes; the size follows at the next redraw().
    if (isVisible()) redraw();
}

void SkinButton::setInterval(unsigned ms) {
    if (ms == engine_.interval) return;
    engine_.interval = ms;
    updateRepeatTimer();
}

void SkinButton::setCaption(const QString& text) {
    caption_ = text;
    redraw();
}

ButtonFace SkinButton::currentFace() const { return engine_.pickFace(!pictureOff2_.isNull()); }

const QImage& SkinButton::currentPicture() const {
    switch (currentFace()) {
        case ButtonFace::Dn: return pictureDn_;
        case ButtonFace::On: return pictureOn_;
        case ButtonFace::Up: return pictureUp_;
        case ButtonFace::Off2: return pictureOff2_;
        case ButtonFace::Off: break;
    }
    return pictureOff_;
}

// The designed control sizes itself to the picture while painting; doing it
// here, just before the repaint is asked for, gives the same size without
// resizing inside a paint event.
void SkinButton::redraw() {
    const QSize s = skin::logicalSize(currentPicture());
    // With no picture the size stays as it was, leaving room for the caption that paintEvent draws
    // instead.
    if (!s.isEmpty() && size() != s) resize(s);
    update();
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& p = currentPicture();
    if (!p.isNull() && p.width() > 0 && p.height() > 0) {
        painter.drawImage(0, 0, p);
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, caption_);
}

void SkinButton::mousePressEvent(QMouseEvent* e) {
    if (engine_.press(e->button() == Qt::LeftButton)) {
        redraw();
        emit mouseEvent();
        updateRepeatTimer();
        emit mouseDown(e->button(), e->modifiers(), e->position().toPoint());
    }
}

// A fast second click is a press like the first.
void SkinButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void SkinButton::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const bool changed = engine_.move(pos.x(), pos.y(), width(), height());
    redraw();
    if (changed) updateRepeatTimer();
    emit mouseMove(e->buttons(), e->modifiers(), pos);
}

void SkinButton::mouseReleaseEvent(QMouseEvent* e) {
    // Read before release() clears it, because a click counts only if the press was taken here and
    // the left button comes up inside.
    const bool wasPressed = engine_.pressed;
    engine_.release();
    redraw();
    updateRepeatTimer();
    const QPoint pos = e->position().toPoint();
    emit mouseUp(e->button(), e->modifiers(), pos);
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(pos)) emit clicked();
}

void SkinButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        engine_.enabled = isEnabled();
        redraw();
        updateRepeatTimer();
    }
    QWidget::changeEvent(e);
}

void SkinButton::updateRepeatTimer() {
    // Stopping first means that each call begins a full new interval.
    timer_->stop();
    // A timer that cannot be started is ignored: the press already fired once.
    if (engine_.repeatShouldRun()) timer_->start(engine_.interval);
}

void SkinButton::onTick() {
    try {
        emit mouseEvent();
    } catch (const std::exception& ex) {
        logError("button repeat handler: ", ex.what());
    }
}

}  // namespace zelk
