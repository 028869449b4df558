#include "test_support.h"

#include "platform/text_codec.h"
#include "settings/launcher_state.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ftw.h>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace test {

namespace {

// removeTree's two walks: the first opens every folder to its owner, the second removes.
int openToRemove(const char* path, const struct stat* status, int type, struct FTW*)
{
    if (type == FTW_D)
        ::chmod(path, (status->st_mode & 07777) | S_IRWXU);
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Every test program runs in surroundings of its own, whatever the machine and its user: a
// home folder of its own (no ~/.wine whose drives would join the drive lists, none of the
// user's settings or data), data folders that hold nothing (a PVD installed under /usr, with
// its /usr/share/pvd/pvd.txt, is not found), and no WINEPREFIX. Set up before main(), so that
// a test program run on its own gets them as CTest's run does; a test that needs more (a home
// with a Wine prefix, a readme installed somewhere) sets it up itself.
// A test program started by another (a writer to be killed, a window to be ended) keeps the
// surroundings it is given: a process that is killed or ends at once cannot remove its own.
class OwnSurroundings final
{
public:
    OwnSurroundings()
    {
        if (qEnvironmentVariableIsSet("PVD_TEST_HOME"))
            return;
        m_home.emplace(QDir::tempPath() + QStringLiteral("/PVD-home-XXXXXX"));
        const QString home = m_home->path();
        QDir().mkpath(home + QStringLiteral("/.config"));
        QDir().mkpath(home + QStringLiteral("/.local/share"));
        QDir().mkpath(home + QStringLiteral("/data-dirs"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/data-dirs")));
        qunsetenv("WINEPREFIX");
        qputenv("PVD_TEST_HOME", QFile::encodeName(home));
    }
    ~OwnSurroundings()
    {
        if (m_home)
            removeTree(m_home->path());
    }
    Q_DISABLE_COPY_MOVE(OwnSurroundings)

private:
    std::optional<QTemporaryDir> m_home;
};

const OwnSurroundings ownSurroundings;

} // namespace

void removeTree(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Never into another file system mounted inside it.
    ::nftw(path.constData(), openToRemove, 64, FTW_PHYS | FTW_MOUNT);
    ::nftw(path.constData(), removeEntry, 64, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}

bool asUnprivileged()
{
    // Only an unset or empty variable means no; any other text counts as yes, even "0".
    return !qEnvironmentVariableIsEmpty("PVD_TEST_AS_UNPRIVILEGED");
}

TemporarySettings::TemporarySettings() : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.path() + QStringLiteral("/config")));
    // QFile does not create missing folders, so write() could not open the file without this.
    QDir().mkpath(folder());
    launcherState() = LauncherState{};
}

TemporarySettings::~TemporarySettings()
{
    qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    launcherState() = LauncherState{};
    removeTree(m_root.path());
}

QString TemporarySettings::folder() const
{
    return m_root.path() + QStringLiteral("/config/pvd");
}

QString TemporarySettings::filePath() const
{
    return folder() + QStringLiteral("/PVD.INI");
}

// A failed check here marks the test as failed but returns from this function only; the caller
// goes on running.
void TemporarySettings::write(const QByteArray& contents)
{
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

// A missing or unreadable file gives the same empty array as an empty file.
QByteArray TemporarySettings::read() const
{
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct MessageRecorder::Private
{
    QList<ShownMessage> messages;
    QTimer timer;
};

MessageRecorder::MessageRecorder() : d(new Private)
{
    d->timer.setInterval(5);
    // The box runs its own event loop, which keeps this timer firing while the code that opened
    // the box waits. Other modal widgets are left alone by the cast.
    QObject::connect(&d->timer, &QTimer::timeout, &d->timer, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        QStringList buttons;
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // A line wider than the label would be wrapped, which breaks Japanese text anywhere.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QStringList lines = box->text().split(QLatin1Char('\n'));
        const bool linesFit = label != nullptr && std::all_of(lines.begin(), lines.end(), [label](const QString& line) {
                                  return label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width();
                              });
        // Everything is copied before the click, since the code that opened the box may destroy it
        // once it closes.
        d->messages.append({box->text(), box->windowTitle(), box->icon(), buttons, linesFit});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    });
    d->timer.start();
}

// Deleting the timer also drops its connection, so the lambda cannot run on a recorder that is
// gone.
MessageRecorder::~MessageRecorder()
{
    delete d;
}

const QList<ShownMessage>& MessageRecorder::messages() const
{
    return d->messages;
}

QStringList MessageRecorder::texts() const
{
    QStringList texts;
    for (const ShownMessage& message : d->messages)
        texts << message.text;
    return texts;
}

QStringList MessageRecorder::headlines() const
{
    QStringList headlines;
    for (const ShownMessage& message : d->messages)
        headlines << message.text.section(QLatin1Char('\n'), 0, 0);
    return headlines;
}

// Windows report background work through dynamic or declared properties. An object without one of
// them yields an invalid QVariant, which reads as false or 0 and so counts as idle. The condition
// is tested at once, so work must already be flagged when this is called; a timeout returns false.
bool waitForWindowWork(int timeoutMs)
{
    const auto working = [](const QObject* object) {
        return object->property("busy").toBool() || object->property("pendingStarts").toInt() > 0
            || object->property("askingForWineDrives").toBool() || object->property("askingForMountPoints").toBool()
            || object->property("lookingUp").toBool();
    };
    return QTest::qWaitFor(
        [&] {
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                if (working(window))
                    return false;
                const QList<QObject*> children = window->findChildren<QObject*>();
                if (std::any_of(children.cbegin(), children.cend(), working))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

namespace {
int& pendingModalActions()
{
    static int pending = 0;
    return pending;
}
} // namespace

void onNextModal(std::function<void(QWidget* modal)> action, int timeoutMs)
{
    // Counted when requested, not when the modal appears, so modalActionsDone() stays false until
    // the action has been started.
    ++pendingModalActions();
    auto* timer = new QTimer(qApp);
    // On the heap because the count must outlive this call and last from one tick to the next.
    auto* elapsed = new int(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        // Acting before the form is the active window would send clicks and keys astray.
        const bool ready = modal != nullptr && modal->isVisible() && qobject_cast<QMessageBox*>(modal) == nullptr
                        && QApplication::activeWindow() == modal;
        *elapsed += timer->interval();
        // With a 5 ms interval and a timeout of 100, the twentieth tick gives up. The action is
        // then skipped and the pending count stays raised, which is how modalActionsDone() reveals
        // a modal that never came.
        if (!ready && *elapsed < timeoutMs)
            return;
        // Stopped before the action, which may run an event loop of its own: another tick would
        // use the deleted counter and repeat the action.
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (ready) {
            // Lowered first, so an action may queue the next one with onNextModal(). A count of
            // zero thus means started, not finished.
            --pendingModalActions();
            action(modal);
        }
    });
    timer->start();
}

bool modalActionsDone()
{
    return pendingModalActions() == 0;
}

bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // What a window does once it is first painted is done too, and the main window's
    // catalogue, read on a disk thread, is in.
    QCoreApplication::sendPostedEvents();
    return QTest::qWaitFor([window] { return !window->property("loading").toBool(); }, 10000);
}

void pickItem(QComboBox* list, int index)
{
    list->showPopup();
    QAbstractItemView* view = list->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex item = view->model()->index(index, list->modelColumn(), view->rootIndex());
    // An item outside the visible part of the popup has a rectangle outside the viewport, and the
    // click would miss it.
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item).center());
    QTRY_VERIFY(!view->window()->isVisible());
    QTRY_VERIFY(!list->property("asking").toBool()); // a drive list looks at the drive picked
}

void verifyControls(const QWidget* form, std::initializer_list<LaidOutControl> controls)
{
    for (const LaidOutControl& control : controls) {
        const auto* widget = form->findChild<const QWidget*>(QLatin1String(control.name));
        QVERIFY2(widget != nullptr, control.name);
        QCOMPARE(widget->geometry(), control.geometry);
        QCOMPARE(widget->font().family(), QStringLiteral("ＭＳ 明朝"));
        QCOMPARE(widget->font().pointSizeF(), control.pointSize);
        QCOMPARE(widget->font().bold(), control.bold);
        // The face by its name in the locale the test runs in: fontconfig gives the Japanese one
        // in a Japanese locale.
        const QString face = QFontInfo(widget->font()).family();
        QVERIFY2(face.startsWith("IPAMincho") || face.startsWith(QStringLiteral("IPA明朝"))
                     || face.startsWith("Noto Serif CJK"),
                 qPrintable(face));
    }
}

void verifyFixedFrame(const QWidget* form, bool minimizeButton)
{
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), minimizeButton);
    QVERIFY(!form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 192));
}

QStringList items(const QComboBox* list)
{
    QStringList texts;
    for (int index = 0; index < list->count(); ++index)
        texts << list->itemText(index);
    return texts;
}

// Two equal stamps suggest an untouched file. The inode reveals a file replaced by a new one under
// the same name, even where size and time agree.
QString fileStamp(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2.%3:%4")
        .arg(status.st_ino)
        .arg(status.st_mtim.tv_sec)
        .arg(status.st_mtim.tv_nsec)
        .arg(status.st_size);
}

bool writeFile(const QString& path, const QByteArray& contents, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    return file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner);
}

QByteArray fixtureCatalogue()
{
    QByteArray file = "[DOLVU]\nPATH=/opt/dolvu/DOLVU.EXE\n";
    // Slot 0 is never loaded: values put there must not show up anywhere.
    file += "[SEC0]\nSECNAME=never loaded\n0a=never\n0b=/never\n";
    for (int section = 1; section <= LauncherState::sectionCount; ++section) {
        file += "[SEC" + QByteArray::number(section) + "]\nSECNAME=name " + QByteArray::number(section) + "\n";
        file += "0a=never\n0b=/never\n";
        for (int entry = 1; entry <= LauncherState::entryCount; ++entry) {
            // Each value names its own place, so a mix-up shows: section 2, entry 3 gives
            // "3a=comment 2-3" and "3b=/data/2/3.lzh".
            const QByteArray place = QByteArray::number(section) + "-" + QByteArray::number(entry);
            file += QByteArray::number(entry) + "a=comment " + place + "\n";
            file += QByteArray::number(entry) + "b=/data/" + QByteArray::number(section) + "/"
                  + QByteArray::number(entry) + ".lzh\n";
        }
    }
    return file;
}

QByteArray shiftJisCatalogue()
{
    const QString text = QStringLiteral("[DOLVU]\r\nPATH=C:\\DOLVU\\DOLVU.EXE\r\n"
                                        "[SEC1]\r\nSECNAME=画像データ\r\n1a=表示テスト\r\n1b=C:\\データ\\表.lzh\r\n"
                                        "[SEC2]\r\nSECNAME=ソフト\r\n");
    // The result is dereferenced unchecked, so the text above must stay within what Shift_JIS can
    // hold.
    return *platform::encodeText(text, platform::TextEncoding::ShiftJis);
}

QByteArray utf16File(const QString& text, bool littleEndian)
{
    // The byte order mark comes first. After it, 画 (U+753B) becomes 3B 75 in little endian and 75
    // 3B in big endian; surrogate pairs pass through as two units in their order.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar unit : text) {
        const char low = char(unit.unicode() & 0xFF);
        const char high = char(unit.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

} // namespace test
