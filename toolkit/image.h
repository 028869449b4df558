#pragma once

#include <QLabel>
#include <QPixmap>

namespace toolkit {

// An image control: shows its picture unstretched, at the picture's own size from the
// control's top-left corner; a layout may give the picture as the label's pixmap.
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
};

} // namespace toolkit
