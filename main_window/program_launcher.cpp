#include "main_window/program_launcher.h"

#include "launching/wine_warmth.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

ProgramLauncher::ProgramLauncher(QObject* parent) : QObject(parent), m_warmUp(QStringLiteral("wine warm-up"))
{
    // The process ends without this object going (endProcess): the starts are dropped as
    // the application quits.
    if (QCoreApplication::instance() != nullptr)
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [ended = m_ended] { ended->store(true); });
}

ProgramLauncher::~ProgramLauncher()
{
    m_ended->store(true);
    for (AskedStart& asked : m_starts)
        asked.result.drop();
}

void ProgramLauncher::keepWineReady(const QString& viewer)
{
    if (m_wineReady.valid() || m_wineAsked)
        return;
    m_wineAsked = true;
    m_warmUp.run(
        this, [viewer] { return launching::keepWineReady(viewer); },
        [this](platform::Descriptor descriptor) {
            m_wineAsked = false;
            m_wineReady = std::move(descriptor);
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

void ProgramLauncher::start(const QString& waitsOn, Start start, MessageFor messageFor)
{
    // Pointing, not waiting: the window takes input meanwhile.
    if (m_pending++ == 0)
        setBusyCursor(true);
    auto result = folders::DiskAnswer<launching::StartResult>::ask(
        waitsOn,
        [ended = m_ended, start = std::move(start)] {
            // Once PVD is ending, a start still waiting for its lane is not made.
            return ended->load() ? launching::StartResult{} : start();
        },
        folders::DiskWork::ProgramStart);
    result.whenAnswered(this, [this](const launching::StartResult&) { takeResults(); });
    m_starts.enqueue({std::move(result), std::move(messageFor)});
}

void ProgramLauncher::takeResults()
{
    while (!m_starts.isEmpty() && m_starts.head().result.isAnswered()) {
        const AskedStart asked = m_starts.dequeue();
        const launching::StartResult result = asked.result.value();
        m_messages.enqueue(asked.messageFor(result));
        if (!result.notice.isEmpty() && !m_noticesShown.contains(result.notice)) {
            m_noticesShown.insert(result.notice);
            m_messages.enqueue({result.notice, toolkit::exclamationMessage, false});
        }
    }
    showMessages();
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
