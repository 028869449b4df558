#pragma once

#include "folders/disk_answer.h"
#include "toolkit/form.h"

#include <QPointer>
#include <QScopedPointer>

#include <memory>
#include <utility>
#include <vector>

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
    // Reads the viewer path and the catalogue from the settings file on a disk thread and
    // fills the lists when the read answers. The window paints and answers meanwhile: its
    // lists are empty, 設定1 and 設定2 are off, the cursor is busy over it, and input to it
    // but for END and the menu bar waits for the read, so that a key typed while the program
    // starts finds the lists filled. Property "loading" is true until then.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Catalogue; // what the start-up read found
    void takeCatalogue(const Catalogue& catalogue);
    bool waitsForTheCatalogue(QObject* watched, QEvent* event) const;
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
    bool m_painted = false;
    folders::DiskAnswer<Catalogue> m_reading;
    bool m_waitedForTheRead = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_inputHeld; // until loaded
};
