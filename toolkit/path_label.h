#pragma once

#include <QLabel>

namespace toolkit {

// A label that shows a path. A path wider than the label keeps its end, the file name,
// and loses the middle of its folders to an ellipsis; the whole path is the tooltip.
// text() is always the whole path. Screen readers hear the heading the label sits under
// followed by the path, so that an empty display still says what it would show.
class PathLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading WRITE setHeading)

public:
    explicit PathLabel(QWidget* parent = nullptr);

    // Shows `path`, elided to the label's width as above. Hides QLabel::setText, which
    // the forms call through this type.
    void setText(const QString& path);

    // The heading's text, for screen readers only; nothing on screen changes.
    QString heading() const { return m_heading; }
    void setHeading(const QString& heading);

    // `path` as it fits in `width` pixels of `metrics`: whole when it fits, else the
    // start of its folders, an ellipsis and the file name; when even the file name does
    // not fit, an ellipsis and as much of the end as fits.
    static QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    QString m_heading;
};

} // namespace toolkit
