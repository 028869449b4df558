/*
 * Draws a path, shortening it only while painting, so the stored text stays whole and each repaint
 * fits it to the current width. Both setters end in updateAccessibleName(), which joins heading
 * and path. paintEvent() leaves a path that fits to QLabel and passes a wider one through
 * elidedPath().
 */
#include "toolkit/path_label.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace toolkit {

PathLabel::PathLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void PathLabel::setText(const QString& path)
{
    // Stored first, because updateAccessibleName() reads the path back through text().
    QLabel::setText(path);
    setToolTip(path);
    updateAccessibleName();
}

void PathLabel::setHeading(const QString& heading)
{
    m_heading = heading;
    updateAccessibleName();
}

void PathLabel::updateAccessibleName()
{
    const QString path = text();
    setAccessibleName(path.isEmpty() || m_heading.isEmpty() ? m_heading + path
                                                            : m_heading + QStringLiteral(": ") + path);
}

QString PathLabel::elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // The later of the two slashes wins; with neither this is -1, and the path is cut from the
    // left below.
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(separator + 1);
    const QString ellipsis(QChar(0x2026));
    if (separator < 0 || metrics.horizontalAdvance(ellipsis + path.mid(separator)) > width)
        return metrics.elidedText(path, Qt::ElideLeft, width);
    // The folders keep their start and give up their end; the separator before the file
    // name stays, so the file name reads as one.
    const QString folders = path.left(separator);
    // With every character 10 pixels wide, "/srv/data/a.txt" in 120 pixels gives "/a.txt" its 60
    // and leaves 60 for the folders, so "/srv/…/a.txt" is shown.
    const int foldersWidth = width - metrics.horizontalAdvance(path.mid(separator));
    QString shownFolders = metrics.elidedText(folders, Qt::ElideRight, foldersWidth);
    if (shownFolders.isEmpty())
        shownFolders = ellipsis;
    return shownFolders + path.mid(separator);
}

void PathLabel::paintEvent(QPaintEvent* event)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), elidedPath(text(), fontMetrics(), area.width()), foregroundRole());
}

} // namespace toolkit
