/*
 * Takes a message's processor type and card number from its disk definition or, after a class
 * check, its runtime record.
 */
#include "ZK5SHMCB.hpp"

void ZK5_MessageResource::takeDefinition(const unsigned char* disk) {
  takeLocation(disk, diskProcessorTypeField.offset, diskCardNumberField.offset);
}

void ZK5_MessageResource::copyFromRuntimeRecord(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  takeLocation(holder.data(), runtimeProcessorTypeField.offset, runtimeCardNumberField.offset);
}
