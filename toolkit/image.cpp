#include "toolkit/image.h"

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

} // namespace toolkit
