#pragma once

#include "launching/start_result.h"

#include <QByteArray>

namespace launching {

// Wine as it runs programs in the prefix (platform/wine_drives.h has the prefix's drives):
// where its programs are, whether a prefix can run 32-bit programs, and PVD's own helpers
// for it. Every call may wait on the disk; none starts Wine but mendPrefix.

// The program wine as a PATH search finds it: an executable file of that name in a PATH
// folder, named from the current folder. Nothing when there is none.
QByteArray wineProgram();

// Wine's loaders, the programs that run Windows programs of one machine: the 32-bit one
// runs 32-bit and 16-bit programs (Debian's package wine32:i386), the 64-bit one 64-bit
// programs. Empty for one that is missing.
struct WineLoaders
{
    QByteArray loader32;
    QByteArray loader64;
};

// The loaders that `wine` (as wineProgram() gives it) runs: `wine` itself, through its
// links, when it is a loader; else, for a wrapper script such as Debian's, each file named
// "wine" or "wine64" by an absolute path in it. A loader is an executable ELF file, whose
// class tells its machine. A 64-bit `wine` with no 32-bit loader beside it stands for both
// (a Wine of the "new WoW64" kind runs 32-bit programs in its 64-bit loader), and so does
// a `wine` in which no loader is found at all.
WineLoaders wineLoaders(const QByteArray& wine);

// pvd-winexec.exe (wine_starter.c), 64-bit, or pvd-winexec32.exe, its 32-bit build: in
// libexec/pvd/ of the installed tree the running program belongs to, else where the build
// made it. Empty when there is none.
QByteArray wineStarter(bool thirtyTwoBit = false);

// The folder holding PVD's own compiled locale ja_JP.UTF-8 (for LOCPATH), found as
// wineStarter is. Empty when there is none.
QByteArray japaneseLocaleFolder();

// Whether Wine has set up `prefix`: it has its system registry file.
bool prefixIsSetUp(const QByteArray& prefix);

// Whether `prefix` is a 64-bit prefix whose 32-bit system folder (syswow64) lacks its
// kernel32.dll: one made while Wine's 32-bit side was missing. Wine's 32-bit side cannot
// start any program there, and its own update (wineboot -u) cannot mend it, as it runs a
// 32-bit program to fill that folder.
bool prefixLacks32BitSystem(const QByteArray& prefix);

// Fills the 32-bit system folder of such a prefix: Wine's update run by the 64-bit loader
// in Wine's bootstrap mode (WINEBOOTSTRAPMODE=1), in which its 32-bit programs load Wine's
// own libraries where the prefix has no file for them yet, as when a prefix is made.
// Waits until it is done. Gives startSucceeded when kernel32.dll is there afterwards, else
// startWineFailed with what Wine said.
StartResult mendPrefix(const QByteArray& prefix, const WineLoaders& loaders);

} // namespace launching
