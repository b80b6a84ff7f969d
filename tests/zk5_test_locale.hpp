// What tests of several folders need of locales: one compiled from the system's locale sources into
// a private directory, which the C library finds through LOCPATH.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace zk5test {

// Compiles a locale from the system's locale sources into the directory, when the compiler and
// the sources are there; the services then find it through LOCPATH.
inline bool compileLocale(const std::string& source, const std::filesystem::path& target) {
  std::string i = source, f = "ISO-8859-1", out = target.string();
  std::string program = "localedef", minusI = "-i", minusF = "-f";
  char* argv[] = {program.data(), minusI.data(), i.data(), minusF.data(), f.data(), out.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::filesystem::exists(target);
}

// The C library keeps a copy of LOCPATH from each locale it builds while LOCPATH is set and never
// frees it; that is not the service's leak.
class LocPathLeaksIgnored {
 public:
#if defined(__SANITIZE_ADDRESS__)
  explicit LocPathLeaksIgnored(bool active) : active_(active) {
    if (active_) __lsan_disable();
  }
  ~LocPathLeaksIgnored() {
    if (active_) __lsan_enable();
  }
#else
  explicit LocPathLeaksIgnored(bool) {}
#endif
  LocPathLeaksIgnored(const LocPathLeaksIgnored&) = delete;
  LocPathLeaksIgnored& operator=(const LocPathLeaksIgnored&) = delete;

 private:
  [[maybe_unused]] bool active_ = false;
};

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5nls.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zk5test
