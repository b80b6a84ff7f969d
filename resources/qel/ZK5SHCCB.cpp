#include "ZK5SHCCB.hpp"

void ZK5_CommunicationResource::takeDefinition(const unsigned char* disk) {
  cachedWord82_ = ZK5_getU16(disk, diskWord82Field.offset);
  // Bit 5 of the flag word: the communication leads to another node.
  cachedFlag20_ = (ZK5_getU32(disk, diskFlagBit5Field.offset) & (1u << diskFlagBit5Field.bit)) != 0 ? 1 : 0;
}
