/*
 * Represents the devices of the layer and the connection through which each is operated. A request
 * turns its device kind into the matching resource class; the resource then starts, stops,
 * transfers or compares over connection(), which finds, reads or defines the connection on first
 * use and caches it. Devices and connections refer to one another without owning, so either side
 * undoes the link when it goes. Writing a definition takes a live connection down first and brings
 * it up again afterwards. Failures travel as pending error events, which are removed where they
 * are expected.
 */
#include "ZK5SHDER.hpp"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "ZK5DMCLS.h"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineNoRequest = 404;
constexpr uint32_t kLineUnwritten = 324;
constexpr uint32_t kLineUnknownKind = 662;
// Defaults of a connection that a device defines for itself.
constexpr uint16_t kDefaultOutMessages = 1;
constexpr uint16_t kDefaultMaxMessageSize = 16000;
constexpr uint16_t kDefaultMaxFileBlock = 512;
constexpr uint16_t kDefaultMaxQueuedRequests = 1;

const ZK5_ClassIdentity deviceIdentity{};

// Copies the pointers out, so that a caller's loop does not depend on the tree's cursor, which
// linking and unlinking move.
std::vector<ZK5_ConnectionResource*> linkedOf(ZK5_ResourceTree& tree) {
  std::vector<ZK5_ConnectionResource*> connections;
  for (bool more = tree.first(); more; more = tree.next()) {
    ZK5_Resource* resource = nullptr;
    (void)tree.current(resource);
    connections.push_back(static_cast<ZK5_ConnectionResource*>(resource));
  }
  return connections;
}

}  // namespace

// --- The kinds ---

namespace {

// The closing 0 ends each menu: the look carries a pointer without a length.
constexpr uint16_t kLogicalMenu[] = {263, 5091, 5094, 6101, 6105, 252, 253, 254, 255, 0};
constexpr uint16_t kOtherMenu[] = {5091, 5094, 0};

constexpr ZK5_DeviceKindLook kSetOfDevicesLook{
    {"ZK5_SetOfDevicesResourceFolderElement", 1019, 1555, kOtherMenu}, "ZK5_SetOfDevicesResourceRSSDNB", 1197};
constexpr ZK5_DeviceKindLook kLogicalLook{
    {"ZK5_LogicalDeviceResourceFolderElement", 1015, 1554, kLogicalMenu}, "ZK5_LogicalDeviceResourceRSLDNB", 1118};
constexpr ZK5_DeviceKindLook kPhysicalLook{
    {"ZK5_PhysicalDeviceResourceFolderElement", 1018, 1559, kOtherMenu}, "ZK5_PhysicalDeviceResourceRSPDNB", 1175};
constexpr ZK5_DeviceKindLook kDirectLook{
    {"ZK5_DirectDeviceResourceFolderElement", 1014, 1557, kOtherMenu}, "ZK5_DirectDeviceResourceRSDPNB", 1105};
constexpr ZK5_DeviceKindLook kKVRTLook{
    {"ZK5_KVRTDeviceResourceFolderElement", 1016, 1558, kOtherMenu}, "ZK5_KVRTDeviceResourceRSLPNB", 1127};
constexpr ZK5_DeviceKindLook kMMSLook{
    {"ZK5_MMSDeviceResourceFolderElement", 1017, 1556, kOtherMenu}, "ZK5_MMSDeviceResourceRSMPNB", 1129};

}  // namespace

// An unknown kind falls back to the MMS look, so a look is found whatever the definition says.
// createResource, by contrast, makes no object for such a kind.
const ZK5_DeviceKindLook& ZK5_deviceKindLook(int16_t kind) {
  switch (kind) {
    case ZK5_PLXMDeviceRequest::kSetOfDevices: return kSetOfDevicesLook;
    case ZK5_PLXMDeviceRequest::kLogical: return kLogicalLook;
    case ZK5_PLXMDeviceRequest::kPhysical: return kPhysicalLook;
    case ZK5_PLXMDeviceRequest::kDirect: return kDirectLook;
    case ZK5_PLXMDeviceRequest::kKVRT: return kKVRTLook;
    default: return kMMSLook;
  }
}

// --- ZK5_PLXMDeviceRequest ---

const ZK5_PLXMField ZK5_PLXMDeviceRequest::kFields[kFieldCount] = {
    {0, 8, 4, true},    {4, 12, 2, false},  {6, 14, 4, true},   {10, 18, 4, true},  {14, 22, 4, true},
    {18, 26, 2, false}, {20, 28, 1, false}, {21, 29, 1, false}, {22, 30, 1, false}, {23, 31, 1, false},
    {24, 32, 4, true},  {28, 36, 2, false}, {30, 38, 4, true},  {34, 42, 2, false}, {36, 44, 2, false},
    {38, 46, 2, false}};

ZK5_PLXMDeviceRequest::ZK5_PLXMDeviceRequest()
    : ZK5_PLXMFieldRequest(kFields, kFieldCount, kRecordSize, kDefinitionSize, kNameSlot) {}

ZK5_PLXMRequest* ZK5_PLXMDeviceRequest::clone() const {
  auto* copy = new ZK5_PLXMDeviceRequest;
  copy->copyDefinition(*this);
  return copy;
}

// The kind in the definition picks the class. An unknown kind leaves an internal error pending,
// with the kind as its OS code, and yields null, which the caller must check.
ZK5_PLXMResource* ZK5_PLXMDeviceRequest::createResource() {
  switch (deviceType()) {
    case kSetOfDevices: return new ZK5_SetOfDevicesResource(context(), this);
    case kLogical: return new ZK5_LogicalDeviceResource(context(), this);
    case kPhysical: return new ZK5_PhysicalDeviceResource(context(), this);
    case kDirect: return new ZK5_DirectDeviceResource(context(), this);
    case kKVRT: return new ZK5_KVRTDeviceResource(context(), this);
    case kMMS: return new ZK5_MMSDeviceResource(context(), this);
    default: break;
  }
  // The layer's data: the loader skips the name, the shell goes on.
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHDER"), kLineUnknownKind);
  rc.setMessageNumber(ZK5_message("internalError"));
  rc.setOSReturnCode(deviceType());
  return nullptr;
}

// --- ZK5_PLXMDeviceResource ---

ZK5_PLXMDeviceResource::ZK5_PLXMDeviceResource(ZK5_DataManager* context, ZK5_PLXMRequest* request)
    : ZK5_PLXMResource(context, request) {
  if (request != nullptr) setNameFromRequest(*request);
}

ZK5_PLXMDeviceResource::ZK5_PLXMDeviceResource(ZK5_DataManager* context, const ZK5_String& name)
    : ZK5_PLXMResource(context, name) {
  setName(name);
}

ZK5_PLXMDeviceResource::~ZK5_PLXMDeviceResource() {
  // Only the links go: the halt belongs to the sweeps and removals that come before.
  for (ZK5_ConnectionResource* connection : linkedOf(linked_)) {
    // A connection may have moved to another device meanwhile, and that newer link must stay.
    if (connection->device() == this) connection->forgetDevice();
  }
  (void)linked_.clear();
}

ZK5_ClassId ZK5_PLXMDeviceResource::typeObject() { return &deviceIdentity; }

ZK5_PLXMRequest* ZK5_PLXMDeviceResource::createRequest() {
  auto* request = new ZK5_PLXMDeviceRequest;
  request->setContext(getContext());
  return request;
}

ZK5_PLXMDeviceRequest& ZK5_PLXMDeviceResource::request() {
  auto* held = static_cast<ZK5_PLXMDeviceRequest*>(heldDefinition());
  if (held == nullptr) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("ZK5SHDER"), kLineNoRequest);
    excp_raise(2);
  }
  return *held;
}

ZK5_String ZK5_PLXMDeviceResource::getDeviceName() { return request().recordText(ZK5_PLXMDeviceRequest::kNameSlot); }

// Links without taking ownership. Linking a connection that is already in the tree changes
// nothing; connection() relies on this, since a new connection's constructor may have linked it
// before.
void ZK5_PLXMDeviceResource::linkConnection(ZK5_ConnectionResource& connection) { (void)linked_.insert(&connection); }

// Clears the cached pointer as well as the tree entry, so the next connection() call looks the
// connection up afresh. The tree entry goes only if it is this object and not a namesake.
void ZK5_PLXMDeviceResource::unlinkConnection(ZK5_ConnectionResource& connection) {
  if (connection_ == &connection) connection_ = nullptr;
  ZK5_Resource* held = nullptr;
  if (linked_.findKey(connection.getName()) && linked_.current(held) && held == &connection) {
    (void)linked_.removeCurrent();
  }
}

// Tries the cached pointer, then the data manager's object of the same name, then a definition
// read from the layer, and at last defines one here with default values. For a device X, both the
// connection's name and its device name are X.
ZK5_ConnectionResource* ZK5_PLXMDeviceResource::connection() {
  if (connection_ != nullptr) return connection_;
  auto* dataManager = dynamic_cast<ZK5_DataManagerResource*>(getContext());
  const ZK5_String& name = getName().text();
  // One object per connection: the data manager's, when it has it already.
  if (dataManager != nullptr) {
    // The data manager's own set of devices skips the lookup: findConnection asks for the data
    // manager's connection, which leads back to this method and would recurse.
    ZK5_ConnectionResource* known = dataManager->deviceSet() == this ? nullptr : dataManager->findConnection(name);
    if (known != nullptr) {
      connection_ = known;
      linkConnection(*known);
      return known;
    }
  }
  ZK5_ConnectionRequest request;
  request.setContext(getContext());
  request.setName(name);
  request.setText(ZK5_ConnectionRequest::kDeviceName, name);
  // For the same reason the own set reads without a connection: requestConnection() would come
  // back here through deviceSet()->connection().
  const bool ownSet = dataManager != nullptr && dataManager->deviceSet() == this;
  ZK5_RequestInterface rqi(ownSet ? nullptr : getContext()->requestConnection());
  ZK5_ReturnCodeScope scope;
  (void)rqi.readDefinition(request);
  bool defined = false;
  // A failed read is taken as not yet defined: its event goes, four defaults are filled in, and
  // the connection is defined in the layer.
  if (scope.newEventCount() != 0) {
    ZK5_removeNewestEvent();
    request.setValue(ZK5_ConnectionRequest::kOutMessages, kDefaultOutMessages);
    request.setValue(ZK5_ConnectionRequest::kMaxMessageSize, kDefaultMaxMessageSize);
    request.setValue(ZK5_ConnectionRequest::kMaxFileBlock, kDefaultMaxFileBlock);
    request.setValue(ZK5_ConnectionRequest::kMaxQueuedRequests, kDefaultMaxQueuedRequests);
    // Its failure stays pending; the connection stands for the definition all the same.
    (void)rqi.service35then2(request);
    defined = true;
  }
  auto* made = new ZK5_ConnectionResource(getContext(), &request);
  made->adoptDefinition(request.clone());
  made->setMadeByDevice();
  connection_ = made;
  linkConnection(*made);
  // The own set's connection stays out of the tree; the data manager keeps and deletes it
  // separately.
  if (dataManager != nullptr && !ownSet) {
    if (!dataManager->connections().insert(made)) {
      // Another object already stands for it: keep that one.
      ZK5_Resource* present = nullptr;
      (void)dataManager->connections().current(present);
      // Unlinked by hand before the delete: the destructor does so only if the data manager could
      // find this device by name, and otherwise connection_ would point at freed memory.
      unlinkConnection(*made);
      delete made;
      connection_ = static_cast<ZK5_ConnectionResource*>(present);
      linkConnection(*connection_);
      return connection_;
    }
  }
  // The owner is told when a definition was made here, not when an existing one was read.
  if (defined) {
    if (auto* parent = owner()) (void)parent->objectReshown(made);
  }
  return made;
}

// Runs one request over the device's connection. The first use may itself read or define that
// connection.
template <typename Call>
ZK5_ReturnCode ZK5_PLXMDeviceResource::overConnection(Call&& call) {
  ZK5_RequestInterface rqi(connection());
  return call(rqi);
}

ZK5_ReturnCode ZK5_PLXMDeviceResource::start() {
  return overConnection([](ZK5_RequestInterface& rqi) { return rqi.service07("", "", ""); });
}

ZK5_ReturnCode ZK5_PLXMDeviceResource::stop() {
  return overConnection([](ZK5_RequestInterface& rqi) { return rqi.service08("", "", ""); });
}

ZK5_ReturnCode ZK5_PLXMDeviceResource::upload(const ZK5_String& file) {
  return overConnection([&](ZK5_RequestInterface& rqi) { return rqi.upload(static_cast<const char*>(file)); });
}

ZK5_ReturnCode ZK5_PLXMDeviceResource::download(const ZK5_String& file, uint16_t option1, uint16_t option2) {
  return overConnection(
      [&](ZK5_RequestInterface& rqi) { return rqi.download(static_cast<const char*>(file), option1, option2); });
}

ZK5_ReturnCode ZK5_PLXMDeviceResource::compare(const ZK5_String& file) {
  return overConnection([&](ZK5_RequestInterface& rqi) { return rqi.compare(static_cast<const char*>(file)); });
}

uint16_t ZK5_PLXMDeviceResource::getStatus(ZK5_String& text) {
  ZK5_RequestInterface rqi(connection());
  return rqi.getStatus(text);
}

// Halts the linked connections and returns a fresh code: failures stay in the pending list, where
// load() looks for them when it removes a device.
ZK5_ReturnCode ZK5_PLXMDeviceResource::halt() {
  for (ZK5_ConnectionResource* connection : linkedOf(linked_)) (void)connection->halt();
  return ZK5_ReturnCode();
}

// Replaces the definition in the layer while the connection is down. The order is disconnect,
// write, reconnect, and the reconnect follows a failed write too.
ZK5_ReturnCode ZK5_PLXMDeviceResource::writeRuntime() {
  // Checked first: a write that cannot happen leaves the connection as it is.
  if (heldDefinition() == nullptr) {
    ZK5_ReturnCode error;
    error.newError(0, ZK5_String("ZK5SHDER"), kLineUnwritten);
    error.setMessageNumber(ZK5_message("internalError"));
    excp_raise(2);
  }
  ZK5_ConnectionResource* over = connection();
  bool reconnect = false;
  if (over->connectionStatus() != 0) {
    // Whatever the disconnect answers, a connection that was up is brought up again after the
    // write, unless the disconnect failed for another reason (then nothing is written).
    ZK5_ReturnCodeScope scope;
    (void)over->disconnect(0);
    const uint16_t code = ZK5_newEventCode(scope.before());
    // With these two answers the link was not up in the layer, which suits the write, so the event
    // goes.
    if (code == ZK5_DM_RC_NO_ANSWER || code == ZK5_DM_RC_NOT_CONNECTED) {
      ZK5_removeNewestEvent();
    } else if (code != 0) {
      // Nothing was written; the disconnect's event stays pending and tells the caller.
      return ZK5_ReturnCode();
    }
    reconnect = true;
  }
  ZK5_ReturnCodeScope scope;
  ZK5_ReturnCode rc = ZK5_PLXMResource::writeRuntime();
  if (ZK5_newEventCode(scope.before()) == ZK5_DM_RC_REFUSED) {
    // The layer names the refused field in the OS code.
    ZK5_ErrorEvent* event = ZK5_ErrorManager::list().last();
    // For OS code 8 this prints index 7, req.port_num, a signed word at offset 26. Codes outside 1
    // to 18 print nothing.
    if (event != nullptr) dumpRequest(static_cast<uint16_t>(event->osReturnCode()));
  }
  // The answer is then the connect's; a failure of the write remains visible as a pending event.
  if (reconnect) return over->connect();
  return rc;
}

// Prints one record field for diagnosis, counted from 1, as text, signed word or unsigned byte
// according to its form letter. Empty text shows as NullString.
void ZK5_PLXMDeviceResource::dumpRequest(uint16_t field) {
  struct Dump {
    const char* label;
    uint16_t offset;
    char form;  // t text, w signed word, b unsigned byte
  };
  static constexpr Dump kDumps[18] = {
      {"req.reserve1", 0, 't'},  {"req.dev_nm", 4, 't'},
      {"req.phy_nm", 8, 't'},    {"req.dev_type", 12, 'w'},
      {"req.phy_type", 14, 't'}, {"req.subs", 18, 't'},
      {"req.residency", 22, 't'}, {"req.port_num", 26, 'w'},
      {"(ZK5_USHORT)req.parity", 28, 'b'}, {"(ZK5_USHORT)req.reserve2", 29, 'b'},
      {"(ZK5_USHORT)req.frame_sz", 30, 'b'}, {"(ZK5_USHORT)req.stop_bits", 31, 'b'},
      {"req.protocol", 32, 't'}, {"req.station_id", 36, 'w'},
      {"req.attributes", 38, 't'}, {"req.baud", 42, 'w'},
      {"req.max_unsol", 44, 'w'}, {"req.unsol_bfr_sz", 46, 'w'}};
  if (field < 1 || field > 18) return;
  const Dump& dump = kDumps[field - 1];
  ZK5_PLXMDeviceRequest& held = request();
  switch (dump.form) {
    case 't': {
      const ZK5_String value = held.recordText(dump.offset);
      std::printf("%s = %s\n", dump.label, value.length() == 0 ? "NullString" : static_cast<const char*>(value));
      break;
    }
    case 'w': std::printf("%s = %" PRId16 "\n", dump.label, ZK5_getI16(held.record(), dump.offset)); break;
    default: std::printf("%s = %u\n", dump.label, static_cast<unsigned>(ZK5_getU8(held.record(), dump.offset))); break;
  }
  std::fflush(stdout);
}
