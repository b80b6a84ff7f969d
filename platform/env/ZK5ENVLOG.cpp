// ZK5_LOG: one readable line per log record, appended to the log file.
//
// The file is opened, appended with a single write and closed on every call, so several shells can
// share one log and a test can point ZK5_LOG_FILE elsewhere at any time.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "ZK5CLS06.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"

namespace {

constexpr size_t kOriginLimit = 64;

// Origin texts are ISO 8859-1: written as UTF-8, with control characters shown as '?' so that one
// record stays one line.
std::string readable(const std::string& text) {
  if (text.empty()) return "-";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
      out += '?';
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string timeStamp() {
  unsigned char buffer[12];
  ZK5_FTIME(buffer);
  const auto seconds = static_cast<time_t>(zk5env::get32(buffer, ZK5_FTIME_SECONDS));
  const unsigned hundredths = zk5env::get16(buffer, ZK5_FTIME_FRACTION);
  tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02u", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, hundredths % 100);
  return text;
}

std::string lineFor(const void* record) {
  const auto rc = static_cast<int16_t>(zk5env::get16(record, ZK5_LOG_RC));
  const char type = static_cast<const char*>(record)[ZK5_LOG_TYPE];
  std::string line = timeStamp();
  line += " pid=" + std::to_string(getpid());
  line += " type=" + readable(std::string(1, type));
  line += " rc=" + std::to_string(rc);
  const uint32_t origins[] = {ZK5_LOG_ORIGIN1, ZK5_LOG_ORIGIN2, ZK5_LOG_ORIGIN3};
  for (int i = 0; i < 3; ++i) {
    line += " origin" + std::to_string(i + 1) + "=";
    line += readable(zk5env::textAtFar(zk5env::get32(record, origins[i]), kOriginLimit));
  }
  line += '\n';
  return line;
}

// Appends the line; errno of the failure, or 0. The log is never written through a link, which
// could lead anywhere, the node store among them.
int append(const std::string& path, const std::string& line) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty()) (void)ZK5_envMakeFolders(folder);
  const int fd = ZK5_envOpenOwnFile(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return errno;
  int failure = 0;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = write(fd, line.data() + done, line.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  return failure;
}

}  // namespace

std::string ZK5_envLogPath() {
  const char* configured = std::getenv("ZK5_LOG_FILE");
  if (configured != nullptr && configured[0] != '\0') return configured;
  const std::string store = ZK5_envStorePath();
  if (store.empty()) return {};
  return (std::filesystem::path(store).parent_path() / "zk5.log").string();
}

uint16_t ZK5_LOG(const void* logRecord80) {
  static constexpr const char* kService = "ZK5_LOG";
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, "fault", fault->rc);
    return fault->rc;
  }
  if (logRecord80 == nullptr) {
    zk5env::journal(kService, "no record", ZK5_ENV_RC_BAD_BLOCK);
    return ZK5_ENV_RC_BAD_BLOCK;
  }
  const std::string line = lineFor(logRecord80);
  const std::string path = ZK5_envLogPath();
  const int failure = path.empty() ? ENOENT : append(path, line);
  if (failure != 0) {
    // Besides the answer, the operator learns which file and why (on the terminal's status line
    // while the screen is up).
    const std::string said = path.empty()         ? std::string("no log: set ZK5_LOG_FILE, ZK5_STORE or HOME")
                             : failure == ELOOP ? "the log " + path + " is a link, which the log is never written through"
                                                : "the log " + path + " cannot be written: " + std::strerror(failure);
    std::fprintf(stderr, "ZK5_LOG: %s\n", ZK5_envPrintable(said).c_str());
  }
  const uint16_t rc = failure == 0 ? ZK5_ENV_OK : ZK5_ENV_RC_LOG;
  zk5env::journal(kService, line.substr(0, line.size() - 1), rc);
  return rc;
}
