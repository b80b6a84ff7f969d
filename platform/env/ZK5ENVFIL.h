// Files that a setting names (node description, scenario, window-library files): read whole, but
// never more than a bound, and only when they are plain files. What such a file holds, and the
// names of files, go to the terminal only through ZK5_envPrintable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads the file into `contents`. Answers an empty text on success, else the reason without the
// file's name: "is a folder", "is a device", "is a FIFO", "is a socket", "is larger than 16 MiB",
// "cannot be read: ...". A FIFO is refused without waiting for a writer.
std::string ZK5_envReadSettingFile(const std::string& path, size_t limit, std::string& contents);

// What a path that exists is when it is not a plain file ("is a folder" ...); empty for a plain
// file and for a path that does not exist.
std::string ZK5_envNotAPlainFile(const std::string& path);

// The text with every control byte (below 0x20, and 0x7F) written as \xHH, so that a name or a
// line taken from outside cannot move the terminal's cursor or hide behind a NUL.
std::string ZK5_envPrintable(std::string_view text);

// A folder of the program's own data (its window library, its node descriptions):
// <the program's folder>/../share/zk5/<name> when that exists (an installed program, or one moved
// with its share folder), else `sourceFolder` when that exists (a program run from its build), else
// the first, so that what cannot be read names the place where it was looked for.
std::string ZK5_envDataFolder(const char* name, const char* sourceFolder);
