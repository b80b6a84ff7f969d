/*
 * Reads, writes, removes and copies device-layer resources by means of a request object that holds
 * the resource's definition. A resource creates its request on first use and sends it over the
 * connection serviceConnection picks. Reads and writes count as successful when no new error event
 * appeared, and the resource then takes its name from the request. The field-driven request keeps
 * numbers in step between a definition block and a request record, while texts live in its own
 * buffers, which the blocks point into; replacing a buffer therefore means setting those pointers
 * again.
 */
#include "ZK5SHDRS.hpp"

#include <cstdint>
#include <cstring>

#include "ZK5DMCLS.h"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

ZK5_PLXMRequest::ZK5_PLXMRequest() = default;

ZK5_PLXMRequest::~ZK5_PLXMRequest() = default;

// The header holds a pointer to the text inside name_, so it is set again after each change of the
// text.
void ZK5_PLXMRequest::setName(const char* text) {
  name_.setText(text);
  ZK5_setPointer(header_, ZK5_DM_NAME_RECORD_RESERVED, nullptr);
  ZK5_setPointer(header_, ZK5_DM_NAME_RECORD_NAME, static_cast<const char*>(name_.text()));
}

// --- ZK5_PLXMResource ---

namespace {

using Flags = ZK5_ResourceFlags;

constexpr uint32_t kLineNoRequest = 160;
constexpr uint32_t kLineNoContext = 310;

[[noreturn]] void raiseInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHDRS"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

// The text accessors return references, so the empty text must outlive the call.
const ZK5_String& emptyText() {
  static const ZK5_String empty;
  return empty;
}

// A resource may be built without a context and then has no owner; getContext raises the error
// once the context is needed.
ZK5_Object* ownerOf(ZK5_DataManager* context) {
  return context != nullptr ? context->dataManagerResource().owner() : nullptr;
}

}  // namespace

ZK5_PLXMResource::ZK5_PLXMResource(ZK5_DataManager* context, const ZK5_PLXMRequest*)
    : ZK5_Resource(ownerOf(context)), context_(context) {}

ZK5_PLXMResource::ZK5_PLXMResource(ZK5_DataManager* context, const ZK5_String&)
    : ZK5_Resource(ownerOf(context)), context_(context) {}

ZK5_PLXMResource::~ZK5_PLXMResource() = default;

ZK5_DataManager* ZK5_PLXMResource::getContext() const {
  if (context_ == nullptr) raiseInternalError(kLineNoContext);
  return context_;
}

uint16_t ZK5_PLXMResource::processorType() const { return getContext()->dataManagerResource().processorType(); }
// Stores nothing: the processor type belongs to the data manager, where processorType() reads it.
uint16_t ZK5_PLXMResource::setProcessorType(uint16_t processorType) { return processorType; }
uint16_t ZK5_PLXMResource::cardNumber() const { return getContext()->dataManagerResource().cardNumber(); }
uint16_t ZK5_PLXMResource::setCardNumber(uint16_t cardNumber) { return cardNumber; }
uint16_t ZK5_PLXMResource::isQELResource() const { return 0; }
uint16_t ZK5_PLXMResource::isPLXMResource() const { return 1; }
const ZK5_String& ZK5_PLXMResource::auxText1() { return emptyText(); }
const ZK5_String& ZK5_PLXMResource::auxText2() { return emptyText(); }
const ZK5_String& ZK5_PLXMResource::auxText3() { return emptyText(); }
uint32_t ZK5_PLXMResource::isActive() const { return 0; }
uint32_t ZK5_PLXMResource::stateBit1() const { return 0; }
uint32_t ZK5_PLXMResource::stateBit2() const { return 0; }
uint32_t ZK5_PLXMResource::stateBit3() const { return 0; }
ZK5_Resource* ZK5_PLXMResource::copyDefinitionFrom(ZK5_Resource*) { return nullptr; }

ZK5_ResourceName* ZK5_PLXMResource::makeName() const {
  // The identifier tells device-layer names of different kinds apart.
  return new ZK5_PLXMResourceName(ZK5_String(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(classId())));
}

void ZK5_PLXMResource::setNameFromRequest(ZK5_PLXMRequest& request) { setName(request.nameObject().text()); }

// The name is copied in only on creation, so a later rename of the resource does not reach a
// definition that already exists.
ZK5_PLXMRequest& ZK5_PLXMResource::getDefinitionObject() {
  if (!definition_) {
    definition_.reset(createRequest());
    definition_->setName(getName().text());
  }
  return *definition_;
}

// Takes ownership of the request and gives it this resource's name. Null drops the definition, and
// the next getDefinitionObject starts a new one.
void ZK5_PLXMResource::adoptDefinition(ZK5_PLXMRequest* request) {
  definition_.reset(request);
  if (definition_) definition_->setName(getName().text());
}

ZK5_RequestConnection* ZK5_PLXMResource::directConnection() { return nullptr; }

// A direct connection wins over the other rules. With byName false, as remove() calls it, even a
// data manager's name goes over the context's own connection.
ZK5_RequestConnection* ZK5_PLXMResource::serviceConnection(bool byName) {
  if (ZK5_RequestConnection* connection = directConnection()) return connection;
  // A data manager's own connection and set of devices are served by the node's default data
  // manager: its connection cannot carry the request that defines it.
  if (byName && ZK5_DataManager::isDataManagerName(getName().text()) != 0) return nullptr;
  return getContext()->requestConnection();
}

ZK5_ReturnCode ZK5_PLXMResource::readNoLock() {
  ZK5_RequestInterface request(serviceConnection(true));
  // Opened before the call so that it counts only the events of this read.
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = request.readDefinition(getDefinitionObject());
  if (scope.newEventCount() != 0) {
    clearFlag(Flags::kRuntimeValid);
  } else {
    setFlag(Flags::kRuntimeValid);
    // The reply may carry the name in another form. After a failed read the old name stays.
    setNameFromRequest(*definition_);
  }
  clearFlag(Flags::kLocked);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::readAndLock() {
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = readNoLock();
  // readNoLock clears the locked flag on every path, so it can only be set after it, and only for
  // a read without new events.
  if (scope.newEventCount() == 0) setFlag(Flags::kLocked);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::writeRuntime() {
  // Unlike a read, a write does not create a missing definition: an empty one would be sent as if
  // it were the resource's data.
  if (!definition_) raiseInternalError(kLineNoRequest);
  ZK5_RequestInterface request(serviceConnection(true));
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = request.service35then2(*definition_);
  if (scope.newEventCount() == 0) setNameFromRequest(*definition_);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::write() { return writeRuntime(); }

// Needs no earlier read: a definition made on the spot already carries the name.
ZK5_ReturnCode ZK5_PLXMResource::remove() {
  ZK5_RequestInterface request(serviceConnection(false));
  return request.service35(getDefinitionObject());
}

ZK5_Resource* ZK5_PLXMResource::saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processorType,
                                           uint16_t cardNumber) {
  auto* node = dynamic_cast<ZK5_NodeEntity*>(owner);
  if (node == nullptr) return nullptr;
  // The card number comes first here, the reverse of this method's own parameters.
  ZK5_DataManager* dataManager = node->dataManagerFor(cardNumber, processorType);
  if (dataManager == nullptr) return nullptr;
  ZK5_PLXMResource* copy = newByName(dataManager, newName);
  // The copy will delete what it adopts, so it gets a clone and never this resource's own request.
  copy->adoptDefinition(getDefinitionObject().clone());
  copy->getDefinitionObject().setName(newName);
  // Its failure stays pending; the copy is the node's all the same.
  (void)copy->writeRuntime();
  (void)node->addPLXMResource(copy);
  return copy;
}

ZK5_PLXMResource* ZK5_PLXMResource::clone() {
  // Passes the bare member because getContext() would raise an error for a resource without a
  // context.
  ZK5_PLXMResource* copy = newByName(context_, getName().text());
  if (definition_) copy->adoptDefinition(definition_->clone());
  copy->setFlags(flags());
  copy->clearFlag(ZK5_ResourceFlags::kLocked);  // a lock stays with its holder
  return copy;
}

// --- ZK5_PLXMFieldRequest ---

ZK5_PLXMFieldRequest::ZK5_PLXMFieldRequest(const ZK5_PLXMField* fields, uint16_t fieldCount, uint16_t recordSize,
                                           uint16_t definitionSize, uint16_t nameSlot, bool byBlock)
    : fields_(fields),
      fieldCount_(fieldCount),
      nameSlot_(nameSlot),
      byBlock_(byBlock),
      record_(recordSize, 0),
      definition_(definitionSize, 0),
      buffers_(fieldCount) {
  // The buffers must exist first: fillFromDefinition writes a closing zero into each one.
  allocate(messageLimit());
  fillFromDefinition();
}

// Both blocks point at the name held by the base class, so the base call comes first. The record's
// slot takes the name header or the bare text, depending on byBlock_; the read header takes the
// name header in both cases.
void ZK5_PLXMFieldRequest::setName(const char* text) {
  ZK5_PLXMRequest::setName(text);
  ZK5_setPointer(record_.data(), ZK5_DM_REQ_TEXT, "");
  if (byBlock_) {
    ZK5_setPointer(record_.data(), nameSlot_, header());
  } else {
    ZK5_setPointer(record_.data(), nameSlot_, static_cast<const char*>(nameObject().text()));
  }
  ZK5_setPointer(readHeader_, ZK5_DM_READ_TEXT, "");
  ZK5_setPointer(readHeader_, ZK5_DM_READ_NAME, header());
}

void ZK5_PLXMFieldRequest::allocate(uint16_t size) {
  // At least one byte, so that bufferSize_ - 1 stays a valid index for the closing zero.
  if (size == 0) size = 1;
  for (uint16_t i = 0; i < fieldCount_; ++i) {
    if (!fields_[i].text) continue;
    auto grown = std::make_unique<char[]>(size);  // zero-filled
    // Growing from 100 to 300 bytes copies 100 and leaves the other 200 zero.
    if (buffers_[i]) std::memcpy(grown.get(), buffers_[i].get(), bufferSize_ < size ? bufferSize_ : size);
    // This frees the old buffer, so the pointers to it in both blocks must be replaced at once.
    buffers_[i] = std::move(grown);
    ZK5_setPointer(definition_.data(), fields_[i].definition, buffers_[i].get());
    if (fields_[i].record != ZK5_PLXMField::kDefinitionOnly) {
      ZK5_setPointer(record_.data(), fields_[i].record, buffers_[i].get());
    }
  }
  // Set only after the loop, which needs the old size for copying.
  bufferSize_ = size;
  ZK5_setU16(readHeader_, ZK5_DM_READ_BUFFER_LENGTH, size);
}

// Buffers never shrink here; a smaller size leaves them and their contents alone.
void ZK5_PLXMFieldRequest::resetBuffers(uint16_t size) {
  if (size > bufferSize_) allocate(size);
}

// Brings the record up to date after the definition block has been filled.
void ZK5_PLXMFieldRequest::fillFromDefinition() {
  ZK5_setPointer(record_.data(), ZK5_DM_REQ_TEXT, "");
  for (uint16_t i = 0; i < fieldCount_; ++i) {
    const ZK5_PLXMField& field = fields_[i];
    // Ends a text that filled its buffer completely, at the cost of its last character.
    if (field.text) buffers_[i][bufferSize_ - 1] = '\0';
    if (field.record == ZK5_PLXMField::kDefinitionOnly) continue;
    if (field.text) {
      // The definition's pointers are the request's own; the layer only fills the buffers.
      ZK5_setPointer(definition_.data(), field.definition, buffers_[i].get());
      ZK5_setPointer(record_.data(), field.record, buffers_[i].get());
    } else {
      std::memcpy(record_.data() + field.record, definition_.data() + field.definition, field.width);
    }
  }
}

// The index is not checked, so it must be below fieldCount_. A numeric field has no buffer and
// gives null.
unsigned char* ZK5_PLXMFieldRequest::buffer(uint16_t field) const {
  return reinterpret_cast<unsigned char*>(buffers_[field].get());
}

ZK5_String ZK5_PLXMFieldRequest::text(uint16_t field) const {
  if (field >= fieldCount_ || !fields_[field].text) return ZK5_String();
  const char* data = buffers_[field].get();
  // The search for the end stops at the buffer size, so a text without a closing zero is not read
  // past its buffer.
  return ZK5_String(std::string(data, strnlen(data, bufferSize_)).c_str());
}

void ZK5_PLXMFieldRequest::setText(uint16_t field, const ZK5_String& text) {
  if (field >= fieldCount_ || !fields_[field].text) return;
  const uint32_t needed = uint32_t{text.length()} + 1;
  // The sum is held in 32 bits because 65535 + 1 would wrap to 0 in 16. Such a text gets a buffer
  // of 65535 bytes and is cut to 65534 characters plus the zero.
  if (needed > bufferSize_) allocate(needed > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(needed));
  const uint16_t length = text.length() < bufferSize_ ? text.length() : static_cast<uint16_t>(bufferSize_ - 1);
  char* data = buffers_[field].get();
  // Removes the rest of a longer earlier text and supplies the closing zero.
  std::memset(data, 0, bufferSize_);
  std::memcpy(data, static_cast<const char*>(text), length);
}

uint32_t ZK5_PLXMFieldRequest::value(uint16_t field) const {
  if (field >= fieldCount_ || fields_[field].text) return 0;
  switch (fields_[field].width) {
    case 1: return ZK5_getU8(definition_.data(), fields_[field].definition);
    case 2: return ZK5_getU16(definition_.data(), fields_[field].definition);
    // Any width other than 1 or 2 is read as four bytes, matching setValue.
    default: return ZK5_getU32(definition_.data(), fields_[field].definition);
  }
}

// Writes definition and record together, so no fillFromDefinition is needed afterwards. High bits
// that do not fit are dropped: 0x12345 in a field of width 2 becomes 0x2345.
void ZK5_PLXMFieldRequest::setValue(uint16_t field, uint32_t value) {
  if (field >= fieldCount_ || fields_[field].text) return;
  const ZK5_PLXMField& f = fields_[field];
  auto put = [&](unsigned char* block, uint16_t offset) {
    switch (f.width) {
      case 1: ZK5_setU8(block, offset, static_cast<uint8_t>(value)); break;
      case 2: ZK5_setU16(block, offset, static_cast<uint16_t>(value)); break;
      default: ZK5_setU32(block, offset, value); break;
    }
  };
  put(definition_.data(), f.definition);
  if (f.record != ZK5_PLXMField::kDefinitionOnly) put(record_.data(), f.record);
}

// Follows the pointer stored in the record, which need not lead to one of the field buffers; null
// gives an empty text.
ZK5_String ZK5_PLXMFieldRequest::recordText(uint16_t offset) const {
  const auto* text = static_cast<const char*>(ZK5_getPointer(record_.data(), offset));
  return text != nullptr ? ZK5_String(text) : ZK5_String();
}

// Both requests must share the same field table, since this one's offsets and widths are applied
// to the other's blocks. The name is not copied; adoptDefinition sets it on a clone.
void ZK5_PLXMFieldRequest::copyDefinition(const ZK5_PLXMFieldRequest& other) {
  context_ = other.context_;
  // Makes room first, because the other's whole buffer is copied below.
  if (other.bufferSize_ > bufferSize_) allocate(other.bufferSize_);
  for (uint16_t i = 0; i < fieldCount_; ++i) {
    if (fields_[i].text) {
      std::memset(buffers_[i].get(), 0, bufferSize_);
      std::memcpy(buffers_[i].get(), other.buffers_[i].get(), other.bufferSize_);
    } else {
      // Only numbers are copied between the blocks; a copied text pointer would lead into the
      // other request's buffers.
      std::memcpy(definition_.data() + fields_[i].definition, other.definition_.data() + fields_[i].definition,
                  fields_[i].width);
    }
  }
  fillFromDefinition();
}
