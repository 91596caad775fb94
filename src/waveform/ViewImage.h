#pragma once
// A picture lying on a screen that reacts to the left mouse button, as the
// zoom and play images of the wave views do: an up picture lies over a down
// picture, and while pressed the up one shows the down one's picture (it stays
// up, so the release comes back to it).
#include <QImage>
#include <QWidget>

namespace zelk {

class ViewImage : public QWidget {
    Q_OBJECT
public:
    explicit ViewImage(QWidget* parent = nullptr, const QImage& picture = {});
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

signals:
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage picture_;
};

}  // namespace zelk
