#pragma once

class QApplication;

namespace toolkit {

// Gives the application what every form relies on: the name "PVD" that untitled message
// boxes show in their title bar, one style on every desktop, and the form font "ＭＳ 明朝" 9.75 pt, drawn in
// a Mincho face that holds both Latin and Japanese letters (IPAMincho, else Noto Serif
// CJK JP) so that a caption never mixes two faces. Call once, before any form is made.
void setUpApplication(QApplication& application);

} // namespace toolkit
