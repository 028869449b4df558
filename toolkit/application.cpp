#include "toolkit/application.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

namespace toolkit {
namespace {

// Fusion, with drop-down lists that open as a plain list of a few items, scrolled, as the
// classic ones do, instead of a menu as tall as the screen; closed drop-down lists drawn
// flat in their window's grey rather than in Fusion's lighter gradient; and buttons of
// message boxes without icons, whatever the desktop's theme asks for.
class FormStyle final : public QProxyStyle
{
public:
    FormStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup || hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || combo == nullptr || combo->editable) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        drawFlatComboBox(*combo, painter, widget);
    }

private:
    void drawFlatComboBox(const QStyleOptionComboBox& combo, QPainter* painter, const QWidget* widget) const
    {
        const QColor grey = combo.palette.color(QPalette::Window);
        const bool focused = (combo.state & State_HasFocus) != 0;
        painter->save();
        painter->fillRect(combo.rect, grey);
        // Fusion's outline, and its highlight around the focused control.
        painter->setPen(focused ? combo.palette.color(QPalette::Highlight) : grey.darker(140));
        painter->drawRect(combo.rect.adjusted(0, 0, -1, -1));
        if (focused) {
            QColor inner = combo.palette.color(QPalette::Highlight);
            inner.setAlpha(110);
            painter->setPen(inner);
            painter->drawRect(combo.rect.adjusted(1, 1, -2, -2));
        }
        const QRect arrowArea = subControlRect(CC_ComboBox, &combo, SC_ComboBoxArrow, widget);
        painter->setPen(grey.darker(140));
        painter->drawLine(arrowArea.topLeft() + QPoint(0, 3), arrowArea.bottomLeft() - QPoint(0, 3));
        QStyleOption arrow(combo);
        arrow.rect = arrowArea.adjusted(1, 0, 0, 0);
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        painter->restore();
    }
};

} // namespace

void setUpApplication(QApplication& application)
{
    // The name that untitled message boxes show. Not set as the display name, which Qt
    // would append to the caption of every form.
    QApplication::setApplicationName(QStringLiteral("PVD"));
    // Wayland takes a window's icon from the desktop entry of this name.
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
