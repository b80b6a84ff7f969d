#include "ZK5SHNOD.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5NLS.h"
#include "ZK5SHCBM.hpp"
#include "ZK5SHCNI.hpp"
#include "ZK5SHDIR.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// Lines of this module's internal errors.
constexpr uint32_t kLineNeitherKind = 1101;
constexpr uint32_t kLineNoSuchObserver = 1161;
constexpr uint32_t kLineAliasIndex = 1377;
constexpr uint32_t kLineConfigurationUnread = 1405;
constexpr uint32_t kLineNoSuchTypeCode = 1475;
constexpr uint32_t kLineNameTakenBefore = 2073;
constexpr uint32_t kLineBlockOfOtherType = 2110;
constexpr uint32_t kLineNameTakenAtEnd = 2183;
constexpr uint32_t kLineStoredNameTaken = 2793;
constexpr uint32_t kLineNoKnownNodes = 3990;
constexpr uint32_t kLineDataManagerIndex = 936;

constexpr uint16_t kNoResourceType = 8;
// Codes that end a READ_NXT walk: no stored definition, no run-time record follows.
constexpr uint16_t kNoNextStored = 911;
constexpr uint16_t kNoStoredRecord = 925;
constexpr uint16_t kNoNextRuntime = 1615;

// An alias text of the configuration as the environment takes it: up to its first zero byte,
// surrounding blanks left out. A blank text, or one that is no node name (one to eight characters,
// none a blank, control character or dot), names the node by its own name there, so requests must
// too.
ZK5_String aliasOf(const ZK5_String& stored, const ZK5_String& own) {
  std::string_view text(static_cast<const char*>(stored), stored.length());
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool nodeName = !text.empty() && text.size() <= ZK5_NodeEntity::kNameWidth &&
                        std::none_of(text.begin(), text.end(), [](char c) {
                          const auto byte = static_cast<unsigned char>(c);
                          return byte <= 0x20 || byte == 0x7F || c == '.';
                        });
  return nodeName ? ZK5_String(text.data(), static_cast<uint16_t>(text.size())) : own;
}
// The refresh job re-reads applications (3) and messages (4).
constexpr uint32_t kRunTimeStateMask = 0x0C;
// A communication resource whose state word has this bit leads to a node.
constexpr uint32_t kLeadsToNode = 0x20;

ZK5_ResourceType* typeTable[ZK5_kTypeCount] = {};
ZK5_DataManagerMaker dataManagerMaker = nullptr;

constexpr const char* kDataManagerNames[ZK5_DataManager::kCount] = {
    "ZK5DMR00", "ZK5DMR10", "ZK5DMR11", "ZK5DMR12", "ZK5DMR13", "ZK5DMR14", "ZK5DMR15", "ZK5DMR16", "ZK5DMR17",
    "ZK5DMR18", "ZK5DMR19", "ZK5DMR1A", "ZK5DMR1B", "ZK5DMR1C", "ZK5DMR1D", "ZK5DMR1E", "ZK5DMR1F"};

void internalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHNOD"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
}

[[noreturn]] void raiseInternalError(uint32_t line, uint16_t code) {
  internalError(line);
  excp_raise(code);
}

uint32_t errorCount() { return ZK5_ReturnCode().errorCount(); }

uint32_t nowSeconds() {
  unsigned char time[12] = {};
  (void)ZK5_FTIME(time);
  return ZK5_getU32(time, 0);
}

bool isResourceType(uint16_t code) { return code >= 1 && code < ZK5_kTypeCount && code != kNoResourceType; }

void appendTo(ZK5_ResourceList& list, ZK5_Resource* resource) {
  list.toLast();
  (void)list.append(resource);
}

// The events added since `before` were pending whose code the test picks are removed, each
// logged first when asked.
template <typename Pick>
void removeNewEvents(uint32_t before, Pick&& pick, bool log) {
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  std::vector<ZK5_ErrorEvent*> picked;
  uint32_t index = 0;
  for (ZK5_ErrorEvent* event = pending.first(); event != nullptr; event = pending.next(), ++index) {
    if (index >= before && pick(static_cast<uint16_t>(event->qelReturnCode()))) picked.push_back(event);
  }
  for (ZK5_ErrorEvent* event : picked) {
    if (log) event->log();
    for (ZK5_ErrorEvent* entry = pending.first(); entry != nullptr; entry = pending.next()) {
      if (entry != event) continue;
      ZK5_ReturnCode().removeCurrent();
      break;
    }
  }
}

std::vector<uint16_t> newEventCodes(uint32_t before) {
  std::vector<uint16_t> codes;
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  uint32_t index = 0;
  for (ZK5_ErrorEvent* event = pending.first(); event != nullptr; event = pending.next(), ++index) {
    if (index >= before) codes.push_back(static_cast<uint16_t>(event->qelReturnCode()));
  }
  return codes;
}

uint16_t firstNumber(ZK5_Resource& resource) {
  const auto* numbers = dynamic_cast<const ZK5_ApplicationNumbers*>(&resource);
  return numbers != nullptr ? numbers->number136() : ZK5_ApplicationNumbers::kNone;
}

uint16_t secondNumber(ZK5_Resource& resource) {
  const auto* numbers = dynamic_cast<const ZK5_ApplicationNumbers*>(&resource);
  return numbers != nullptr ? numbers->number140() : ZK5_ApplicationNumbers::kNone;
}

// An application in the tree of second numbers that proposes a free one.
struct NumberedApplication {
  uint16_t number;
  ZK5_Resource* resource;
};
using NumberTree = ZK5_AVLTree<NumberedApplication, ZK5_NumberKeyPolicy<NumberedApplication, &NumberedApplication::number>>;

void setKeyBlank(ZK5_RecordHolder& holder) { std::memset(holder.nameField(), ' ', ZK5_kNameFieldWidth); }

ZK5_String nameFieldText(ZK5_RecordHolder& holder) {
  return ZK5_String(reinterpret_cast<const char*>(holder.nameField()), ZK5_kNameFieldWidth);
}

}  // namespace

// --- Construction and identity ---

ZK5_NodeEntity::ZK5_NodeEntity(uint16_t cardNumber, uint16_t processorType, const ZK5_String& name,
                               ZK5_Object* owner)
    : owner_(owner), processorType_(processorType), cardNumber_(cardNumber),
      link_(ZK5_WeakLink<ZK5_NodeEntity>::to(this)) {
  setName(name);
}

ZK5_NodeEntity::~ZK5_NodeEntity() {
  // Queued jobs and pending requests of this node find it gone.
  link_.cancel();
  observers_.clear();
  // The node owns the resources of its trees: they go with it.
  deleteResources();
}

void ZK5_NodeEntity::deleteResources() {
  std::vector<ZK5_Resource*> held;
  resources_.forEach([&held](ZK5_Resource** slot) {
    held.push_back(*slot);
    return true;
  });
  applications_.clear();
  communications_.clear();
  aliasNames_.clear();
  resources_.clear();
  for (ZK5_Resource* resource : held) delete resource;
}

ZK5_String ZK5_NodeEntity::className() const { return ZK5_String("ZK5_NodeEntity"); }
ZK5_String ZK5_NodeEntity::displayName() const { return name_; }
int16_t ZK5_NodeEntity::isInUse() { return 1; }
void ZK5_NodeEntity::lastWindowClosed() {}

void ZK5_NodeEntity::setName(const ZK5_String& text) {
  const uint16_t length = text.length() < kNameWidth ? text.length() : kNameWidth;
  name_ = length == 0 ? ZK5_String() : text.subString(1, length, ' ').strip(1);
}

const ZK5_String& ZK5_NodeEntity::nodeAlias(uint16_t index) {
  if (index >= 3) raiseInternalError(kLineAliasIndex, 2);
  if (index == 0) {
    if (aliases_[0].length() == 0) aliases_[0] = "ZK5NODE";
    return aliases_[0];
  }
  if (!aliasesKnown_) readAliases();
  return aliases_[index];
}

void ZK5_NodeEntity::readAliases() {
  aliases_[0] = "ZK5NODE";
  aliasesKnown_ = true;
  ZK5_ConfigurationInformation* configuration = configurationInformation();
  const uint32_t before = errorCount();
  (void)configuration->readNoLock();
  if (errorCount() > before) {
    // Without its configuration the node's names are left as the environment gives them; the
    // operator learns why, once.
    internalError(kLineConfigurationUnread);
    aliases_[1] = name_;
    aliases_[2] = name_;
    return;
  }
  aliases_[1] = aliasOf(configuration->diskText138(), name_);
  aliases_[2] = aliasOf(configuration->diskText146(), name_);
}

int16_t ZK5_NodeEntity::ZK5_countryInfo() {
  unsigned char country[ZK5_COUNTRY_SIZE] = {};
  (void)ZK5_CTRY(country);
  return static_cast<int16_t>(static_cast<int8_t>(country[ZK5_COUNTRY_DOUBLE_BYTE]));
}

// Where the node part of a name begins (after a first dot at position 2 to 9), and whether it is
// the text: up to eight characters, trailing blanks and zero bytes left out, as
// ZK5_QELResourceName::nodeName gives it.
static bool nodePartIs(const char* text, std::size_t length, const ZK5_String& node, std::size_t& dotAt) {
  const auto* dot = static_cast<const char*>(std::memchr(text, '.', length));
  if (dot == nullptr || dot - text < 1 || dot - text > 8) return false;
  dotAt = static_cast<std::size_t>(dot - text);
  const char* part = dot + 1;
  const std::size_t available = length - dotAt - 1;
  const std::size_t width = available < 8 ? available : 8;
  if (node.length() > width || std::memcmp(part, static_cast<const char*>(node), node.length()) != 0) return false;
  for (std::size_t i = node.length(); i < width; ++i) {
    const char c = part[i];
    if (c != ' ' && c != '\0' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

ZK5_QELResourceName ZK5_NodeEntity::nodeName(const char* text, uint16_t processorType) {
  ZK5_QELResourceName name;
  assignNodeName(name, text, processorType);
  return name;
}

void ZK5_NodeEntity::assignNodeName(ZK5_QELResourceName& name, const char* text, uint16_t processorType) {
  const std::size_t length = strnlen(text, ZK5_QELResourceName::kTextWidth);
  std::size_t dot = 0;
  // A processor type that has no alias keeps the name as it is.
  if (processorType >= 3 || name_.length() == 0 || !nodePartIs(text, length, name_, dot)) {
    (void)name.assign(text);
    return;
  }
  // The base name, the dot and the alias, cut to a name's width.
  const ZK5_String& alias = nodeAlias(processorType);
  char joined[ZK5_QELResourceName::kTextWidth + 1] = {};
  std::memcpy(joined, text, dot + 1);
  const std::size_t room = ZK5_QELResourceName::kTextWidth - (dot + 1);
  std::memcpy(joined + dot + 1, static_cast<const char*>(alias), alias.length() < room ? alias.length() : room);
  (void)name.assign(static_cast<const char*>(joined));
}

ZK5_QELResourceName ZK5_NodeEntity::canonicalName(const ZK5_String& text, uint16_t processorType) {
  ZK5_QELResourceName name(text);
  if (processorType >= 3 || !name.hasValidBaseName()) return name;
  // The whole text after the first dot is the node part: one longer than a node text names none.
  const ZK5_String& full = name.text();
  const uint16_t dot = full.indexOf(".");
  const ZK5_String part = full.subString(static_cast<uint16_t>(dot + 1)).strip(1);
  if (part.length() == 0) return name;
  bool ofThisNode = part == nodeAlias(0) || (name_.length() != 0 && part == name_);
  for (uint16_t index = 1; index < 3 && !ofThisNode; ++index) {
    const ZK5_String& alias = nodeAlias(index);
    ofThisNode = alias.length() != 0 && part == alias;
  }
  if (!ofThisNode) return name;
  return ZK5_QELResourceName(name.baseName(), nodeAlias(processorType));
}

// --- Observers and notifications ---

template <typename Call>
void ZK5_NodeEntity::forEachObserver(Call&& call) {
  for (ZK5_Object* observer : elementsOf(observers_)) {
    // An observer that an earlier one closed is no longer asked.
    bool registered = false;
    for (ZK5_Object* entry = observers_.first(); entry != nullptr && !registered; entry = observers_.next()) {
      registered = entry == observer;
    }
    if (registered) call(*observer);
  }
}

ZK5_ReturnCode ZK5_NodeEntity::objectAdded(ZK5_Object* object) {
  forEachObserver([object](ZK5_Object& observer) { (void)observer.objectAdded(object); });
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NodeEntity::objectChanged(ZK5_Object* object) {
  forEachObserver([object](ZK5_Object& observer) { (void)observer.objectChanged(object); });
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NodeEntity::objectReshown(ZK5_Object* object) {
  forEachObserver([object](ZK5_Object& observer) { (void)observer.objectReshown(object); });
  return ZK5_ReturnCode();
}

void ZK5_NodeEntity::addObserver(ZK5_Object* observer) {
  for (ZK5_Object* entry = observers_.first(); entry != nullptr; entry = observers_.next()) {
    if (entry == observer) return;
  }
  observers_.toLast();
  (void)observers_.append(observer);
}

void ZK5_NodeEntity::removeObserver(ZK5_Object* observer) {
  for (ZK5_Object* entry = observers_.first(); entry != nullptr; entry = observers_.next()) {
    if (entry == observer) {
      (void)observers_.removeCurrent();
      return;
    }
  }
  raiseInternalError(kLineNoSuchObserver, 1);
}

// --- Trees ---

ZK5_ResourceTree* ZK5_NodeEntity::kindTree(uint16_t typeCode) {
  switch (typeCode) {
    case kApplicationType: return &applications_;
    case kCommunicationType: return &communications_;
    case kAliasNameType: return &aliasNames_;
    default: return nullptr;
  }
}

ZK5_ResourceTree* ZK5_NodeEntity::kindTreeOf(const ZK5_Resource& resource) {
  // Device-layer type codes are no environment types.
  return resource.isQELResource() != 0 ? kindTree(resource.typeCode()) : nullptr;
}

bool ZK5_NodeEntity::findResource(const ZK5_ResourceName& name) {
  if (!resources_.first()) return false;
  return resources_.findKey(name);
}

ZK5_Resource* ZK5_NodeEntity::resourceNamed(const ZK5_ResourceName& name) {
  ZK5_Resource* found = nullptr;
  if (resources_.findKey(name)) (void)resources_.current(found);
  return found;
}

ZK5_Resource* ZK5_NodeEntity::resourceAfter(const ZK5_ResourceName* name) {
  ZK5_Resource* found = nullptr;
  if (name == nullptr) {
    (void)resources_.firstElement(found);
    return found;
  }
  if (resources_.findKey(*name)) {
    if (resources_.next()) (void)resources_.current(found);
    return found;
  }
  // The named resource has left the tree since: the first one beyond its name.
  for (bool more = resources_.first(); more; more = resources_.next()) {
    (void)resources_.current(found);
    if (found->getName() > *name) return found;
  }
  return nullptr;
}

ZK5_Resource* ZK5_NodeEntity::successorOf(ZK5_Resource& resource) {
  // Walking in order, the cursor mostly stands on the resource already.
  ZK5_Resource* current = nullptr;
  if (!resources_.current(current) || current != &resource) return resourceAfter(&resource.getName());
  ZK5_Resource* following = nullptr;
  if (resources_.next()) (void)resources_.current(following);
  return following;
}

bool ZK5_NodeEntity::insertResource(ZK5_Resource& resource) {
  if (!resources_.insert(&resource)) return false;
  if (ZK5_ResourceTree* kind = kindTreeOf(resource)) (void)kind->insert(&resource);
  return true;
}

bool ZK5_NodeEntity::removeResource(ZK5_Resource& resource, bool report) {
  ZK5_Resource* held = nullptr;
  // By identity: another object of the same name stays.
  if (!resources_.findKey(resource.getName()) || !resources_.current(held) || held != &resource) {
    if (report) std::printf("BBXX error code - %" PRIu16 "\n", resources_.status());
    return false;
  }
  (void)resources_.removeCurrent();
  if (ZK5_ResourceTree* kind = kindTreeOf(resource)) {
    ZK5_Resource* inKind = nullptr;
    const bool removed = kind->findKey(resource.getName()) && kind->current(inKind) && inKind == &resource &&
                         kind->removeCurrent();
    if (!removed && report && kind == &aliasNames_) std::printf("BBXX error code - %" PRIu16 "\n", kind->status());
  }
  return true;
}

void ZK5_NodeEntity::discard(ZK5_QELResource* resource, uint32_t line) {
  internalError(line);
  delete resource;
}

// --- Adding and deleting ---

ZK5_ReturnCode ZK5_NodeEntity::addQELResource(ZK5_QELResource* resource) {
  if (resource == nullptr) return ZK5_ReturnCode();
  ZK5_ReturnCodeScope scope;
  {
    // Its stored definition and its header are one commit: a stop between them would leave a
    // definition that no header lists.
    ZK5_RecordUnit unit;
    if (unit.began()) {
      (void)resource->write();
      if (scope.newEventCount() == 0) (void)resource->releaseLock();
    }
    (void)unit.end();
  }
  if (scope.newEventCount() != 0) return ZK5_ReturnCode();
  resource->lastWindowClosed();
  (void)insertResource(*resource);
  (void)objectReshown(resource);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NodeEntity::deleteResource(ZK5_Resource* resource) {
  if (resource == nullptr) return ZK5_ReturnCode();
  if (resource->isQELResource() != 0) {
    ZK5_ReturnCodeScope scope;
    {
      // Its records go in one commit, or none of them does.
      ZK5_RecordUnit unit;
      if (unit.began()) (void)resource->remove();
      (void)unit.end();
    }
    if (scope.newEventCount() != 0) return ZK5_ReturnCode();
    if (removeResource(*resource, true)) (void)objectChanged(resource);
    std::fflush(stdout);
    delete resource;
    return ZK5_ReturnCode();
  }
  if (resource->isPLXMResource() != 0) {
    ZK5_ReturnCodeScope scope;
    ZK5_ReturnCode removed = resource->remove();
    if (scope.newEventCount() != 0) return removed;
    // The data manager announces the resource and deletes it.
    if (auto* plxm = dynamic_cast<ZK5_PLXMResource*>(resource)) plxm->getContext()->removeResource(*resource);
    return ZK5_ReturnCode();
  }
  raiseInternalError(kLineNeitherKind, 2);
}

ZK5_ReturnCode ZK5_NodeEntity::addPLXMResource(ZK5_Resource* resource) {
  if (resource == nullptr) return ZK5_ReturnCode();
  if (auto* plxm = dynamic_cast<ZK5_PLXMResource*>(resource)) plxm->getContext()->addResource(*resource);
  (void)objectReshown(resource);
  return ZK5_ReturnCode();
}

// --- Data managers ---

const char* ZK5_DataManager::nameOf(uint16_t index) {
  return index < kCount ? kDataManagerNames[index] : "";
}

uint16_t ZK5_DataManager::isDataManagerName(const char* text) {
  if (text == nullptr) return 0;
  for (const char* name : kDataManagerNames) {
    if (std::strncmp(text, name, std::strlen(name)) == 0) return 1;
  }
  return 0;
}

void ZK5_NodeEntity::registerDataManagerMaker(ZK5_DataManagerMaker maker) { dataManagerMaker = maker; }

ZK5_DataManager* ZK5_NodeEntity::dataManagerFor(uint16_t cardNumber, uint16_t processorType) {
  const uint32_t index = processorType == 0 || processorType == 2 ? 0 : uint32_t{cardNumber} + 1;
  if (index >= ZK5_DataManager::kCount) {
    // A neighbour's card word from the directory may be anything: callers take null as none.
    internalError(kLineDataManagerIndex);
    return nullptr;
  }
  std::unique_ptr<ZK5_DataManager>& entry = dataManagers_[index];
  if (!entry && dataManagerMaker != nullptr) {
    // Named in the node-part form: the node text of the processor type the data manager serves.
    std::string name = kDataManagerNames[index];
    name += '.';
    name += static_cast<const char*>(nodeAlias(index == 0 ? 0 : 1));
    entry.reset(dataManagerMaker(*this, ZK5_String(name.c_str())));
    // Stored before its first refresh: a card's data manager asks for entry 0 while it refreshes.
    if (entry) (void)entry->refreshState();
  }
  return entry.get();
}

ZK5_ReturnCode ZK5_NodeEntity::refreshDataManagerFor(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  const ZK5_ProcessorSelector selector = selectorOf(criteria);
  ZK5_DataManager* dataManager = dataManagerFor(selector.cardNumber, selector.processorType);
  if (dataManager == nullptr) return ZK5_ReturnCode();
  return dataManager->refreshAll(criteria, out);
}

ZK5_ReturnCode ZK5_NodeEntity::refreshDataManagerIfNecessaryFor(ZK5_ResourceCriteria* criteria,
                                                                ZK5_List<ZK5_Resource>& out) {
  const ZK5_ProcessorSelector selector = selectorOf(criteria);
  ZK5_DataManager* dataManager = dataManagerFor(selector.cardNumber, selector.processorType);
  if (dataManager == nullptr) return ZK5_ReturnCode();
  return dataManager->refresh(criteria, out);
}

ZK5_Resource* ZK5_NodeEntity::findDevice(const ZK5_String& name) {
  for (std::unique_ptr<ZK5_DataManager>& entry : dataManagers_) {
    if (!entry) continue;
    if (ZK5_Resource* device = entry->findDevice(name)) return device;
  }
  return nullptr;
}

ZK5_Resource* ZK5_NodeEntity::findNamesake(const ZK5_Resource& like, const ZK5_String& name) {
  for (std::unique_ptr<ZK5_DataManager>& entry : dataManagers_) {
    if (!entry) continue;
    if (ZK5_Resource* found = entry->findNamesake(like, name)) return found;
  }
  return nullptr;
}

// --- Resource types ---

ZK5_QELResource* ZK5_ResourceType::createByName(ZK5_ResourceOwner* owner, const ZK5_String& name) const {
  ZK5_HeaderRecordHolder header;
  ZK5_setU16(header.data(), ZK5_HeaderRecord::kTypeCode, typeCode());
  ZK5_writeTextField(header.data(), ZK5_HeaderRecord::kName, ZK5_kNameFieldWidth, name);
  return createFromHeader(owner, header);
}

void ZK5_NodeEntity::registerType(ZK5_ResourceType* type) {
  if (type == nullptr || !isResourceType(type->typeCode())) return;
  typeTable[type->typeCode()] = type;
}

ZK5_ResourceType* ZK5_NodeEntity::typeObject(uint16_t typeCode) {
  return isResourceType(typeCode) ? typeTable[typeCode] : nullptr;
}

uint32_t ZK5_NodeEntity::typeMaskOf(ZK5_List<ZK5_ResourceType>& types) {
  uint32_t mask = 0;
  for (ZK5_ResourceType* type : elementsOf(types)) {
    const uint16_t code = type->typeCode();
    if (code >= 1 && code <= 32) mask |= 1u << (code - 1);
  }
  return mask;
}

bool ZK5_NodeEntity::matchesTypeMask(uint32_t mask, const ZK5_Resource& resource) {
  if (resource.isQELResource() == 0) return false;
  const uint16_t code = resource.typeCode();
  return code >= 1 && code <= 32 && ((mask >> (code - 1)) & 1u) != 0;
}

void ZK5_NodeEntity::typeListOf(uint32_t mask, ZK5_List<ZK5_ResourceType>& types) {
  types.toLast();
  for (uint16_t code = 1; code < ZK5_kTypeCount; ++code) {
    if (((mask >> (code - 1)) & 1u) == 0) continue;
    if (ZK5_ResourceType* type = typeObject(code)) (void)types.append(type);
  }
}

// --- Refresh ---

ZK5_ReturnCode ZK5_NodeEntity::refresh(const ZK5_RequesterLink& requester, uint16_t wait,
                                       ZK5_ProcessorSelector selector, ZK5_List<ZK5_ResourceType>& types) {
  if (errorCount() != 0) ZK5_ErrorManager::logAndClear();
  const std::vector<ZK5_ResourceType*> listed = elementsOf(types);
  const uint32_t now = nowSeconds();
  for (ZK5_ResourceType* type : listed) {
    if (type->typeCode() < ZK5_kTypeCount) stamps_[type->typeCode()] = now;
  }

  if (directReadMode_ != 0) {
    for (ZK5_ResourceType* type : listed) (void)loadStoredResources(selector, *type);
    (void)loadRunTimeResources(selector);
    purgeResources(selector, types);
    deliverResources(ZK5_RequesterLink(), types);
    ZK5_queueCall(new ZK5_NodeRefreshJob(link_, typeMaskOf(types)));
    if (ZK5_Object* told = requester.get()) told->hook14();
    return ZK5_ReturnCode();
  }
  // The list always comes from the node's own control-block resource.
  if (wait != 0) {
    ZK5_ListRequest request(this, 0, 0);
    return request.getListAndWait(requester, types);
  }
  auto* request = new ZK5_ListRequest(this, 0, 0);
  return request->getList(requester, types);
}

ZK5_ReturnCode ZK5_NodeEntity::refreshIfNecessary(const ZK5_RequesterLink& requester, uint16_t wait,
                                                  ZK5_ProcessorSelector selector, ZK5_List<ZK5_ResourceType>& types) {
  if (errorCount() != 0) ZK5_ErrorManager::logAndClear();
  const uint32_t now = nowSeconds();
  uint32_t stale = 0;
  for (ZK5_ResourceType* type : elementsOf(types)) {
    if (type->typeCode() >= ZK5_kTypeCount) continue;
    // A stamp in the future (the clock set back) is never old.
    const auto age = static_cast<int32_t>(now - stamps_[type->typeCode()]);
    if (age > kRefreshAge) ++stale;
  }
  if (stale != 0) return refresh(requester, wait, selector, types);
  if (wait == 0) deliverResources(requester, types);
  return ZK5_ReturnCode();
}

void ZK5_NodeEntity::deliverResources(const ZK5_RequesterLink& requester, ZK5_List<ZK5_ResourceType>& types) {
  ZK5_ResourceTypeList typeList;
  for (ZK5_ResourceType* type : elementsOf(types)) (void)typeList.append(type);
  const uint32_t mask = typeMaskOf(typeList);
  ZK5_ResourceList resources;
  resources_.forEach([&](ZK5_Resource** slot) {
    if (matchesTypeMask(mask, **slot)) appendTo(resources, *slot);
    return true;
  });
  if (ZK5_Object* told = requester.get()) {
    (void)told->objectsAddedCreating(&resources, &typeList);
    return;
  }
  forEachObserver([&](ZK5_Object& observer) { (void)observer.objectsAddedCreating(&resources, &typeList); });
}

ZK5_ReturnCode ZK5_NodeEntity::refreshAfterListLoss(const ZK5_RequesterLink&, uint32_t typeMask) {
  ZK5_ResourceTypeList types;
  typeListOf(typeMask, types);
  return refresh(ZK5_RequesterLink(), 0, ZK5_ProcessorSelector{}, types);
}

void ZK5_NodeEntity::purgeResources(ZK5_ProcessorSelector, ZK5_List<ZK5_ResourceType>& types) {
  const uint32_t mask = typeMaskOf(types);
  // Names, not objects: an observer told of one removal may delete others.
  std::vector<std::unique_ptr<ZK5_ResourceName>> names;
  resources_.forEach([&](ZK5_Resource** slot) {
    ZK5_Resource& resource = **slot;
    if (!matchesTypeMask(mask, resource) || resource.hasFlags(kMarkStored)) return true;
    if (resource.hasFlags(kMarkInMemory)) {
      resource.setFlag(kMarkNoStored);
      return true;
    }
    std::unique_ptr<ZK5_ResourceName> name(resource.makeName());
    if (name) {
      *name = resource.getName();
      names.push_back(std::move(name));
    }
    return true;
  });
  for (const auto& name : names) {
    ZK5_Resource* resource = resourceNamed(*name);
    if (resource == nullptr || !removeResource(*resource)) continue;
    (void)objectChanged(resource);
  }
}

void ZK5_NodeEntity::refreshRunTimeStates(uint32_t typeMask) {
  const uint32_t mask = typeMask & kRunTimeStateMask;
  std::vector<ZK5_Resource*> elsewhere;
  resources_.forEach([&](ZK5_Resource** slot) {
    if (matchesTypeMask(mask, **slot) && (*slot)->processorType() != 0) elsewhere.push_back(*slot);
    return true;
  });
  ZK5_ResourceList resources;
  // A step of the background has nobody to show a failed read to (an application ending on its
  // card answers 1628), and an event left pending would pass for the failure of whatever the
  // operator does next: what these reads add goes to the log.
  const uint32_t before = errorCount();
  for (ZK5_Resource* resource : elsewhere) {
    (void)resource->readNoLock();
    resource->lastWindowClosed();
    appendTo(resources, resource);
  }
  removeNewEvents(before, [](uint16_t) { return true; }, true);
  if (resources.isEmpty()) return;
  ZK5_ResourceTypeList types;
  typeListOf(mask, types);
  forEachObserver([&](ZK5_Object& observer) { (void)observer.objectsAddedCreating(&resources, &types); });
}

ZK5_ProcessorSelector ZK5_NodeEntity::selectorOf(const ZK5_ResourceCriteria* criteria) {
  if (criteria == nullptr) return ZK5_ProcessorSelector{};
  return ZK5_ProcessorSelector{criteria->valueChoice(), criteria->stateChoice()};
}

ZK5_ReturnCode ZK5_NodeEntity::refreshFor(const ZK5_RequesterLink& requester, ZK5_ResourceCriteria* criteria,
                                          ZK5_List<ZK5_ResourceType>& types) {
  return refresh(requester, 0, selectorOf(criteria), types);
}

ZK5_ReturnCode ZK5_NodeEntity::refreshIfNecessaryFor(const ZK5_RequesterLink& requester,
                                                     ZK5_ResourceCriteria* criteria,
                                                     ZK5_List<ZK5_ResourceType>& types) {
  return refreshIfNecessary(requester, 0, selectorOf(criteria), types);
}

void ZK5_NodeEntity::oneType(uint16_t typeCode, ZK5_List<ZK5_ResourceType>& types) {
  if (ZK5_ResourceType* type = typeObject(typeCode)) (void)types.append(type);
}

// --- Typed listings ---

ZK5_ReturnCode ZK5_NodeEntity::refreshKind(uint16_t typeCode, ZK5_ResourceCriteria* criteria, bool always) {
  ZK5_ResourceTypeList types;
  oneType(typeCode, types);
  // Without a type object there is nothing to ask the list for.
  if (types.isEmpty()) return ZK5_ReturnCode();
  if (always) return refresh(ZK5_RequesterLink(), 1, selectorOf(criteria), types);
  return refreshIfNecessary(ZK5_RequesterLink(), 1, selectorOf(criteria), types);
}

ZK5_ReturnCode ZK5_NodeEntity::listKind(uint16_t typeCode, ZK5_ResourceCriteria* criteria,
                                        ZK5_List<ZK5_Resource>& out) {
  (void)refreshKind(typeCode, criteria, false);
  std::vector<ZK5_Resource*> accepted;
  kindTree(typeCode)->forEach([&](ZK5_Resource** slot) {
    if (criteria == nullptr || criteria->matches(**slot)) accepted.push_back(*slot);
    return true;
  });
  out.toLast();
  for (ZK5_Resource* resource : accepted) (void)out.append(resource);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NodeEntity::applicationResources(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  return listKind(kApplicationType, criteria, out);
}

ZK5_ReturnCode ZK5_NodeEntity::aliasNameResources(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  return listKind(kAliasNameType, criteria, out);
}

ZK5_ReturnCode ZK5_NodeEntity::communicationResources(ZK5_ResourceCriteria* criteria,
                                                      ZK5_List<ZK5_Resource>& out) {
  return listKind(kCommunicationType, criteria, out);
}

ZK5_ReturnCode ZK5_NodeEntity::refreshApplications(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  (void)refreshKind(kApplicationType, criteria, true);
  return applicationResources(criteria, out);
}

ZK5_ReturnCode ZK5_NodeEntity::refreshCommunications(ZK5_ResourceCriteria* criteria,
                                                     ZK5_List<ZK5_Resource>& out) {
  // A failed refresh stays pending for the caller: the listing would log it away and hand out
  // what an older list left.
  ZK5_ReturnCode refreshed = refreshKind(kCommunicationType, criteria, true);
  if (errorCount() != 0) return refreshed;
  return communicationResources(criteria, out);
}

// --- Application numbers ---

bool ZK5_NodeEntity::isApplicationNumberFree(ZK5_ResourceCriteria* criteria, uint16_t number) {
  (void)refreshKind(kApplicationType, criteria, false);
  bool free = true;
  applications_.forEach([&](ZK5_Resource** slot) {
    free = firstNumber(**slot) != number;
    return free;
  });
  return free;
}

bool ZK5_NodeEntity::findFreeApplicationNumber(uint16_t* out, uint16_t search, ZK5_ResourceCriteria* criteria,
                                               uint16_t number) {
  (void)refreshKind(kApplicationType, criteria, false);
  bool free = true;
  applications_.forEach([&](ZK5_Resource** slot) {
    free = secondNumber(**slot) != number;
    return free;
  });
  if (search == 0 || free) return free;

  // The applications of the kinds the criteria accept by second number; the first gap above the
  // number asked for is proposed.
  std::vector<NumberedApplication> numbered;
  applications_.forEach([&](ZK5_Resource** slot) {
    if (criteria == nullptr || criteria->acceptsKind(**slot)) numbered.push_back({secondNumber(**slot), *slot});
    return true;
  });
  NumberTree tree;
  for (NumberedApplication& application : numbered) (void)tree.insert(&application);
  if (!tree.findKey(number)) return false;
  uint32_t expected = number;
  do {
    NumberedApplication* application = nullptr;
    (void)tree.current(application);
    if (application->number != expected) {
      if (out != nullptr) *out = static_cast<uint16_t>(expected);
      return true;
    }
    ++expected;
  } while (tree.next());
  return false;
}

// --- Neighbours ---

ZK5_NodeEntity* ZK5_NodeEntity::findByName(const ZK5_String& name, ZK5_List<ZK5_NodeEntity>& list) {
  for (ZK5_NodeEntity* node = list.first(); node != nullptr; node = list.next()) {
    if (node->name() == name) return node;
  }
  return nullptr;
}

ZK5_NodeEntity* ZK5_NodeEntity::neighbour(const ZK5_String& name, uint16_t cardNumber, uint16_t processorType,
                                          ZK5_List<ZK5_NodeEntity>& known, ZK5_List<ZK5_NodeEntity>& out) {
  ZK5_NodeEntity* node = findByName(name, known);
  if (node != nullptr) {
    node->setProcessorType(processorType);
    node->setCardNumber(cardNumber);
  } else {
    node = new ZK5_NodeEntity(cardNumber, processorType, name, owner_);
    known.toLast();
    (void)known.append(node);
  }
  if (findByName(node->name(), out) == nullptr) {
    out.toLast();
    (void)out.append(node);
  }
  return node;
}

ZK5_ReturnCode ZK5_NodeEntity::collectNeighbourNodes(ZK5_List<ZK5_NodeEntity>& out) {
  auto* keeper = dynamic_cast<ZK5_KnownNodes*>(owner_);
  if (keeper == nullptr) {
    // Node entities made here would belong to nobody.
    internalError(kLineNoKnownNodes);
    return ZK5_ReturnCode();
  }
  ZK5_List<ZK5_NodeEntity>& known = keeper->knownNodes();

  ZK5_ResourceList communications;
  const uint32_t before = errorCount();
  (void)refreshCommunications(nullptr, communications);
  if (errorCount() == before) {
    for (ZK5_Resource* resource : elementsOf(communications)) {
      auto* communication = dynamic_cast<ZK5_QELResource*>(resource);
      if (communication == nullptr || (communication->stateWord() & kLeadsToNode) == 0) continue;
      if (communication->isActive() == 0) continue;
      const ZK5_String partner = communication->getName().nodeName();
      if (partner.length() == 0) continue;
      const auto* link = dynamic_cast<const ZK5_PartnerLink*>(resource);
      const uint16_t processorType = link != nullptr && link->cachedFlag20() != 0 ? 1 : 0;
      const uint16_t card = link != nullptr ? link->cachedWord82() : 0;
      (void)neighbour(partner, card, processorType, known, out);
    }
  }
  walkDirectory(known, out);
  return ZK5_ReturnCode();
}

void ZK5_NodeEntity::walkDirectory(ZK5_List<ZK5_NodeEntity>& known, ZK5_List<ZK5_NodeEntity>& out) {
  ZK5_RequestInterface rqi(this, 0, 0);
  ZK5_DirectoryCursor cursor;
  ZK5_DirectoryCursor::Entry seen = {};
  bool first = true;
  for (;;) {
    const uint32_t before = errorCount();
    if (first) {
      (void)rqi.directoryFirst(cursor);
    } else {
      (void)rqi.directoryNext(cursor);
    }
    const std::vector<uint16_t> codes = newEventCodes(before);
    bool ended = false;
    bool dangling = false;
    for (const uint16_t code : codes) {
      // The end of the directory, or none: the lookup of the unmoved entry that follows is no fault.
      if (code == ZK5_kDirectoryNoFurther || code == ZK5_kDirectoryNone) ended = true;
      if (code == ZK5_kDirectoryNotFound) dangling = true;
    }
    if (ended) {
      removeNewEvents(before, [](uint16_t code) {
        return code == ZK5_kDirectoryNoFurther || code == ZK5_kDirectoryNone || code == ZK5_kDirectoryNotFound;
      }, false);
      return;
    }
    // Any other failure ends the walk and stays pending.
    for (const uint16_t code : codes) {
      if (code != ZK5_kDirectoryNotFound) return;
    }
    // The walk moves forward only: an entry that does not follow the last one ends it.
    if (!first && dirCompare(reinterpret_cast<const char*>(cursor.currentEntry()),
                             cursor.currentKey(), seen) <= 0) {
      return;
    }
    first = false;
    std::memcpy(seen, cursor.currentEntry(), sizeof seen);
    if (dangling) {
      // A chain-B entry without its chain-A entry costs only itself.
      removeNewEvents(before, [](uint16_t code) { return code == ZK5_kDirectoryNotFound; }, true);
      continue;
    }
    const ZK5_String name = cursor.resourceText();
    if (name.length() == 0) continue;
    ZK5_NodeEntity* node = neighbour(name, cursor.resourceValue(), cursor.recordKind(), known, out);
    node->setNodeState(cursor.resourceState());
  }
}

uint16_t ZK5_NodeRefreshJob::step() {
  if (ZK5_NodeEntity* node = node_.get()) node->refreshRunTimeStates(typeMask_);
  return 1;
}

// --- Building from control blocks ---

uint16_t ZK5_NodeEntity::processorTypeOf(const ZK5_RecordView& view) {
  const unsigned char* header = view.headerPart();
  return header != nullptr ? ZK5_getU16(header, ZK5_ControlBlock::kProcessorType) : 0;
}

bool ZK5_NodeEntity::takeOver(ZK5_Resource& resource, const ZK5_RecordView& view) {
  auto* qel = dynamic_cast<ZK5_QELResource*>(&resource);
  // A block of another type under the same name would be read with the wrong layout.
  if (qel == nullptr || view.classId() != resource.classId()) {
    internalError(kLineBlockOfOtherType);
    return false;
  }
  qel->copyFromControlBlockView(view);
  return true;
}

void ZK5_NodeEntity::buildResourceList(uint16_t last, ZK5_MergePosition& position, uint32_t typeMask,
                                       ZK5_RecordViewList& views) {
  ZK5_ResourceList present;
  ZK5_ResourceList gone;
  // Side by side, both in name order: the node's resources after the last one handled, and the
  // part's blocks.
  ZK5_Resource* resource = resourceAfter(position.named ? &position.name : nullptr);
  std::size_t next = 0;
  ZK5_QELResourceName name;  // the block's, reused from block to block
  for (;;) {
    // Resources of other types are not this list's business.
    while (resource != nullptr && !matchesTypeMask(typeMask, *resource)) resource = successorOf(*resource);

    if (next == views.count()) {
      if (views.isIncomplete()) position.gap = true;
      // Only the last part tells that the resources after its last block have gone, and not when
      // the blocks there could not be read.
      if (last == 0 || position.gap || resource == nullptr) break;
      ZK5_Resource* following = successorOf(*resource);
      (void)removeResource(*resource);
      appendTo(gone, resource);
      resource = following;
      continue;
    }

    ZK5_RecordView& view = views.at(next);
    assignNodeName(name, view.nameField(), processorTypeOf(view));
    if (resource != nullptr && name == resource->getName()) {
      if (takeOver(*resource, view)) appendTo(present, resource);
      position.advanceTo(name);
      ++next;
      resource = successorOf(*resource);
      continue;
    }
    if (resource == nullptr || name < resource->getName()) {
      if (ZK5_QELResource* created = view.createResource(this)) {
        // Named from the view already, unless the node part rule changed the name.
        if (!(created->getName() == name)) created->setName(name.text());
        // A name the node holds already (a block sent twice, or out of order) is left out.
        if (insertResource(*created)) {
          appendTo(present, created);
        } else {
          discard(created, resource != nullptr ? kLineNameTakenBefore : kLineNameTakenAtEnd);
        }
      }
      position.advanceTo(name);
      ++next;
      continue;
    }
    // The block sorts after the resource: the list does not hold it, unless it lay among blocks that
    // could not be read.
    ZK5_Resource* following = successorOf(*resource);
    if (!position.gap) {
      (void)removeResource(*resource);
      appendTo(gone, resource);
    }
    resource = following;
  }
  notifyMerge(gone, present, typeMask);
}

void ZK5_NodeEntity::notifyMerge(ZK5_ResourceList& gone, ZK5_ResourceList& present, uint32_t typeMask) {
  if (gone.isEmpty() && present.isEmpty()) return;
  ZK5_ResourceTypeList types;
  typeListOf(typeMask, types);
  forEachObserver([&](ZK5_Object& observer) {
    if (!gone.isEmpty()) (void)observer.objectsChanged(&gone);
    if (!present.isEmpty()) (void)observer.objectsAddedCreating(&present, &types);
  });
}

void ZK5_NodeEntity::listComplete(const ZK5_RequesterLink& requester, ZK5_MergePosition& position, uint32_t typeMask,
                                  ZK5_RecordViewList& views) {
  buildResourceList(1, position, typeMask, views);
  if (ZK5_Object* told = requester.get()) told->hook14();
  ZK5_queueCall(new ZK5_NodeRefreshJob(link_, typeMask));
}

// --- Building from records read one by one ---

ZK5_ReturnCode ZK5_NodeEntity::loadStoredResources(ZK5_ProcessorSelector selector, ZK5_ResourceType& type) {
  ZK5_RequestInterface rqi(this, selector.processorType, selector.cardNumber);
  std::unique_ptr<ZK5_DiskRecordHolder> holder(type.newDiskRecord());
  if (!holder || holder->nameField() == nullptr) return ZK5_ReturnCode();
  setKeyBlank(*holder);
  // The walk ends with the first request that fails; the events of one step do not end it.
  uint32_t before = errorCount();
  (void)rqi.sendNibRequest(ZK5_READ_NXT, ZK5_DISK, *holder);
  while (errorCount() == before) {
    // A stored definition's name is taken as written: it is the resource's name already.
    const ZK5_QELResourceName name(nameFieldText(*holder));
    if (ZK5_Resource* found = resourceNamed(name)) {
      auto* qel = dynamic_cast<ZK5_QELResource*>(found);
      if (qel != nullptr && found->classId() == holder->classId()) {
        qel->copyFromControlBlock(*holder);
        found->setFlag(kMarkStored);
      } else {
        internalError(kLineBlockOfOtherType);
      }
    } else if (ZK5_QELResource* created = holder->createResource(this)) {
      created->setFlag(kMarkStored);
      if (!insertResource(*created)) discard(created, kLineStoredNameTaken);
    }
    before = errorCount();
    // The key is now the name just read.
    (void)rqi.sendNibRequest(ZK5_READ_NXT, ZK5_DISK, *holder);
  }
  const uint16_t end = ZK5_newEventCode(before);
  if (end == kNoNextStored || end == kNoStoredRecord) ZK5_removeNewestEvent();
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NodeEntity::loadRunTimeResources(ZK5_ProcessorSelector selector) {
  ZK5_RequestInterface local(this, 0, 0);
  ZK5_RequestInterface card(this, selector.processorType, 0);
  ZK5_HeaderRecordHolder holder;
  setKeyBlank(holder);
  uint32_t before = errorCount();
  (void)local.sendNibRequest(ZK5_READ_NXT, ZK5_MEMORY, holder);
  while (errorCount() == before) {
    const ZK5_String text = nameFieldText(holder);
    const uint16_t processorType = ZK5_getU16(holder.data(), ZK5_HeaderRecord::kWord48);
    if (processorType == 1) {
      // The card's own copy when it answers; the node's otherwise.
      card.setCardNumber(ZK5_getU16(holder.data(), ZK5_HeaderRecord::kWord46));
      (void)card.sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, holder);
      if (errorCount() > before) ZK5_removeNewestEvent();
    }
    const ZK5_QELResourceName name = nodeName(static_cast<const char*>(text), processorType);
    if (ZK5_Resource* found = resourceNamed(name)) {
      if (auto* qel = dynamic_cast<ZK5_QELResource*>(found)) qel->initFromRecordHolder(holder);
      found->setFlag(kMarkInMemory);
    } else if (ZK5_QELResource* created = createResourceByType(holder)) {
      created->setName(name.text());
      created->setFlag(kMarkInMemory);
      if (!insertResource(*created)) delete created;
    }
    before = errorCount();
    (void)local.sendNibRequest(ZK5_READ_NXT, ZK5_MEMORY, holder);
  }
  if (ZK5_newEventCode(before) == kNoNextRuntime) ZK5_removeNewestEvent();
  return ZK5_ReturnCode();
}

ZK5_QELResource* ZK5_NodeEntity::createResourceByType(ZK5_RecordHolder& header) {
  const uint16_t code = ZK5_getU16(header.data(), ZK5_HeaderRecord::kTypeCode);
  if (code == kNoResourceType) return nullptr;
  if (!isResourceType(code)) {
    internalError(kLineNoSuchTypeCode);
    return nullptr;
  }
  ZK5_ResourceType* type = typeTable[code];
  return type != nullptr ? type->createFromHeader(this, header) : nullptr;
}
