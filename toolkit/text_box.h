#pragma once

class QLineEdit;

namespace toolkit {

// Makes `box` a one-line text box: every line break that reaches its text, typed, pasted,
// dropped, committed by an input method or set by the program, becomes one blank as it
// arrives (CR LF, CR and LF alike), before the box shows it or reports a change. So the
// text it shows and hands on is always one line. The rule is owned by `box`.
void holdOneLine(QLineEdit* box);

} // namespace toolkit
