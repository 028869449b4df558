#pragma once

#include "folders/disk_answer.h"
#include "launching/start_result.h"
#include "platform/descriptor.h"
#include "platform/serial_worker.h"
#include "toolkit/message_box.h"

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// What a start's result number has the user told: a message of some type, or nothing
// when the text is empty.
struct StartMessage
{
    QString text;
    int type = toolkit::plainMessage;
    bool endsStart = true; // false for a notice shown after a start's own message
};

// Starts programs off the window's thread: a start looks at files that may lie on a volume
// that stops answering. Each start is a disk job (folders/worker_threads.h: askDisk) on the
// lane of the path it waits on, charged to that path's volume: starts about one path run one
// after another in the order asked for, starts about other paths do not wait behind them, and
// a start may wait there without bound; the window's thread only hands them over. The results'
// messages are shown on the window's thread, one message at a time, in the order of the
// starts: a result that comes back early waits for those of the starts asked for before it.
class ProgramLauncher final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingStarts READ pendingStarts)

public:
    using Start = std::function<launching::StartResult()>;
    using MessageFor = std::function<StartMessage(const launching::StartResult& result)>;

    explicit ProgramLauncher(QObject* parent = nullptr);
    // Waits for no start: a start not begun by then, or by the time the application quits,
    // never begins, and the results of those under way are not shown.
    ~ProgramLauncher() override;
    Q_DISABLE_COPY_MOVE(ProgramLauncher)

    // Runs `start`, which gives a program start's result (launching/start_result.h) and
    // waits on the file or folder `waitsOn`, after the starts about that path asked for
    // before it, then shows messageFor(its result), and the result's notice unless it has
    // been shown before, once the messages of the starts asked for before it are shown.
    // `start` runs on a disk thread: it takes copies of what it needs. While starts are under
    // way the main window shows a busy cursor, and takes input as ever.
    void start(const QString& waitsOn, Start start, MessageFor messageFor);

    // Keeps Wine ready for `viewer` from now on while the launcher lives, when it is a
    // Windows program (launching/wine_warmth.h), unless it is kept ready already. Looking
    // at the viewer and starting Wine may wait on disks and take seconds: this runs on a
    // thread of its own, apart from the starts, which never wait behind it.
    void keepWineReady(const QString& viewer);

    // The starts asked for whose result has not been dealt with yet, its message included.
    int pendingStarts() const { return m_pending; }

private:
    // A start asked for whose result has not been taken yet.
    struct AskedStart
    {
        folders::DiskAnswer<launching::StartResult> result;
        MessageFor messageFor;
    };

    // Takes the results come back, in the order of the starts, up to the first still out.
    void takeResults();
    void showMessages();
    void setBusyCursor(bool busy); // over the window the launcher belongs to

    QQueue<AskedStart> m_starts;     // in the order asked for
    QQueue<StartMessage> m_messages; // of the results taken, in order
    QSet<QString> m_noticesShown;
    bool m_showingMessages = false;
    int m_pending = 0;
    // The pipe that keeps Wine ready: Wine's process for it ends once it is closed, and its
    // server after its linger. A warm-up's pipe that comes back after the launcher has gone
    // is closed with the answer.
    platform::Descriptor m_wineReady;
    bool m_wineAsked = false; // a warm-up is under way
    // Set as the launcher goes: the starts not begun then are not made. Shared with them.
    std::shared_ptr<std::atomic<bool>> m_ended = std::make_shared<std::atomic<bool>>(false);
    platform::SerialWorker m_warmUp;
};
