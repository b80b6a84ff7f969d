/*
 * Reads and writes 16-bit words in a table of fixed-width entries inside an information record,
 * for the side the caller names. The flag methods go through entryWord and setEntryWord, which
 * check the index and work out the byte position.
 */
#include "ZK5SHZEI.hpp"

ZK5_ZEBDispatcherInformation::ZK5_ZEBDispatcherInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_ZEBDispatcherInformation::~ZK5_ZEBDispatcherInformation() = default;

namespace {

constexpr uint16_t kEntryTable = 16;
constexpr uint16_t kEntryWidth = 12;
constexpr uint16_t kEntryFlagWord = 10;
// Ties the layout together: after the last entry exactly 20 bytes must remain, so a changed width
// or count stops the build.
static_assert(kEntryTable + kEntryWidth * ZK5_ZEBDispatcherInformation::kEntryCount + 20 ==
              ZK5_ZEBDispatcherKind::kLength);

}  // namespace

uint16_t ZK5_ZEBDispatcherInformation::entryWord(ZK5_InformationSide side, uint16_t index, uint16_t offset) const {
  (void)recordBytes(side);
  if (index >= kEntryCount) internalError(index);
  // The flag word of entry 1 lies at 16 + 12 * 1 + 10 = byte 38.
  return wordField(side, static_cast<uint16_t>(kEntryTable + kEntryWidth * index + offset));
}

void ZK5_ZEBDispatcherInformation::setEntryWord(ZK5_InformationSide side, uint16_t index, uint16_t offset,
                                                uint16_t value) {
  (void)recordBytes(side);
  if (index >= kEntryCount) internalError(index);
  setWordField(side, static_cast<uint16_t>(kEntryTable + kEntryWidth * index + offset), value);
}

uint16_t ZK5_ZEBDispatcherInformation::entryFlag(ZK5_InformationSide side, uint16_t index) const {
  return static_cast<uint16_t>(entryWord(side, index, kEntryFlagWord) & 1u);
}

void ZK5_ZEBDispatcherInformation::setEntryFlag(ZK5_InformationSide side, uint16_t index, uint16_t flag) {
  const uint16_t word = entryWord(side, index, kEntryFlagWord);
  setEntryWord(side, index, kEntryFlagWord, static_cast<uint16_t>(withBit(word, 0, flag)));
}
