// Data-manager resources: one data manager of the device layer on a node, as an application of the
// environment that is started when it must, with its own set of devices and connection and the
// trees of the devices and connections it reports, which it owns.
#pragma once

#include <cstdint>

#include "ZK5SHACB.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRTR.hpp"

class ZK5_ConnectionResource;
class ZK5_PLXMDeviceResource;

class ZK5_DataManagerResource final : public ZK5_ApplicationResource, public ZK5_DataManager {
 public:
  // What is known of the data manager; only kConnected changes what the refreshes list.
  enum State : uint16_t { kUnknown = 0, kDefined = 1, kRunning = 2, kRunningAfterRestart = 3, kConnected = 4 };
  // A refresh reloads what is older than this many seconds.
  static constexpr int64_t kLoadAge = 3600;
  static constexpr int64_t kStartPauseMs = 5000;

  // Reads nothing: the node entity stores it, then refreshes its state.
  ZK5_DataManagerResource(ZK5_NodeEntity* node, const ZK5_String& name);
  ~ZK5_DataManagerResource() override;

  ZK5_String className() const override;

  // --- ZK5_DataManager ---
  ZK5_Resource& dataManagerResource() override { return *this; }
  ZK5_RequestConnection* requestConnection() override;
  void addResource(ZK5_Resource& resource) override;
  void removeResource(ZK5_Resource& resource) override;
  ZK5_Resource* findDevice(const ZK5_String& name) override;
  ZK5_Resource* findNamesake(const ZK5_Resource& like, const ZK5_String& name) override;
  ZK5_ReturnCode refresh(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) override;
  ZK5_ReturnCode refreshAll(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) override;
  ZK5_ReturnCode refreshState() override;

  ZK5_ReturnCode checkState();
  ZK5_ReturnCode loadDevices();
  ZK5_ReturnCode loadConnections();

  uint16_t state() const { return state_; }
  ZK5_NodeEntity* node() const { return node_; }
  // The own set of devices, read (or defined) on first use.
  ZK5_PLXMDeviceResource* deviceSet();
  // The own connection: that of the set of devices.
  ZK5_ConnectionResource* connection();
  ZK5_ConnectionResource* findConnection(const ZK5_String& name);
  ZK5_ResourceTree& devices() { return devices_; }
  ZK5_ResourceTree& connections() { return connections_; }

  // The maker the node entity calls for a new table entry.
  static ZK5_DataManager* make(ZK5_NodeEntity& node, const ZK5_String& name);

 private:
  // Starts the data manager and waits for it to run: at most two pauses. True when it runs.
  bool startAndWait();
  // The default data manager is not running (asked only of a card's data manager).
  bool defaultOneIsDown();
  void connectOwnConnection();
  bool isDefaultDataManager() const;
  // Reads every name of the kind and sweeps what the layer no longer has.
  template <typename Request, typename Found>
  ZK5_ReturnCode load(uint16_t kind, ZK5_ResourceTree& tree, Found&& found, bool haltGone);
  // The own set and connection, or every device and connection; connections with their variables,
  // reloaded (refreshAll) or when due (refresh).
  void list(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out, bool all, bool reload);

  ZK5_NodeEntity* node_;
  uint16_t state_ = kUnknown;
  int64_t lastLoadMs_ = 0;
  bool loaded_ = false;
  ZK5_ResourceTree devices_;
  ZK5_ResourceTree connections_;
  ZK5_PLXMDeviceResource* deviceSet_ = nullptr;
  ZK5_ConnectionResource* ownConnection_ = nullptr;
};

struct ZK5_DeviceLayerTemplateClasses;

// Registers the data managers' maker with the node entity and the device-layer classes with the
// template manager.
void ZK5_registerDataManagers();
// How the template manager makes, deletes and tells apart the device layer's templates: the
// classes of the connection, the six device kinds and the variable, in the manager's order.
ZK5_DeviceLayerTemplateClasses ZK5_deviceLayerTemplateClasses();
