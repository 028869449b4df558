#include "dialogs/settings_save.h"

#include "settings/settings.h"
#include "toolkit/form.h"

void saveSettings(toolkit::Dialog& dialog, const QList<platform::ProfileValue>& values, const QString& fileName,
                  const std::function<void(bool saved)>& then)
{
    dialog.beginBusy();
    settingsWriteWorker().run(
        &dialog, [values, fileName] { return writeSettings(values, fileName); },
        [&dialog, then](const platform::WriteStatus& status) {
            reportWriteFailure(status);
            then(status.ok());
            dialog.endBusy();
        });
}
