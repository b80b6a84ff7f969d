/*
 * Turns raw control blocks into record views through one module-wide table of prototypes, indexed
 * by resource type. Prototypes have to be registered first; createFromControlBlock then checks the
 * block's size, takes its type and lets the matching prototype build the view. A refused block
 * yields null and an error event. The name helper at the end works without the table.
 */
#include "ZK5SHCBM.hpp"

#include <cinttypes>
#include <cstdio>

#include "ZK5SHRTC.hpp"

namespace {

// Lines of this module's error events.
constexpr uint32_t kLineTypeNotFound = 48;
constexpr uint32_t kLineBlockRunsPast = 61;

// Bare pointers: nothing here deletes a prototype, so it must outlive its entry.
ZK5_RecordView* entries[ZK5_ControlBlockRegistry::kEntries] = {};

bool hasResources(uint16_t type) { return type >= 1 && type < ZK5_kTypeCount && type != 8; }

void recordEvent(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHCBM"), line);
}

}  // namespace

// A later prototype of the same type replaces the earlier one; an unfit one is ignored.
void ZK5_ControlBlockRegistry::registerPrototype(ZK5_RecordView* prototype) {
  if (prototype == nullptr || !hasResources(prototype->nibId())) return;
  entries[prototype->nibId()] = prototype;
}

ZK5_RecordView* ZK5_ControlBlockRegistry::prototype(uint16_t type) {
  return type < kEntries ? entries[type] : nullptr;
}

// Checks no length: the caller must know that both words can be read.
uint16_t ZK5_ControlBlockRegistry::typeOf(const unsigned char* block) {
  const uint16_t type = ZK5_getU16(block, ZK5_ControlBlock::kType);
  return type != 0 ? type : ZK5_getU16(block, ZK5_ControlBlock::kHeaderSize);
}

ZK5_RecordView* ZK5_ControlBlockRegistry::createFromControlBlock(const unsigned char* block, uint32_t available) {
  // The type word, and the disk part's first word behind it when the header leaves it 0, must be
  // there before either is read.
  if (available < ZK5_ControlBlock::kType + 2 ||
      (ZK5_getU16(block, ZK5_ControlBlock::kType) == 0 && available < ZK5_ControlBlock::kHeaderSize + 2)) {
    recordEvent(kLineBlockRunsPast);
    return nullptr;
  }
  const uint16_t type = typeOf(block);
  ZK5_RecordView* found = hasResources(type) ? entries[type] : nullptr;
  if (found == nullptr) {
    std::printf("Type %" PRIu16 " not found\n", type);
    std::fflush(stdout);
    recordEvent(kLineTypeNotFound);
    return nullptr;
  }
  if (found->length() > available) {
    recordEvent(kLineBlockRunsPast);
    return nullptr;
  }
  return found->createView(block);
}

void ZK5_controlBlockName(const unsigned char* header, const unsigned char* diskName, const unsigned char* runtimeName,
                          char* name) {
  const unsigned char* field = nullptr;
  if (header != nullptr && ZK5_getU16(header, ZK5_ControlBlock::kType) != 0) {
    field = header + ZK5_ControlBlock::kName;
  } else if (diskName[0] != 0) {
    field = diskName;
  } else if (runtimeName[0] != 0) {
    field = runtimeName;
  }
  // Clearing one byte beyond the field width keeps a name that fills its field terminated.
  std::memset(name, 0, ZK5_kNameFieldWidth + 1);
  if (field == nullptr) return;
  const auto* text = reinterpret_cast<const char*>(field);
  std::memcpy(name, text, strnlen(text, ZK5_kNameFieldWidth));
}
