#pragma once

#include <QByteArray>

namespace launching {

// What kind of program a viewer file is, told by its header alone, as Windows tells it:
// not by its name, its permissions or its first bytes alone.
enum class ProgramKind {
    Native,    // no DOS header: a program of this system, a script, or no program at all
    Windows64, // PE32+ for x86-64: "PE\0\0", machine 0x8664, optional header magic 0x20b
    Windows32, // PE32 for i386: "PE\0\0", machine 0x14c, optional header magic 0x10b
    Windows16, // NE, a 16-bit Windows program: "NE" where the DOS header's offset points
    Dos,       // a DOS program: a whole DOS header and no Windows header after it
    Damaged,   // begins with "MZ" but its headers are cut short, contradict themselves or
               // name a machine no runner here has: Windows refuses it as damaged
};

// The kind of the program in `file`. A file begins with "MZ" and a DOS header of 0x40
// bytes whose 32-bit field at 0x3C (e_lfanew) gives the offset of the Windows header; that
// header is taken whole where it points: "PE\0\0", then the machine (2 bytes) and, 20
// bytes on, the optional header's magic (2 bytes), both of which must agree; or "NE".
// A DOS header needs at least one page (e_cp, at 0x04) and a header of at least the 28
// bytes its fields take (e_cparhdr paragraphs, at 0x08), within the file; without a
// Windows header where e_lfanew points (or pointing outside the file or into the DOS
// header) it is a DOS program. Anything else beginning with "MZ" is Damaged, and a file
// that does not begin with "MZ" (or cannot be read, or is no regular file) is Native.
// Reads through systemInterface(); never waits for more than the file's own volume.
ProgramKind programKind(const QByteArray& file);

// The kind of a program image held in `header`, the file's first bytes (at least the
// Windows header's, when there is one), of which the whole file has `fileSize`.
ProgramKind programKindOf(const QByteArray& header, qint64 fileSize);

// Whether a program of `kind` is run by Wine.
constexpr bool isWindowsKind(ProgramKind kind)
{
    return kind == ProgramKind::Windows64 || kind == ProgramKind::Windows32 || kind == ProgramKind::Windows16;
}

} // namespace launching
