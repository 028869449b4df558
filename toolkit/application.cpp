#include "toolkit/application.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

namespace toolkit {

void setUpApplication(QApplication& application)
{
    // The name that untitled message boxes show. Not set as the display name, which Qt
    // would append to the caption of every form.
    QApplication::setApplicationName(QStringLiteral("PVD"));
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
