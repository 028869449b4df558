#include "toolkit/image.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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

int Image::pixelScale(qreal devicePixelRatio)
{
    // A little slack, so that a ratio such as 1.9999 from a desktop's setting counts as 2.
    return std::max(1, static_cast<int>(std::floor(devicePixelRatio + 0.01)));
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
    const qreal ratio = devicePixelRatioF();
    const qreal scale = pixelScale(ratio) / ratio / shown.devicePixelRatio();
    const QRectF target(contentsRect().topLeft(), QSizeF(shown.size()) * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(target, shown, QRectF(shown.rect()));
}

} // namespace toolkit
