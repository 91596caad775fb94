#pragma once
// A picture lying on a screen that reacts to the left mouse button, as the
// zoom and play images of the wave views do: an up picture lies over a down
// picture, and the press hides the up one so the down one shows.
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
