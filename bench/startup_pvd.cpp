// The program as main.cpp starts it, in an application that reports its first paint.
#include "first_paint.h"

#include "main_window/main_window.h"
#include "program/application_setup.h"

int main(int argc, char* argv[])
{
    FirstPaintApplication application(argc, argv);
    setUpProgram(application);
    MainWindow window;
    application.watch(&window);
    window.show();
    return application.exec();
}
