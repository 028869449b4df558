#pragma once

#include "launching/start_result.h"
#include "platform/serial_worker.h"
#include "toolkit/message_box.h"

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

#include <functional>

// What a start's result number has the user told: a message of some type, or nothing
// when the text is empty.
struct StartMessage
{
    QString text;
    int type = toolkit::plainMessage;
    bool endsStart = true; // false for a notice shown after a start's own message
};

// Starts programs off the window's thread: a start looks at files that may lie on a volume
// that stops answering. The starts run one after another, in the order asked for, on one
// thread of the launcher's own ("program starts"), which may wait there without bound; the
// window's thread only hands them over. As each result comes back, its message is shown on
// the window's thread, one message at a time, in the order of the starts.
class ProgramLauncher final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingStarts READ pendingStarts)

public:
    using Start = std::function<launching::StartResult()>;
    using MessageFor = std::function<StartMessage(const launching::StartResult& result)>;

    explicit ProgramLauncher(QObject* parent = nullptr);
    // Waits until the starts asked for have run (not for their messages).
    ~ProgramLauncher() override;
    Q_DISABLE_COPY_MOVE(ProgramLauncher)

    // Runs `start`, which gives a program start's result (launching/start_result.h), after
    // the starts asked for before it, then shows messageFor(its result), and the result's
    // notice unless it has been shown before. `start` runs on the launcher's thread: it
    // takes copies of what it needs. While starts are under way the main window shows a
    // busy cursor, and takes input as ever.
    void start(Start start, MessageFor messageFor);

    // Keeps Wine ready for `viewer` from now on while the launcher lives, when it is a
    // Windows program (launching/wine_warmth.h), unless it is kept ready already. Looking
    // at the viewer and starting Wine may wait on disks and take seconds: this runs on a
    // thread of its own, apart from the starts, which never wait behind it.
    void keepWineReady(const QString& viewer);

    // The starts asked for whose result has not been dealt with yet, its message included.
    int pendingStarts() const { return m_pending; }

private:
    void showMessages();
    void setBusyCursor(bool busy); // over the window the launcher belongs to

    QQueue<StartMessage> m_messages; // of the results come back, in order
    QSet<QString> m_noticesShown;
    bool m_showingMessages = false;
    int m_pending = 0;
    int m_wineReady = -1;     // the pipe that keeps Wine ready; -1 for none
    bool m_wineAsked = false; // a warm-up is under way
    platform::SerialWorker m_warmUp;
    platform::SerialWorker m_worker; // last: it goes first, once every start has run
};
