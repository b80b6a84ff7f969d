/*
 * Gives typed access to fields of an information record and keeps one information object of each
 * kind for a node. A field call names a side, which selects the record, and a byte offset;
 * recordBytes() finds the bytes and the field helpers convert the value. A missing record or an
 * overlong text is a programming error, recorded as an event and then raised. The set creates its
 * objects on first request and owns them until it is destroyed.
 */
#include "ZK5SHNIS.hpp"

#include "ZK5SHBLI.hpp"
#include "ZK5SHCNI.hpp"
#include "ZK5SHCOI.hpp"
#include "ZK5SHDBI.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHNCI.hpp"
#include "ZK5SHNMI.hpp"
#include "ZK5SHPOI.hpp"
#include "ZK5SHRDI.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTI.hpp"
#include "ZK5SHTQI.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHUII.hpp"
#include "ZK5SHZEI.hpp"

// --- Field operations.

ZK5_InformationObject::ZK5_InformationObject(ZK5_ResourceOwner* owner) : ZK5_InformationResource(owner) {}

ZK5_InformationObject::~ZK5_InformationObject() = default;

uint32_t ZK5_InformationObject::textCheckLine(ZK5_InformationSide, uint16_t offset) const { return offset; }

// The raise does not return, so the field methods can use the result without a null test. Nothing
// is read from disk here: the record must be held already.
unsigned char* ZK5_InformationObject::recordBytes(ZK5_InformationSide side) const {
  unsigned char* bytes = heldBytes(side);
  if (bytes == nullptr) internalError(kLineNoRecord);
  return bytes;
}

// The event is completed before the raise because control does not come back afterwards.
void ZK5_InformationObject::internalError(uint32_t line) const {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(moduleName()), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

uint32_t ZK5_InformationObject::longField(ZK5_InformationSide side, uint16_t offset) const {
  return ZK5_getU32(recordBytes(side), offset);
}

void ZK5_InformationObject::setLongField(ZK5_InformationSide side, uint16_t offset, uint32_t value) {
  ZK5_setU32(recordBytes(side), offset, value);
}

uint16_t ZK5_InformationObject::wordField(ZK5_InformationSide side, uint16_t offset) const {
  return ZK5_getU16(recordBytes(side), offset);
}

void ZK5_InformationObject::setWordField(ZK5_InformationSide side, uint16_t offset, uint16_t value) {
  ZK5_setU16(recordBytes(side), offset, value);
}

// Reads the same two bytes as wordField() but with a sign: 0xFFFF gives -1 here and 65535 there.
int32_t ZK5_InformationObject::shortField(ZK5_InformationSide side, uint16_t offset) const {
  return ZK5_getI16(recordBytes(side), offset);
}

void ZK5_InformationObject::setShortField(ZK5_InformationSide side, uint16_t offset, int32_t value) {
  // Only the low 16 bits are stored: -1 becomes 0xFFFF and reads back as -1, while 65541 becomes
  // 5. Callers must keep values from -32768 to 32767 to get them back unchanged.
  ZK5_setU16(recordBytes(side), offset, static_cast<uint16_t>(value));
}

char ZK5_InformationObject::byteField(ZK5_InformationSide side, uint16_t offset) const {
  return static_cast<char>(ZK5_getU8(recordBytes(side), offset));
}

// The cast through uint8_t keeps the bit pattern whether char is signed or not, so byteField()
// returns the same character.
void ZK5_InformationObject::setByteField(ZK5_InformationSide side, uint16_t offset, char value) {
  ZK5_setU8(recordBytes(side), offset, static_cast<uint8_t>(value));
}

ZK5_String ZK5_InformationObject::textField(ZK5_InformationSide side, uint16_t offset, uint16_t width) const {
  return ZK5_readTextField(recordBytes(side), offset, width);
}

// A text exactly as long as the field is accepted. With a width of 8, a text of 9 raises before
// anything is written, so the record keeps its old value.
void ZK5_InformationObject::setTextField(ZK5_InformationSide side, uint16_t offset, uint16_t width,
                                         const ZK5_String& text) {
  // Only program code can give a text too long: the pages refuse such texts before they save.
  if (text.length() > width) internalError(textCheckLine(side, offset));
  ZK5_writeTextField(recordBytes(side), offset, width, text);
}

// --- The set.

namespace {

// The owner matters only for the call that creates the object; later calls return that object even
// if they name another owner.
template <class Kind>
Kind* objectOf(std::unique_ptr<Kind>& slot, ZK5_ResourceOwner* owner) {
  if (!slot) slot.reset(new Kind(owner));
  return slot.get();
}

}  // namespace

ZK5_NodeInformationSet::ZK5_NodeInformationSet() = default;

// Explicit resets fix the order of destruction whatever the order of declaration. A member not
// listed here would be destroyed after all of these, so a new kind needs its place chosen
// deliberately.
ZK5_NodeInformationSet::~ZK5_NodeInformationSet() {
  baseLogger_.reset();
  configuration_.reset();
  networkManagement_.reset();
  systemTrace_.reset();
  userInterface_.reset();
  tablesAndQueues_.reset();
  database_.reset();
  communication_.reset();
  nodeControl_.reset();
  pool_.reset();
  resourceDirectory_.reset();
  zebDispatcher_.reset();
}

// This and the following accessors return pointers that the set still owns: callers must not
// delete them or keep them beyond the set's life.
ZK5_BaseLoggerInformation* ZK5_NodeInformationSet::baseLoggerInformation(ZK5_ResourceOwner* owner) {
  return objectOf(baseLogger_, owner);
}
ZK5_ConfigurationInformation* ZK5_NodeInformationSet::configurationInformation(ZK5_ResourceOwner* owner) {
  return objectOf(configuration_, owner);
}
ZK5_NetworkManagementInformation* ZK5_NodeInformationSet::networkManagementInformation(ZK5_ResourceOwner* owner) {
  return objectOf(networkManagement_, owner);
}
ZK5_SystemTraceInformation* ZK5_NodeInformationSet::systemTraceInformation(ZK5_ResourceOwner* owner) {
  return objectOf(systemTrace_, owner);
}
ZK5_UserInterfaceInformation* ZK5_NodeInformationSet::userInterfaceInformation(ZK5_ResourceOwner* owner) {
  return objectOf(userInterface_, owner);
}
ZK5_TablesAndQueuesInformation* ZK5_NodeInformationSet::tablesAndQueuesInformation(ZK5_ResourceOwner* owner) {
  return objectOf(tablesAndQueues_, owner);
}
ZK5_DatabaseInformation* ZK5_NodeInformationSet::databaseInformation(ZK5_ResourceOwner* owner) {
  return objectOf(database_, owner);
}
ZK5_CommunicationInformation* ZK5_NodeInformationSet::communicationInformation(ZK5_ResourceOwner* owner) {
  return objectOf(communication_, owner);
}
ZK5_NodeControlInformation* ZK5_NodeInformationSet::nodeControlInformation(ZK5_ResourceOwner* owner) {
  return objectOf(nodeControl_, owner);
}
ZK5_PoolInformation* ZK5_NodeInformationSet::poolInformation(ZK5_ResourceOwner* owner) {
  return objectOf(pool_, owner);
}
ZK5_ResourceDirectoryInformation* ZK5_NodeInformationSet::resourceDirectoryInformation(ZK5_ResourceOwner* owner) {
  return objectOf(resourceDirectory_, owner);
}
// Creating the object reads no record by itself in this set; the caller starts the read on the
// object returned.
ZK5_ZEBDispatcherInformation* ZK5_NodeInformationSet::zebDispatcherInformation(ZK5_ResourceOwner* owner) {
  return objectOf(zebDispatcher_, owner);
}
