#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace launching {

// A DOS viewer (an MZ program without a Windows header) runs in DOSBox, the way Windows ran
// one in a DOS window: the Wine prefix's drives are DOSBox's drives under the same
// letters, so that C:\DOLVU\DATA\SET1.LZH names the same file in both; the viewer starts
// in its own folder with the command line WinExec gives it (the viewer, one blank, the
// data file, unquoted); DOSBox ends when the viewer does.

// The program that runs DOS viewers, looked for in the folders of PATH, and the Debian
// package that brings it.
constexpr char dosBoxProgram[] = "dosbox";
constexpr char dosBoxPackage[] = "dosbox";

// The Wine prefix's drives as its dosdevices/ links give them: each letter, 'A' to 'Z' in
// either case, with the absolute Linux folder its link leads to, as bytes in the file
// system's encoding ('C' -> "/home/me/.wine/drive_c", 'Z' -> "/").
using DriveFolders = std::map<char, QByteArray>;

// What running a DOS viewer in DOSBox comes to: DOSBox's arguments, or why it may not run.
struct DosBoxRun
{
    // Empty when DOSBox may run. Else a short message for the user that names the file
    // DOS cannot reach, and nothing is to start.
    QString refusal;
    // DOSBox's arguments, argv[1] onwards: a configuration of its defaults (/dev/null:
    // neither the user's DOSBox configuration, with its own start commands and drives, nor
    // the default one DOSBox writes into the home folder on a first run), then its shell's
    // commands: mount the drives, go to the viewer's folder, run the command line, exit.
    std::vector<QByteArray> arguments;
    // The command line the viewer runs with, as DOS has it: its DOS path, one blank and
    // the data file (nothing after the blank when there is none). DOS gives the viewer
    // what follows its name: the blank and the data file, the blanks at the end dropped.
    QByteArray commandLine;
};

// The DOSBox run of the DOS viewer at the Linux path `viewer` with the data file `dataFile`
// (as the settings file holds it: a Windows-form path such as C:\DOLVU\DATA\SET1.LZH, an
// absolute Linux path, a path relative to the viewer's folder, or empty), `drives` being
// the Wine prefix's drives. Works on the texts alone: nothing is asked of the file system.
//
// Every drive is mounted under its letter but Z:, which DOSBox keeps for its own programs
// (and which Wine gives to the root folder), and but a drive whose folder is no absolute
// path or holds a character the mount command cannot carry (a double quote, a backslash,
// a control character); a '%', which DOSBox's start commands would take for a variable,
// is doubled. The viewer's DOS path is its Linux path on the deepest mounted drive that
// holds it (the first letter where several hold the same folder); a viewer on none of
// them has its folder mounted under the last free letter before Z: (normally Y:) and runs
// from there. The data file:
//   - in Windows form (a drive letter and a colon) stays as it stands; its drive must be
//     mounted;
//   - as an absolute Linux path is given in the DOS form of the deepest mounted drive that
//     holds it, its components as they stand;
//   - any other text (a relative path, "\DATA\SET1.LZH" on the viewer's drive) stays as it
//     stands, for the viewer to take from its own folder.
// Refused, with a message naming the file: a viewer or data file on no mounted drive
// (a Windows-form path on Z: or a letter not mounted, a network path); a component that
// is not an 8.3 name of the characters DOS allows in one (letters and digits of ASCII and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~; "." and ".." too in a data file), among them every name
// with a blank, a non-ASCII character or one of " * + , / : ; < = > ? [ \ ] |; a
// component whose name is a DOS device (CON, NUL, COM1, ...); a path of more than 79
// characters, or a viewer folder of more than 64, which DOS cannot hold; a viewer whose
// name does not end in .EXE or .COM, which DOS does not run. So no character reaches
// DOSBox's shell that it would take for a redirection, a pipe or a variable.
DosBoxRun dosBoxRun(const QByteArray& viewer, const QString& dataFile, const DriveFolders& drives);

// The path of DOSBox: the first executable file named dosBoxProgram in a folder of PATH;
// empty when there is none. Asks the file system, so it may wait as long as a PATH
// folder's volume takes to answer.
QString findDosBox();

} // namespace launching
