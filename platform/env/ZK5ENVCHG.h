// The change count of a node store: one word in a small file beside the store ("<store>-changes"),
// mapped shared by every connection of this layer to the store, in every process. Each commit
// raises it twice under the writers' lock of the file: to odd before the commit can be seen, to
// even once the call that made it has returned, made or not (commits made in one call, such as
// SQL of several statements run whole, share one rise). A read of the store that began after the count answered an
// even N holds every commit made before it, and while the count still answers N no commit has
// been made since: a reader may then answer again from what that read gave it, with one load of
// the word instead of a read of the store.
//
// A writer that dies inside its commit leaves the count odd (its lock goes with it); a writer that
// does not get the lock within its wait marks the count doubtful and commits all the same. Either
// way readers read the store until the next writer that holds the lock sets the count right.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class ZK5_EnvChangeCount {
 public:
  // Opens the file beside the store, or makes it with the permission bits of the store's file.
  // Refuses (ZK5_EnvStoreError naming the store and the file) a path that is a link, or anything
  // but a plain file.
  ZK5_EnvChangeCount(const std::string& storePath, mode_t mode);
  ~ZK5_EnvChangeCount();
  ZK5_EnvChangeCount(const ZK5_EnvChangeCount&) = delete;
  ZK5_EnvChangeCount& operator=(const ZK5_EnvChangeCount&) = delete;

  static std::string pathFor(const std::string& storePath) { return storePath + "-changes"; }

  // The count as it stands.
  uint64_t now() const;
  // Whether a read begun after the count answered this value holds every commit made before it.
  static bool settled(uint64_t count) { return (count & (kDoubtful | 1)) == 0; }

  // A commit is about to be made; the caller holds the store's write lock. Waits at most
  // `waitMs` for the writers' lock of the file (held only from a commit's start to its end).
  void beginCommit(int waitMs) noexcept;
  // The commit begun has ended, made or not.
  void endCommit() noexcept;
  bool committing() const { return committing_; }

 private:
  static constexpr uint64_t kDoubtful = uint64_t{1} << 63;

  uint64_t* word() const { return static_cast<uint64_t*>(mapping_); }

  int fd_ = -1;
  void* mapping_ = nullptr;
  bool committing_ = false;
  bool locked_ = false;
};
