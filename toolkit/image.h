#pragma once

#include <QLabel>
#include <QPixmap>

namespace toolkit {

// An image control: shows its picture unstretched, at the picture's own size from the
// control's top-left corner; a layout may give the picture as the label's pixmap.
// Pictures are pixel art: on a screen of more device pixels per pixel each picture pixel
// becomes a square of whole device pixels, never smoothed. At a fractional ratio the
// square is the whole part of it (1.5 draws the picture 1:1 in device pixels, in place).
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

    // The whole number of device pixels that one picture pixel takes at `devicePixelRatio`.
    static int pixelScale(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace toolkit
