#include "main_window/program_launcher.h"

ProgramLauncher::ProgramLauncher(QObject* parent) : QObject(parent), m_worker(QStringLiteral("program starts")) {}

ProgramLauncher::~ProgramLauncher() = default;

void ProgramLauncher::start(Start start, MessageFor messageFor)
{
    ++m_pending;
    m_worker.run(this, std::move(start), [this, messageFor = std::move(messageFor)](int result) {
        m_messages.enqueue(messageFor(result));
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
        --m_pending;
    }
    m_showingMessages = false;
}
