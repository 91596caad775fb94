#pragma once
// SkinScrollBar: a scroll bar or slider drawn from seven pictures. Its size
// comes from the pictures (arrows, track, thumb); arrows and the track repeat
// their step while held, the thumb can be dragged.
//
// StiScrollbarEngine holds the whole state machine in along/across
// coordinates (along = x for sbHorizontal, y for sbVertical) and is tested
// without painting; the widget forwards input and paints.
#include "controls/RepeatTimer.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace zelk {

enum ScrollBarKind : std::uint8_t { sbHorizontal = 0, sbVertical = 1 };

// A half-open span on both axes: along [a0, a1), across [c0, c1).
struct AxisRect {
    int a0 = 0, a1 = 0, c0 = 0, c1 = 0;
    bool contains(int along, int across) const { return along >= a0 && along < a1 && across >= c0 && across < c1; }
    bool operator==(const AxisRect&) const = default;
};

class StiScrollbarEngine {
public:
    // Sizes of the pictures that take part in the layout; an empty size means
    // the picture is absent.
    struct Pictures {
        QSize arrowUp, arrowDn, scroll, bar;
    };

    // Layout from the pictures: sets the control's size, TrackStart, TrackEnd
    // and ThumbLength. Returns true when TrackStart, TrackEnd or ThumbLength moved.
    bool layout(const Pictures& p);
    void updateThumb(const Pictures& p);
    // Returns true when something changed (the caller redraws and announces Change).
    bool setParams(std::int64_t position, std::int32_t max, std::int32_t min, const Pictures& p);

    // Left press at (along, across); the caller then runs the timer rule.
    // Returns true when the step changed Position.
    bool press(int along, int across, const Pictures& p);
    // Pointer move while pressed. Returns flags of what happened.
    struct MoveResult {
        bool redraw = false;
        bool changed = false;
    };
    MoveResult move(int along, int across);
    void release() { pressed = false; }
    // One step of the held zone; true when Position changed.
    bool step(const Pictures& p);
    bool repeatShouldRun() const { return interval != 0 && enabled && pressed && pressZone != 3; }

    // Control size in along/across terms.
    int alongSize = 0, acrossSize = 0;

    ScrollBarKind kind = sbHorizontal;
    std::int32_t trackStart = 20;
    std::int32_t trackEnd = 100;
    std::int32_t thumbLength = 20;
    std::int32_t max = 100;
    std::int32_t min = 0;
    std::int16_t smallChange = 1;
    std::int16_t largeChange = 10;
    std::int32_t position = 0;
    unsigned interval = 0;
    std::int32_t thumbPos = 20;
    AxisRect thumbRect{20, 40, 0, 20};
    bool enabled = true;
    bool pressed = false;
    bool pointerInside = false;
    std::int32_t pressCoord = 0;
    AxisRect pressRect;
    std::uint8_t pressZone = 0;  // 1 first arrow, 2 second arrow, 3 thumb, 4 track before, 5 track after

private:
    int alongOf(QSize s, int fallback) const;
    int acrossOf(QSize s, int fallback) const;
};

class SkinScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit SkinScrollBar(QWidget* parent = nullptr);
    ~SkinScrollBar() override;

    void setPictureArrowUp(const QImage& p) { setPicture(pictureArrowUp_, p); }
    void setPictureArrowDn(const QImage& p) { setPicture(pictureArrowDn_, p); }
    void setPictureArrowUpN(const QImage& p) { setPicture(pictureArrowUpN_, p); }
    void setPictureArrowDnN(const QImage& p) { setPicture(pictureArrowDnN_, p); }
    void setPictureScroll(const QImage& p) { setPicture(pictureScroll_, p); }
    void setPictureScrollC(const QImage& p) { setPicture(pictureScrollC_, p); }
    void setPictureBar(const QImage& p);
    const QImage& pictureArrowUp() const { return pictureArrowUp_; }
    const QImage& pictureArrowDn() const { return pictureArrowDn_; }
    const QImage& pictureArrowUpN() const { return pictureArrowUpN_; }
    const QImage& pictureArrowDnN() const { return pictureArrowDnN_; }
    const QImage& pictureScroll() const { return pictureScroll_; }
    const QImage& pictureScrollC() const { return pictureScrollC_; }
    const QImage& pictureBar() const { return pictureBar_; }

    ScrollBarKind kind() const { return engine_.kind; }
    void setKind(ScrollBarKind k);
    std::int32_t max() const { return engine_.max; }
    std::int32_t min() const { return engine_.min; }
    std::int32_t position() const { return engine_.position; }
    void setMax(std::int32_t v) { setParams(engine_.position, v, engine_.min); }
    void setMin(std::int32_t v) { setParams(engine_.position, engine_.max, v); }
    void setPosition(std::int32_t v) { setParams(v, engine_.max, engine_.min); }
    void setParams(std::int64_t position, std::int32_t max, std::int32_t min);
    std::int16_t smallChange() const { return engine_.smallChange; }
    std::int16_t largeChange() const { return engine_.largeChange; }
    // Both are 1..32767; values outside are brought to the nearest bound.
    void setSmallChange(int v);
    void setLargeChange(int v);
    unsigned interval() const { return engine_.interval; }
    void setInterval(unsigned ms);

    const StiScrollbarEngine& engine() const { return engine_; }
    void setRepeatTimer(std::unique_ptr<RepeatTimer> timer);
    RepeatTimer& repeatTimer() { return *timer_; }

signals:
    void changed();  // OnChange
    void clicked();
    void doubleClicked();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    StiScrollbarEngine::Pictures pictureSizes() const;
    void setPicture(QImage& own, const QImage& p);
    void applyLayout();
    void announceChange();
    void updateRepeatTimer();
    void onTick();
    int along(QPoint p) const { return engine_.kind == sbHorizontal ? p.x() : p.y(); }
    int across(QPoint p) const { return engine_.kind == sbHorizontal ? p.y() : p.x(); }
    // Draws img at along offset a, cut to an along length (-1 = whole).
    void drawAlong(QPainter& painter, const QImage& img, int a, int length = -1) const;

    StiScrollbarEngine engine_;
    QImage pictureArrowUp_, pictureArrowDn_, pictureArrowUpN_, pictureArrowDnN_;
    QImage pictureScroll_, pictureScrollC_, pictureBar_;
    std::unique_ptr<RepeatTimer> timer_;
};

}  // namespace zelk
