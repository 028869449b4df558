// The heap of the program over many openings of its two editing dialogs: each dialog is
// opened over the main window, painted and closed 1000 times, and the heap in use is taken
// before and after (glibc's count of allocated bytes, after giving back what it can). What
// the first openings fill (fonts, glyphs, the style's drawings) is filled before counting.
// The settings folder and the lists' folder are empty temporary folders.
//
// Usage: bench_form_openings [OPENINGS]
#include "dialogs/registration_dialog.h"
#include "dialogs/viewer_location_dialog.h"
#include "main_window/main_window.h"
#include "program/application_setup.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

constexpr int warmUpOpenings = 100;

double heapKilobytes()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / 1024;
}

// Opens a `Form` over `parent` as the menu does, paints it once it shows and closes it.
template <typename Form>
void openOnce(QWidget* parent)
{
    Form form(parent);
    QTimer::singleShot(0, &form, [&form] {
        (void)form.grab();
        form.close();
    });
    form.exec();
    QCoreApplication::processEvents();
}

template <typename Form>
void measure(const char* name, QWidget* parent, int openings)
{
    for (int i = 0; i < warmUpOpenings; ++i)
        openOnce<Form>(parent);
    const double before = heapKilobytes();
    for (int i = 0; i < openings; ++i)
        openOnce<Form>(parent);
    const double after = heapKilobytes();
    std::printf("%-24s heap %+8.1f KB after %d openings (%+.0f bytes per opening)   target: flat\n", name,
                after - before, openings, (after - before) * 1024 / openings);
}

} // namespace

int main(int argc, char* argv[])
{
    const int openings = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    QDir::setCurrent(scratch.path());

    QApplication application(argc, argv);
    setUpProgram(application);
    MainWindow window;
    window.show();
    measure<RegistrationDialog>("registration dialog", &window, openings);
    measure<ViewerLocationDialog>("viewer location dialog", &window, openings);
    return EXIT_SUCCESS;
}
