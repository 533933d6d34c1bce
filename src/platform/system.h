#pragma once

#include <cstdio>
#include <string>

// What the operating system gives the program, behind one set of functions for Linux and Windows.
namespace vornik::platform {

// The computer's name as a station name: on Windows the system's computer name, elsewhere the host name
// up to its first "." (what a NetBIOS name would be). Empty when it cannot be read.
std::string ComputerName();

// The full path of the process's current directory; empty when it cannot be read.
std::string CurrentDir();

// Makes `dir`, a path of the system's own (the start directory, a folder the user browsed to), the process's
// current directory; throws FileError when it cannot be entered. A "\" in it is part of a name where the
// system allows that.
void SetCurrentDir(const std::string& dir);

// Stored paths use "\" as their separator, as the user wrote them. Where the system's separator is "/",
// a "\" is taken as the separator when the file is opened; the stored text itself never changes.
std::string NativePath(const std::string& path);

// Renames `from` to `to`, replacing `to` in one atomic step when it exists. Returns 0 or the errno value.
int RenameReplacing(const std::string& from, const std::string& to);

// Cuts the file `path` (a stored path) back to `size` bytes. Returns 0 or the errno value.
int TruncateFile(const std::string& path, unsigned long long size);

// Pushes what the C library wrote to `file` down to the disk, so that a rename that follows cannot
// publish a file whose content is still in flight. Returns 0 or the errno value.
int SyncToDisk(std::FILE* file);

}  // namespace vornik::platform
