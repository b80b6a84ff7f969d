/*
 * Caches one text field of a database's disk definition.
 */
#include "ZK5SHDBB.hpp"

void ZK5_DatabaseResource::takeDefinition(const unsigned char* disk) {
  cachedText_ = ZK5_readTextField(disk, diskText28Field.offset, diskText28Field.width);
}
