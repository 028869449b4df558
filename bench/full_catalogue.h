#pragma once

#include <QByteArray>

// How the lines of a generated settings file end: all in LF, all in CR alone (as old Mac
// editors wrote), or CR LF, LF and CR by turns.
enum class LineEnds { Lf, Cr, Mixed };

// A settings file holding the whole catalogue, all 2021 values (the viewer path, 20
// section names, 1000 comments and 1000 data files), each 200 to 255 bytes and mostly
// Japanese, as long names and deep paths are: about 500 KB. With `atLeastBytes` above
// that, sections the program does not read follow until the file is that large. The same
// every time.
QByteArray fullCatalogue(LineEnds ends = LineEnds::Lf, qsizetype atLeastBytes = 0);
