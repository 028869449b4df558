// The heap of the program over many openings of its two editing dialogs: each dialog is
// opened over the main window, painted and closed 1000 times, and the heap in use is taken
// before and after (glibc's count of allocated bytes, after giving back what it can). What
// the first openings fill (fonts, glyphs, the style's drawings) is filled before counting.
// The settings folder is an empty temporary folder, and so is the lists' folder but for
// FILES data files in it.
//
// glibc counts as allocated what the threads' caches of freed blocks hold (tcache): those of
// the threads that stay (the window's, Qt's pool) fill over the openings, up to their bound,
// with blocks that the program has freed. So each figure is taken twice, as the program runs
// and again in a run of its own without those caches (glibc.malloc.tcache_count=0), which is
// what the openings leave behind.
//
// Usage: bench_form_openings [OPENINGS [FILES]]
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
#include <unistd.h>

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
void measure(const char* name, QWidget* parent, int openings, const char* how)
{
    for (int i = 0; i < warmUpOpenings; ++i)
        openOnce<Form>(parent);
    const double before = heapKilobytes();
    for (int i = 0; i < openings; ++i)
        openOnce<Form>(parent);
    const double after = heapKilobytes();
    std::printf("%-24s heap %+8.1f KB after %d openings (%+.0f bytes per opening), %s   target: flat\n", name,
                after - before, openings, (after - before) * 1024 / openings, how);
}

} // namespace

int main(int argc, char* argv[])
{
    const int openings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 0;
    static const char withoutCaches[] = "glibc.malloc.tcache_count=0";
    const bool cached = qgetenv("GLIBC_TUNABLES") != withoutCaches;
    const char* how = cached ? "threads' caches of freed blocks counted" : "without threads' caches: left behind";
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    QDir::setCurrent(scratch.path());
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("SET%1.LZH").arg(i));
        file.open(QIODevice::WriteOnly);
    }

    QApplication application(argc, argv);
    setUpProgram(application);
    MainWindow window;
    window.show();
    std::printf("%d files in the lists' folder\n", files);
    measure<RegistrationDialog>("registration dialog", &window, openings, how);
    measure<ViewerLocationDialog>("viewer location dialog", &window, openings, how);
    std::fflush(stdout);
    if (!cached)
        return EXIT_SUCCESS;
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray count = QByteArray::number(openings);
    const QByteArray fileCount = QByteArray::number(files);
    ::setenv("GLIBC_TUNABLES", withoutCaches, 1);
    ::execl(program.constData(), program.constData(), count.constData(), fileCount.constData(), nullptr);
    return EXIT_FAILURE;
}
