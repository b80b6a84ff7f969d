/*
 * Include criteria decide which resources a folder window shows. matches() runs the tests shared
 * by the kinds, namely name pattern, name scope, processor, card and owner, and then hands over to
 * a hook that each kind overrides for its own resource types. The hooks mostly map a type code to
 * an include flag, and the include windows edit those flags. The current node comes from a source
 * function set for the whole program and fills in when criteria have no node of their own.
 */
#include "ZK5SHINC.hpp"

#include "ZK5SHEXC.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHINW.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// Until a source is set this is null, and ZK5_currentNode() then returns null.
ZK5_CurrentNodeSource currentNodeSource = nullptr;

// These are reported as the error's line in place of __LINE__, so the reported numbers stay the
// same when code moves.
constexpr uint32_t kLineNeitherKind = 120;
constexpr uint32_t kLineNoWindow = 175;
constexpr uint32_t kLineProcessorChoice = 95;

// The error is recorded before the raise, so it is already in place when a handler runs. Control
// does not come back to the caller.
[[noreturn]] void internalError(uint32_t line, uint16_t code) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHINC"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(code);
}

// Records the same error as internalError but returns, for callers that must carry on.
void recordInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHINC"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
}

// One pair serves every name criteria object. Until both are set, name criteria accept nothing.
const void* aliasClass = nullptr;
ZK5_NameIncludeCriteria::TargetReader aliasTarget = nullptr;

}  // namespace

void ZK5_setCurrentNodeSource(ZK5_CurrentNodeSource source) { currentNodeSource = source; }
ZK5_ResourceOwner* ZK5_currentNode() { return currentNodeSource != nullptr ? currentNodeSource() : nullptr; }

// Called for its side effect: it puts the current node, if there is one, into the empty list.
ZK5_IncludeCriteria::ZK5_IncludeCriteria() { (void)nodes(); }

// With a null node the list stays empty until the first nodes() call, which then tries the current
// node.
ZK5_IncludeCriteria::ZK5_IncludeCriteria(ZK5_ResourceOwner* node) {
  if (node != nullptr) (void)nodes_.append(node);
}

ZK5_IncludeCriteria::ZK5_IncludeCriteria(const ZK5_IncludeCriteria& other)
    : ZK5_Model(other),
      namePattern_(other.namePattern_),
      includeSystemNames_(other.includeSystemNames_),
      includeOtherNames_(other.includeOtherNames_),
      owner_(other.owner_),
      cardNumber_(other.cardNumber_) {
  // Walking a list moves its position, so first() and next() need a non-const list. The nodes of
  // the source stay as they are, but its position changes: do not copy criteria while walking
  // their node list.
  auto& source = const_cast<ZK5_List<ZK5_ResourceOwner>&>(other.nodes_);
  for (ZK5_ResourceOwner* node = source.first(); node != nullptr; node = source.next()) (void)nodes_.append(node);
  setProcessorChoice(other.processorChoice());
}

ZK5_IncludeCriteria::~ZK5_IncludeCriteria() = default;

// The base refuses every kind of resource; a derived class opens up just the kinds whose hook it
// overrides.
uint16_t ZK5_IncludeCriteria::acceptsQELResource(ZK5_Resource&) { return 0; }
uint16_t ZK5_IncludeCriteria::acceptsAnyObject(ZK5_Object*) { return 0; }
uint16_t ZK5_IncludeCriteria::acceptsPLXMResource(ZK5_Resource&) { return 0; }
uint16_t ZK5_IncludeCriteria::matchesNodeName(ZK5_ResourceOwner& node) {
  return namePattern_.matchesPattern(node.name()) ? 1 : 0;
}
ZK5_Window* ZK5_IncludeCriteria::createIncludeWindow() { return nullptr; }

// Returns the index of the first flag that is 1. Flags 0,1,0 give 1, while 1,0,1 give 0, so a
// choice of 2 reads back as 0. No flag set also gives 0.
uint16_t ZK5_IncludeCriteria::processorChoice() const {
  for (uint16_t i = 0; i < 3; ++i)
    if (acceptedProcessorTypes_[i] == 1) return i;
  return 0;
}

void ZK5_IncludeCriteria::setProcessorChoice(uint16_t choice) {
  // A choice above 2 raises before any flag is touched.
  if (choice > 2) internalError(kLineProcessorChoice, 2);
  // Choice 1 sets the flags to 0,1,0. Choices 0 and 2 both set them to 1,0,1.
  const uint16_t onCard = choice == 1 ? 1 : 0;
  acceptedProcessorTypes_[0] = static_cast<uint16_t>(1 - onCard);
  acceptedProcessorTypes_[1] = onCard;
  acceptedProcessorTypes_[2] = static_cast<uint16_t>(1 - onCard);
}

void ZK5_IncludeCriteria::includeAllProcessorTypes() {
  for (uint16_t& flag : acceptedProcessorTypes_) flag = 1;
}

// Reading can change the object: an empty list takes in the current node. Code that must see the
// list as it stands uses nodes_ directly.
ZK5_List<ZK5_ResourceOwner>& ZK5_IncludeCriteria::nodes() {
  if (nodes_.isEmpty())
    if (ZK5_ResourceOwner* current = ZK5_currentNode()) (void)nodes_.append(current);
  return nodes_;
}

ZK5_ReturnCode ZK5_IncludeCriteria::setNodes(ZK5_List<ZK5_ResourceOwner>& nodes) {
  // The own list is emptied before the argument is read, so the argument must not be this object's
  // own node list.
  nodes_.clear();
  for (ZK5_ResourceOwner* node = nodes.first(); node != nullptr; node = nodes.next()) {
    nodes_.toLast();
    (void)nodes_.append(node);
  }
  return ZK5_ReturnCode();
}

void ZK5_IncludeCriteria::notifyOwner() {
  if (owner_ != nullptr) owner_->includeCriteriaChanged();
}

// Every test must pass; the kind hook is asked last, so it sees only resources that passed the
// shared tests.
bool ZK5_IncludeCriteria::matches(ZK5_Resource& resource) {
  const ZK5_ResourceName& name = resource.getName();
  if (!namePattern_.matchesPattern(name.text())) return 0;
  const bool systemName = name.hasProductPrefix();
  // A name with the product prefix counts as a system name. With both flags 0, this line refuses
  // the other names and the next one the system names, so nothing is left.
  if (includeOtherNames_ == 0 && !systemName) return 0;
  if (includeSystemNames_ == 0 && systemName) return 0;
  const uint16_t processorType = resource.processorType();
  if (acceptsProcessorType(processorType) == 0) return 0;
  // The card number counts only for processor type 1; for other types it is ignored.
  if (processorType == 1 && resource.cardNumber() != cardNumber_) return 0;
  // An empty list sets no limit on the owner. nodes_ is read directly because nodes() would add
  // the current node and so bring in a limit.
  if (!nodes_.isEmpty() && static_cast<ZK5_Object*>(nodes_.first()) != resource.owner()) return 0;
  return acceptsKind(resource);
}

bool ZK5_IncludeCriteria::acceptsKind(ZK5_Resource& resource) {
  if (resource.isQELResource() != 0) return acceptsQELResource(resource) != 0;
  if (resource.isPLXMResource() != 0) return acceptsPLXMResource(resource) != 0;
  // A raise from inside a change notification would end the shell: the resource is refused.
  recordInternalError(kLineNeitherKind);
  return false;
}

// A kind that does not override createIncludeWindow() hands null to listAndOpen, together with the
// line to report.
ZK5_ReturnCode ZK5_IncludeCriteria::show() { return listAndOpen(createIncludeWindow(), "ZK5SHINC", kLineNoWindow); }

// ---- Kinds ----------------------------------------------------------------------------------------

uint16_t ZK5_WorkAreaIncludeCriteria::acceptsAnyObject(ZK5_Object*) { return 1; }
uint16_t ZK5_WorkAreaIncludeCriteria::matchesNodeName(ZK5_ResourceOwner&) { return 0; }
ZK5_ReturnCode ZK5_WorkAreaIncludeCriteria::show() { return ZK5_ReturnCode(); }

uint16_t ZK5_ApplicationIncludeCriteria::acceptsQELResource(ZK5_Resource& resource) {
  return resource.typeCode() == 3 ? 1 : 0;
}

// The flag's own value is the answer: type code 5 is accepted when includeTables is not 0. Codes
// without a case are refused.
uint16_t ZK5_DataIncludeCriteria::acceptsQELResource(ZK5_Resource& resource) {
  switch (resource.typeCode()) {
    case 14: return includeDatabases;
    case 5: return includeTables;
    case 6: return includeQueues;
    default: return 0;
  }
}

uint16_t ZK5_DeviceIncludeCriteria::acceptsQELResource(ZK5_Resource& resource) {
  switch (resource.typeCode()) {
    case 7: return includePrinters;
    case 2: return includeDevices;
    case 1: return includeLines;
    default: return 0;
  }
}

// A single flag covers all PLXM resources, whatever their type code.
uint16_t ZK5_DeviceIncludeCriteria::acceptsPLXMResource(ZK5_Resource&) { return includePLXMResources; }

uint16_t ZK5_QELResourceEditorIncludeCriteria::acceptsQELResource(ZK5_Resource& resource) {
  switch (resource.typeCode()) {
    case 9: return includeAliasNames;
    case 11: return includeCommunications;
    case 12: return includeCommunicationAccesses;
    case 13: return includeGroups;
    case 4: return includeMessages;
    case 10: return includeRemotes;
    case 15: return includeUserInterfaces;
    default: return 0;
  }
}

// Replaces the pair for all name criteria at once, existing objects included.
void ZK5_NameIncludeCriteria::setAliasKind(const void* classId, TargetReader reader) {
  aliasClass = classId;
  aliasTarget = reader;
}

// Only the target name is taken over. The base starts fresh, so pattern, name scope and owner are
// not copied, and the node list begins with the current node.
ZK5_NameIncludeCriteria::ZK5_NameIncludeCriteria(const ZK5_NameIncludeCriteria& other)
    : ZK5_IncludeCriteria(), targetName(other.targetName) {}

uint16_t ZK5_NameIncludeCriteria::acceptsQELResource(ZK5_Resource& resource) {
  if (aliasClass == nullptr || aliasTarget == nullptr) return 0;
  // The class is checked before the reader runs, so the reader is given only resources of the
  // class it was registered for.
  if (static_cast<const void*>(resource.classId()) != aliasClass) return 0;
  return aliasTarget(resource) == targetName ? 1 : 0;
}

// ---- Include windows of the kinds ----------------------------------------------------------------

ZK5_Window* ZK5_ApplicationIncludeCriteria::createIncludeWindow() { return new ZK5_ApplicationIncludeWindowFSAPIN01(this); }
ZK5_Window* ZK5_DataIncludeCriteria::createIncludeWindow() { return new ZK5_DataIncludeWindowFSDAIN01(this); }
ZK5_Window* ZK5_DeviceIncludeCriteria::createIncludeWindow() { return new ZK5_DeviceIncludeWindowFSDVIN01(this); }
ZK5_Window* ZK5_QELResourceEditorIncludeCriteria::createIncludeWindow() {
  return new ZK5_QELResourceEditorIncludeWindowFSREIN01(this);
}
ZK5_Window* ZK5_NodeIncludeCriteria::createIncludeWindow() { return new ZK5_NodeIncludeWindowFSNOIN01(this); }
