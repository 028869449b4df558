#pragma once

class QString;

namespace toolkit {

// Message box types: the platform's numbers, of which the program uses these.
constexpr int plainMessage = 0;        // an OK button only
constexpr int exclamationMessage = 48; // an exclamation icon and an OK button

// Shows `text` in a modal message box centred on the active window, in the forms' grey,
// and returns once the user has dismissed it. No title is passed: the title bar shows
// the program's name. Its OK button carries no icon.
void messageBox(const QString& text, int type = plainMessage);

} // namespace toolkit
