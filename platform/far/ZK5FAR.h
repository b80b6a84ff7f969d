// Far pointers: the 4-byte pointer form that every block crossing to a platform layer carries.
// Layout in a block: offset word first, then selector word (little-endian), so the 32-bit value is
// (selector << 16) | offset. Selector 0 is the null pointer.
//
// Selectors are tiled: every 64 KiB-aligned region of host memory that is ever converted gets a
// selector on first use and keeps it for the run. A far pointer therefore stays valid as long as the
// memory it names, and offset arithmetic inside one region works as on a segmented machine.
#pragma once

#include <cstdint>

using ZK5_FAR = uint32_t;

// The far pointer of a host address; null gives 0. Ends the process with a clear line when every
// selector is in use (65535 distinct regions), which a run of the shell never comes near.
ZK5_FAR ZK5_farFromPointer(const void* pointer);

// The host address of a far pointer; 0 gives null. A selector that was never handed out also gives
// null: a far pointer taken from outside data must be looked up before it is used.
void* ZK5_pointerFromFar(ZK5_FAR far);

inline uint16_t ZK5_farSelector(ZK5_FAR far) { return static_cast<uint16_t>(far >> 16); }
inline uint16_t ZK5_farOffset(ZK5_FAR far) { return static_cast<uint16_t>(far & 0xFFFFu); }
inline ZK5_FAR ZK5_makeFar(uint16_t selector, uint16_t offset) {
  return (static_cast<ZK5_FAR>(selector) << 16) | offset;
}

// "SSSS:OOOO", the text form of a far pointer wherever a pointer is shown.
// The buffer must hold at least 10 bytes.
void ZK5_formatFar(ZK5_FAR far, char* buffer10);

// Number of selectors handed out so far (for tests).
uint32_t ZK5_farSelectorCount();
