#pragma once

#include "toolkit/form.h"

#include <QScopedPointer>

namespace Ui {
class Form1;
}

class ProgramLauncher;

// Form1, the window the program opens with: picks a section and an entry of the catalogue
// and starts the viewer with the entry's data file; its menus open the dialogs.
class MainWindow final : public toolkit::MainForm
{
    Q_OBJECT

public:
    // Loads the viewer path and the catalogue from the settings file and fills the lists
    // once the window is first painted, before it handles any input.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void fillSections();
    void fillEntries(int section);

    void onSectionClick();
    void onEntryClick();
    void onExecute();
    void onEnd();
    void onViewerLocation();
    void onRegistration();
    void onAbout();
    void onReadme();

    QScopedPointer<Ui::Form1> m_ui;
    ProgramLauncher* m_launcher; // a child: EXECUTE's and the readme's starts
    bool m_loaded = false;
};
