#pragma once

#include <QString>

namespace platform {

// The one folder where settings files named without a directory live:
// $XDG_CONFIG_HOME/pvd, or <home>/.config/pvd when XDG_CONFIG_HOME is unset or not
// absolute, <home> being $HOME, or the account's home from the password database when HOME
// is unset or not absolute. It does not depend on the current directory. The folder may
// not exist yet.
QString settingsDirectory();

// The full path that a settings file name stands for. A name with a directory part is
// used as it is. A bare name is looked up in settingsDirectory() without regard to
// letter case, so "PVD.INI" and "pvd.ini" name the same file: an existing file whose
// name matches is used (the first in byte order, should there be several); when there
// is none, the path of a new file with the name in upper case is returned.
QString resolveSettingsFile(const QString& fileName);

} // namespace platform
