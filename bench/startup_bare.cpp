// The yardstick of the start-up benchmark: a bare Qt program with Qt's own style and font
// that shows a window of the same widgets as the program's main window, in the same
// places: a menu bar of three menus, two drop-down lists, four labels and two buttons.
#include "first_paint.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

namespace {

void place(QWidget* widget, int x, int y, int width, int height)
{
    widget->setGeometry(x, y, width, height);
}

} // namespace

int main(int argc, char* argv[])
{
    FirstPaintApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("PVD"));

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("ファイル"));
    file->addAction(QStringLiteral("終了"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    QMenu* settings = window.menuBar()->addMenu(QStringLiteral("設定"));
    settings->addAction(QStringLiteral("設定1"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    settings->addAction(QStringLiteral("設定2"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("ヘルプ"));
    help->addAction(QStringLiteral("PVDについて"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    help->addAction(QStringLiteral("TXTを読む"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));

    auto* client = new QWidget;
    client->setFixedSize(671, 137);
    place(new QLabel(QStringLiteral("SECTION"), client), 8, 0, 137, 17);
    auto* sections = new QComboBox(client);
    place(sections, 8, 16, 657, 20);
    place(new QLabel(QStringLiteral("DATA"), client), 8, 40, 65, 25);
    auto* entries = new QComboBox(client);
    place(entries, 8, 56, 657, 20);
    place(new QLabel(QStringLiteral("PATH"), client), 8, 80, 57, 17);
    place(new QLabel(client), 8, 104, 497, 25);
    auto* execute = new QPushButton(QStringLiteral("EXECUTE"), client);
    place(execute, 512, 96, 73, 33);
    execute->setDefault(true);
    place(new QPushButton(QStringLiteral("END"), client), 592, 96, 73, 33);
    for (int item = 1; item <= 20; ++item)
        sections->addItem(QString::number(item) + QLatin1Char(':'));
    for (int item = 1; item <= 50; ++item)
        entries->addItem(QString::number(item) + QLatin1Char(':'));
    sections->setCurrentIndex(-1);
    entries->setCurrentIndex(-1);

    window.setCentralWidget(client);
    window.move(61, 146);
    application.watch(&window);
    window.show();
    return application.exec();
}
