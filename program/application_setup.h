#pragma once

class QApplication;

// Prepares the application for the program's forms: the toolkit's fonts, style and name,
// and the message box that reports a failed settings write.
void setUpProgram(QApplication& application);

// Ends the process with `exitCode` once the event loop has stopped, never waiting on a disk:
// program starts and settings writes not yet begun never begin, those under way get half a
// second to end, and the process then goes without them. A write cut short leaves the old
// file whole, as a writer killed at any step does; nothing is destroyed on the way out.
[[noreturn]] void endProcess(int exitCode);
