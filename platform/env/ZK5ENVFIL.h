// Files that a setting names (node description, scenario, window-library files): read whole, but
// never more than a bound, and only when they are plain files. What such a file holds, and the
// names of files, go to the terminal only through ZK5_envPrintable. The files and folders that the
// environment and the front-ends make are the user's own: folders 0700, files 0600.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Makes the folder and every missing folder above it, each with mode 0700 whatever the umask (a
// folder that exists keeps its mode). 0, or the errno of the failure.
int ZK5_envMakeFolders(const std::string& folder);

// Opens the file with the flags (O_WRONLY or O_RDWR, and O_APPEND, O_TRUNC, O_NOFOLLOW ...; O_CREAT
// and O_CLOEXEC are added): a file it makes has mode 0600 whatever the umask, a file that exists
// keeps its mode (with O_EXCL: is not opened, EEXIST). The descriptor, or -1 with errno set.
int ZK5_envOpenOwnFile(const std::string& path, int flags);

// The files that settings name beside the node store may not be one another's: a file that a
// setting names (ZK5_SCRIPT, ZK5_TRANSCRIPT ... as `named`: setting and file) is refused when it is
// the node store, its -wal, -shm or -changes file, the log (ZK5_LOG_FILE), or another setting's
// file; the log is refused too when it is the store's, and when it is a link. Files are the same
// when they are one file (device and inode, also through links and hard links), else when their
// paths are one once links and "." and ".." are resolved. Answers one line that names the file and
// what it is, or an empty text. Nothing is opened.
std::string ZK5_envRefuseSharedFiles(const std::vector<std::pair<std::string, std::string>>& named);
