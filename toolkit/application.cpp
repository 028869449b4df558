#include "toolkit/application.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace toolkit {

void setUpApplication(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("pvd"));
    QApplication::setApplicationDisplayName(QStringLiteral("PVD"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.pvd.PVD"));
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QString formFamily = QStringLiteral("ＭＳ 明朝");
    QFont::insertSubstitutions(formFamily, {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝"),
                                            QStringLiteral("Noto Serif CJK JP")});
    QFont formFont(formFamily);
    formFont.setPointSizeF(9.75);
    QApplication::setFont(formFont);
}

} // namespace toolkit
