#pragma once

#include <QLabel>
#include <QPixmap>

namespace toolkit {

// An image control: shows its picture unstretched, at the picture's own size from the
// control's top-left corner; a layout may give the picture as the label's pixmap.
// Pictures are pixel art: on a screen of more device pixels per pixel the picture fills
// the device pixels of its place (deviceSize), each device pixel taking the colour of the
// picture pixel it falls on, never smoothed or blended. At 2 each picture pixel is a 2 × 2
// square; at 1.5 the picture is as large as its place, its pixels one and two device
// pixels wide by turns.
class Image : public QLabel
{
    Q_OBJECT

public:
    explicit Image(QWidget* parent = nullptr);

    // The picture shown, null when none. Pictures are shared, not copied: handing one image's
    // picture to another makes both show the same already loaded picture.
    QPixmap picture() const { return pixmap(); }

    // Shows `picture`; the control takes the picture's size, as an unstretched image does.
    void setPicture(const QPixmap& picture);

    // The device pixels that a picture of `size` pixels fills at `devicePixelRatio`: its
    // size times the ratio, rounded to whole pixels.
    static QSize deviceSize(const QSize& size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace toolkit
