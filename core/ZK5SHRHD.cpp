#include "ZK5SHRHD.hpp"

ZK5_RecordHolder::~ZK5_RecordHolder() = default;

namespace {

// Fixed by the environment for each control-block type; the record holders of the types are
// made to these lengths.
constexpr ZK5_RecordLengths kLengths[ZK5_kTypeCount] = {
    {0, 0},      // 0  none
    {152, 152},  // 1  line
    {154, 154},  // 2  device
    {166, 80},   // 3  application
    {96, 96},    // 4  message
    {66, 292},   // 5  table
    {66, 292},   // 6  queue
    {108, 108},  // 7  printer
    {0, 0},      // 8  no resource class
    {64, 64},    // 9  alias name
    {66, 66},    // 10 remote
    {186, 282},  // 11 communication
    {72, 124},   // 12 communication access
    {66, 66},    // 13 group
    {230, 230},  // 14 database
    {482, 482},  // 15 user interface
};

constexpr ZK5_RecordLengths kNone = {0, 0};

}  // namespace

const ZK5_RecordLengths& ZK5_recordLengths(uint16_t typeCode) {
  return typeCode < ZK5_kTypeCount ? kLengths[typeCode] : kNone;
}

uint16_t ZK5_controlBlockLength(uint16_t typeCode) {
  const ZK5_RecordLengths& lengths = ZK5_recordLengths(typeCode);
  if (lengths.disk == 0) return 0;
  return static_cast<uint16_t>(ZK5_kControlBlockHeaderSize + lengths.disk + lengths.runtime);
}
