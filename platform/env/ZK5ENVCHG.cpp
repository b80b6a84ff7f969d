// The change count of a node store: its file, its word, and the writers' lock.
#include "ZK5ENVCHG.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "ZK5ENVSTO.h"

namespace {

// One page: the count is its first word, the rest stays zero.
constexpr size_t kFileSize = 4096;

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free, "the count is shared between processes");
static_assert(std::atomic_ref<uint64_t>::required_alignment <= alignof(uint64_t));

std::string failure(const std::string& storePath, const std::string& what) {
  return "node store " + storePath + ": its change count " + ZK5_EnvChangeCount::pathFor(storePath) + " " + what;
}

}  // namespace

ZK5_EnvChangeCount::ZK5_EnvChangeCount(const std::string& storePath, mode_t mode) {
  const std::string path = pathFor(storePath);
  // Never through a link, never blocking on a special file; the mode is set past the umask, as
  // for the store's own files, so that whoever may write the store may write its count.
  bool made = true;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd_ < 0 && errno == EEXIST) {
    made = false;
    fd_ = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd_ < 0) {
    const int error = errno;
    const std::string what = error == ELOOP    ? std::string("is a link")
                             : error == EISDIR ? std::string("is not a plain file")
                                               : std::string("cannot be opened: ") + std::strerror(error);
    throw ZK5_EnvStoreError(failure(storePath, what), error);
  }
  try {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw ZK5_EnvStoreError(failure(storePath, std::strerror(errno)), errno);
    if (!S_ISREG(st.st_mode)) throw ZK5_EnvStoreError(failure(storePath, "is not a plain file"), EINVAL);
    if (made && fchmod(fd_, mode) != 0) {
      throw ZK5_EnvStoreError(failure(storePath, std::string("cannot be set: ") + std::strerror(errno)), errno);
    }
    // A file another process made a moment ago may not have its size yet; growing it to the same
    // size keeps what it holds.
    if (static_cast<size_t>(st.st_size) < kFileSize && ftruncate(fd_, kFileSize) != 0) {
      throw ZK5_EnvStoreError(failure(storePath, std::string("cannot be sized: ") + std::strerror(errno)), errno);
    }
    mapping_ = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapping_ == MAP_FAILED) {
      mapping_ = nullptr;
      throw ZK5_EnvStoreError(failure(storePath, std::string("cannot be mapped: ") + std::strerror(errno)), errno);
    }
  } catch (...) {
    close(fd_);
    throw;
  }
}

ZK5_EnvChangeCount::~ZK5_EnvChangeCount() {
  endCommit();
  munmap(mapping_, kFileSize);
  close(fd_);
}

uint64_t ZK5_EnvChangeCount::now() const { return std::atomic_ref<uint64_t>(*word()).load(); }

void ZK5_EnvChangeCount::beginCommit(int waitMs) noexcept {
  if (committing_) return;  // a commit that failed and is tried again before it ended
  std::atomic_ref<uint64_t> count(*word());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  committing_ = true;
  if (!locked_) {
    count.fetch_or(kDoubtful);
    return;
  }
  // With the store's write lock and the writers' lock held, no other commit is under way: an odd
  // or doubtful count is a writer's that died or waited in vain, whose commit has ended.
  uint64_t value = count.load() & ~kDoubtful;
  value += (value & 1) + 1;
  count.store(value);
}

void ZK5_EnvChangeCount::endCommit() noexcept {
  if (!committing_) return;
  committing_ = false;
  if (!locked_) return;
  std::atomic_ref<uint64_t>(*word()).fetch_add(1);
  flock(fd_, LOCK_UN);
  locked_ = false;
}
