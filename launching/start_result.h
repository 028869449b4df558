#pragma once

#include <QString>

namespace launching {

// The result numbers of a program start, in the numbering of the Windows program start
// (WinExec), so that callers read the same numbers on every platform; the numbers from 21
// to 26 are this system's own reasons, which Windows never gives.

// Show mode "restore": the started program's window is to be activated and shown at its
// normal size and position. The only mode the program asks for.
constexpr int showRestored = 9;

// Result numbers: above highestStartFailure the program was started, else it was not and
// the number says why.
constexpr int startOutOfMemory = 0;         // memory or processes ran out
constexpr int startFileNotFound = 2;        // no such program file, an empty program, or a folder
constexpr int startPathNotFound = 3;        // a folder on the program's path is missing or no folder
constexpr int startAccessDenied = 5;        // the program may not be run (no execute permission)
constexpr int startBadFormat = 11;          // the file is not a program this system can run
constexpr int startNeedsWine = 21;          // a Windows program, and Wine, which runs it here, is missing
constexpr int startRelativeWinePrefix = 22; // WINEPREFIX names no absolute folder, which Wine refuses
constexpr int startNeeds32BitWine = 23;     // a 32-bit or 16-bit Windows program, and Wine's 32-bit side is missing
constexpr int startNeedsDosBox = 24;        // a DOS program, and DOSBox, which runs it here, is missing
constexpr int startDosCannotName = 25;      // a DOS program, and a path that DOS cannot name
constexpr int startWineFailed = 26;         // Wine could not start the program; what it said goes with it
constexpr int startOtherFailure = 31;       // any other reason
constexpr int highestStartFailure = 31;
constexpr int startSucceeded = 33;

// A start's result: its number, and what the user is to read beside it.
struct StartResult
{
    int number = startOtherFailure;
    // For startWineFailed, what Wine said; for startDosCannotName, the path.
    QString detail;
    // Said once a run whatever the number: a shortcoming of the start that the user can mend
    // (the Japanese locale missing, so that an ANSI viewer sees Japanese names as "???").
    QString notice;
};

} // namespace launching
