#pragma once

#include "toolkit/form.h"

#include <QScopedPointer>
#include <QString>

namespace Ui {
class Form2;
}

// Form2, "DOLVU.EXEのPATHの設定": picks the viewer program with a drive, a directory and a
// file list, working on the shared ViewerPath in place from the moment it is loaded. Each
// choice in the lists makes ViewerPath the path they give and shows it; OK saves it under
// "PATH" in section "DOLVU" of PVD.INI on the settings writer, the dialog busy meanwhile,
// and closes once the write is done; CANCEL puts back the value found at
// load and closes without writing. Closing from the title bar does neither, so ViewerPath
// keeps the last path chosen and nothing is written.
class ViewerLocationDialog final : public toolkit::Dialog
{
    Q_OBJECT

public:
    // Loads the dialog: the lists at the program's current directory, ViewerPath set to
    // that directory followed by "/", shown in Label1.
    explicit ViewerLocationDialog(QWidget* parent = nullptr);
    ~ViewerLocationDialog() override;
    Q_DISABLE_COPY_MOVE(ViewerLocationDialog)

private:
    void load();
    void showSelectedPath();

    void onFileClick();
    void onOk();
    void onCancel();

    QScopedPointer<Ui::Form2> m_ui;
    QString m_savedViewerPath; // ViewerPath as the load step found it, for CANCEL
};
