#include "main_window/program_launcher.h"

#include "launching/wine_warmth.h"

#include <QWidget>

#include <unistd.h>

ProgramLauncher::ProgramLauncher(QObject* parent)
    : QObject(parent), m_warmUp(QStringLiteral("wine warm-up")), m_worker(QStringLiteral("program starts"))
{
}

ProgramLauncher::~ProgramLauncher()
{
    if (m_wineReady >= 0)
        ::close(m_wineReady); // Wine's process for it ends, and its server after its linger
}

void ProgramLauncher::keepWineReady(const QString& viewer)
{
    if (m_wineReady >= 0 || m_wineAsked)
        return;
    m_wineAsked = true;
    m_warmUp.run(
        this, [viewer] { return launching::keepWineReady(viewer); },
        [this](int descriptor) {
            m_wineAsked = false;
            m_wineReady = descriptor;
        });
}

void ProgramLauncher::setBusyCursor(bool busy)
{
    auto* window = qobject_cast<QWidget*>(parent());
    if (window == nullptr)
        return;
    if (busy)
        window->setCursor(Qt::BusyCursor);
    else
        window->unsetCursor();
}

void ProgramLauncher::start(Start start, MessageFor messageFor)
{
    // Pointing, not waiting: the window takes input meanwhile.
    if (m_pending++ == 0)
        setBusyCursor(true);
    m_worker.run(this, std::move(start), [this, messageFor = std::move(messageFor)](launching::StartResult result) {
        m_messages.enqueue(messageFor(result));
        if (!result.notice.isEmpty() && !m_noticesShown.contains(result.notice)) {
            m_noticesShown.insert(result.notice);
            m_messages.enqueue({result.notice, toolkit::exclamationMessage, false});
        }
        showMessages();
    });
}

void ProgramLauncher::showMessages()
{
    // A result that comes back while a message box is open (its modal loop runs further up
    // the stack) waits in the queue for the boxes before it.
    if (m_showingMessages)
        return;
    m_showingMessages = true;
    while (!m_messages.isEmpty()) {
        const StartMessage message = m_messages.dequeue();
        if (!message.text.isEmpty())
            toolkit::messageBox(message.text, message.type);
        if (message.endsStart && --m_pending == 0)
            setBusyCursor(false);
    }
    m_showingMessages = false;
}
