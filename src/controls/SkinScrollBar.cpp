#include "controls/SkinScrollBar.h"

#include "common/Log.h"
#include "controls/SkinPainter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <tuple>

namespace zelk {

int StiScrollbarEngine::alongOf(QSize s, int fallback) const {
    if (s.isEmpty()) return fallback;
    return kind == sbHorizontal ? s.width() : s.height();
}

int StiScrollbarEngine::acrossOf(QSize s, int fallback) const {
    if (s.isEmpty()) return fallback;
    return kind == sbHorizontal ? s.height() : s.width();
}

bool StiScrollbarEngine::layout(const Pictures& p) {
    const auto before = std::make_tuple(trackStart, trackEnd, thumbLength);
    acrossSize = acrossOf(p.arrowUp, 20);
    trackStart = alongOf(p.arrowUp, 20);
    trackEnd = trackStart + alongOf(p.scroll, 80);
    alongSize = trackEnd + alongOf(p.arrowDn, 20);
    thumbLength = alongOf(p.bar, 20);
    return before != std::make_tuple(trackStart, trackEnd, thumbLength);
}

void StiScrollbarEngine::updateThumb(const Pictures& p) {
    const int b = alongOf(p.bar, 20);
    const int w = acrossOf(p.bar, 20);
    if (min < max) {
        // 64-bit so that wide ranges cannot overflow; same truncating division.
        const std::int64_t span = std::int64_t(trackEnd) - trackStart - b;
        thumbPos = static_cast<std::int32_t>(trackStart + (std::int64_t(position) - min) * span /
                                                              (std::int64_t(max) - min));
    } else {
        thumbPos = trackStart;
    }
    thumbRect = AxisRect{thumbPos, thumbPos + b, 0, w};
}

bool StiScrollbarEngine::setParams(std::int64_t pos, std::int32_t newMax, std::int32_t newMin, const Pictures& p) {
    if (newMax < newMin) return false;
    const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(pos, newMin, newMax));
    if (newMin != min || newMax != max) {
        min = newMin;
        max = newMax;
        if (clamped == position) {
            updateThumb(p);
            return true;
        }
    }
    if (clamped != position) {
        position = clamped;
        updateThumb(p);
        return true;
    }
    return false;
}

bool StiScrollbarEngine::press(int c, int x, const Pictures& p) {
    pressed = true;
    pointerInside = true;
    pressCoord = c;
    if (c <= trackStart) pressZone = 1;
    else if (c >= trackEnd) pressZone = 2;
    else if (thumbRect.contains(c, x)) pressZone = 3;
    else if (c <= thumbPos) pressZone = 4;
    else pressZone = 5;
    switch (pressZone) {
        case 1: pressRect = {0, trackStart, 0, acrossSize}; break;
        case 2: pressRect = {trackEnd, alongSize, 0, acrossSize}; break;
        case 3: pressRect = thumbRect; break;
        case 4: pressRect = {trackStart, thumbPos, 0, acrossSize}; break;
        default: pressRect = {thumbRect.a1, trackEnd, 0, acrossSize}; break;
    }
    return step(p);
}

bool StiScrollbarEngine::step(const Pictures& p) {
    if (!pressed || !pointerInside) return false;
    std::int64_t delta = 0;
    switch (pressZone) {
        case 1: delta = -smallChange; break;
        case 2: delta = smallChange; break;
        case 4: delta = -largeChange; break;
        case 5: delta = largeChange; break;
        default: return false;
    }
    return setParams(std::int64_t(position) + delta, max, min, p);
}

StiScrollbarEngine::MoveResult StiScrollbarEngine::move(int c, int x) {
    MoveResult r;
    if (!pressed) return r;
    if (pressZone != 3) {
        pointerInside = pressRect.contains(c, x);
        return r;
    }
    std::int64_t pos = std::int64_t(pressRect.a0) + c - pressCoord;
    if (pos < trackStart) pos = trackStart;
    else if (pos > trackEnd - thumbLength) pos = trackEnd - thumbLength;
    const auto q = static_cast<std::int32_t>(pos);
    thumbRect = AxisRect{q, q + thumbLength, 0, acrossSize};
    if (q != thumbPos) {
        thumbPos = q;
        r.redraw = true;
    }
    // A skin whose track is not longer than its thumb has no drag range.
    const std::int64_t span = std::int64_t(trackEnd) - trackStart - thumbLength;
    const std::int64_t v =
        span > 0 ? min + (std::int64_t(max) - min) * (std::int64_t(thumbPos) - trackStart) / span : min;
    if (v != position) {
        position = static_cast<std::int32_t>(v);
        r.changed = true;
    }
    return r;
}

SkinScrollBar::SkinScrollBar(QWidget* parent) : QWidget(parent), timer_(std::make_unique<QtRepeatTimer>()) {
    timer_->setTickHandler([this] { onTick(); });
    applyLayout();
}

SkinScrollBar::~SkinScrollBar() = default;

void SkinScrollBar::setRepeatTimer(std::unique_ptr<RepeatTimer> timer) {
    if (timer_) timer_->stop();
    timer_ = std::move(timer);
    timer_->setTickHandler([this] { onTick(); });
    updateRepeatTimer();
}

StiScrollbarEngine::Pictures SkinScrollBar::pictureSizes() const {
    auto sizeOf = [](const QImage& i) { return skin::logicalSize(i); };
    return {sizeOf(pictureArrowUp_), sizeOf(pictureArrowDn_), sizeOf(pictureScroll_), sizeOf(pictureBar_)};
}

// The designed control lays itself out at every paint. The layout depends on
// the pictures and the kind only, so it is also run when they change; when
// the track moves the thumb follows at once instead of at the next change of
// Position.
void SkinScrollBar::applyLayout() {
    const auto pics = pictureSizes();
    if (engine_.layout(pics)) engine_.updateThumb(pics);
    const QSize s = engine_.kind == sbHorizontal ? QSize(engine_.alongSize, engine_.acrossSize)
                                                 : QSize(engine_.acrossSize, engine_.alongSize);
    if (size() != s) resize(s);
}

void SkinScrollBar::setPicture(QImage& own, const QImage& p) {
    own = p.copy();
    applyLayout();
    update();
}

void SkinScrollBar::setPictureBar(const QImage& p) {
    pictureBar_ = p.copy();
    applyLayout();
    engine_.updateThumb(pictureSizes());
    update();
}

void SkinScrollBar::setKind(ScrollBarKind k) {
    if (k == engine_.kind) return;
    engine_.kind = k;
    applyLayout();
    update();
}

void SkinScrollBar::setParams(std::int64_t position, std::int32_t max, std::int32_t min) {
    if (engine_.setParams(position, max, min, pictureSizes())) {
        update();
        announceChange();
    }
}

void SkinScrollBar::setSmallChange(int v) { engine_.smallChange = static_cast<std::int16_t>(std::clamp(v, 1, 32767)); }
void SkinScrollBar::setLargeChange(int v) { engine_.largeChange = static_cast<std::int16_t>(std::clamp(v, 1, 32767)); }

void SkinScrollBar::setInterval(unsigned ms) {
    if (ms == engine_.interval) return;
    engine_.interval = ms;
    updateRepeatTimer();
}

void SkinScrollBar::announceChange() { emit changed(); }

void SkinScrollBar::drawAlong(QPainter& painter, const QImage& img, int a, int length) const {
    if (img.isNull()) return;
    const bool h = engine_.kind == sbHorizontal;
    // The source is in the picture's own pixels, ratio times ours.
    const qreal dpr = img.devicePixelRatio();
    QRectF source = img.rect();
    if (length >= 0) {
        if (h) source.setWidth(std::min<qreal>(length * dpr, img.width()));
        else source.setHeight(std::min<qreal>(length * dpr, img.height()));
    }
    painter.drawImage(h ? QPointF(a, 0) : QPointF(0, a), img, source);
}

void SkinScrollBar::paintEvent(QPaintEvent*) {
    applyLayout();
    QPainter painter(this);
    const bool on = isEnabled();
    drawAlong(painter, on ? pictureArrowUp_ : pictureArrowUpN_, 0);
    drawAlong(painter, pictureScroll_, engine_.trackStart);
    drawAlong(painter, on ? pictureArrowDn_ : pictureArrowDnN_, engine_.trackEnd);
    if (!on) return;
    drawAlong(painter, pictureBar_, engine_.thumbPos);
    if (engine_.thumbPos > 1) drawAlong(painter, pictureScrollC_, engine_.trackStart, engine_.thumbPos - 1);
}

void SkinScrollBar::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (engine_.press(along(pos), across(pos), pictureSizes())) {
            update();
            announceChange();
        }
        updateRepeatTimer();
    }
    emit mouseDown(e->button(), e->modifiers(), pos);
}

void SkinScrollBar::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    emit doubleClicked();
}

void SkinScrollBar::mouseMoveEvent(QMouseEvent* e) {
    if (!engine_.pressed) return;
    const QPoint pos = e->position().toPoint();
    const auto r = engine_.move(along(pos), across(pos));
    if (r.redraw) update();
    if (r.changed) announceChange();
    emit mouseMove(e->buttons(), e->modifiers(), pos);
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasPressed = engine_.pressed;
    engine_.release();
    updateRepeatTimer();
    const QPoint pos = e->position().toPoint();
    emit mouseUp(e->button(), e->modifiers(), pos);
    if (wasPressed && e->button() == Qt::LeftButton && rect().contains(pos)) emit clicked();
}

void SkinScrollBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        engine_.enabled = isEnabled();
        updateRepeatTimer();
        update();
    }
    QWidget::changeEvent(e);
}

void SkinScrollBar::updateRepeatTimer() {
    timer_->stop();
    if (!engine_.repeatShouldRun()) return;
    // The designed control raises "Can not create timer" here; a throw out of
    // an input handler would end the program, so it is reported instead.
    if (!timer_->start(engine_.interval)) logError("Can not create timer");
}

void SkinScrollBar::onTick() {
    try {
        if (engine_.step(pictureSizes())) {
            update();
            announceChange();
        }
    } catch (const std::exception& ex) {
        logError("scroll bar repeat handler: ", ex.what());
    }
}

}  // namespace zelk
