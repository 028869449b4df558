#pragma once

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>

class QComboBox;
class QWidget;

namespace test {

// How long a test waits for an event of the program or of a process it started (a list
// filled, a viewer's record written, a write done, a dialog open) before it fails: far past
// what a machine with every core busy takes, so that only an event that never comes reaches
// it, and inside each test's CTest limit. The waits end as soon as the event comes.
constexpr int eventWaitMs = 60000;

// True when PVD_TEST_AS_UNPRIVILEGED is set: the tests then take the ways they take for a user
// without privileges (a user namespace of their own to mount in, the system interface holding
// a folder) even where they have them, so that a run as root tests those ways too.
bool asUnprivileged();

// Removes `folder` and all in it, whatever its names' bytes and its folders' rights.
void removeTree(const QString& folder);

// A settings folder of the test's own: XDG_CONFIG_HOME points into a new temporary folder
// for the fixture's lifetime, and the shared launcher state starts empty.
class TemporarySettings final
{
public:
    TemporarySettings();
    ~TemporarySettings();
    Q_DISABLE_COPY_MOVE(TemporarySettings)

    QString folder() const;                        // the settings folder ($XDG_CONFIG_HOME/pvd)
    QString filePath() const;                      // folder() + "/PVD.INI"
    void write(const QByteArray& contents);        // replaces PVD.INI with these bytes
    QByteArray read() const;                       // the bytes of PVD.INI, empty when absent
    QString root() const { return m_root.path(); } // scratch space beside the settings

private:
    QTemporaryDir m_root;
    QByteArray m_previousConfigHome;
};

// What a message box showed.
struct ShownMessage
{
    QString text;
    QString title;
    QMessageBox::Icon icon;
    QStringList buttons;
    bool linesFit = false; // every line of the text fits its label unwrapped
};

// While alive, dismisses every message box that opens (pressing its OK button) and keeps
// what it showed, in order.
class MessageRecorder final
{
public:
    MessageRecorder();
    ~MessageRecorder();
    Q_DISABLE_COPY_MOVE(MessageRecorder)

    const QList<ShownMessage>& messages() const;
    QStringList texts() const;
    // The first line of each text: a failed write's fixed message without its cause.
    QStringList headlines() const;

private:
    struct Private;
    Private* d;
};

// Runs `action` on the next modal form (not a message box) once it is open: call this,
// then open the form. Typically `action` drives the form and ends by closing it. Should
// no form open within `timeoutMs`, the test fails at the next check.
void onNextModal(std::function<void(QWidget* modal)> action, int timeoutMs = eventWaitMs);

// True once every action given to onNextModal has run.
bool modalActionsDone();

// Waits until the work that the windows hand to other threads is done: no form is busy
// (its "busy" property: a SAVE's or OK's writes), every program start asked for has had
// its result dealt with, its message shown (a "pendingStarts" property of 0), and every drive
// list knows the Wine prefix's drives (its "askingForWineDrives" property). False when
// that has not come within `timeoutMs`.
bool waitForWindowWork(int timeoutMs = eventWaitMs);

// Makes a new form of some class, for the rows of a table of forms: maker<AboutBox>().
using FormMaker = std::function<std::unique_ptr<QWidget>()>;

template <typename Form>
FormMaker maker()
{
    return [] { return std::unique_ptr<QWidget>(std::make_unique<Form>()); };
}

// Shows `window` and makes it the active window; false when it has not become active
// within five seconds.
bool showActive(QWidget* window);

// Picks item `index` of a drop-down list as a user does: opens its drop-down part and
// clicks the item; a drive list is waited for until it has looked at the drive picked.
void pickItem(QComboBox* list, int index);

// A rectangle or size of a window layout, given in twips as the layout states it, in
// pixels: 15 twips to the pixel on the screen the layouts were drawn for.
constexpr QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}
constexpr QSize twips(int width, int height)
{
    return QSize(width / 15, height / 15);
}
constexpr QPoint twipsPosition(int left, int top)
{
    return QPoint(left / 15, top / 15);
}

// What a control of a form's layout must be: its rectangle in pixels and its font.
struct LaidOutControl
{
    const char* name;
    QRect geometry;
    qreal pointSize;
    bool bold; // the headings' one style flag
};

// Checks the controls of `form`: rectangle, font size and style, the face "ＭＳ 明朝" and
// that one Mincho face draws it, Latin and Japanese letters alike.
void verifyControls(const QWidget* form, std::initializer_list<LaidOutControl> controls);

// Checks a form's frame: not resizable, no maximise button, a minimise button only when
// asked for, the title bar's Close, and the form's light grey.
void verifyFixedFrame(const QWidget* form, bool minimizeButton);

// The texts of a list's items, in order.
QStringList items(const QComboBox* list);

// A file's identity and contents, to tell whether it was written: a file rewritten, even
// with the same bytes, gets another inode. "missing" when there is none.
QString fileStamp(const QString& path);

// Writes a file with the given contents, executable by its owner or not.
bool writeFile(const QString& path, const QByteArray& contents, bool executable);

// A settings file holding every value of a full catalogue, each value naming its own
// place ("name 3", "comment 3-7", "/data/3/7.lzh") so that a misplaced read shows.
QByteArray fixtureCatalogue();

// A small catalogue as Windows writes it: Shift-JIS (code page 932) with CR LF line
// endings, Japanese section names, comments and paths. Section 1 is "画像データ" with entry
// 1 "表示テスト" at "C:\データ\表.lzh"; section 2 is "ソフト".
QByteArray shiftJisCatalogue();

// A text as a UTF-16 file of either byte order, as Windows' Notepad saves "Unicode": the
// byte order mark, then each unit as it is.
QByteArray utf16File(const QString& text, bool littleEndian);

} // namespace test
