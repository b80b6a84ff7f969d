// Resource directory lookup: the environment's directory of resources in a shared segment, read
// directly. Two chains of blocks of 40-byte entries: chain A by name (the key names the node the
// resource lives on), chain B by name and key (the key names the chain-A entry it belongs to). The
// functions take no lock while they search; each registers the shell as a reader of the directory
// (its reader count, changed under the directory semaphore) for the duration of the call.
#pragma once

#include <cstdint>

#include "ZK5CLS02.h"
#include "ZK5FAR.h"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHSTR.hpp"

// Where things lie in the segment, its header, its blocks and their entries (ZK5CLS02.h).
struct ZK5_DirectoryLayout {
  static constexpr uint32_t kSemaphore = ZK5_DSEG_SEMAPHORE;  // segment: the semaphore word
  static constexpr uint32_t kDirectory = ZK5_DSEG_DIRECTORY;  // segment: far pointer to the header, null: none
  static constexpr uint16_t kReaders = ZK5_DIR_HEADER_READERS;  // header: 16-bit reader count
  static constexpr uint16_t kChainA = ZK5_DIR_HEADER_CHAIN_A;   // header: far pointer to chain A's first block
  static constexpr uint16_t kChainB = ZK5_DIR_HEADER_CHAIN_B;   // header: far pointer to chain B's first block
  static constexpr uint16_t kCount = ZK5_DIR_BLOCK_COUNT;       // block: 16-bit entry count
  static constexpr uint16_t kNext = ZK5_DIR_BLOCK_NEXT;  // block: far pointer to the next block, null at the end
  static constexpr uint16_t kEntries = ZK5_DIR_BLOCK_ENTRIES;  // block: the entries
  static constexpr uint16_t kEntrySize = ZK5_DIR_ENTRY_SIZE;
  static constexpr uint16_t kName = ZK5_DIR_ENTRY_NAME;    // entry: 8 characters, blank padded
  static constexpr uint16_t kKey = ZK5_DIR_ENTRY_KEY;      // entry: 8 characters, blank padded
  static constexpr uint16_t kValue = ZK5_DIR_ENTRY_VALUE;  // entry: 8 bytes of value
  static constexpr uint16_t kValueSize = ZK5_DIR_ENTRY_VALUE_SIZE;
  static constexpr uint16_t kState = ZK5_DIR_ENTRY_STATE;  // chain-A entry: the state word within the value
  static constexpr uint16_t kNameWidth = ZK5_DIR_NAME_WIDTH;
};

// Answers of the lookup functions (besides a refusal of ZK5_GETDSEG, passed on unchanged).
inline constexpr uint16_t ZK5_kDirectoryFound = 0;
inline constexpr uint16_t ZK5_kDirectoryNoFurther = 5509;
inline constexpr uint16_t ZK5_kDirectoryNotFound = 5510;
inline constexpr uint16_t ZK5_kDirectoryNone = 5511;

// Registers the shell as a reader: the header's far pointer in *directory (null: no directory,
// nothing registered).
uint16_t dirAttach(ZK5_FAR* directory);
uint16_t dirDetach(ZK5_FAR directory);
// 1 when the sought name (and key) comes after the entry, -1 before it, 0 equal; over 8 characters
// each. A null key compares the name alone.
int16_t dirCompare(const char* name, const char* key, const unsigned char* entry);
// Chain B: the 8 value bytes of the entry of that name and key.
uint16_t dirFindByNameAndKey(const char* name, const char* key, unsigned char* value8);
// Chain B: the entry that follows the given one (its name and key), the first entry for null.
uint16_t dirNextByNameAndKey(const unsigned char* entry, unsigned char* entry40);
// Chain A: the entry of that name.
uint16_t dirFindByName(const char* name, unsigned char* entry40);
// Chain A: the entry that follows the name, the first entry for null.
uint16_t dirNextByName(const char* name, unsigned char* entry40);

// A walk through chain B with the chain-A entry of each step (ZK5_RequestInterface::directoryFirst
// and directoryNext).
class ZK5_DirectoryCursor : public ZK5_Object {
 public:
  using Entry = unsigned char[ZK5_DirectoryLayout::kEntrySize];
  // The number the cursor reports as the processor type of the nodes it names.
  static constexpr uint16_t kRecordKind = 42;

  ZK5_DirectoryCursor();
  ZK5_DirectoryCursor(const ZK5_DirectoryCursor&) = delete;
  ZK5_DirectoryCursor& operator=(const ZK5_DirectoryCursor&) = delete;

  unsigned char* currentEntry() { return currentEntry_; }
  unsigned char* resourceEntry() { return resourceEntry_; }
  const char* currentKey() const;
  // The entry the walk continues after.
  const unsigned char* previousEntry() const { return position_; }
  void rememberCurrent();
  // The node the resource lives on: the chain-A entry's key, trailing blanks stripped.
  ZK5_String resourceText() const;
  // The chain-A entry's card and state words.
  uint16_t resourceValue() const;
  uint16_t resourceState() const;
  uint16_t recordKind() const { return kRecordKind; }

 private:
  Entry resourceEntry_ = {};
  Entry currentEntry_ = {};
  Entry previousEntry_ = {};
  unsigned char* position_;
};
