/*
 * Keeps one data manager's view of its devices, connections and variables in line with what the
 * device layer reports. refresh and refreshAll bring up the state, load devices before
 * connections, and append matching resources to the caller's list. The data manager's own set of
 * devices and own connection are created on demand and kept outside the two trees, so lookup,
 * listing and destruction treat them separately. Failures are events in one shared list; helpers
 * compare counts and remove what is expected. A resource that goes leaves its tree first and is
 * then queued for deletion.
 */
#include "ZK5SHDSV.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5DMCLS.h"
#include "ZK5SHCOR.hpp"
#include "ZK5SHDER.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRVR.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineAddOtherKind = 97;
constexpr uint32_t kLineRemoveOtherKind = 135;
constexpr uint16_t kSeen = ZK5_ResourceFlags::kDeviceLayer;

[[noreturn]] void raiseInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHDSV"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

uint32_t errorCount() { return ZK5_ReturnCode().errorCount(); }

// Drops the failure the last step left, if any.
void dropSince(uint32_t before) {
  // Removes the newest event and no more, so it has to follow a single step rather than a series.
  if (errorCount() > before) ZK5_removeNewestEvent();
}

std::vector<ZK5_Resource*> elementsOf(ZK5_ResourceTree& tree) {
  std::vector<ZK5_Resource*> resources;
  for (bool more = tree.first(); more; more = tree.next()) {
    ZK5_Resource* resource = nullptr;
    (void)tree.current(resource);
    resources.push_back(resource);
  }
  return resources;
}

// Removes the entry only if the name leads to this same object, so a namesake stays; false means
// nothing was taken out.
bool takeOut(ZK5_ResourceTree& tree, ZK5_Resource& resource) {
  ZK5_Resource* held = nullptr;
  return tree.findKey(resource.getName()) && tree.current(held) && held == &resource && tree.removeCurrent();
}

// Removes every pending event whose code is among the given ones.
void removeTolerated(std::initializer_list<uint16_t> codes) {
  // After a removal the walk starts again at the front instead of going on from the removed place,
  // and it ends with a pass that removes nothing. The whole list is searched, so matching events
  // from before the refresh go too.
  ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
  for (bool removed = true; removed;) {
    removed = false;
    for (ZK5_ErrorEvent* event = list.first(); event != nullptr && !removed; event = list.next()) {
      for (uint16_t code : codes) {
        if (static_cast<uint16_t>(event->qelReturnCode()) != code) continue;
        (void)list.removeCurrent();
        (void)event->dispose(0);
        removed = true;
        break;
      }
    }
  }
}

int64_t nowMs() { return ZK5_clockNowMs(); }

}  // namespace

ZK5_DataManagerResource::ZK5_DataManagerResource(ZK5_NodeEntity* node, const ZK5_String& name)
    : ZK5_ApplicationResource(node, name), node_(node) {}

ZK5_DataManagerResource::~ZK5_DataManagerResource() {
  // Devices first: they unlink themselves from the connections that remain.
  for (ZK5_Resource* device : elementsOf(devices_)) delete device;
  (void)devices_.clear();
  // Deleting the set makes its connections forget it, so the deletions that follow do not reach
  // back to a freed device. The own connection is not in connections_, hence its separate delete
  // at the end.
  delete deviceSet_;
  for (ZK5_Resource* connection : elementsOf(connections_)) delete connection;
  (void)connections_.clear();
  delete ownConnection_;
}

ZK5_String ZK5_DataManagerResource::className() const { return ZK5_String("ZK5_Resource"); }

ZK5_DataManager* ZK5_DataManagerResource::make(ZK5_NodeEntity& node, const ZK5_String& name) {
  return new ZK5_DataManagerResource(&node, name);
}

// Hands the node code and the template manager the function pointers through which they create
// this layer's objects, so it has to run before such objects are needed.
void ZK5_registerDataManagers() {
  ZK5_NodeEntity::registerDataManagerMaker(&ZK5_DataManagerResource::make);
  ZK5_templateManager()->setDeviceLayerClasses(ZK5_deviceLayerTemplateClasses());
}

namespace {

// The template manager's order: connection, logical, physical, set, direct, KVRT, MMS, variable.
template <typename Kind>
ZK5_Resource* makeTemplate(ZK5_DataManager* context, const ZK5_String& name) {
  return new Kind(context, name);
}
using TemplateMaker = ZK5_Resource* (*)(ZK5_DataManager* context, const ZK5_String& name);
// The index is the template manager's number, so order matters: 0 makes a connection, 1 a logical
// device, 7 a variable. An entry left out would be a null pointer that makeDeviceLayerTemplate
// then calls.
constexpr TemplateMaker kTemplateMakers[ZK5_TemplateManager::kDeviceLayerTemplateCount] = {
    &makeTemplate<ZK5_ConnectionResource>,  &makeTemplate<ZK5_LogicalDeviceResource>,
    &makeTemplate<ZK5_PhysicalDeviceResource>, &makeTemplate<ZK5_SetOfDevicesResource>,
    &makeTemplate<ZK5_DirectDeviceResource>, &makeTemplate<ZK5_KVRTDeviceResource>,
    &makeTemplate<ZK5_MMSDeviceResource>,   &makeTemplate<ZK5_VariableResource>,
};

// The templates belong to the node's default data manager: their requests go where its own
// resources' go, and a variable template sits on its connection.
ZK5_Resource* makeDeviceLayerTemplate(uint16_t index, const ZK5_String& name, ZK5_NodeEntity& node) {
  if (index >= ZK5_TemplateManager::kDeviceLayerTemplateCount) return nullptr;
  ZK5_DataManager* dataManager = node.dataManagerFor(0, 0);
  if (dataManager == nullptr) return nullptr;
  return kTemplateMakers[index](dataManager, name);
}

void deleteTemplateDefinition(ZK5_Resource& made) { (void)static_cast<ZK5_PLXMResource&>(made).remove(); }

int16_t templateDeviceKind(ZK5_Resource& made) { return static_cast<ZK5_PLXMDeviceResource&>(made).getDeviceType(); }

}  // namespace

ZK5_DeviceLayerTemplateClasses ZK5_deviceLayerTemplateClasses() {
  ZK5_DeviceLayerTemplateClasses classes;
  classes.make = &makeDeviceLayerTemplate;
  classes.deleteDefinition = &deleteTemplateDefinition;
  classes.devices = ZK5_PLXMDeviceResource::typeObject();
  classes.deviceKind = &templateDeviceKind;
  return classes;
}

bool ZK5_DataManagerResource::isDefaultDataManager() const {
  return node_ != nullptr && node_->heldDataManager(0) == this;
}

// --- State ---

bool ZK5_DataManagerResource::startAndWait() {
  // Starts the data manager and polls for it at most twice, pausing before each read. If the start
  // fails, its event is dropped and false comes back at once.
  const uint32_t before = errorCount();
  (void)start();
  if (errorCount() > before) {
    dropSince(before);
    return false;
  }
  for (int pause = 0; pause < 2; ++pause) {
    ZK5_clockPause(kStartPauseMs);
    (void)readNoLock();
    if (isActive() != 0) return true;
  }
  return false;
}

bool ZK5_DataManagerResource::defaultOneIsDown() {
  if (node_ == nullptr || isDefaultDataManager()) return false;
  ZK5_DataManager* defaultOne = node_->dataManagerFor(0, 0);
  return defaultOne != nullptr && defaultOne != this && defaultOne->dataManagerResource().isActive() == 0;
}

// The state moves to kConnected only when connect leaves no new event. A failure is dropped and
// the state stays as it was; refresh and refreshAll list more than the own resources only in
// kConnected.
void ZK5_DataManagerResource::connectOwnConnection() {
  ZK5_ConnectionResource* own = connection();
  if (own == nullptr) return;
  const uint32_t before = errorCount();
  (void)own->connect();
  if (errorCount() > before) {
    dropSince(before);
    return;
  }
  state_ = kConnected;
}

// Walks the state upwards, later steps overwriting earlier ones: defined if one of three validity
// flags is set, running if active or successfully started, connected at the end. Calling this can
// therefore start a data manager that is down.
ZK5_ReturnCode ZK5_DataManagerResource::refreshState() {
  ZK5_ReturnCode rc = readNoLock();
  if ((flags() & (ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid |
                  ZK5_ResourceFlags::kHeaderValid)) != 0) {
    state_ = kDefined;
  }
  if (isActive() != 0) {
    state_ = kRunning;
  } else if (startAndWait()) {
    state_ = kRunning;
  }
  // A card's data manager is started once more while the node's default one is down.
  if ((node_ != nullptr && node_->isOnCard()) || processorType() != 0 || cardNumber() != 0) {
    if (defaultOneIsDown() && startAndWait()) state_ = kRunningAfterRestart;
  }
  connectOwnConnection();
  return rc;
}

// The lighter check between loads: it works from the flags already held and starts nothing, but it
// does try to connect.
ZK5_ReturnCode ZK5_DataManagerResource::checkState() {
  if ((flags() & (ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid |
                  ZK5_ResourceFlags::kHeaderValid)) != 0) {
    state_ = kDefined;
  }
  if (isActive() != 0) state_ = kRunning;
  connectOwnConnection();
  return ZK5_ReturnCode();
}

// --- Own resources ---

ZK5_PLXMDeviceResource* ZK5_DataManagerResource::deviceSet() {
  if (deviceSet_ != nullptr) return deviceSet_;
  // Builds the set's name from the part before the first dot and the node's name. DM1.C2 on node
  // N7 gives DM1.N7; DM1 without a dot gives the same, as find then returns npos and substr takes
  // the whole name.
  const std::string own = static_cast<const char*>(getName().text());
  std::string name = own.substr(0, own.find('.'));
  name += '.';
  if (node_ != nullptr) name += static_cast<const char*>(node_->name());
  // Stored before the read, so that calls to deviceSet() nested in the read or the write get this
  // object rather than make a second one.
  deviceSet_ = new ZK5_SetOfDevicesResource(this, ZK5_String(name.c_str()));
  const uint32_t before = errorCount();
  (void)deviceSet_->readNoLock();
  if (errorCount() > before) {
    // The data manager does not know its set of devices yet: it gets it defined.
    dropSince(before);
    deviceSet_->setPhysicalName(ZK5_String(name.c_str()));
    const uint32_t beforeWrite = errorCount();
    (void)deviceSet_->writeRuntime();
    dropSince(beforeWrite);
  }
  return deviceSet_;
}

// Goes through the set of devices, so the first call may create both the set and its connection;
// later calls return the kept pointer.
ZK5_ConnectionResource* ZK5_DataManagerResource::connection() {
  if (ownConnection_ == nullptr) ownConnection_ = deviceSet()->connection();
  return ownConnection_;
}

ZK5_RequestConnection* ZK5_DataManagerResource::requestConnection() { return connection(); }

// The own connection is compared first because it is not in the tree. Null means that the name is
// unknown.
ZK5_ConnectionResource* ZK5_DataManagerResource::findConnection(const ZK5_String& name) {
  ZK5_ConnectionResource* own = connection();
  const ZK5_PLXMResourceName key(name);
  if (own != nullptr && own->getName() == key) return own;
  ZK5_Resource* found = nullptr;
  if (connections_.findKey(key)) (void)connections_.current(found);
  return static_cast<ZK5_ConnectionResource*>(found);
}

ZK5_Resource* ZK5_DataManagerResource::findNamesake(const ZK5_Resource& like, const ZK5_String& name) {
  if (like.classId() == ZK5_ConnectionResource::typeObject()) return findConnection(name);
  if (like.classId() == ZK5_VariableResource::typeObject()) {
    // A variable's name is its connection's to give: look there only, when it is one of ours.
    ZK5_ConnectionResource* connection = static_cast<const ZK5_VariableResource&>(like).heldConnection();
    // A variable without a connection, or on another data manager's connection, has no namesake to
    // be found here.
    if (connection == nullptr || connection->heldContext() != static_cast<ZK5_DataManager*>(this)) return nullptr;
    ZK5_ResourceTree& variables = connection->variables();
    ZK5_Resource* found = nullptr;
    if (variables.findKey(ZK5_PLXMResourceName(name))) (void)variables.current(found);
    return found;
  }
  return findDevice(name);
}

ZK5_Resource* ZK5_DataManagerResource::findDevice(const ZK5_String& name) {
  ZK5_PLXMDeviceResource* set = deviceSet();
  const ZK5_PLXMResourceName key(name);
  if (set->getName() == key) return set;
  ZK5_Resource* found = nullptr;
  if (devices_.findKey(key)) (void)devices_.current(found);
  return found;
}

void ZK5_DataManagerResource::addResource(ZK5_Resource& resource) {
  if (resource.classId() == ZK5_PLXMDeviceResource::typeObject()) {
    (void)devices_.insert(&resource);
  } else if (resource.classId() == ZK5_ConnectionResource::typeObject()) {
    (void)connections_.insert(&resource);
  } else if (resource.classId() == ZK5_VariableResource::typeObject()) {
    static_cast<ZK5_VariableResource&>(resource).connection()->addVariable(resource);
  } else {
    raiseInternalError(kLineAddOtherKind);
  }
}

void ZK5_DataManagerResource::removeResource(ZK5_Resource& resource) {
  ZK5_ResourceTree* tree = nullptr;
  if (resource.classId() == ZK5_PLXMDeviceResource::typeObject()) {
    tree = &devices_;
  } else if (resource.classId() == ZK5_ConnectionResource::typeObject()) {
    tree = &connections_;
  } else if (resource.classId() == ZK5_VariableResource::typeObject()) {
    static_cast<ZK5_VariableResource&>(resource).connection()->removeVariable(resource);
    return;
  } else {
    raiseInternalError(kLineRemoveOtherKind);
  }
  (void)takeOut(*tree, resource);
  // Has to follow takeOut: moving variables makes the device look for its connection by name, and
  // it could find this one while it was still in the tree.
  if (tree == &connections_) static_cast<ZK5_ConnectionResource&>(resource).releaseVariables();
  if (auto* parent = owner()) (void)parent->objectChanged(&resource);
  // Its windows may still be running code: it goes at the next quiet moment.
  ZK5_queueForDeletion(&resource);
}

// --- Loading ---

template <typename Request, typename Found>
ZK5_ReturnCode ZK5_DataManagerResource::load(uint16_t kind, ZK5_ResourceTree& tree, Found&& found, bool haltGone) {
  // Time and flag are set before the browse, so a failed load also counts and refresh does not
  // repeat it until kLoadAge has passed.
  lastLoadMs_ = nowMs();
  loaded_ = true;
  ZK5_ReturnCode rc;
  ZK5_RequestInterface rqi(connection());
  std::vector<ZK5_String> names;
  const uint32_t before = errorCount();
  (void)rqi.browse(kind, names);
  const uint16_t code = ZK5_newEventCode(before);
  // These codes stand for an empty list, and the sweep below then removes what is held. Another
  // failure returns before the sweep, so held resources survive an incomplete browse.
  if (code == ZK5_DM_RC_NONE_OF_KIND || code == ZK5_DM_RC_NOT_RUNNING) {
    dropSince(before);
  } else if (code != 0) {
    return rc;
  }
  for (const ZK5_String& name : names) {
    if (ZK5_DataManager::isDataManagerName(name) != 0) continue;
    Request request;
    request.setContext(this);
    request.setName(name);
    const uint32_t beforeRead = errorCount();
    (void)rqi.readDefinition(request);
    if (errorCount() > beforeRead) {
      dropSince(beforeRead);
      continue;
    }
    ZK5_Resource* resource = nullptr;
    if (tree.findKey(ZK5_PLXMResourceName(name))) (void)tree.current(resource);
    if (resource != nullptr) {
      static_cast<ZK5_PLXMResource*>(resource)->setNameFromRequest(request);
    } else {
      // The callback has to insert what it returns into the same tree; otherwise the sweep would
      // not clear its mark.
      resource = found(request);
      if (resource == nullptr) continue;
    }
    resource->setFlag(kSeen);
  }
  // With A and B held and a browse giving B and C, B and C only lose their mark here. A leaves the
  // tree, is halted or has its variables released, and is queued for deletion.
  for (ZK5_Resource* resource : elementsOf(tree)) {
    if (resource->hasFlags(kSeen)) {
      resource->clearFlag(kSeen);
      continue;
    }
    (void)takeOut(tree, *resource);
    if (auto* parent = owner()) (void)parent->objectChanged(resource);
    const uint32_t beforeRelease = errorCount();
    // haltGone also tells the type: false is passed for the connection tree, and the cast depends
    // on that.
    if (haltGone) {
      (void)resource->halt();
    } else {
      static_cast<ZK5_ConnectionResource*>(resource)->releaseVariables();
    }
    while (errorCount() > beforeRelease) ZK5_removeNewestEvent();
    ZK5_queueForDeletion(resource);
  }
  return rc;
}

ZK5_ReturnCode ZK5_DataManagerResource::loadDevices() {
  return load<ZK5_PLXMDeviceRequest>(
      ZK5_PLXMRequest::kDevice, devices_,
      [&](ZK5_PLXMDeviceRequest& request) -> ZK5_Resource* {
        ZK5_PLXMResource* made = request.createResource();
        if (made == nullptr) return nullptr;
        auto* device = static_cast<ZK5_PLXMDeviceResource*>(made);
        // Read here as well: the definition names its kind's fields.
        device->adoptDefinition(request.clone());
        // A refused insertion means the name is taken; the new device has no other owner and is
        // deleted here.
        if (!devices_.insert(device)) {
          delete device;
          return nullptr;
        }
        // This follows the insertion on purpose: a new connection's constructor finds its device
        // by name in the tree, and its device link would stay empty otherwise.
        const int16_t kind = request.deviceType();
        // A logical device and a set of devices bring their connection.
        if (kind == ZK5_PLXMDeviceRequest::kLogical || kind == ZK5_PLXMDeviceRequest::kSetOfDevices) {
          (void)device->connection();
        }
        return device;
      },
      true);
}

ZK5_ReturnCode ZK5_DataManagerResource::loadConnections() {
  return load<ZK5_ConnectionRequest>(
      ZK5_PLXMRequest::kConnection, connections_,
      [&](ZK5_ConnectionRequest& request) -> ZK5_Resource* {
        auto* connection = static_cast<ZK5_ConnectionResource*>(request.createResource());
        connection->adoptDefinition(request.clone());
        if (!connections_.insert(connection)) {
          delete connection;
          return nullptr;
        }
        return connection;
      },
      false);
}

// --- Refreshes ---

void ZK5_DataManagerResource::list(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out, bool all,
                                   bool reload) {
  auto append = [&](ZK5_Resource* resource) {
    if (resource != nullptr && (criteria == nullptr || criteria->matches(*resource))) (void)out.append(resource);
  };
  // The two modes do not overlap: without all, the own set, the own connection and its variables
  // are listed; with all, the contents of the two trees. A full listing takes both calls.
  if (!all) {
    append(deviceSet());
    if (ZK5_ConnectionResource* own = connection()) {
      append(own);
      if (reload) {
        own->reloadAndListVariables(criteria, out);
      } else {
        own->listVariables(criteria, out);
      }
    }
    return;
  }
  for (ZK5_Resource* device : elementsOf(devices_)) append(device);
  for (ZK5_Resource* resource : elementsOf(connections_)) {
    append(resource);
    auto* each = static_cast<ZK5_ConnectionResource*>(resource);
    if (reload) {
      each->reloadAndListVariables(criteria, out);
    } else {
      each->listVariables(criteria, out);
    }
  }
}

ZK5_ReturnCode ZK5_DataManagerResource::refresh(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  ZK5_ReturnCode rc;
  // kLoadAge counts seconds, the clock milliseconds. Devices load before connections because a
  // connection's constructor looks up its device by name.
  if (!loaded_ || nowMs() - lastLoadMs_ > kLoadAge * 1000) {
    (void)refreshState();
    (void)loadDevices();
    (void)loadConnections();
  } else {
    (void)checkState();
  }
  out.toLast();
  list(criteria, out, false, false);
  // Without a connection the caller gets the own resources alone, and pending events are left as
  // they are.
  if (state_ != kConnected) return rc;
  list(criteria, out, true, false);
  // A connection that is down is ordinary while many are listed, so these events are not passed
  // on.
  removeTolerated({ZK5_DM_RC_NO_ANSWER, ZK5_DM_RC_NOT_CONNECTED, ZK5_DM_RC_NOT_RUNNING, ZK5_DM_RC_NO_SCOPE});
  return rc;
}

// Reloads whatever the age, but loads devices and connections only once the state is kConnected,
// whereas refresh loads them before it checks. The variables of the listed connections are browsed
// again too.
ZK5_ReturnCode ZK5_DataManagerResource::refreshAll(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) {
  ZK5_ReturnCode rc = refreshState();
  out.toLast();
  list(criteria, out, false, true);
  if (state_ != kConnected) return rc;
  (void)loadDevices();
  (void)loadConnections();
  list(criteria, out, true, true);
  removeTolerated({ZK5_DM_RC_NO_ANSWER, ZK5_DM_RC_NOT_CONNECTED, ZK5_DM_RC_NOT_RUNNING});
  return rc;
}
