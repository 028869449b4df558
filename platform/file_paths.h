#pragma once

#include <QByteArray>

#include <vector>

#include <sys/types.h>

namespace platform {

// Path rules and file questions shared by the platform services. Paths are the bytes the
// file system sees (QFile::encodeName); the questions go through systemInterface().

// The folder that `path` names its last component in, as dirname(3) gives it: slashes at
// the end are dropped first, then the last component; "/opt/dolvu" for
// "/opt/dolvu/DOLVU.EXE" and for "/opt/dolvu/DOLVU.EXE/", "/" for "/opt" and for "/",
// "." for a name without a slash.
QByteArray parentFolder(QByteArray path);

// The last component of `path`, as basename(3) gives it: slashes at the end are dropped
// first; "DOLVU.EXE" for "/opt/dolvu/DOLVU.EXE" and for "DOLVU.EXE", "dolvu" for
// "/opt/dolvu/", "/" for "/".
QByteArray lastComponent(QByteArray path);

// Whether fileType() asks about the link at the end of a path or about what it leads to.
enum class LastLink { Followed, Itself };

// The type of the file at `path`, the S_IFMT bits of its mode (S_IFDIR, S_IFREG, S_IFLNK, …),
// from systemInterface().stat(), or from lstat() with LastLink::Itself. 0 when there is no
// such file or it cannot be asked (a dangling link, no search permission), errno then set
// by that call.
mode_t fileType(const QByteArray& path, LastLink lastLink = LastLink::Followed);

// Whether `path` is a folder, or a link that leads to one.
bool isFolder(const QByteArray& path);

// The user's home folder: $HOME when it is an absolute path, else the account's home from
// the password database (systemInterface().accountHome()); empty when neither names one.
QByteArray homeFolder();

// Whether starting `program` looks for it on PATH: a name without a slash.
bool isSearched(const QByteArray& program);

// The files that starting `program` tries, in order: `program` itself when it has a slash,
// else that name in each folder of PATH (/bin:/usr/bin when PATH is unset, an empty entry
// meaning the current directory), as the shell and execvp search.
std::vector<QByteArray> programFiles(const QByteArray& program);

} // namespace platform
