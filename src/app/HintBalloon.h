#pragma once
// Panel_Hint: the balloon with the help text of the current screen. It
// slides up from the bottom edge, stays 20 seconds (Timer10 of the window)
// and can be closed, optionally switching hints off.
#include <QImage>
#include <QRect>
#include <optional>
#include <vector>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTimer;

namespace zelk {

class SkinButton;

inline constexpr int kHintPages = 12;

// Where the balloon rests (its top-left): at the bottom-left corner of area
// when that covers none of the controls in avoid, else the first free place
// along area's bottom edge, then beside area on the screen at that height,
// then higher up in 10-pixel steps; area's corner when nothing is free.
QPoint hintRestingPlace(QSize balloon, QRect area, QRect screen, const std::vector<QRect>& avoid);
// The same search without the fallback: none when every place covers something.
std::optional<QPoint> freeHintPlace(QSize balloon, QRect area, QRect screen, const std::vector<QRect>& avoid);
// The help text of a page, UTF-8; empty outside 0..11.
const char* hintText(int page);

class HintBalloon : public QWidget {
    Q_OBJECT
public:
    explicit HintBalloon(QWidget* parent);

    void setPage(int page);
    int page() const { return page_; }
    void setBackdrop(const QImage& image);
    // The slide: from top = startTop up by 3 pixels every 20 ms until the
    // balloon's bottom is at most 3 pixels below bottomEdge; then it rests
    // at bottomEdge - height and slideDone is emitted.
    void slideIn(int left, int bottomEdge, int startTop);
    bool sliding() const;
    // Where the balloon is, or comes to rest while it slides.
    QRect restingRect() const;

    SkinButton* closeButton() const { return close_; }
    QCheckBox* dontShowBox() const { return dontShow_; }
    QPushButton* exportButton() const { return button1_; }

signals:
    void slideDone();
    void closeClicked(bool dontShowAgain);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int page_ = 0;
    int bottomEdge_ = 0;
    QImage backdrop_;
    QTimer* slide_;
    SkinButton* close_;
    QCheckBox* dontShow_;
    QPushButton* button1_;
};

}  // namespace zelk
