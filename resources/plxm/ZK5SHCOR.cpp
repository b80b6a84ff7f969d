/*
 * Models one connection of the device layer: it sends connect and disconnect requests, keeps the
 * local connected_ flag in step, and holds a name-keyed tree of variables. Outcomes are judged by
 * the shared list of pending error events, so a step counts the events around a call and takes
 * back those it expects. Variables are loaded by a browse, read and mark pass followed by a sweep
 * of unmarked entries. Connection and device point at one another, so a link has to be undone on
 * both sides.
 */
#include "ZK5SHCOR.hpp"

#include "ZK5SHNOD.hpp"

#include <cinttypes>
#include <cstdio>

#include <vector>

#include "ZK5CLS06.h"
#include "ZK5DMCLS.h"
#include "ZK5SHDER.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHPXE.hpp"
#include "ZK5SHRVR.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineNoRequest = 354;
constexpr uint32_t kLineAddOtherKind = 598;
constexpr uint32_t kLineRemoveOtherKind = 618;
constexpr uint16_t kNotConnected = 2040;
// Mark used inside loadChildren: set on the variables a browse confirmed, cleared again by the
// sweep.
constexpr uint16_t kSeen = ZK5_ResourceFlags::kDeviceLayer;
// 3600 * 1000 = 3,600,000 ms, so a variable list serves for one hour before listVariables reads it
// again.
constexpr int64_t kVariableLoadAgeMs = 3600 * 1000;

[[noreturn]] void raiseInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHCOR"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

// Copies the pointers first, because callers drop variables while they loop, which would disturb
// the tree's own cursor. The cast holds only while nothing but variables enters the tree;
// addVariable checks that.
std::vector<ZK5_VariableResource*> variablesOf(ZK5_ResourceTree& tree) {
  std::vector<ZK5_VariableResource*> variables;
  for (bool more = tree.first(); more; more = tree.next()) {
    ZK5_Resource* resource = nullptr;
    (void)tree.current(resource);
    variables.push_back(static_cast<ZK5_VariableResource*>(resource));
  }
  return variables;
}

uint32_t errorCount() { return ZK5_ReturnCode().errorCount(); }

const ZK5_ClassIdentity connectionIdentity{};

}  // namespace

// --- ZK5_ConnectionRequest ---

const ZK5_PLXMField ZK5_ConnectionRequest::kFields[kFieldCount] = {
    {0, 8, 4, true},    {4, 12, 4, true},   {8, 16, 4, true},   {12, 20, 4, true},  {16, 24, 2, false},
    {18, 26, 2, false}, {20, 28, 2, false}, {22, 30, 2, false}, {24, 32, 2, false}, {26, 34, 2, false},
    {28, 36, 2, false}, {30, 38, 2, false}, {32, 40, 2, false}, {34, 42, 2, false}, {36, 44, 4, true},
    {40, 48, 4, true}};

ZK5_ConnectionRequest::ZK5_ConnectionRequest()
    : ZK5_PLXMFieldRequest(kFields, kFieldCount, kRecordSize, kDefinitionSize, kNameSlot) {}

ZK5_PLXMRequest* ZK5_ConnectionRequest::clone() const {
  auto* copy = new ZK5_ConnectionRequest;
  copy->copyDefinition(*this);
  return copy;
}

ZK5_PLXMResource* ZK5_ConnectionRequest::createResource() { return new ZK5_ConnectionResource(context(), this); }

// --- ZK5_ConnectionResource ---

ZK5_ConnectionResource::ZK5_ConnectionResource(ZK5_DataManager* context, ZK5_PLXMRequest* request)
    : ZK5_PLXMResource(context, request) {
  if (request != nullptr) setNameFromRequest(*request);
}

ZK5_ConnectionResource::ZK5_ConnectionResource(ZK5_DataManager* context, const ZK5_String& name)
    : ZK5_PLXMResource(context, name) {
  setName(name);
}

ZK5_ConnectionResource::~ZK5_ConnectionResource() {
  // Only links go: requests belong to the sweeps and removals that come before.
  if (device_ != nullptr) device_->unlinkConnection(*this);
  for (ZK5_VariableResource* variable : variablesOf(variables_)) {
    variable->forgetConnection();
    delete variable;
  }
  (void)variables_.clear();
}

ZK5_ClassId ZK5_ConnectionResource::typeObject() { return &connectionIdentity; }

int16_t ZK5_ConnectionResource::isInUse() { return windowCount() != 0 || connected_ != 0 ? 1 : 0; }

namespace {

constexpr ZK5_PLXMElementLook kConnectionLook{"ZK5_ConnectionResourceFolderElement", 1011, 1551, nullptr};

}  // namespace

ZK5_Object* ZK5_ConnectionResource::createFolderElement() {
  return new ZK5_PLXMResourceFolderElement(*this, kConnectionLook);
}

ZK5_WindowBase* ZK5_ConnectionResource::createNotebook() {
  return new ZK5_PLXMKindNotebook(*this, "ZK5_ConnectionResourceRSCNNB", 1084);
}

ZK5_PLXMResource* ZK5_ConnectionResource::newByName(ZK5_DataManager* context, const ZK5_String& name) {
  return new ZK5_ConnectionResource(context, name);
}

ZK5_PLXMRequest* ZK5_ConnectionResource::createRequest() {
  auto* request = new ZK5_ConnectionRequest;
  request->setContext(getContext());
  return request;
}

// Gives the held definition or raises; excp_raise does not return, so null is not dereferenced. A
// definition has to be adopted beforehand.
ZK5_ConnectionRequest& ZK5_ConnectionResource::request() {
  auto* held = static_cast<ZK5_ConnectionRequest*>(heldDefinition());
  if (held == nullptr) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("ZK5SHCOR"), kLineNoRequest);
    excp_raise(2);
  }
  return *held;
}

ZK5_String ZK5_ConnectionResource::logicalName() { return request().recordText(ZK5_ConnectionRequest::kNameSlot); }

// Moves the device link to match the definition. A request of another type changes the name only.
// With the same device name the link stays; otherwise the old device drops this connection before
// the new one is looked up, and an unknown device leaves device_ null.
void ZK5_ConnectionResource::setNameFromRequest(ZK5_PLXMRequest& request) {
  ZK5_PLXMResource::setNameFromRequest(request);
  auto* connectionRequest = dynamic_cast<ZK5_ConnectionRequest*>(&request);
  if (connectionRequest == nullptr) return;
  const ZK5_PLXMResourceName deviceName(connectionRequest->text(ZK5_ConnectionRequest::kDeviceName));
  if (device_ != nullptr && device_->getName() == deviceName) return;
  if (device_ != nullptr) device_->unlinkConnection(*this);
  device_ = nullptr;
  ZK5_DataManager* context = getContext();
  setDevice(dynamic_cast<ZK5_PLXMDeviceResource*>(context->findDevice(deviceName.text())));
}

void ZK5_ConnectionResource::setDevice(ZK5_PLXMDeviceResource* device) {
  device_ = device;
  if (device != nullptr) device->linkConnection(*this);
}

void ZK5_ConnectionResource::announce() {
  if (auto* parent = owner()) (void)parent->objectAdded(this);
}

// Picks the connection that carries connect and disconnect. A connection bearing a data manager's
// name gets null, and so does one that would otherwise have to carry its own connect.
ZK5_RequestConnection* ZK5_ConnectionResource::commandConnection() {
  if (ZK5_DataManager::isDataManagerName(getName().text()) != 0) return nullptr;
  ZK5_RequestConnection* over = getContext()->requestConnection();
  return over == this ? nullptr : over;
}

ZK5_ReturnCode ZK5_ConnectionResource::sendConnect(const ZK5_String& parameter) {
  ZK5_RequestInterface rqi(commandConnection());
  // Counts just the events that this connect leaves. None means success: the flag goes to 1 and
  // the owner is told, while repeating a connect on a connected object stays silent.
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = rqi.connect(static_cast<const char*>(getName().text()), static_cast<const char*>(parameter));
  if (scope.newEventCount() == 0 && connected_ != 1) {
    connected_ = 1;
    announce();
  }
  return rc;
}

ZK5_ReturnCode ZK5_ConnectionResource::connect() { return sendConnect(ZK5_String()); }

ZK5_ReturnCode ZK5_ConnectionResource::connectVariant(const ZK5_String& parameter) { return sendConnect(parameter); }

ZK5_ReturnCode ZK5_ConnectionResource::disconnect(uint16_t mode) {
  ZK5_RequestInterface rqi(commandConnection());
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = rqi.disconnect(static_cast<const char*>(getName().text()), mode);
  // Disconnecting what is already down is no failure: with connected_ at 0, code 2040 is taken off
  // the list. With connected_ set, the event stays pending and the flag keeps its value.
  if (connected_ == 0 && ZK5_newEventCode(scope.before()) == kNotConnected) ZK5_removeNewestEvent();
  if (scope.newEventCount() == 0 && connected_ != 0) {
    connected_ = 0;
    announce();
  }
  return rc;
}

ZK5_ReturnCode ZK5_ConnectionResource::halt() {
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = disconnect(1);
  // disconnect has removed the tolerated event by now, so halting a connection that was down still
  // reaches the loop. The loop drops scope 1 variables; those of scope 0 outlast a halt.
  if (scope.newEventCount() != 0) return rc;
  for (ZK5_VariableResource* variable : variablesOf(variables_)) {
    if (variable->scope() == 1) dropVariable(*variable);
  }
  return rc;
}

// --- Variables ---

void ZK5_ConnectionResource::addVariable(ZK5_Resource& variable) {
  if (variable.classId() != ZK5_VariableResource::typeObject()) raiseInternalError(kLineAddOtherKind);
  (void)variables_.insert(&variable);
}

void ZK5_ConnectionResource::removeVariable(ZK5_Resource& variable) {
  if (variable.classId() != ZK5_VariableResource::typeObject()) raiseInternalError(kLineRemoveOtherKind);
  dropVariable(static_cast<ZK5_VariableResource&>(variable));
}

void ZK5_ConnectionResource::detachVariable(ZK5_VariableResource& variable) {
  ZK5_Resource* held = nullptr;
  // The name finds the entry, but it is removed only if it is this very object; a namesake stays.
  if (variables_.findKey(variable.getName()) && variables_.current(held) && held == &variable) {
    (void)variables_.removeCurrent();
  }
}

// The owner hears of the change while the variable is still whole. After that the variable forgets
// the connection and is queued rather than deleted at once, so a pointer the caller holds outlives
// this call.
void ZK5_ConnectionResource::dropVariable(ZK5_VariableResource& variable) {
  detachVariable(variable);
  if (auto* parent = owner()) (void)parent->objectChanged(&variable);
  std::printf("DEL VAR=> %s\n", static_cast<const char*>(variable.getName().text()));
  std::fflush(stdout);
  variable.forgetConnection();
  ZK5_queueForDeletion(&variable);
}

// Brings the tree in line with the layer for scopes 0 and 1. With A and B held and the browse
// giving B and C, B is kept, C is created and A is dropped by the sweep.
ZK5_ReturnCode ZK5_ConnectionResource::loadChildren() {
  // Stamped before the browse, so a failed load also waits out the hour before listVariables tries
  // again.
  variableLoadMs_ = ZK5_clockNowMs();
  variablesLoaded_ = true;
  ZK5_ReturnCode rc;
  ZK5_RequestInterface rqi(this);
  for (uint16_t scope : {uint16_t{0}, uint16_t{1}}) {
    std::vector<ZK5_String> names;
    const uint32_t before = errorCount();
    (void)rqi.browse(scope, names);
    const uint16_t code = ZK5_newEventCode(before);
    // These three codes count as an empty scope: the event goes and the loop moves on. Held
    // variables of such a scope stay unmarked and fall to the sweep.
    if (code == ZK5_DM_RC_NO_SCOPE || code == ZK5_DM_RC_NONE_OF_KIND || code == ZK5_DM_RC_NOT_RUNNING) {
      ZK5_removeNewestEvent();
      continue;
    }
    // Another failure ends the load before the sweep, since an incomplete browse must not cost the
    // held variables. The event stays pending.
    if (code != 0) return rc;
    for (const ZK5_String& name : names) {
      ZK5_VariableRequest request;
      request.setContext(getContext());
      request.setName(name);
      const uint32_t beforeRead = errorCount();
      (void)rqi.readDefinition(request);
      if (errorCount() > beforeRead) {
        ZK5_removeNewestEvent();
        continue;
      }
      ZK5_Resource* found = nullptr;
      if (variables_.findKey(ZK5_PLXMResourceName(name))) (void)variables_.current(found);
      auto* variable = static_cast<ZK5_VariableResource*>(found);
      if (variable != nullptr) {
        variable->setNameFromRequest(request);
      } else {
        variable = ZK5_VariableResource::create(request, getContext());
        variable->adoptDefinition(request.clone());
        variable->setConnection(this);
        (void)variables_.insert(variable);
      }
      variable->setFlag(kSeen);
    }
  }
  for (ZK5_VariableResource* variable : variablesOf(variables_)) {
    if (variable->hasFlags(kSeen)) {
      variable->clearFlag(kSeen);
    } else {
      dropVariable(*variable);
    }
  }
  return rc;
}

// Loads on first use or when the last load is more than an hour old, then appends the matches to
// out; null criteria let everything through.
void ZK5_ConnectionResource::listVariables(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  if (!variablesLoaded_ || ZK5_clockNowMs() - variableLoadMs_ > kVariableLoadAgeMs) (void)loadChildren();
  out.toLast();
  for (ZK5_VariableResource* variable : variablesOf(variables_)) {
    if (criteria == nullptr || criteria->matches(*variable)) (void)out.append(variable);
  }
}

void ZK5_ConnectionResource::reloadAndListVariables(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  (void)loadChildren();
  listVariables(criteria, out);
}

// Settles the variables of a connection that is going away. Those of scope 0 move to the device's
// connection and are written there; the rest are dropped, as are all of them when no device is
// linked.
void ZK5_ConnectionResource::releaseVariables() {
  std::vector<ZK5_VariableResource*> moving;
  for (ZK5_VariableResource* variable : variablesOf(variables_)) {
    if (variable->scope() == 0 && device_ != nullptr) {
      moving.push_back(variable);
    } else {
      dropVariable(*variable);
    }
  }
  if (moving.empty()) return;
  // The device's connection is read again from the layer, or defined there anew.
  ZK5_PLXMDeviceResource* device = device_;
  // Has to precede device->connection(), which would otherwise hand back its cached pointer,
  // possibly to this object.
  device->unlinkConnection(*this);
  device_ = nullptr;
  ZK5_ConnectionResource* target = device->connection();
  for (ZK5_VariableResource* variable : moving) {
    if (target == nullptr || target == this) {
      dropVariable(*variable);
      continue;
    }
    variable->setConnection(target);
    (void)variable->writeRuntime();
  }
}

ZK5_ReturnCode ZK5_ConnectionResource::saveDefinitionFile(uint32_t options, const ZK5_String& file) {
  ZK5_RequestInterface rqi(this);
  return rqi.saveDefinitionFile(static_cast<const char*>(file), options);
}

ZK5_ReturnCode ZK5_ConnectionResource::loadDefinitionFile(uint32_t options, const ZK5_String& file) {
  ZK5_RequestInterface rqi(this);
  return rqi.serviceE(static_cast<const char*>(file), options);
}

// Prints one field of the held record by its number, 1 to 18. Field 10 gives index 9, label
// max_msg_sz and offset 30, which lies between 24 and 43 and is printed as a signed 16-bit number;
// field 17 has offset 44 and is text.
void ZK5_ConnectionResource::dumpRequest(uint16_t field) {
  static constexpr const char* kLabels[18] = {
      "reserved",  "logical_nm", "dev_nm",       "dir_name",  "def_file",  "diag_file",
      "reserved1", "reserved2",  "out_msg",      "max_msg_sz", "max_file_blk", "reserved3",
      "reserved4", "max_q_req",  "reserved5",    "reserved6", "model_num", "detail"};
  static constexpr uint16_t kOffsets[18] = {0, 4, 8, 12, 16, 20, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 48};
  if (field < 1 || field > 18) return;
  ZK5_ConnectionRequest& held = request();
  const uint16_t offset = kOffsets[field - 1];
  const bool text = offset < 24 || offset >= 44;
  if (text) {
    const ZK5_String value = held.recordText(offset);
    std::printf("req.%s = %s\n", kLabels[field - 1], value.length() == 0 ? "NullString" : static_cast<const char*>(value));
  } else {
    std::printf("req.%s = %" PRId16 "\n", kLabels[field - 1], ZK5_getI16(held.record(), offset));
  }
  std::fflush(stdout);
}
