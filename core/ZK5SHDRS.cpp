#include "ZK5SHDRS.hpp"

#include <cstdint>

#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRQI.hpp"

ZK5_PLXMRequest::ZK5_PLXMRequest() = default;

ZK5_PLXMRequest::~ZK5_PLXMRequest() = default;

void ZK5_PLXMRequest::setName(const char* text) {
  name_.setText(text);
  ZK5_setPointer(header_, 0, nullptr);
  ZK5_setPointer(header_, 4, static_cast<const char*>(name_.text()));
}

// --- ZK5_PLXMResource ---

namespace {

using Flags = ZK5_ResourceFlags;

constexpr uint32_t kInternalError = 40000;
constexpr uint32_t kLineNoRequest = 160;
constexpr uint32_t kLineNoContext = 310;

[[noreturn]] void raiseInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHDRS"), line);
  rc.setMessageNumber(kInternalError);
  excp_raise(2);
}

const ZK5_String& emptyText() {
  static const ZK5_String empty;
  return empty;
}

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

ZK5_PLXMRequest& ZK5_PLXMResource::getDefinitionObject() {
  if (!definition_) {
    definition_.reset(createRequest());
    definition_->setName(getName().text());
  }
  return *definition_;
}

ZK5_RequestConnection* ZK5_PLXMResource::directConnection() { return nullptr; }

ZK5_RequestConnection* ZK5_PLXMResource::serviceConnection(bool byName) {
  if (ZK5_RequestConnection* connection = directConnection()) return connection;
  // A data manager's own connection and set of devices are served by the node's default data
  // manager: its connection cannot carry the request that defines it.
  if (byName && ZK5_DataManager::isDataManagerName(getName().text()) != 0) return nullptr;
  return getContext()->requestConnection();
}

ZK5_ReturnCode ZK5_PLXMResource::readNoLock() {
  ZK5_RequestInterface request(serviceConnection(true));
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = request.readDefinition(getDefinitionObject());
  if (scope.newEventCount() != 0) {
    clearFlag(Flags::kRuntimeValid);
  } else {
    setFlag(Flags::kRuntimeValid);
    setNameFromRequest(*definition_);
  }
  clearFlag(Flags::kLocked);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::readAndLock() {
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = readNoLock();
  if (scope.newEventCount() == 0) setFlag(Flags::kLocked);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::writeRuntime() {
  if (!definition_) raiseInternalError(kLineNoRequest);
  ZK5_RequestInterface request(serviceConnection(true));
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = request.service35then2(*definition_);
  if (scope.newEventCount() == 0) setNameFromRequest(*definition_);
  return rc;
}

ZK5_ReturnCode ZK5_PLXMResource::write() { return writeRuntime(); }

ZK5_ReturnCode ZK5_PLXMResource::remove() {
  ZK5_RequestInterface request(serviceConnection(false));
  return request.service35(getDefinitionObject());
}

ZK5_Resource* ZK5_PLXMResource::saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processorType,
                                           uint16_t cardNumber) {
  auto* node = dynamic_cast<ZK5_NodeEntity*>(owner);
  if (node == nullptr) return nullptr;
  ZK5_DataManager* dataManager = node->dataManagerFor(cardNumber, processorType);
  if (dataManager == nullptr) return nullptr;
  ZK5_PLXMResource* copy = newByName(dataManager, newName);
  copy->adoptDefinition(getDefinitionObject().clone());
  copy->getDefinitionObject().setName(newName);
  // Its failure stays pending; the copy is the node's all the same.
  (void)copy->writeRuntime();
  (void)node->addPLXMResource(copy);
  return copy;
}
