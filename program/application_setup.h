#pragma once

class QApplication;

// Prepares the application for the program's forms: the toolkit's fonts, style and name,
// and the message box that reports a failed settings write.
void setUpProgram(QApplication& application);
