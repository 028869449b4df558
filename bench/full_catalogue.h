#pragma once

#include <QByteArray>

// A settings file holding the whole catalogue, all 2021 values (the viewer path, 20
// section names, 1000 comments and 1000 data files), each 200 to 255 bytes and mostly
// Japanese, as long names and deep paths are: about 500 KB. The same every time.
QByteArray fullCatalogue();
