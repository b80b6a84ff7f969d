// The demo node's device layer: its data managers start when they must and list their set of
// devices, connections and devices; devices and connections read, write and run their commands.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHCOR.hpp"
#include "ZK5SHDER.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRVR.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5ENVPOST.h"
#include "resource_test_support.hpp"
#include "../core/wire_layout.hpp"

namespace {

// Steps the list with its own cursor, first() and then next() until null, which is why the list is
// not const. Order and duplicates are kept, and some listings below rely on both.
std::vector<std::string> namesOf(ZK5_List<ZK5_Resource>& list) {
  std::vector<std::string> names;
  for (ZK5_Resource* resource = list.first(); resource != nullptr; resource = list.next()) {
    names.push_back(listtest::textOf(*resource));
  }
  return names;
}

// Counts the calls made since the journal was last cleared, failed ones included, as the return
// code is not looked at. A test that wants the traffic of one step must clear the journal just
// before it.
size_t callCount(uint16_t service) {
  const auto journal = ZK5_dmJournal();
  return static_cast<size_t>(std::count_if(journal.begin(), journal.end(),
                                           [&](const ZK5_DmCall& call) { return call.service == service; }));
}

// Fixture for the demo node with a device layer that is reset around each test. The tests reach
// the layer through the node's data managers and judge the outcome by the layer's journal, the
// simulated clock and the pending events.
class DeviceLayer : public qeltest::TypesTest {
 protected:
  std::string description() const override { return qeltest::demoDescription(); }
  const char* localNodeName() const override { return "DEMO01"; }
  void SetUp() override {
    // The base fixture is set up first; then the layer is reset and the data manager classes are
    // registered, before a test asks the node for its first data manager.
    qeltest::TypesTest::SetUp();
    ZK5_dmReset();
    ZK5_registerDataManagers();
  }
  void TearDown() override {
    // The base is torn down while the maker and the layer are still in place. The null maker then
    // withdraws the registration, and the second reset keeps this test's layer state from the next
    // one.
    qeltest::TypesTest::TearDown();
    ZK5_NodeEntity::registerDataManagerMaker(nullptr);
    ZK5_dmReset();
  }
  // Asking for (0, 0) makes the data manager if the node holds none yet and brings it up, so the
  // first call in a test causes layer traffic and may move the clock. Tests that count calls
  // therefore clear the journal after it.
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
  // The data manager's own set and connection share one name and lead the list. The nine devices
  // follow, DIRDEV1 to SILDEV1, then the connections, each with its variables right behind it:
  // NOISE after GARBDEV1, and COUNTS to TEXT1 after LOGDEV1. That is why LOGDEV1 and others appear
  // twice.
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
    // The device classes share one type object, so the class id cannot tell a logical device from
    // a physical one; getDeviceType has to.
    EXPECT_EQ(device->classId(), ZK5_PLXMDeviceResource::typeObject());
  }
  // A static cast is enough, as the loop above has already found PHYDEV1 by a dynamic cast to the
  // same class.
  auto* physical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("PHYDEV1")));
  EXPECT_EQ(std::string(physical->getPhysicalName()), "COM3");
  EXPECT_EQ(physical->getBaudRate(), 19200);
  EXPECT_EQ(physical->getParity(), 2);
  // One object per connection: the logical device's is the data manager's.
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  EXPECT_EQ(logical->connection(), dataManager.findConnection(ZK5_String("LOGDEV1")));
  // The tie is checked from both ends by pointer, so a second connection object with the same name
  // would fail even if its contents were equal.
  EXPECT_EQ(dataManager.findConnection(ZK5_String("LOGDEV1"))->device(), logical);
}

// Pins the limit from both sides. The first call loads; 3599 seconds later the same listing is
// answered from the objects held; two seconds more make 3601, past the hour, and the full set of
// browses comes again.
TEST_F(DeviceLayer, ARefreshWithinTheHourBrowsesNothing) {
  ZK5_List<ZK5_Resource> first;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, first);
  // Devices, connections, and both scopes of the six connections' variables.
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 14u);
  // Without this the browses of the first load would be counted again below.
  ZK5_dmClearJournal();
  ZK5_clockAdvance(3599 * 1000);
  ZK5_List<ZK5_Resource> second;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, second);
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 0u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_READ_DEVICE), 0u);
  // No call was made, yet the list is complete, so it was filled from what the data manager holds.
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
  // The simulated clock moves by the pauses taken. At 0 the data manager was not running yet, at
  // 5000 it was, so the wait ended after one pause.
  EXPECT_EQ(ZK5_clockNowMs(), 5000);
  // The test has asked for the card's data manager only, and still the node holds a default one:
  // it was made along the way.
  ZK5_DataManager* defaultOne = node->heldDataManager(0);
  ASSERT_NE(defaultOne, nullptr);
  // Pointer equality on a second request shows that the objects are kept and not made anew.
  EXPECT_EQ(node->dataManagerFor(0, 0), defaultOne);
  EXPECT_EQ(node->dataManagerFor(1, 1), card);
}

TEST_F(DeviceLayer, ABrowseThatFindsNoneDeletesEveryDeviceButTheOwnSetAndConnection) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  ASSERT_NE(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
  // Both pointers are taken before the fault so that the same objects, not new ones of the same
  // name, can be recognised afterwards.
  ZK5_PLXMDeviceResource* ownSet = dataManager.deviceSet();
  ZK5_ConnectionResource* own = dataManager.connection();
  watcher.heard.clear();
  // The arguments are the service, the code to answer, a detail that depends on the service and
  // the number of calls to fail. Here a single browse answers that there is none of the kind,
  // which the load takes as an empty result and not as an error.
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_NONE_OF_KIND, 0, 1);
  EXPECT_EQ(dataManager.loadDevices().errorCount(), 0u);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_TRUE(dataManager.devices().isEmpty());
  // rfind from position 0 can match only at the front, so this is a prefix test. The nine
  // announcements are the nine devices listed besides the own set.
  EXPECT_EQ(std::count_if(watcher.heard.begin(), watcher.heard.end(),
                          [](const std::string& line) { return line.rfind("changed: ", 0) == 0; }),
            9);
  EXPECT_EQ(dataManager.findDevice(ZK5_String("ZK5DMR00.DEMO01")), ownSet);
  EXPECT_EQ(dataManager.connection(), own);
  // Removed objects wait in a queue. It is emptied here, before the next load makes devices of the
  // same names.
  ZK5_deleteQueuedObjects();

  // Another browse failure keeps what there is.
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  // A refused request says nothing about which devices exist, so the load must not take it for an
  // empty answer: PHYDEV1 stays and the code is left pending for the caller.
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_BAD_REQUEST, 0, 1);
  (void)dataManager.loadDevices();
  EXPECT_NE(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_BAD_REQUEST});
}

TEST_F(DeviceLayer, AnUnknownDeviceKindMakesNothingAndEndsNothing) {
  // One gap among the known kinds, one number above them and one negative.
  for (int16_t type : {2, 7, -1}) {
    ZK5_PLXMDeviceRequest request;
    // The field takes an unsigned value, so -1 goes in as 0xFFFF and must come out as an unknown
    // kind all the same.
    request.setValue(ZK5_PLXMDeviceRequest::kDeviceType, static_cast<uint16_t>(type));
    EXPECT_EQ(request.createResource(), nullptr) << type;
    const auto events = coretest::pendingEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, "ZK5SHDER");
    // The event's file, line and message number are compared as literals: the position reported is
    // part of the expected behaviour and does not follow from where the code stands.
    EXPECT_EQ(events[0].line, 662u);
    EXPECT_EQ(events[0].message, 40000);
    // Each turn expects exactly one event, so the one just checked has to go first.
    coretest::clearEvents();
  }
}

TEST_F(DeviceLayer, AConnectionConnectsOnceAndDisconnectsQuietlyWhenItWasNotConnected) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  // Counts the node's objectAdded notices. The connection sends one when its status changes, on
  // connecting as well as on disconnecting, so the count shows whether a call really changed
  // something.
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
  // A second connect succeeds but changes nothing: the count below stays at 1, and so does the
  // use.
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
  // The injected answer agrees with the connection's own status 0, so it is dropped and no notice
  // goes out; the count stays at 2.
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(added.count, 2);
  // While it is connected the same answer is a failure.
  ASSERT_EQ(connection.connect().errorCount(), 0u);
  // Now the connection's status is 1, so the layer's answer contradicts it and the code must stay
  // pending.
  ZK5_dmInjectFault(ZK5_DM_DISCONNECT, ZK5_DM_RC_NOT_CONNECTED, 0, 1);
  (void)connection.disconnect(0);
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_NOT_CONNECTED});
  // The observer is a local of this test, and the node outlives it. Left registered, it would be a
  // dangling pointer at the next notice.
  node->removeObserver(&added);
}

TEST_F(DeviceLayer, ADeviceWriteTakesItsConnectionDownAndUpAgain) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  // A load can delete device objects, so the pointer is looked up again afterwards and not carried
  // over from before.
  logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ASSERT_NE(logical, nullptr);
  ASSERT_EQ(logical->readNoLock().errorCount(), 0u);
  ZK5_ConnectionResource* connection = logical->connection();
  // The reconnect at the end of the write is expected of a connection that was up, so it is
  // brought up first.
  ASSERT_EQ(connection->connect().errorCount(), 0u);
  logical->setStationId(7);
  // Cleared after the connect, so that the journal holds the calls of the write alone and their
  // order can be compared exactly.
  ZK5_dmClearJournal();
  EXPECT_EQ(logical->writeRuntime().errorCount(), 0u);
  std::vector<uint16_t> services;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) services.push_back(call.service);
  // A definition is changed by deleting and adding it again, and the connection has to be down
  // while that happens. Hence the disconnect first and the connect last.
  EXPECT_EQ(services, (std::vector<uint16_t>{ZK5_DM_DISCONNECT, ZK5_DM_SVC_DELETE_DEVICE, ZK5_DM_SVC_ADD_DEVICE,
                                             ZK5_DM_CONNECT}));
  EXPECT_EQ(connection->getStatus(), 1);
  // Read back from the layer, so the 7 is what the layer stored and not just what the setter left
  // in the object.
  ASSERT_EQ(logical->readNoLock().errorCount(), 0u);
  EXPECT_EQ(logical->getStationId(), 7);
}

TEST_F(DeviceLayer, ARefusedFieldIsPrintedByItsNumber) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  auto* physical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("PHYDEV1")));
  ASSERT_EQ(physical->readNoLock().errorCount(), 0u) << coretest::pendingEvents().at(0).code << " "
                                                     << coretest::pendingEvents().at(0).line;
  // The field number goes in as the fault's detail, and the line is what the write must then
  // print, to the last character.
  struct Case {
    uint16_t field;
    const char* line;
  };
  // Fields count from 1 in the order of the write record: empty text, name, physical name, type,
  // three texts, then port number as 8 and parity as 9. The record has 18 fields, so 19 lies one
  // past the end and prints nothing.
  for (const Case& c : {Case{8, "req.port_num = 3\n"}, Case{9, "(ZK5_USHORT)req.parity = 2\n"}, Case{19, ""}}) {
    ZK5_dmInjectFault(ZK5_DM_SVC_ADD_DEVICE, ZK5_DM_RC_REFUSED, c.field, 1);
    // Output is captured around the write alone, one capture per turn, because the comparison
    // takes the whole text.
    testing::internal::CaptureStdout();
    (void)physical->writeRuntime();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    coretest::clearEvents();
  }
}

TEST_F(DeviceLayer, AMissingConnectionIsDefinedWithTheDefaultsAndAnnouncedOnce) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  // The layer knows no connection of this name. Asking the device for one is what defines it;
  // building the device object is not enough.
  ZK5_LogicalDeviceResource device(&dataManager, ZK5_String("NEWDEV"));
  watcher.heard.clear();
  ZK5_dmClearJournal();
  ZK5_ConnectionResource* connection = device.connection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(callCount(ZK5_DM_SVC_ADD_CONNECTION), 1u);
  // These values were set by nobody in this test, so they are the defaults of a newly defined
  // connection.
  EXPECT_EQ(connection->outMessages(), 1);
  EXPECT_EQ(connection->maxMessageSize(), 16000);
  EXPECT_EQ(connection->maxFileBlock(), 512);
  EXPECT_EQ(connection->maxQueuedRequests(), 1);
  EXPECT_EQ(watcher.heard, std::vector<std::string>{"reshown: NEWDEV"});
  ZK5_dmClearJournal();
  // The second request returns the object already held, and the empty journal shows that the layer
  // was not asked again.
  EXPECT_EQ(device.connection(), connection);
  EXPECT_TRUE(ZK5_dmJournal().empty());
  EXPECT_EQ(dataManager.findConnection(ZK5_String("NEWDEV")), connection) << "the data manager keeps it";
}

// A start or stop is one request with three text slots, all empty, addressed to the device's
// connection. The device's name appears in the journal as the destination and not among the texts.
TEST_F(DeviceLayer, StartAndStopSendThreeEmptyTextsOverTheDevicesConnection) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  auto* logical = static_cast<ZK5_PLXMDeviceResource*>(dataManager.findDevice(ZK5_String("LOGDEV1")));
  ZK5_dmClearJournal();
  EXPECT_EQ(logical->start().errorCount(), 0u);
  EXPECT_EQ(logical->stop().errorCount(), 0u);
  std::vector<std::string> sent;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) {
    // Other calls, such as a connect needed on the way, may stand in the journal too, so only the
    // two services under test are picked out.
    if (call.service == ZK5_DM_SVC_START || call.service == ZK5_DM_SVC_STOP) {
      sent.push_back(call.destination + " " + call.texts);
    }
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"LOGDEV1 \"\" \"\" \"\"", "LOGDEV1 \"\" \"\" \"\""}));
  ZK5_String text;
  EXPECT_NE(logical->getStatus(text), ZK5_RequestInterface::kNoStatus);
}

TEST_F(DeviceLayer, TextsLongerThanTheBuffersGrowThemAndAClonesTextsAreItsOwn) {
  ZK5_PLXMDeviceRequest request;
  // With its closing zero this text needs 251 bytes, which is the least buffer size accepted
  // below.
  const std::string longText(250, 'A');
  request.setText(ZK5_PLXMDeviceRequest::kAttributes, ZK5_String(longText.c_str()));
  EXPECT_EQ(std::string(request.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  EXPECT_GE(request.bufferSize(), 251);
  // clone() hands over a new object through the base class, so the pointer owns it and the cast
  // below merely names its real class.
  std::unique_ptr<ZK5_PLXMRequest> copy(request.clone());
  auto& cloned = static_cast<ZK5_PLXMDeviceRequest&>(*copy);
  EXPECT_EQ(std::string(cloned.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  // Changing the original after the copy is the actual proof: with a shared buffer the clone would
  // now read B.
  request.setText(ZK5_PLXMDeviceRequest::kAttributes, ZK5_String("B"));
  EXPECT_EQ(std::string(cloned.text(ZK5_PLXMDeviceRequest::kAttributes)), longText);
  EXPECT_EQ(cloned.nameObject().text().length(), 0) << "a clone has no name";
  // A smaller size never shrinks the buffers.
  request.resetBuffers(50);
  EXPECT_GE(request.bufferSize(), 251);
}

// --- Connections and their variables ---

std::vector<std::string> variableNames(ZK5_ConnectionResource& connection) {
  // Walks the connection's tree by callback, where namesOf steps a list. Returning true goes on to
  // the next slot, so the names come in tree order.
  std::vector<std::string> names;
  connection.variables().forEach([&](ZK5_Resource** slot) {
    names.push_back(listtest::textOf(**slot));
    return true;
  });
  return names;
}

// Adds the connection of LOGDEV1 with its four variables already loaded, so that tests can start
// from known contents: COUNTS and TEXT1 in scope 0, FLAGS and TEMPS in scope 1.
class ConnectionVariables : public DeviceLayer {
 protected:
  void SetUp() override {
    DeviceLayer::SetUp();
    ZK5_DataManagerResource& dataManager = defaultOne();
    // A fatal failure in SetUp makes the framework skip the test body, so the tests may use logdev
    // without checking it.
    ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
    logdev = dataManager.findConnection(ZK5_String("LOGDEV1"));
    ASSERT_NE(logdev, nullptr);
    // This load also starts the hour during which a listing of the variables asks the layer
    // nothing.
    ASSERT_EQ(logdev->loadChildren().errorCount(), 0u);
  }
  // findKey places the tree's cursor on the name and current() reads the slot there. The two
  // belong together: without a match the cursor is not read, and the result stays null.
  ZK5_VariableResource* variable(const char* name) {
    ZK5_Resource* found = nullptr;
    if (logdev->variables().findKey(ZK5_PLXMResourceName(name))) (void)logdev->variables().current(found);
    return static_cast<ZK5_VariableResource*>(found);
  }
  // Borrowed: the data manager keeps the connection, so the fixture does not delete it.
  ZK5_ConnectionResource* logdev = nullptr;
};

// A halt also disconnects, as the status at the end shows. Variables of scope 0 survive it, which
// separates it from a load that finds a scope empty.
TEST_F(ConnectionVariables, AHaltDropsTheVariablesOfScopeOneOnly) {
  EXPECT_EQ(variableNames(*logdev), (std::vector<std::string>{"COUNTS", "FLAGS", "TEMPS", "TEXT1"}));
  EXPECT_EQ(variable("FLAGS")->scope(), 1);
  EXPECT_EQ(variable("TEXT1")->elementLength(), 8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(logdev->halt().errorCount(), 0u);
  // Each variable deleted prints one line, so the output gives both the number of deletions and
  // their order.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEL VAR=> FLAGS\nDEL VAR=> TEMPS\n");
  EXPECT_EQ(variableNames(*logdev), (std::vector<std::string>{"COUNTS", "TEXT1"}));
  EXPECT_EQ(logdev->getStatus(), 0);
}

TEST_F(ConnectionVariables, ABrowseWithoutTheScopeGoesOnAndAnotherFailureDeletesNothing) {
  // The fault meets the first browse of the load, the one for scope 0. It is read as a scope
  // without variables, so COUNTS and TEXT1 go, and the load still continues with scope 1, which
  // keeps FLAGS and TEMPS.
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_NO_SCOPE, 0, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(logdev->loadChildren().errorCount(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DEL VAR=> COUNTS\nDEL VAR=> TEXT1\n");
  EXPECT_TRUE(coretest::pendingEvents().empty());
  EXPECT_EQ(variableNames(*logdev), (std::vector<std::string>{"FLAGS", "TEMPS"}));
  // The kept variables come out of the load without the kDeviceLayer flag.
  for (const char* name : {"FLAGS", "TEMPS"}) EXPECT_FALSE(variable(name)->hasFlags(ZK5_ResourceFlags::kDeviceLayer));

  // With any other code, the load cannot tell which variables exist. It reports the code and
  // leaves the two that remain from the step above.
  ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_BAD_REQUEST, 0, 1);
  (void)logdev->loadChildren();
  EXPECT_EQ(coretest::pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_BAD_REQUEST});
  EXPECT_EQ(variableNames(*logdev), (std::vector<std::string>{"FLAGS", "TEMPS"}));
}

TEST_F(ConnectionVariables, AVariablesListingReadsTheLayerOnceAnHour) {
  ZK5_List<ZK5_Resource> first;
  ZK5_dmClearJournal();
  // The fixture's load is recent enough, so the listing is filled from the held variables.
  logdev->listVariables(nullptr, first);
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 0u) << "loaded by the fixture";
  EXPECT_EQ(namesOf(first), (std::vector<std::string>{"COUNTS", "FLAGS", "TEMPS", "TEXT1"}));
  // One second past the hour, which makes the next listing browse again, once for each of the two
  // scopes.
  ZK5_clockAdvance(3601 * 1000);
  ZK5_List<ZK5_Resource> second;
  logdev->listVariables(nullptr, second);
  EXPECT_EQ(callCount(ZK5_DM_SVC_BROWSE), 2u);
}

TEST_F(ConnectionVariables, AScopeChangeIsAnnouncedAndOnlyARealMoveDeletesAtTheOldConnection) {
  ZK5_VariableResource* text = variable("TEXT1");
  // Read first, so that the definition cloned below holds the layer's values and the request
  // differs from it in the scope alone.
  ASSERT_EQ(text->readNoLock().errorCount(), 0u);
  watcher.heard.clear();
  std::unique_ptr<ZK5_PLXMRequest> copy(text->getDefinitionObject().clone());
  auto& request = static_cast<ZK5_VariableRequest&>(*copy);
  // A clone comes without a name, so it must be given one before it is used to rename the
  // variable; the same name leaves just the scope as the change.
  request.setName("TEXT1");
  request.setValue(ZK5_VariableRequest::kScope, 1);
  text->setNameFromRequest(request);
  EXPECT_EQ(text->scope(), 1);
  EXPECT_EQ(watcher.heard, std::vector<std::string>{"reshown: TEXT1"});
  text->setNameFromRequest(request);
  EXPECT_EQ(watcher.heard.size(), 1u) << "the same scope is no change";

  ZK5_dmClearJournal();
  // Setting the connection it already has is no move, so nothing may reach the layer. A delete
  // here would destroy the definition in place.
  text->setConnection(logdev);
  EXPECT_TRUE(ZK5_dmJournal().empty());
  ZK5_ConnectionResource* other = defaultOne().findConnection(ZK5_String("LATEDEV1"));
  ASSERT_NE(other, nullptr);
  text->setConnection(other);
  ASSERT_EQ(callCount(ZK5_DM_SVC_DELETE_VARIABLE), 1u);
  // The delete goes to the connection the variable leaves, not to the one it joins, and it is the
  // last call made.
  EXPECT_EQ(ZK5_dmJournal().back().destination, "LOGDEV1");
  EXPECT_EQ(variableNames(*logdev), (std::vector<std::string>{"COUNTS", "FLAGS", "TEMPS"}));
  // Moving the variable changes both trees: it is out of the old connection's and in the new
  // one's, so one connection at a time holds it.
  EXPECT_EQ(variableNames(*other), std::vector<std::string>{"TEXT1"});
}

// A name the node holds is one of the asking resource's kind: devices and connections of its data
// managers (a logical device and its connection share a name), variables of the asker's connection.
TEST_F(ConnectionVariables, ANameIsTakenByAResourceOfTheSameKind) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ZK5_Resource* logical = dataManager.findDevice(ZK5_String("LOGDEV1"));
  ZK5_Resource* physical = dataManager.findDevice(ZK5_String("PHYDEV1"));
  ZK5_ConnectionResource* late = dataManager.findConnection(ZK5_String("LATEDEV1"));
  ASSERT_NE(logical, nullptr);
  ASSERT_NE(physical, nullptr);
  ASSERT_NE(late, nullptr);
  auto* elsewhere = new ZK5_VariableResource(&dataManager, ZK5_String("ELSEWHERE"));  // kept by LATEDEV1
  elsewhere->setConnection(late);
  struct Case {
    // The resource that asks. Its kind, and for a variable its connection, decide where the name
    // is looked up.
    ZK5_Resource* like;
    const char* name;
    // Null means that the name is free for the asking resource.
    ZK5_Resource* found;
  };
  const Case cases[] = {
      {logdev, "LOGDEV1", logdev},          // its own name
      {logdev, "PHYDEV1", nullptr},         // a device's only
      {physical, "LOGDEV1", logical},       // the device, not the connection
      {physical, "PHYDEV1", physical},
      {variable("COUNTS"), "COUNTS", variable("COUNTS")},
      {variable("COUNTS"), "TEXT1", variable("TEXT1")},
      {variable("COUNTS"), "LOGDEV1", nullptr},
      {elsewhere, "COUNTS", nullptr},       // another connection's variable
      {physical, "COUNTS", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(listtest::textOf(*c.like) + " asks " + c.name);
    // Compared by pointer, as a device and its connection have the same text for a name and could
    // not be told apart by it.
    EXPECT_EQ(node->findNamesake(*c.like, ZK5_String(c.name)), c.found);
  }
  // Another data manager holds none of this one's variables.
  auto* card = dynamic_cast<ZK5_DataManagerResource*>(node->dataManagerFor(1, 1));
  ASSERT_NE(card, nullptr);
  // Both data managers get the same question about the same variable; the answer depends on which
  // of them holds its connection.
  EXPECT_EQ(card->findNamesake(*variable("COUNTS"), ZK5_String("COUNTS")), nullptr);
  EXPECT_EQ(dataManager.findNamesake(*variable("COUNTS"), ZK5_String("COUNTS")), variable("COUNTS"));
}

TEST_F(ConnectionVariables, AReadTakesThePollRateOfTheDefinitionAndGrowsItsBuffersWhenAsked) {
  ZK5_VariableResource* counts = variable("COUNTS");
  ASSERT_EQ(counts->readNoLock().errorCount(), 0u);
  EXPECT_EQ(counts->pollRate(), 1000u);
  // A value set locally, to be overwritten by the next read: the layer's definition still says
  // 1000.
  counts->setPollRate(250);
  EXPECT_EQ(counts->pollRate(), 250u);
  // The detail 200 is the size the layer asks for. The read enlarges its buffers and goes again;
  // as the fault is used up by the first attempt, the second succeeds and no error is counted.
  ZK5_dmInjectFault(ZK5_DM_SVC_READ_VARIABLE, ZK5_DM_RC_DOES_NOT_FIT, 200, 1);
  ASSERT_EQ(counts->readNoLock().errorCount(), 0u);
  EXPECT_EQ(counts->pollRate(), 1000u);
  // Exactly the size asked for, not a multiple or a sum with the old one.
  EXPECT_EQ(counts->request().bufferSize(), 200);
  EXPECT_EQ(std::string(counts->symbolicAddress()), "D108");
  std::unique_ptr<ZK5_PLXMRequest> copy(counts->getDefinitionObject().clone());
  EXPECT_EQ(copy->nameObject().text().length(), 0) << "a clone has no name";
}

// --- Starting a data manager ---

class DataManagerStart : public DeviceLayer {
 protected:
  // A node with nothing but its data manager, that one's own set and its own connection. The data
  // manager is not running at first and comes up 7000 ms after its start is accepted.
  std::string description() const override {
    return R"(node DMNODE
resource 3 ZK5DMR00.ZK5NODE
disk
96 text /opt/zk5/bin/zk5dmr 32
header
starts-after 7000
datamanager ZK5DMR00
device ZK5DMR00 0
0 text "node set"
connection ZK5DMR00
0 text ZK5DMR00.ZK5NODE
)";
  }
  const char* localNodeName() const override { return "DMNODE"; }
};

TEST_F(DataManagerStart, ADataManagerRunningSevenSecondsAfterItsStartIsWaitedForTwice) {
  auto* dataManager = dynamic_cast<ZK5_DataManagerResource*>(node->dataManagerFor(0, 0));
  ASSERT_NE(dataManager, nullptr);
  // The state is looked at after each pause of five seconds: at 5000 the seven seconds are not
  // over, at 10000 they are.
  EXPECT_EQ(ZK5_clockNowMs(), 10000);
  EXPECT_EQ(dataManager->state(), ZK5_DataManagerResource::kConnected);
  EXPECT_NE(dataManager->isActive(), 0u);
}

TEST_F(DataManagerStart, AFailedStartMakesNoPause) {
  // One start request is answered with 1005.
  ZK5_envInjectFault("ZK5_START_REQ", 1005, 0, 1);
  auto* dataManager = dynamic_cast<ZK5_DataManagerResource*>(node->dataManagerFor(0, 0));
  ASSERT_NE(dataManager, nullptr);
  // The clock has not moved: there is a pause only after a start that was accepted, since waiting
  // for a refused one would gain nothing.
  EXPECT_EQ(ZK5_clockNowMs(), 0);
  EXPECT_EQ(dataManager->state(), ZK5_DataManagerResource::kDefined);
  for (const auto& event : coretest::pendingEvents()) EXPECT_NE(event.code, 1005) << "the failed start is dropped";
}

TEST_F(DataManagerStart, RefreshAllKeepsANoScopeFailureThatRefreshRemoves) {
  ZK5_List<ZK5_Resource> out;
  // The own connection's variables of scope 0 answer 2090 to both listings.
  struct Case {
    // Chooses between the full refresh and the one that depends on the hour.
    bool all;
    // How many failures of this code may still be pending after the refresh.
    size_t left;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    // Moves past the hour on each turn, so that the conditional refresh has to ask the layer as
    // well and both ways meet the same faults.
    ZK5_clockAdvance(3601 * 1000);
    ZK5_dmInjectFault(ZK5_DM_SVC_READ_VARIABLE, ZK5_DM_RC_NO_SCOPE, 0, 0);
    ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_NO_SCOPE, 0, 0);
    // A 2090 that the listing leaves pending, as a failed read would.
    ZK5_ReturnCode rc;
    // Plants one failure by hand before the refresh. The full refresh leaves that one alone and
    // adds none of its own; the conditional one takes it away too, which gives the counts 1 and 0.
    rc.newError(static_cast<int16_t>(ZK5_DM_RC_NO_SCOPE), ZK5_String("TEST"), 1);
    if (c.all) {
      (void)node->refreshDataManagerFor(nullptr, out);
    } else {
      (void)node->refreshDataManagerIfNecessaryFor(nullptr, out);
    }
    const auto codes = coretest::pendingCodes();
    EXPECT_EQ(static_cast<size_t>(std::count(codes.begin(), codes.end(), ZK5_DM_RC_NO_SCOPE)), c.left) << c.all;
    coretest::clearEvents();
  }
}

// --- What folders and notebooks show ---

template <typename Kind>
void expectLook(ZK5_DataManager* context, const char* element, uint16_t typeNumber, uint16_t icon,
                std::vector<uint16_t> menu, const char* notebook, uint16_t panel) {
  // A template, so that each class is built and asked by the same steps. The class name, class id
  // and type code are expected to be the same for all kinds; what differs comes in as arguments.
  Kind device(context, ZK5_String("LOOKDEV"));
  EXPECT_EQ(std::string(device.className()), "ZK5_Resource");
  EXPECT_EQ(device.classId(), ZK5_PLXMDeviceResource::typeObject());
  EXPECT_EQ(device.typeCode(), 13);
  // The caller owns the element, as it owns the notebook further down, so both go into smart
  // pointers at once.
  std::unique_ptr<ZK5_Object> object(device.createFolderElement());
  auto* shown = dynamic_cast<ZK5_FolderElement*>(object.get());
  // A fatal assertion leaves only this helper; the calling test goes on with the next kind.
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::string(shown->className()), element);
  EXPECT_EQ(shown->typeNumber(), typeNumber) << element;
  EXPECT_EQ(shown->iconId(), icon) << element;
  EXPECT_EQ(shown->panelNumber(), 0);
  std::vector<uint16_t> items;
  // The menu is an array ended by a zero, so the loop needs no length and the zero itself is not
  // collected.
  for (const uint16_t* item = shown->menuItems(); *item != 0; ++item) items.push_back(*item);
  EXPECT_EQ(items, menu) << element;
  std::unique_ptr<ZK5_WindowBase> book(device.createNotebook());
  auto* window = dynamic_cast<ZK5_NotebookWindow*>(book.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(window->className()), notebook);
  EXPECT_EQ(window->panelNumber(), panel) << notebook;
}

TEST_F(DeviceLayer, EachKindShowsItsOwnElementAndNotebook) {
  ZK5_DataManager* context = &defaultOne();
  // The menu five of the six kinds have in common. The logical device has these two entries as
  // well, among others of its own.
  const std::vector<uint16_t> two = {5091, 5094};
  expectLook<ZK5_SetOfDevicesResource>(context, "ZK5_SetOfDevicesResourceFolderElement", 1019, 1555, two,
                                       "ZK5_SetOfDevicesResourceRSSDNB", 1197);
  expectLook<ZK5_LogicalDeviceResource>(context, "ZK5_LogicalDeviceResourceFolderElement", 1015, 1554,
                                        {263, 5091, 5094, 6101, 6105, 252, 253, 254, 255},
                                        "ZK5_LogicalDeviceResourceRSLDNB", 1118);
  expectLook<ZK5_PhysicalDeviceResource>(context, "ZK5_PhysicalDeviceResourceFolderElement", 1018, 1559, two,
                                         "ZK5_PhysicalDeviceResourceRSPDNB", 1175);
  expectLook<ZK5_DirectDeviceResource>(context, "ZK5_DirectDeviceResourceFolderElement", 1014, 1557, two,
                                       "ZK5_DirectDeviceResourceRSDPNB", 1105);
  expectLook<ZK5_KVRTDeviceResource>(context, "ZK5_KVRTDeviceResourceFolderElement", 1016, 1558, two,
                                     "ZK5_KVRTDeviceResourceRSLPNB", 1127);
  expectLook<ZK5_MMSDeviceResource>(context, "ZK5_MMSDeviceResourceFolderElement", 1017, 1556, two,
                                    "ZK5_MMSDeviceResourceRSMPNB", 1129);
}

TEST_F(ConnectionVariables, AVariablesElementFollowsItsScope) {
  std::unique_ptr<ZK5_Object> connectionElement(logdev->createFolderElement());
  auto* shownConnection = static_cast<ZK5_FolderElement*>(connectionElement.get());
  EXPECT_EQ(std::string(shownConnection->className()), "ZK5_ConnectionResourceFolderElement");
  EXPECT_EQ(shownConnection->typeNumber(), 1011);
  EXPECT_EQ(shownConnection->iconId(), 1551);

  // FLAGS is of scope 1, for which type 1013 and icon 1553 are expected; scope 0 gives 1012 and
  // 1552.
  ZK5_VariableResource* flags = variable("FLAGS");
  std::unique_ptr<ZK5_Object> object(flags->createFolderElement());
  auto* shown = static_cast<ZK5_FolderElement*>(object.get());
  EXPECT_EQ(std::string(shown->className()), "ZK5_VariableResourceFolderElement");
  EXPECT_EQ(std::make_pair(shown->typeNumber(), shown->iconId()), std::make_pair(uint16_t{1013}, uint16_t{1553}));
  ASSERT_EQ(flags->readNoLock().errorCount(), 0u);
  std::unique_ptr<ZK5_PLXMRequest> copy(flags->getDefinitionObject().clone());
  copy->setName("FLAGS");
  static_cast<ZK5_VariableRequest&>(*copy).setValue(ZK5_VariableRequest::kScope, 0);
  flags->setNameFromRequest(*copy);
  // The element was made before the scope changed and is not made again. It must therefore take
  // its type and icon from the variable when asked and not keep those from its creation.
  EXPECT_EQ(std::make_pair(shown->typeNumber(), shown->iconId()), std::make_pair(uint16_t{1012}, uint16_t{1552}));
  std::unique_ptr<ZK5_WindowBase> book(flags->createNotebook());
  // Cast by reference, so a window of another class would throw and fail the test instead of
  // giving a null pointer.
  EXPECT_EQ(dynamic_cast<ZK5_NotebookWindow&>(*book).panelNumber(), 1194);
}

TEST_F(ConnectionVariables, DeletingADeviceTakesItOutOfItsDataManager) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ZK5_Resource* physical = dataManager.findDevice(ZK5_String("PHYDEV1"));
  ASSERT_NE(physical, nullptr);
  ASSERT_EQ(physical->readNoLock().errorCount(), 0u);
  watcher.heard.clear();
  // Deletes the definition in the layer and takes the device out of the data manager's tree, with
  // one announcement for both.
  EXPECT_EQ(node->deleteResource(physical).errorCount(), 0u);
  EXPECT_EQ(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
  EXPECT_EQ(watcher.heard, std::vector<std::string>{"changed: PHYDEV1"});
  // The device object waits in the queue until here; physical must not be used after this line.
  ZK5_deleteQueuedObjects();
  // The layer has it no more either.
  ASSERT_EQ(dataManager.loadDevices().errorCount(), 0u);
  EXPECT_EQ(dataManager.findDevice(ZK5_String("PHYDEV1")), nullptr);
}

TEST_F(DeviceLayer, ADataManagerWhoseConnectionFailsListsOnlyItsOwnSetAndConnection) {
  // Both connects of the first two state refreshes fail: the data manager only runs.
  ZK5_dmInjectFault(ZK5_DM_CONNECT, ZK5_DM_RC_NO_ANSWER, 0, 2);
  ZK5_DataManagerResource& dataManager = defaultOne();
  // The state stops one step short of connected, and the listing that follows depends on it:
  // without a connection nothing can be browsed, so just the two objects the data manager has of
  // its own are listed.
  EXPECT_EQ(dataManager.state(), ZK5_DataManagerResource::kRunning);
  ZK5_List<ZK5_Resource> listed;
  (void)node->refreshDataManagerIfNecessaryFor(nullptr, listed);
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"ZK5DMR00.DEMO01", "ZK5DMR00.DEMO01"}));
  // The next refresh connects and lists everything.
  ZK5_List<ZK5_Resource> all;
  (void)node->refreshDataManagerFor(nullptr, all);
  // Both faults are used up by now, so this connect is answered normally.
  EXPECT_EQ(dataManager.state(), ZK5_DataManagerResource::kConnected);
  EXPECT_GT(all.count(), 2u);
}

TEST_F(ConnectionVariables, AConnectionDumpsTheFieldsOfItsWriteRecord) {
  ASSERT_EQ(logdev->readNoLock().errorCount(), 0u);
  struct Case {
    uint16_t field;
    const char* line;
  };
  // The numbers count the fields of the write record from 1: the empty first text prints as
  // NullString, the name is 2 and the last text is 18. Both 0 and 19 are outside the record and
  // print nothing.
  for (const Case& c : {Case{1, "req.reserved = NullString\n"}, Case{2, "req.logical_nm = LOGDEV1\n"},
                        Case{4, "req.dir_name = /var/lib/zk5/plxm\n"}, Case{10, "req.max_msg_sz = 16000\n"},
                        Case{18, "req.detail = line 1, station 1\n"}, Case{0, ""}, Case{19, ""}}) {
    testing::internal::CaptureStdout();
    logdev->dumpRequest(c.field);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.field;
  }
}

}  // namespace

namespace {

// The device layer's templates as the shell makes them: the demo node's "plxmtemp.def" loaded
// through the default data manager, each template one of the real classes, read and its
// definition deleted from the layer again.
TEST_F(DeviceLayer, DeviceLayerTemplatesComeFromTheDefinitionFileThroughTheRealClasses) {
  ZK5_TemplateManager manager;
  manager.setNodeEntity(node->link());
  manager.setDeviceLayerClasses(ZK5_deviceLayerTemplateClasses());
  const ZK5_ClassId devices = ZK5_PLXMDeviceResource::typeObject();
  ZK5_ReturnCode rc;
  // The return code is assigned nowhere in this test: it shows what is pending at the moment of
  // asking. Clearing the events at the end is therefore needed before the next request is judged.
  auto expectNoTemplate = [&](const char* insert) {
    ASSERT_EQ(rc.isOK(), 0);
    EXPECT_EQ(rc.messageNumber(), ZK5_message("noTemplate"));
    EXPECT_NE(std::string(static_cast<const char*>(rc.messageText())).find(insert), std::string::npos)
        << static_cast<const char*>(rc.messageText());
    coretest::clearEvents();
  };

  // A failed load makes nothing; the next request loads again.
  ZK5_dmInjectFault(ZK5_DM_SVC_LOAD_FILE, 2022, 0, 1);
  EXPECT_EQ(manager.createFromTemplate(1, devices), nullptr);
  expectNoTemplate("NULL Pointer");
  // An empty cache is what makes the next request load again, so a failed load must not leave part
  // of the templates behind.
  EXPECT_EQ(manager.templateCache().count(), 0u);

  // The layer holds the file's definitions already: the manager's load answers 2300 and counts.
  {
    ZK5_RequestInterface rqi(node.get(), 0, 0);
    (void)rqi.serviceE(ZK5_TemplateManager::kDefinitionFile, ZK5_TemplateManager::kLoadOptions);
    ASSERT_TRUE(coretest::pendingEvents().empty());
  }
  (void)defaultOne();  // up and connected before, so that only the templates' requests follow
  ZK5_dmClearJournal();
  // The first request fills the whole cache, whichever template it asks for: one load of the file,
  // then a read and a delete for each definition.
  ZK5_Resource* logical = manager.createFromTemplate(1, devices);
  ASSERT_NE(logical, nullptr);
  EXPECT_TRUE(coretest::pendingEvents().empty());
  // The same pointer again: callers share the cached template and do not own it.
  EXPECT_EQ(manager.createFromTemplate(1, devices), logical);
  EXPECT_NE(dynamic_cast<ZK5_LogicalDeviceResource*>(logical), nullptr);
  EXPECT_EQ(listtest::textOf(*logical), "ZK5LOG.TEMPLATE");
  ASSERT_EQ(callCount(ZK5_DM_SVC_LOAD_FILE), 1u);
  // The load is the first call of all, as the definitions must be in the layer before they can be
  // read.
  EXPECT_EQ(ZK5_dmJournal().front().rc, ZK5_TemplateManager::kLoadKept);
  ASSERT_EQ(manager.templateCache().count(), ZK5_TemplateManager::kDeviceLayerTemplateCount);
  // Each read once, each definition deleted again, all without failure.
  EXPECT_EQ(callCount(ZK5_DM_SVC_READ_DEVICE), 6u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_READ_CONNECTION), 1u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_READ_VARIABLE), 1u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_DELETE_DEVICE), 6u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_DELETE_CONNECTION), 1u);
  EXPECT_EQ(callCount(ZK5_DM_SVC_DELETE_VARIABLE), 1u);
  // The code 2300 is allowed for the load only; a read or delete that failed quietly would show
  // here with its key.
  for (const ZK5_DmCall& call : ZK5_dmJournal()) EXPECT_EQ(call.rc, call.service == ZK5_DM_SVC_LOAD_FILE ? 2300 : 0) << call.key;

  // The device kind picks among the devices; the definitions read are the file's.
  auto* physical = dynamic_cast<ZK5_PhysicalDeviceResource*>(manager.createFromTemplate(3, devices));
  ASSERT_NE(physical, nullptr);
  EXPECT_EQ(listtest::textOf(*physical), "ZK5PHY.TEMPLATE");
  EXPECT_EQ(physical->getDeviceType(), 3);
  EXPECT_EQ(physical->getBaudRate(), 9600);
  // For a connection or a variable the class id alone selects the template, so the kind is given
  // as 0.
  auto* connection = dynamic_cast<ZK5_ConnectionResource*>(manager.createFromTemplate(0, ZK5_ConnectionResource::typeObject()));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(listtest::textOf(*connection), "ZK5CONN.TEMPLATE");
  auto* variable = dynamic_cast<ZK5_VariableResource*>(manager.createFromTemplate(0, ZK5_VariableResource::typeObject()));
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(listtest::textOf(*variable), "ZK5VAR.TEMPLATE");
  EXPECT_EQ(variable->pollRate(), 1000u);
  EXPECT_TRUE(coretest::pendingEvents().empty());

  // No device of kind 2, and no template for an identity that is none of the device layer's.
  static const ZK5_ClassIdentity otherIdentity{"other"};
  EXPECT_EQ(manager.createFromTemplate(2, devices), nullptr);
  // The line is looked at before the helper is called, because the helper clears the events.
  EXPECT_EQ(coretest::pendingEvents()[0].line, 312u);
  expectNoTemplate("plxmtemp.def");
  EXPECT_EQ(manager.createFromTemplate(1, &otherIdentity), nullptr);
  EXPECT_EQ(coretest::pendingEvents()[0].line, 312u);
  expectNoTemplate("plxmtemp.def");
  // The two requests without a match are included in this count: a miss in a filled cache does not
  // load the file again.
  EXPECT_EQ(callCount(ZK5_DM_SVC_LOAD_FILE), 1u) << "the cache serves every later request";

  // Nothing in the data manager's trees: templates are no devices of the node.
  EXPECT_EQ(defaultOne().findDevice(ZK5_String("ZK5LOG.TEMPLATE")), nullptr);
  // A manager pointed at another node frees them first (the leak checker sees that they went).
  ZK5_NodeEntity other(0, 0, ZK5_String("OTHERNOD"), nullptr);
  // Pointing the manager at another node empties its cache, since the templates were made on the
  // first node's data manager.
  manager.setNodeEntity(other.link());
  EXPECT_EQ(manager.templateCache().count(), 0u);
  EXPECT_EQ(manager.nodeEntity(), &other);
}

// What a shared template lends one creation: a clone of its class on its data manager with the
// definition it read, in a request object of its own, so that changing and renaming the clone
// leaves the template as the next creation finds it.
TEST_F(DeviceLayer, ADeviceLayerTemplatesCloneHasItsOwnCopyOfTheDefinition) {
  ZK5_TemplateManager manager;
  manager.setNodeEntity(node->link());
  manager.setDeviceLayerClasses(ZK5_deviceLayerTemplateClasses());
  const ZK5_ClassId devices = ZK5_PLXMDeviceResource::typeObject();
  auto* physical = dynamic_cast<ZK5_PhysicalDeviceResource*>(manager.createFromTemplate(3, devices));
  ASSERT_NE(physical, nullptr);
  // The clone belongs to the caller, unlike the template, which stays with the manager.
  std::unique_ptr<ZK5_PLXMResource> lent(physical->clone());
  auto* clone = dynamic_cast<ZK5_PhysicalDeviceResource*>(lent.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getContext(), physical->getContext());
  EXPECT_EQ(clone->owner(), physical->owner());
  EXPECT_EQ(clone->flags(), physical->flags());
  EXPECT_EQ(listtest::textOf(*clone), "ZK5PHY.TEMPLATE");
  EXPECT_EQ(clone->getDeviceType(), 3);
  EXPECT_EQ(clone->getBaudRate(), 9600);
  // This is what the rest depends on: with a shared request object the new baud rate would show in
  // the template too.
  EXPECT_NE(clone->heldDefinition(), physical->heldDefinition());

  clone->setBaudRate(19200);
  clone->setName(ZK5_String("PHYDEV9"));
  EXPECT_EQ(physical->getBaudRate(), 9600);
  EXPECT_EQ(listtest::textOf(*physical), "ZK5PHY.TEMPLATE");
  // The cache still answers with the unchanged original, so renaming the clone has not disturbed
  // the lookup either.
  EXPECT_EQ(manager.createFromTemplate(3, devices), physical);
  EXPECT_EQ(defaultOne().findDevice(ZK5_String("ZK5PHY.TEMPLATE")), nullptr) << "the clone is no device of the node";
  EXPECT_TRUE(coretest::pendingEvents().empty());
  // The clone is freed by its owner before the manager drops its templates; neither step frees the
  // other's objects.
  lent.reset();
  manager.dropTemplates();
}

}  // namespace

namespace {

// A connection whose variables are all of scope 1, on a node of its own.
class ScopeOneVariables : public DeviceLayer {
 protected:
  // The numbers in front of the variables' fields are offsets into the definition: 2 is the scope
  // and 14 the symbolic address, as in the variable's layout further down. Both variables are
  // given scope 1, so a browse of scope 0 finds none.
  std::string description() const override {
    return R"(node VARNODE
resource 3 ZK5DMR00.ZK5NODE
disk
96 text /opt/zk5/bin/zk5dmr 32
header
datamanager ZK5DMR00
device ZK5DMR00 0
0 text "node set"
connection ZK5DMR00
0 text ZK5DMR00.ZK5NODE
connected
device LOG1 1
connection LOG1
0 text LOG1
variable LOG1 A
2 u16 1
14 text D1
variable LOG1 B
2 u16 1
14 text D2
)";
  }
  const char* localNodeName() const override { return "VARNODE"; }
  // Brings the data manager up and loads the devices and connections, but not this connection's
  // variables. Each test loads those itself and so sees the browses.
  ZK5_ConnectionResource& log1() {
    ZK5_DataManagerResource& dataManager = defaultOne();
    if (dataManager.loadDevices().errorCount() != 0) ADD_FAILURE() << "devices not loaded";
    ZK5_ConnectionResource* connection = dataManager.findConnection(ZK5_String("LOG1"));
    if (connection == nullptr) ADD_FAILURE() << "no connection LOG1";
    return *connection;
  }
  // The keys of the variable reads since the journal was last cleared, in the order they were
  // made.
  static std::vector<std::string> readNames() {
    std::vector<std::string> names;
    for (const ZK5_DmCall& call : ZK5_dmJournal())
      if (call.service == ZK5_DM_SVC_READ_VARIABLE) names.push_back(call.key);
    return names;
  }
};

TEST_F(ScopeOneVariables, AConnectionWithoutScopeZeroListsItsScopeOneVariables) {
  ZK5_ConnectionResource& connection = log1();
  ZK5_dmClearJournal();
  ASSERT_EQ(connection.loadChildren().errorCount(), 0u);
  EXPECT_TRUE(coretest::pendingEvents().empty()) << "the scope without variables (2090) is no failure";
  std::vector<uint16_t> browses;
  for (const ZK5_DmCall& call : ZK5_dmJournal())
    if (call.service == ZK5_DM_SVC_BROWSE) browses.push_back(call.rc);
  // Two browses, scope 0 first. Its 2090 must not end the load, or A and B would never be found.
  EXPECT_EQ(browses, (std::vector<uint16_t>{ZK5_DM_RC_NO_SCOPE, 0}));
  EXPECT_EQ(variableNames(connection), (std::vector<std::string>{"A", "B"}));
  for (const char* name : {"A", "B"}) {
    ZK5_Resource* found = nullptr;
    ASSERT_TRUE(connection.variables().findKey(ZK5_PLXMResourceName(name)));
    (void)connection.variables().current(found);
    EXPECT_EQ(static_cast<ZK5_VariableResource*>(found)->scope(), 1) << name;
  }
}

TEST_F(ScopeOneVariables, EmptyNamesInABrowseReplyAreNoVariables) {
  ZK5_ConnectionResource& connection = log1();
  using Names = std::vector<std::string>;
  struct Case {
    const char* reply;
    Names names;
  };
  // The empty name stands in the middle, in front and at the end, then there is nothing but
  // separators, then no separator. The cases share one connection, so each load also has to remove
  // what the one before left: after the two commas no variable remains, and B is then made anew.
  for (const Case& c : {Case{"A,,B", {"A", "B"}}, Case{",A,B", {"A", "B"}}, Case{"A,B,", {"A", "B"}},
                        Case{",,", {}}, Case{"B", {"B"}}}) {
    SCOPED_TRACE(c.reply);
    ZK5_dmClearJournal();
    // The first browse, for scope 0, is used up by this fault, so the prepared reply answers the
    // one for scope 1.
    ZK5_dmInjectFault(ZK5_DM_SVC_BROWSE, ZK5_DM_RC_NO_SCOPE, 0, 1);
    ZK5_dmInjectBrowseReply(c.reply);
    ASSERT_EQ(connection.loadChildren().errorCount(), 0u);
    EXPECT_EQ(readNames().size(), c.names.size()) << "one read per name, none for an empty one";
    EXPECT_EQ(variableNames(connection), c.names) << "the names of the reply, and only those";
    // The pointers are collected first and looked at afterwards, outside the walk of the tree. The
    // lambda is called on the spot and returns the vector.
    for (ZK5_Resource* variable : [&] {
           std::vector<ZK5_Resource*> all;
           connection.variables().forEach([&](ZK5_Resource** slot) {
             all.push_back(*slot);
             return true;
           });
           return all;
         }()) {
      EXPECT_NE(listtest::textOf(*variable), "") << "no variable without a name";
    }
  }
}

// State 4 once reached stays when the data manager is later neither defined, running nor
// connectable: only a connect raises it, nothing in refreshState lowers it.
TEST_F(DeviceLayer, AConnectedDataManagerKeepsItsStateWhenNothingAnswers) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  ASSERT_EQ(dataManager.state(), ZK5_DataManagerResource::kConnected);
  // Down in the environment, then unreadable, unstartable and unreachable.
  (void)dataManager.halt();
  (void)dataManager.readNoLock();
  // Halting and reading may leave events of their own; they are no part of what is tested.
  coretest::clearEvents();
  ASSERT_EQ(dataManager.isActive(), 0u);
  // A count of 100 is meant to outlast the refresh, however often it tries a service again, so
  // that no later attempt succeeds.
  ZK5_envInjectFault("ZK5_UTIL", 951, 0, 100);
  ZK5_envInjectFault("ZK5_UTIL2", 951, 0, 100);
  ZK5_envInjectFault("ZK5_START_REQ", 1005, 0, 100);
  ZK5_dmInjectFault(ZK5_DM_CONNECT, ZK5_DM_RC_NOT_RUNNING, 0, 100);
  // Both journals are emptied here, so that the starts and connects counted below belong to this
  // one refresh.
  ZK5_dmClearJournal();
  ZK5_envClearJournal();
  (void)dataManager.refreshState();
  EXPECT_EQ(dataManager.isActive(), 0u) << "not running";
  size_t starts = 0;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) {
    if (call.service != "ZK5_START_REQ") continue;
    ++starts;
    // Each start must have been refused. Together with the checks on the flags and the connect
    // this shows that all three ways up were really closed, and that the state was not kept simply
    // because one of them worked.
    EXPECT_NE(call.rc, 0) << "not startable";
  }
  EXPECT_GE(starts, 1u) << "a start was asked";
  EXPECT_FALSE(dataManager.hasFlags(ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid))
      << "not defined";
  // The connect is tried once even though the data manager does not run.
  ASSERT_EQ(callCount(ZK5_DM_CONNECT), 1u);
  for (const ZK5_DmCall& call : ZK5_dmJournal()) {
    if (call.service == ZK5_DM_CONNECT) {
      EXPECT_NE(call.rc, 0) << "not connectable";
    }
  }
  EXPECT_EQ(dataManager.state(), ZK5_DataManagerResource::kConnected);
  // Code 0 with count 0 withdraws a fault. What is left of the hundred would otherwise still be in
  // force during the teardown.
  ZK5_envInjectFault("ZK5_UTIL", 0, 0, 0);
  ZK5_envInjectFault("ZK5_UTIL2", 0, 0, 0);
  ZK5_envInjectFault("ZK5_START_REQ", 0, 0, 0);
  ZK5_dmInjectFault(ZK5_DM_CONNECT, 0, 0, 0);
  coretest::clearEvents();
}

}  // namespace

namespace {

// Builds a record of zeros and lays each value over it at its offset, so bytes not mentioned are
// expected to be zero. There is no check of the bounds: offset and length of a value must fit
// within the size.
std::vector<uint8_t> bytesAt(size_t size, std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> fields) {
  std::vector<uint8_t> bytes(size, 0);
  for (const auto& [offset, value] : fields) std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// What a write sends is the "req" record of its kind: the layer takes the definition from it at
// the wire format's offsets, so every field must arrive at its own, in its width, little-endian.
TEST_F(DeviceLayer, AWriteSendsEachKindsRecordByteForByte) {
  ZK5_DataManagerResource& dataManager = defaultOne();
  struct Case {
    const char* name;
    uint16_t addService;
    // Makes a new resource with its fields set; the loop below takes ownership of it.
    std::function<ZK5_PLXMResource*()> make;
    std::vector<uint8_t> definition;  // text slots zero
    std::vector<const char*> texts;
  };
  const Case cases[] = {
      {"BYTES1", ZK5_DM_SVC_ADD_CONNECTION,
       [&]() -> ZK5_PLXMResource* {
         auto* c = new ZK5_ConnectionResource(&dataManager, ZK5_String("BYTES1"));
         (void)c->getDefinitionObject();
         c->setDeviceName(ZK5_String("DEV9"));
         c->setDirectoryName(ZK5_String("/d"));
         // The two bytes differ, so a swapped order shows: 0x0102 is expected as 02 01. In the
         // same way 16000 is 0x3E80 and goes out as 80 3E.
         c->setOutMessages(0x0102);
         c->setMaxMessageSize(16000);
         c->setMaxFileBlock(512);
         c->setMaxQueuedRequests(7);
         c->setModelNumber(ZK5_String("M1"));
         return c;
       },
       // out_msg 28, max_msg_sz 30, max_file_blk 32, max_q_req 38 of the record, 8 lower here
       bytesAt(44, {{20, {0x02, 0x01}}, {22, {0x80, 0x3E}}, {24, {0x00, 0x02}}, {30, {0x07, 0x00}}}),
       {"\"DEV9\"", "\"/d\"", "\"M1\""}},
      {"BYTES2", ZK5_DM_SVC_ADD_DEVICE,
       [&]() -> ZK5_PLXMResource* {
         auto* d = new ZK5_PhysicalDeviceResource(&dataManager, ZK5_String("BYTES2"));
         (void)d->getDefinitionObject();
         d->setPhysicalName(ZK5_String("COM9"));
         d->setDeviceType(3);
         // A negative number in a 16-bit field: -2 is 0xFFFE and goes out as FE FF.
         d->setPortNumber(-2);
         d->setParity(2);
         // Frame size and stop bits are one byte each and lie side by side at 22 and 23, hence the
         // single pair 08 01. Sent as 16-bit values they would overwrite each other.
         d->setFrameSize(8);
         d->setStopBits(1);
         d->setStationId(0x1234);
         // 9600 is 0x2580, so 80 25 on the wire.
         d->setBaudRate(9600);
         d->setMaxUnsolicited(5);
         d->setUnsolicitedBufferSize(0x0200);
         d->setProtocol(ZK5_String("P1"));
         return d;
       },
       // dev_type 4, port_num 18, parity 20, frame_sz 22, stop_bits 23, station_id 28, baud 34,
       // max_unsol 36, unsol_bfr_sz 38
       bytesAt(40, {{4, {0x03, 0x00}}, {18, {0xFE, 0xFF}}, {20, {0x02}}, {22, {0x08, 0x01}}, {28, {0x34, 0x12}},
                    {34, {0x80, 0x25}}, {36, {0x05, 0x00}}, {38, {0x00, 0x02}}}),
       {"\"COM9\"", "\"P1\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ZK5_PLXMResource> resource(c.make());
    ZK5_dmClearJournal();
    (void)resource->writeRuntime();
    // How the write ends does not matter here, only what it sent.
    coretest::clearEvents();
    const ZK5_DmCall* add = nullptr;
    // A named copy, because add points into it and is used after the loop.
    const auto journal = ZK5_dmJournal();
    for (const ZK5_DmCall& call : journal)
      if (call.service == c.addService) add = &call;
    ASSERT_NE(add, nullptr) << "no add";
    EXPECT_NE(add->key.find(c.name), std::string::npos) << add->key;
    // Compares the whole record, so a value at a wrong offset fails twice: where it is missing and
    // where it landed. Text slots hold pointers, which is why the texts are checked separately.
    EXPECT_EQ(add->record, c.definition);
    for (const char* text : c.texts) EXPECT_NE(add->texts.find(text), std::string::npos) << add->texts;
  }
}

}  // namespace

namespace {

// Watches the layer's calls and compares those expected, in their order, as they arrive.
class SentRecords {
 public:
  // One expected call: its service, its header and, for a read, the definition it is to be read
  // into. Deletes and adds have no such reply and leave it without a value.
  struct Sent {
    uint16_t service;
    wire::Layout header;
    std::optional<wire::Layout> reply;
  };
  explicit SentRecords(std::vector<Sent> expected) : expected_(std::move(expected)) {
    // The comparison has to run inside the call, while the records and the buffers they point to
    // are as the layer receives them; afterwards a read would have overwritten its definition.
    ZK5_dmObserve([this](uint16_t service, const void*, const void* header, const void* reply) {
      // Calls of another service are passed over, such as a connect in between, and so is whatever
      // comes after the last one expected. If one expected call never comes, those behind it are
      // not matched either, and seen() stays below expected().
      if (next_ >= expected_.size() || expected_[next_].service != service) return;
      // Moves on whether or not the records match, so one wrong record does not hide the others.
      const Sent& e = expected_[next_++];
      const std::string call = "call " + std::to_string(service) + " ";
      const std::string inHeader = wire::differences(header, e.header);
      const std::string inReply = wire::differences(reply, e.reply);
      if (!inHeader.empty()) differences_ += call + "header:\n" + inHeader;
      if (!inReply.empty()) differences_ += call + "reply:\n" + inReply;
    });
  }
  // The layer's observer holds this object's address, so it has to be withdrawn before the object
  // goes.
  ~SentRecords() { ZK5_dmObserve(nullptr); }
  // Not copyable for the same reason: the observer would go on filling the first object, not the
  // copy.
  SentRecords(const SentRecords&) = delete;
  SentRecords& operator=(const SentRecords&) = delete;
  size_t seen() const { return next_; }
  size_t expected() const { return expected_.size(); }
  const std::string& differences() const { return differences_; }

 private:
  std::vector<Sent> expected_;
  size_t next_ = 0;
  std::string differences_;
};

// A far pointer to a text buffer of the request's size (100 bytes until a read asks for more)
// holding the text.
wire::Field buffer(const std::string& text, size_t size = 100) {
  // Zeros behind the text are part of the comparison, so leftovers of a longer text would show.
  // The text must fit into size.
  std::vector<uint8_t> bytes(size, 0);
  std::copy(text.begin(), text.end(), bytes.begin());
  return wire::to({wire::raw(bytes)});
}

// Each kind's three records as they go out: the write's delete by name and its "req", then the
// read's service header and the definition it is read into, every field set to a value of its
// own so that a field at another offset or width shows.
TEST_F(ConnectionVariables, EachKindsRecordsGoOutByteForByte) {
  using namespace wire;
  using CR = ZK5_ConnectionRequest;
  using DR = ZK5_PLXMDeviceRequest;
  using VR = ZK5_VariableRequest;
  ZK5_DataManagerResource& dataManager = defaultOne();
  // With a text the value is ignored; without one, text is null and the value is set.
  struct Setting {
    uint16_t field;
    uint32_t value;
    const char* text;
  };
  struct Case {
    const char* name;
    std::function<ZK5_PLXMResource*()> make;  // null: the case's resource is owned elsewhere
    std::vector<Setting> settings;
    uint16_t deleteService, addService, readService;
    // The name block stands apart because its first slot differs by kind: a null pointer for a
    // connection, a zero number for a device, a pointer to an empty text for a variable.
    Layout nameBlock;
    Layout record;
    Layout definition;
    std::vector<std::pair<size_t, size_t>> sharedBuffers;  // record offset, definition offset
  };
  // Declared before the cases because the last one's make fills it through the reference it
  // captured.
  ZK5_VariableResource* variable = nullptr;
  const Case cases[] = {
      {"BYTES1", [&]() -> ZK5_PLXMResource* { return new ZK5_ConnectionResource(&dataManager, ZK5_String("BYTES1")); },
       {{CR::kDeviceName, 0, "DEV9"}, {CR::kDirectoryName, 0, "/d"}, {CR::kDefinitionFile, 0, "f.def"},
        {CR::kDiagnosticFile, 0, "f.dia"}, {CR::kReserved1, 0x1101, nullptr}, {CR::kReserved2, 0x1202, nullptr},
        {CR::kOutMessages, 0x0102, nullptr}, {CR::kMaxMessageSize, 16000, nullptr}, {CR::kMaxFileBlock, 512, nullptr},
        {CR::kReserved3, 0x1303, nullptr}, {CR::kReserved4, 0x1404, nullptr}, {CR::kMaxQueuedRequests, 7, nullptr},
        {CR::kReserved5, 0x1505, nullptr}, {CR::kReserved6, 0x1606, nullptr}, {CR::kModelNumber, 0, "M1"},
        {CR::kDetail, 0, "DT"}},
       ZK5_DM_SVC_DELETE_CONNECTION, ZK5_DM_SVC_ADD_CONNECTION, ZK5_DM_SVC_READ_CONNECTION,
       Layout{null(), text("BYTES1")},
       Layout{text(""), text("BYTES1"), text("DEV9"), text("/d"), text("f.def"), text("f.dia"), u16(0x1101),
              u16(0x1202), u16(0x0102), u16(16000), u16(512), u16(0x1303), u16(0x1404), u16(7), u16(0x1505),
              u16(0x1606), text("M1"), text("DT")},
       Layout{buffer("DEV9"), buffer("/d"), buffer("f.def"), buffer("f.dia"), u16(0x1101), u16(0x1202), u16(0x0102),
              u16(16000), u16(512), u16(0x1303), u16(0x1404), u16(7), u16(0x1505), u16(0x1606), buffer("M1"),
              buffer("DT")},
       {{8, 0}, {12, 4}, {16, 8}, {20, 12}, {44, 36}, {48, 40}}},
      {"BYTES2", [&]() -> ZK5_PLXMResource* { return new ZK5_PhysicalDeviceResource(&dataManager, ZK5_String("BYTES2")); },
       {{DR::kPhysicalName, 0, "COM9"}, {DR::kDeviceType, 3, nullptr}, {DR::kPhysicalType, 0, "PT"},
        {DR::kSubsystem, 0, "SS"}, {DR::kResidency, 0, "RS"}, {DR::kPortNumber, 0xFFFE, nullptr},
        {DR::kParity, 2, nullptr}, {DR::kReserve2, 0x77, nullptr}, {DR::kFrameSize, 8, nullptr},
        {DR::kStopBits, 1, nullptr}, {DR::kProtocol, 0, "P1"}, {DR::kStationId, 0x1234, nullptr},
        {DR::kAttributes, 0, "AT"}, {DR::kBaudRate, 9600, nullptr}, {DR::kMaxUnsolicited, 5, nullptr},
        {DR::kUnsolicitedBufferSize, 0x0200, nullptr}},
       ZK5_DM_SVC_DELETE_DEVICE, ZK5_DM_SVC_ADD_DEVICE, ZK5_DM_SVC_READ_DEVICE,
       Layout{u32(0), text("BYTES2")},
       Layout{text(""), text("BYTES2"), text("COM9"), u16(3), text("PT"), text("SS"), text("RS"), u16(0xFFFE), u8(2),
              u8(0x77), u8(8), u8(1), text("P1"), u16(0x1234), text("AT"), u16(9600), u16(5), u16(0x0200)},
       Layout{buffer("COM9"), u16(3), buffer("PT"), buffer("SS"), buffer("RS"), u16(0xFFFE), u8(2), u8(0x77), u8(8),
              u8(1), buffer("P1"), u16(0x1234), buffer("AT"), u16(9600), u16(5), u16(0x0200)},
       {{8, 0}, {14, 6}, {18, 10}, {22, 14}, {32, 24}, {38, 30}}},
      {"BYTES3",
       [&]() -> ZK5_PLXMResource* {
         // Its connection keeps it.
         variable = new ZK5_VariableResource(&dataManager, ZK5_String("BYTES3"));
         // From here the connection owns the variable. Returning null keeps the loop from deleting
         // it a second time.
         variable->setConnection(logdev);
         return nullptr;
       },
       {{VR::kWord0, 0xA1A2, nullptr}, {VR::kScope, 1, nullptr}, {VR::kText2, 0, "T2"},
        {VR::kDataRegion, 0x0304, nullptr}, {VR::kDeviceDataType, 0x0506, nullptr}, {VR::kAddressType, 'S', nullptr},
        {VR::kAddressDisplay, 'H', nullptr}, {VR::kSymbolicAddress, 0, "D9"}, {VR::kPhysicalAddress, 0x0A0B0C0D, nullptr},
        {VR::kOffsetAddress, 0x11121314, nullptr}, {VR::kBitOffset, 0x0015, nullptr}, {VR::kDataType, 3, nullptr},
        {VR::kDataDisplay, 2, nullptr}, {VR::kElementCount, 7, nullptr}, {VR::kElementLength, 8, nullptr},
        {VR::kPollRate, 250, nullptr}, {VR::kReserved2, 0x3F800000, nullptr}, {VR::kReserved3, 0x40000000, nullptr}},
       ZK5_DM_SVC_DELETE_VARIABLE, ZK5_DM_SVC_ADD_VARIABLE, ZK5_DM_SVC_READ_VARIABLE,
       Layout{text(""), text("BYTES3")},
       Layout{text(""), u16(1), to({text(""), text("BYTES3")}), u16(0x0304), u16(0x0506), u8('S'), u8('H'), text("D9"),
              u32(0x0A0B0C0D), u32(0x11121314), u16(0x0015), u8(3), u8(2), u16(7), u16(8), u32(250),
              u32(0x3F800000), u32(0x40000000), null()},
       Layout{u16(0xA1A2), u16(1), buffer("T2"), u16(0x0304), u16(0x0506), u8('S'), u8('H'), buffer("D9"),
              u32(0x0A0B0C0D), u32(0x11121314), u16(0x0015), u8(3), u8(2), u16(7), u16(8), u32(250), u32(0x3F800000),
              u32(0x40000000)},
       {{16, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ZK5_PLXMResource> owned(c.make());
    // make has run by this point, so variable is set whenever owned is null.
    ZK5_PLXMResource& resource = owned ? *owned : *variable;
    // The common base sets fields by number, so a single loop can serve the three kinds.
    auto& request = static_cast<ZK5_PLXMFieldRequest&>(resource.getDefinitionObject());
    for (const Setting& s : c.settings) {
      if (s.text != nullptr) {
        request.setText(s.field, ZK5_String(s.text));
      } else {
        request.setValue(s.field, s.value);
      }
    }
    {
      // The delete names the definition by a name record of its own, whatever the kind's name block.
      SentRecords sent({{c.deleteService, Layout{text(""), to({u32(0), text(c.name)})}, std::nullopt},
                        {c.addService, c.record, std::nullopt},
                        {c.readService, Layout{text(""), to(c.nameBlock), u16(100)}, c.definition}});
      (void)resource.writeRuntime();
      (void)resource.readNoLock();
      // Needed beside the check below: if a call never came there would be no differences to
      // report, and the test would pass without having compared it.
      EXPECT_EQ(sent.seen(), sent.expected()) << "a call did not come";
      EXPECT_EQ(sent.differences(), "");
    }
    coretest::clearEvents();
    // The record's texts are the definition's buffers, not copies.
    for (const auto& [inRecord, inDefinition] : c.sharedBuffers) {
      // Pointers in these records take four bytes. For a connection the empty text and the name
      // come first in the write record, so its device name is at 8 there and at 0 in the
      // definition; the last text is at 48 and 40.
      EXPECT_EQ(ZK5_getPointer(request.record(), inRecord), ZK5_getPointer(request.definition(), inDefinition))
          << inRecord;
    }
  }
}

// A read the layer refuses with 2060 goes once more, its header giving the size asked for and its
// definition pointing at buffers of that size that keep their texts; the write record follows.
TEST_F(DeviceLayer, ARefusedReadIsSentOnceMoreInBuffersOfTheAskedSize) {
  using namespace wire;
  ZK5_DataManagerResource& dataManager = defaultOne();
  ZK5_ConnectionResource connection(&dataManager, ZK5_String("BYTES4"));
  auto& request = static_cast<ZK5_PLXMFieldRequest&>(connection.getDefinitionObject());
  request.setText(ZK5_ConnectionRequest::kDeviceName, ZK5_String("DEV9"));
  request.setText(ZK5_ConnectionRequest::kDetail, ZK5_String("DT"));
  // The expected definition for one buffer size: four texts, the ten 16-bit numbers as 20 zero
  // bytes, then two more texts. Just the first and the last text are set, so both ends are checked
  // for surviving the change of size.
  auto definition = [](size_t size) {
    return Layout{buffer("DEV9", size), buffer("", size), buffer("", size), buffer("", size), zeros(20),
                  buffer("", size), buffer("DT", size)};
  };
  const Layout nameBlock{null(), text("BYTES4")};
  // The detail 300 is the size the layer asks for, and one refusal leaves the second read to
  // succeed.
  ZK5_dmInjectFault(ZK5_DM_SVC_READ_CONNECTION, ZK5_DM_RC_DOES_NOT_FIT, 300, 1);
  {
    // Both reads are expected in full. They differ in the size in the header and the length of the
    // buffers; name block and texts are the same.
    SentRecords sent({{ZK5_DM_SVC_READ_CONNECTION, Layout{text(""), to(nameBlock), u16(100)}, definition(100)},
                      {ZK5_DM_SVC_READ_CONNECTION, Layout{text(""), to(nameBlock), u16(300)}, definition(300)}});
    (void)connection.readNoLock();
    EXPECT_EQ(sent.seen(), sent.expected());
    EXPECT_EQ(sent.differences(), "");
  }
  coretest::clearEvents();
  // Growing the buffers gives the definition new pointers. The write record must point to the same
  // ones, or the next write would send texts from buffers no longer in use.
  EXPECT_EQ(ZK5_getPointer(request.record(), 8), ZK5_getPointer(request.definition(), 0));
  EXPECT_EQ(ZK5_getPointer(request.record(), 48), ZK5_getPointer(request.definition(), 40));
}

}  // namespace
