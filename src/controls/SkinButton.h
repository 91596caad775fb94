#pragma once
// SkinButton: a button drawn from five pictures instead of by the style. It
// paints on its parent (no background of its own), takes the size of the
// picture it shows, and can repeat OnMouseEvent while the left button is held.
//
// The state rules live in StiButtonEngine, which needs no painting and is
// tested directly; the widget only forwards input and paints the chosen face.
#include "controls/RepeatTimer.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace zelk {

enum class ButtonFace { Up, Dn, On, Off, Off2 };

class StiButtonEngine {
public:
    bool enabled = true;
    bool activeLight = false;
    unsigned interval = 0;  // ms; 0 = no repeat
    bool pressed = false;
    bool pointerInside = false;

    // The picture a paint uses; hasOff2 tells whether PictureOff2 holds a graphic.
    ButtonFace pickFace(bool hasOff2) const;

    // Left press while enabled: true when it is taken (Pressed set).
    bool press(bool leftButton);
    // A pointer move to (x, y) in a control of size w x h: true when
    // PointerInside changed (the repeat timer must be re-evaluated).
    bool move(int x, int y, int w, int h);
    void release() { pressed = false; }

    bool repeatShouldRun() const { return pointerInside && pressed && interval != 0 && enabled; }
};

class SkinButton : public QWidget {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent = nullptr);
    ~SkinButton() override;

    // Setting a picture copies it and redraws at once.
    void setPictureUp(const QImage& p) { setPicture(pictureUp_, p); }
    void setPictureDn(const QImage& p) { setPicture(pictureDn_, p); }
    void setPictureOn(const QImage& p) { setPicture(pictureOn_, p); }
    void setPictureOff(const QImage& p) { setPicture(pictureOff_, p); }
    void setPictureOff2(const QImage& p) { setPicture(pictureOff2_, p); }
    const QImage& pictureUp() const { return pictureUp_; }
    const QImage& pictureDn() const { return pictureDn_; }
    const QImage& pictureOn() const { return pictureOn_; }
    const QImage& pictureOff() const { return pictureOff_; }
    const QImage& pictureOff2() const { return pictureOff2_; }

    bool activeLight() const { return engine_.activeLight; }
    void setActiveLight(bool on);
    unsigned interval() const { return engine_.interval; }
    void setInterval(unsigned ms);
    QString caption() const { return caption_; }
    void setCaption(const QString& text);

    bool isPressed() const { return engine_.pressed; }
    bool pointerInside() const { return engine_.pointerInside; }
    // The face the next paint draws.
    ButtonFace currentFace() const;
    const QImage& currentPicture() const;

    // Tests (and nothing else) replace the QTimer by a hand-stepped one.
    void setRepeatTimer(std::unique_ptr<RepeatTimer> timer);
    RepeatTimer& repeatTimer() { return *timer_; }

signals:
    // Once at the press and at every repeat tick.
    void mouseEvent();
    void clicked();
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
    void setPicture(QImage& own, const QImage& p);
    void redraw();
    void updateRepeatTimer();
    void onTick();

    StiButtonEngine engine_;
    QImage pictureUp_, pictureDn_, pictureOn_, pictureOff_, pictureOff2_;
    QString caption_;
    std::unique_ptr<RepeatTimer> timer_;
};

}  // namespace zelk
