// Bounded reading of the files that settings name, and texts made safe for the terminal.
#include "ZK5ENVFIL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ZK5ENVCHG.h"
#include "ZK5ENVPOST.h"

namespace {

// Bounded reading, sharing checks and creation of files, with texts as the answers: an empty text
// means there is nothing to refuse, anything else is the reason. The reader and the plain-file
// check both take their reason from the kind test here. The sharing check compares files by device
// and inode, and by resolved path when one of them cannot be looked up. Whatever is created gets
// its mode set a second time, because the umask can take bits away from the first.
std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a plain file";
}

// Whole multiples of 1 MiB are told in MiB, the rest in bytes: 16777216 gives "16 MiB", 1000 gives
// "1000 bytes".
std::string sizeText(size_t limit) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  return std::to_string(limit) + " bytes";
}

// Closes the descriptor on every way out of a function. It cannot be copied, since two owners
// would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

namespace fs = std::filesystem;

constexpr mode_t kOwnFolderMode = 0700;
constexpr mode_t kOwnFileMode = 0600;

// The path with its folders' links, "." and ".." resolved, and the links that the file itself is
// followed, as far as they lead: a path of a file that does not exist yet, a link that leads
// nowhere yet, names the file that would be made.
fs::path resolved(fs::path path) {
  // Bounds the walk, so that links leading in a circle end it; the path reached by then is the
  // answer.
  constexpr int kMostLinks = 40;
  std::error_code error;
  for (int link = 0; link < kMostLinks; ++link) {
    path = fs::absolute(path, error).lexically_normal();
    // weakly_canonical resolves the part of the folder that exists and keeps the rest, so a folder
    // still to be made is no failure.
    fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    if (error) folder = path.parent_path();
    const fs::path whole = folder / path.filename();
    const fs::path target = fs::is_symlink(whole, error) ? fs::read_symlink(whole, error) : fs::path();
    if (target.empty() || error) return whole.lexically_normal();
    // A relative target counts from the link's own folder: /a/log leading to ../b/x goes on as
    // /a/../b/x, which the next round turns into /b/x.
    path = target.is_absolute() ? target : folder / target;
  }
  return path.lexically_normal();
}

// An inode number is unique only within its device, so both numbers must match. Paths decide only
// when one of the files has no status to compare.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return resolved(a) == resolved(b);
}

// The node store's own files, each with what it is.
std::vector<std::pair<std::string, std::string>> storeFiles() {
  const std::string store = ZK5_envStorePath();
  if (store.empty()) return {};
  std::vector<std::pair<std::string, std::string>> files = {
      {store, "the node store"}, {ZK5_EnvChangeCount::pathFor(store), "the node store's change count"}};
  // The store's journals lie beside the file that a link to it leads to.
  for (const std::string& base : {store, resolved(store).string()}) {
    files.emplace_back(base + "-wal", "the node store's write-ahead log");
    files.emplace_back(base + "-shm", "the node store's shared-memory index");
  }
  return files;
}

}  // namespace

std::string ZK5_envReadSettingFile(const std::string& path, size_t limit, std::string& contents) {
  contents.clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer; a plain file ignores it.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return std::string("cannot be read: ") + std::strerror(errno);
  struct stat status {};
  // Asks the open descriptor, not the path, so the kind and size belong to the file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(file.get(), &status) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  if (std::string kind = kindOf(status.st_mode); !kind.empty()) return kind;
  const std::string tooLarge = "is larger than " + sizeText(limit);
  if (status.st_size > 0 && static_cast<unsigned long long>(status.st_size) > limit) return tooLarge;
  // The size that stat tells is not trusted: files of /proc tell 0, and a file may grow meanwhile.
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    const size_t before = contents.size();
    // Asks for up to one byte beyond the limit, which is how an oversized file shows: with limit
    // 100 the first read wants 101 bytes, and getting all of them means too large.
    const size_t want = std::min(kChunk, limit + 1 - before);
    contents.resize(before + want);
    const ssize_t got = ::read(file.get(), contents.data() + before, want);
    if (got < 0 && errno == EINTR) {
      // Takes back the room added for this read, so the next round appends at the same place.
      contents.resize(before);
      continue;
    }
    if (got < 0) {
      const int error = errno;
      contents.clear();
      return std::string("cannot be read: ") + std::strerror(error);
    }
    contents.resize(before + static_cast<size_t>(got));
    // At the top of a round contents never exceeds limit, so want is at least 1 and a read of 0
    // bytes means the end of the file.
    if (got == 0) return {};
    if (contents.size() > limit) {
      contents.clear();
      return tooLarge;
    }
  }
}

std::string ZK5_envNotAPlainFile(const std::string& path) {
  struct stat status {};
  // stat follows links, so a link is judged by its target. Any failure answers empty, so opening
  // the file has to report it.
  if (::stat(path.c_str(), &status) != 0) return {};
  return kindOf(status.st_mode);
}

std::string ZK5_envPrintable(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // As a signed char, bytes from 0x80 up would be negative and count as control bytes; unsigned,
    // UTF-8 text passes unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    // High half first: 0x1B gives 1 and 11, written as \x1b.
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::string ZK5_envDataFolder(const char* name, const char* sourceFolder) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path installed =
      error ? std::filesystem::path() : program.parent_path().parent_path() / "share" / "zk5" / name;
  if (!installed.empty() && std::filesystem::is_directory(installed, error)) return installed.string();
  if (std::filesystem::is_directory(sourceFolder, error)) return sourceFolder;
  return installed.empty() ? std::string(sourceFolder) : installed.string();
}

int ZK5_envMakeFolders(const std::string& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  // Collects from the deepest folder upwards until one exists; a relative path ends at the empty
  // path.
  for (fs::path at = fs::path(folder).lexically_normal(); !at.empty() && !fs::exists(at, error);
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // Backwards, so parents come first: for /u/a/b with only /u there, missing holds /u/a/b, /u/a
  // and /u/a is made before /u/a/b.
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (::mkdir(made->c_str(), kOwnFolderMode) != 0) {
      const int failure = errno;
      if (failure == EEXIST && fs::is_directory(*made, error)) continue;  // made by another shell meanwhile
      return failure;
    }
    if (::chmod(made->c_str(), kOwnFolderMode) != 0) return errno;
  }
  return 0;
}

int ZK5_envOpenOwnFile(const std::string& path, int flags) {
  // Made here, or there already: another process may make or remove it between the two opens.
  constexpr int kTries = 8;
  for (int tried = 0; tried < kTries; ++tried) {
    // O_EXCL tells a file made here from one that was there, so only a new file has its mode set.
    const int made = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, kOwnFileMode);
    if (made >= 0) {
      if (::fchmod(made, kOwnFileMode) == 0) return made;
      const int failure = errno;
      ::close(made);
      // close may change errno, and the caller is to see why fchmod failed.
      errno = failure;
      return -1;
    }
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
    const int existing = ::open(path.c_str(), (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC);
    // ENOENT means the file went away between the two opens, so creation is tried again. A link
    // that leads nowhere gives EEXIST and then ENOENT each time, and ends after the last try with
    // ENOENT.
    if (existing >= 0 || errno != ENOENT) return existing;
  }
  return -1;
}

std::string ZK5_envRefuseSharedFiles(const std::vector<std::pair<std::string, std::string>>& named) {
  std::vector<std::pair<std::string, std::string>> settings = named;
  const std::string log = ZK5_envLogPath();
  if (!log.empty()) {
    // Added last, so the log is compared with each setting in named.
    settings.emplace_back("ZK5_LOG_FILE", log);
    struct stat status {};
    // lstat looks at the link itself, where stat would look at its target.
    if (::lstat(log.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return log + ": is a link; the log (ZK5_LOG_FILE) is never written through one";
    }
  }
  const auto ownFileWanted = [](const std::string& setting) { return "; " + setting + " needs a file of its own"; };
  const std::vector<std::pair<std::string, std::string>> store = storeFiles();
  for (size_t i = 0; i < settings.size(); ++i) {
    const auto& [setting, file] = settings[i];
    for (const auto& [storeFile, what] : store) {
      if (sameFile(file, storeFile)) return file + ": is " + what + ownFileWanted(setting);
    }
    // Comparing with earlier settings only covers each pair once and keeps a setting from being
    // compared with itself.
    for (size_t before = 0; before < i; ++before) {
      if (sameFile(file, settings[before].second)) {
        return file + ": is the file of " + settings[before].first + ownFileWanted(setting);
      }
    }
  }
  return {};
}
