/*
 * Runs a settings write on the writer thread while a single-shot timer on the dialog's side
 * watches how long it takes. If the write ends first, its callback stops the timer, reports the
 * status, runs `then` and ends the busy state. If the timer fires first, it shows the stuck
 * message and ends the busy state without cancelling the write.
 */
#include "dialogs/settings_save.h"

#include "settings/settings.h"
#include "toolkit/form.h"
#include "toolkit/message_box.h"

#include <QPointer>
#include <QTimer>

QString stuckWriteMessage()
{
    // Each sentence on a line of its own, as Japanese text has no blanks to break at.
    return QStringLiteral("INIファイルへの書き込みが終わりません。\n"
                          "ディスクが応答していません。\n"
                          "閉じても書き込みは続き、終われば全部が書き込まれます。");
}

void saveSettings(toolkit::Dialog& dialog, const QList<platform::ProfileValue>& values, const QString& fileName,
                  const std::function<void(bool saved)>& then)
{
    dialog.beginBusy();
    QPointer<QTimer> stuck = new QTimer(&dialog);
    stuck->setSingleShot(true);
    QObject::connect(stuck, &QTimer::timeout, &dialog, [&dialog, stuck] {
        stuck->deleteLater();
        toolkit::messageBox(stuckWriteMessage(), toolkit::exclamationMessage);
        dialog.endBusy();
    });
    stuck->start(stuckWriteNotice);
    settingsWriteWorker().run(
        &dialog, [values, fileName] { return writeSettingsUnreported(values, fileName); },
        [&dialog, then, stuck](const platform::WriteStatus& status) {
            // A timer that has fired deletes itself, which clears the QPointer.
            if (stuck) {
                stuck->stop();
                stuck->deleteLater();
            }
            reportWriteFailure(status);
            // Runs before endBusy, so `then` works on a dialog still marked busy.
            then(status.ok());
            dialog.endBusy();
        });
}
