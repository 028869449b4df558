#include "toolkit/application.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStyleFactory>

namespace toolkit {
namespace {

// Fusion, with drop-down lists that open as a plain list of a few items, scrolled, as the
// classic ones do, instead of a menu as tall as the screen.
class FormStyle final : public QProxyStyle
{
public:
    FormStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void setUpApplication(QApplication& application)
{
    // The name that untitled message boxes show. Not set as the display name, which Qt
    // would append to the caption of every form.
    QApplication::setApplicationName(QStringLiteral("PVD"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.pvd.PVD"));
    application.setStyle(new FormStyle);

    const QString formFamily = QStringLiteral("ＭＳ 明朝");
    QFont::insertSubstitutions(
        formFamily, {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝"), QStringLiteral("Noto Serif CJK JP")});
    QFont formFont(formFamily);
    formFont.setPointSizeF(9.75);
    QApplication::setFont(formFont);
}

} // namespace toolkit
