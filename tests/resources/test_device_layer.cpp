// The demo node's device layer: its data managers start when they must and list their set of
// devices, connections and devices; devices and connections read, write and run their commands.
#include <algorithm>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHCOR.hpp"
#include "ZK5SHDER.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEXC.hpp"
#include "resource_test_support.hpp"

namespace {

std::vector<std::string> namesOf(ZK5_List<ZK5_Resource>& list) {
  std::vector<std::string> names;
  for (ZK5_Resource* resource = list.first(); resource != nullptr; resource = list.next()) {
    names.push_back(listtest::textOf(*resource));
  }
  return names;
}

size_t callCount(uint16_t service) {
  const auto journal = ZK5_dmJournal();
  return static_cast<size_t>(std::count_if(journal.begin(), journal.end(),
                                           [&](const ZK5_DmCall& call) { return call.service == service; }));
}

class DeviceLayer : public qeltest::TypesTest {
 protected:
  std::string description() const override { return qeltest::demoDescription(); }
  const char* localNodeName() const override { return "DEMO01"; }
  void SetUp() override {
    qeltest::TypesTest::SetUp();
    ZK5_dmReset();
    ZK5_registerDataManagers();
  }
  void TearDown() override {
    qeltest::TypesTest::TearDown();
    ZK5_NodeEntity::registerDataManagerMaker(nullptr);
    ZK5_dmReset();
  }
  ZK5_DataManagerResource& defaultOne() {
    auto* dataManager = dynamic_cast<ZK5_DataManagerResource*>(node->dataManagerFor(0, 0));
    if (dataManager == nullptr) ADD_FAILURE() << "no default data manager";
    return *dataManager;
  }
};

TEST_F(DeviceLayer, TheDefaultDataManagerRunsConnectsAndListsItsDevicesAndConnections) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  EXPECT_EQ(listtest::textOf(dataManager), "ZK5DMR00.ZK5NODE");
  EXPECT_EQ(dataManager.state(), ZK5_DataManagerResource::kConnected);
  EXPECT_EQ(ZK5_clockNowMs(), 0) << "a running data manager needs no pause";

  ZK5_List<ZK5_Resource> listed;
  (void)node->refreshDataManagerFor(nullptr, listed);
  const std::vector<std::string> expected = {
      "ZK5DMR00.DEMO01", "ZK5DMR00.DEMO01", "DIRDEV1", "GARBDEV1", "KVRTDEV1", "LATEDEV1", "LOGDEV1",
      "MMSDEV1",         "PHYDEV1",         "SETDEV1", "SILDEV1",  "GARBDEV1", "NOISE",    "LATEDEV1",
      "LOGDEV1",         "COUNTS",          "FLAGS",   "TEMPS",    "TEXT1",    "SETDEV1",  "SILDEV1"};
  EXPECT_EQ(namesOf(listed), expected);
  // The factory's kinds, by dev_type.
  struct Kind {
    const char* name;
    int16_t type;
  };
  for (const Kind& kind : {Kind{"SETDEV1", 0}, Kind{"LOGDEV1", 1}, Kind{"PHYDEV1", 3}, Kind{"DIRDEV1", 4},
                           Kind{"KVRTDEV1", 5}, Kind{"MMSDEV1", 6}}) {
    auto* device = dynamic_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String(kind.name)));
    ASSERT_NE(device, nullptr) << kind.name;
    EXPECT_EQ(device->getDeviceType(), kind.type) << kind.name;
    EXPECT_EQ(device->classId(), ZK5_PLXMDeviceResource::typeObject());
  }
  auto* physical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("PHYDEV1")));
  EXPECT_EQ(std::string(physical->getPhysicalName()), "COM3");
  EXPECT_EQ(physical->getBaudRate(), 19200);
  EXPECT_EQ(physical->getParity(), 2);
  // One object per connection: the logical device's is the data manager's.
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  EXPECT_EQ(logical->connection(), dataManager.findConnection(ZK5_String("LOGDEV1")));
  EXPECT_EQ(dataManager.findConnection(ZK5_String("LOGDEV1"))->device(), logical);
}

TEST_F(DeviceLayer, ARefreshWithinTheHourBrowsesNothing) {
  ZK5_List<ZK5_Resource> first;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, first);
  // Devices, connections, and both scopes of the six connections' variables.
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 14u);
  ZK5_dmClearJournal();
  ZK5_clockAdvance(3599 * 1000);
  ZK5_List<ZK5_Resource> second;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, second);
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 0u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_READ_DEVICE), 0u);
  EXPECT_EQ(namesOf(second), namesOf(first));
  ZK5_clockAdvance(2 * 1000);
  ZK5_List<ZK5_Resource> third;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, third);
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 14u);
}

TEST_F(DeviceLayer, ACardsDataManagerIsStartedAndWaitedForAndTheDefaultOneMadeOnce) {
  auto* card = dynamic_cast<ZK5_DataManagerResource*>(node->dataManagerFor(1, 1));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(listtest::textOf(*card), "ZK5DMR11.ZK5CARD");
  // It runs three seconds after its start: one pause of five.
  EXPECT_GE(card->state(), ZK5_DataManagerResource::kRunning);
  EXPECT_EQ(ZK5_clockNowMs(), 5000);
  ZK5_DataManager* defaultOne = node->heldDataManager(0);
  ASSERT_NE(defaultOne, nullptr);
  EXPECT_EQ(node->dataManagerFor(0, 0), defaultOne);
  EXPECT_EQ(node->dataManagerFor(1, 1), card);
}

TEST_F(DeviceLayer, ABrowseThatFindsNoneDeletesEveryDeviceButTheOwnSetAndConnection) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  ASSERT_NE(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
  ZK5_PLXMDeviceResource* ownSet = dataManager.deviceSet();
  ZK5_ConnectionResource* own = dataManager.connection();
  watcher.heard.clear();
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_NONE_OF_KIND, 0, 1);
  EXPECT_EQ(dataManager.loadDevices().errorCount(), 0u);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_TRUE(dataManager.devices().isEmpty());
  EXPECT_EQ(std::count_if(watcher.heard.begin(), watcher.heard.end(),
                          [](const std::string& line) { return line.rfind("changed: ", 0) == 0; }),
            9);
  EXPECT_EQ(dataManager.findDevice(ZK5_String("ZK5DMR00.DEMO01")), ownSet);
  EXPECT_EQ(dataManager.connection(), own);
  ZK5_deleteQueuedObjects();

  // Another browse failure keeps what there is.
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_BAD_REQUEST, 0, 1);
  (void)dataManager.loadDevices();
  EXPECT_NE(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_BAD_REQUEST});
}

TEST_F(DeviceLayer, AnUnknownDeviceKindMakesNothingAndEndsNothing) {
  for (int16_t type : {2, 7, -1}) {
    ZK5_PLXMDeviceRequest request;
    request.setValue(ZK5_PLXMDeviceRequest::kDeviceType, static_cast<uint16_t>(type));
    EXPECT_EQ(request.createResource(), nullptr) << type;
    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, "ZK5SHDER");
    EXPECT_EQ(events[0].line, 662u);
    EXPECT_EQ(events[0].message, 40000);
    coretest::clearEvents();
  }
}

TEST_F(DeviceLayer, AConnectionConnectsOnceAndDisconnectsQuietlyWhenItWasNotConnected) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  struct Added final : ZK5_Object {
    ZK5_ReturnCode objectAdded(ZK5_Object*) override {
      ++count;
      return ZK5_ReturnCode();
    }
    int count = 0;
  } added;
  node->addObserver(&added);
  ZK5_ConnectionResource connection(&dataManager, ZK5_String("LATEDEV1"));
  ASSERT_EQ(connection.connect().errorCount(), 0u);
  ASSERT_EQ(connection.connect().errorCount(), 0u);
  EXPECT_EQ(connection.getStatus(), 1);
  EXPECT_EQ(added.count, 1);
  EXPECT_EQ(connection.isInUse(), 1);
  ASSERT_EQ(connection.disconnect(0).errorCount(), 0u);
  EXPECT_EQ(connection.getStatus(), 0);
  EXPECT_EQ(added.count, 2);
  // The layer says it is not connected: no failure while the shell thinks so too.
  ZK5_dmInjectFault(ZK5_DM_DISCONNECT, ZK5_DM_RC_NOT_CONNECTED, 0, 1);
  (void)connection.disconnect(0);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(added.count, 2);
  // While it is connected the same answer is a failure.
  ASSERT_EQ(connection.connect().errorCount(), 0u);
  ZK5_dmInjectFault(ZK5_DM_DISCONNECT, ZK5_DM_RC_NOT_CONNECTED, 0, 1);
  (void)connection.disconnect(0);
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_NOT_CONNECTED});
  node->removeObserver(&added);
}

TEST_F(DeviceLayer, ADeviceWriteTakesItsConnectionDownAndUpAgain) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ASSERT_NE(logical, nullptr);
  ASSERT_EQ(logical->readNoLock().errorCount(), 0u);
  ZK5_ConnectionResource* connection = logical->connection();
  ASSERT_EQ(connection->connect().errorCount(), 0u);
  logical->setStationId(7);
  ZK5_dmClearJournal();
  EXPECT_EQ(logical->writeRuntime().errorCount(), 0u);
  std::vector<uint16_t> services;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) services.push_back(call.service);
  EXPECT_EQ(services, (std::vector<uint16_t>{ZK5_DM_DISCONNECT, ZK5_DM_SVC_DELETE_DEVICE, ZK5_DM_SVC_ADD_DEVICE,
                                             ZK5_DM_CONNECT}));
  EXPECT_EQ(connection->getStatus(), 1);
  ASSERT_EQ(logical->readNoLock().errorCount(), 0u);
  EXPECT_EQ(logical->getStationId(), 7);
}

TEST_F(DeviceLayer, ARefusedFieldIsPrintedByItsNumber) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  auto* physical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("PHYDEV1")));
  ASSERT_EQ(physical->readNoLock().errorCount(), 0u) << coretest::pendingEvents().at(0).code << " "
                                                     << coretest::pendingEvents().at(0).line;
  struct Case {
    uint16_t field;
    const char* line;
  };
  for (const Case& c : {Case{8, "req.port_num = 3\n"}, Case{9, "(ZK5_USHORT)req.parity = 2\n"}, Case{19, ""}}) {
    ZK5_dmInjectFault(ZK5_DM_SVC_ADD_DEVICE, ZK5_DM_RC_REFUSED, c.field, 1);
    testing::internal::CaptureStdout();
    (void)physical->writeRuntime();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    coretest::clearEvents();
  }
}

TEST_F(DeviceLayer, AMissingConnectionIsDefinedWithTheDefaultsAndAnnouncedOnce) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ZK5_LogicalDeviceResource device(&dataManager, ZK5_String("NEWDEV"));
  watcher.heard.clear();
  ZK5_dmClearJournal();
  ZK5_ConnectionResource* connection = device.connection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(callCount(ZK5_DM_SVC_ADD_CONNECTION), 1u);
  EXPECT_EQ(connection->outMessages(), 1);
  EXPECT_EQ(connection->maxMessageSize(), 16000);
  EXPECT_EQ(connection->maxFileBlock(), 512);
  EXPECT_EQ(connection->maxQueuedRequests(), 1);
  EXPECT_EQ(watcher.heard, std::vector<std::string>{"reshown: NEWDEV"});
  ZK5_dmClearJournal();
  EXPECT_EQ(device.connection(), connection);
  EXPECT_TRUE(ZK5_dmJournal().empty());
  EXPECT_EQ(dataManager.findConnection(ZK5_String("NEWDEV")), connection) << "the data manager keeps it";
}

TEST_F(DeviceLayer, StartAndStopSendThreeEmptyTextsOverTheDevicesConnection) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ZK5_dmClearJournal();
  EXPECT_EQ(logical->start().errorCount(), 0u);
  EXPECT_EQ(logical->stop().errorCount(), 0u);
  std::vector<std::string> destinations;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) {
    if (call.service == ZK5_DM_SVC_START || call.service == ZK5_DM_SVC_STOP) destinations.push_back(call.destination);
  }
  EXPECT_EQ(destinations, (std::vector<std::string>{"LOGDEV1", "LOGDEV1"}));
  ZK5_String text;
  EXPECT_NE(logical->getStatus(text), ZK5_RequestInterface::kNoStatus);
}

TEST_F(DeviceLayer, TextsLongerThanTheBuffersGrowThemAndAClonesTextsAreItsOwn) {
  ZK5_PLXMDeviceRequest request;
  const std::string longText(250, 'A');
  request.setText(ZK5_PLXMDeviceRequest::kAttributes, ZK5_String(longText.c_str()));
  EXPECT_EQ(std::string(request.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  EXPECT_GE(request.bufferSize(), 251);
  std::unique_ptr<ZK5_PLXMRequest> copy(request.clone());
  auto& cloned = static_cast<ZK5_PLXMDeviceRequest&>(*copy);
  EXPECT_EQ(std::string(cloned.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  request.setText(ZK5_PLXMDeviceRequest::kAttributes, ZK5_String("B"));
  EXPECT_EQ(std::string(cloned.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  EXPECT_EQ(cloned.nameObject().text().length(), 0) << "a clone has no name";
  // A smaller size never shrinks the buffers.
  request.resetBuffers(50);
  EXPECT_GE(request.bufferSize(), 251);
}

}  // namespace
