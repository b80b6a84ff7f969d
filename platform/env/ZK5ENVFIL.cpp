// Bounded reading of the files that settings name, and texts made safe for the terminal.
#include "ZK5ENVFIL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a plain file";
}

std::string sizeText(size_t limit) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  return std::to_string(limit) + " bytes";
}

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

}  // namespace

std::string ZK5_envReadSettingFile(const std::string& path, size_t limit, std::string& contents) {
  contents.clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer; a plain file ignores it.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return std::string("cannot be read: ") + std::strerror(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  if (std::string kind = kindOf(status.st_mode); !kind.empty()) return kind;
  const std::string tooLarge = "is larger than " + sizeText(limit);
  if (status.st_size > 0 && static_cast<unsigned long long>(status.st_size) > limit) return tooLarge;
  // The size that stat tells is not trusted: files of /proc tell 0, and a file may grow meanwhile.
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    const size_t before = contents.size();
    const size_t want = std::min(kChunk, limit + 1 - before);
    contents.resize(before + want);
    const ssize_t got = ::read(file.get(), contents.data() + before, want);
    if (got < 0 && errno == EINTR) {
      contents.resize(before);
      continue;
    }
    if (got < 0) {
      const int error = errno;
      contents.clear();
      return std::string("cannot be read: ") + std::strerror(error);
    }
    contents.resize(before + static_cast<size_t>(got));
    if (got == 0) return {};
    if (contents.size() > limit) {
      contents.clear();
      return tooLarge;
    }
  }
}

std::string ZK5_envNotAPlainFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return kindOf(status.st_mode);
}

std::string ZK5_envPrintable(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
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
