#include "toolkit/image.h"

#include <QPainter>

namespace toolkit {

Image::Image(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Image::setPicture(const QPixmap& picture)
{
    setPixmap(picture);
    if (!picture.isNull())
        resize(picture.size());
}

QSize Image::deviceSize(const QSize& size, qreal devicePixelRatio)
{
    return QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
}

void Image::paintEvent(QPaintEvent* event)
{
    const QPixmap shown = pixmap();
    if (shown.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // Scaled here, nearest neighbour, to the device pixels of the place, then drawn 1:1:
    // the painter's own scaling of a pixmap may blend at a fractional ratio.
    const qreal ratio = devicePixelRatioF();
    const QSize place = (QSizeF(shown.size()) / shown.devicePixelRatio()).toSize();
    const QSize device = deviceSize(place, ratio);
    QPixmap scaled =
        shown.size() == device ? shown : shown.scaled(device, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    painter.drawPixmap(contentsRect().topLeft(), scaled);
}

} // namespace toolkit
