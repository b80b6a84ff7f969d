// Device-layer service requests against a small device layer: what each wrapper sends (the layer's
// journal), its retries and the codes it tolerates.
#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <cstdio>
#include <set>
#include <memory>
#include <sstream>

#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEXC.hpp"
#include "core_test_support.hpp"
#include "device_test_support.hpp"
#include "wire_layout.hpp"

using namespace coretest;

namespace {

// Drives the wrappers of ZK5_RequestInterface and judges them by what they leave behind: calls in
// the layer's journal, which callsOf filters by service, pending codes, and the objects they fill.
// DeviceRequestTest describes the node and resets the layer around a test; derived fixtures add
// connections through two virtual hooks. Faults are injected before the call they should hit, and
// journal and events run on until they are cleared, so a count covers what was sent since then.
// SentBlocks goes deeper: it hooks the layer during one send and compares the records themselves
// with the layouts listed as Sent.
std::vector<ZK5_DmCall> callsOf(uint16_t service) {
  std::vector<ZK5_DmCall> calls;
  for (const ZK5_DmCall& call : ZK5_dmJournal()) {
    if (call.service == service) calls.push_back(call);
  }
  return calls;
}

// Numbers the connections from 0. The remainder holds the number to five digits, so with the
// longest form used here, CONNECTION_NUMBER_%05d, a name has 18 + 5 = 23 characters and fits the
// 40 bytes with its terminator; above 100000 connections the names would repeat. A count of 0
// gives an empty string.
std::string names(int count, const char* form) {
  std::ostringstream s;
  for (int i = 0; i < count; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, form, i % 100000);
    s << "connection " << name << "\n0 text DEV" << i << "\n";
  }
  return s.str();
}

class DeviceRequestTest : public StoreTest {
 protected:
  // Expected values in the tests come from these entries: getStatus answers the status 3, entry 4
  // of connection LOG1 is read back as text 1, and V1 holds four bytes, so service45 answers 4. A
  // change here has to be followed there.
  std::string description() const override {
    return std::string("node ZK5NODE\n") + kRunningDataManager + std::string(R"(device LOG1 1
0 text LOG01
status 3
status-text 4C4F4731205550
program 0A0B0C
connection LOG1
0 text LOG1
4 text /var/lib/zk5/plxm
variable LOG1 V1
2 u16 0
28 hex 01
30 u16 4
32 u16 1
value 01020304
)") + names(connectionCount(), nameForm());
  }
  // Hook for fixtures that need many connections; with 0 the description ends at V1.
  virtual int connectionCount() const { return 0; }
  // The form must take exactly one int, because names() passes the number and nothing else.
  virtual const char* nameForm() const { return "CN%03d"; }
  // The layer is reset once the base has set up, and again in TearDown before the base goes, so
  // calls journaled by one test are not counted by the next.
  void SetUp() override {
    StoreTest::SetUp();
    ZK5_dmReset();
  }
  void TearDown() override {
    ZK5_dmReset();
    StoreTest::TearDown();
  }
};

// The wrapper connects on demand and then addresses the request to the connection's own name. The
// requested name ends in a blank, yet the read still finds LOG1, as the two texts filled from its
// definition show.
TEST_F(DeviceRequestTest, ReadGoesOverTheConnectionConnectingItFirst) {
  TestConnection connection("LOG1");
  ZK5_RequestInterface request(&connection);
  TestConnectionRequest definition;
  definition.setName("LOG1 ");
  (void)request.readDefinition(definition);
  EXPECT_TRUE(pendingCodes().empty());
  EXPECT_EQ(connection.connects, 1);
  EXPECT_EQ(definition.fills, 1);
  EXPECT_EQ(definition.text(0), "LOG1");
  EXPECT_EQ(definition.text(1), "/var/lib/zk5/plxm");
  const auto reads = callsOf(ZK5_DM_SVC_READ_CONNECTION);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].destination, "LOG1");
  // Connected now: the next request connects nothing.
  (void)request.readDefinition(definition);
  EXPECT_EQ(connection.connects, 1);
}

// The fault carries the size the layer asks for, 300, and a repeat count of 1. The first read is
// refused, the buffers are reset to 300 and the second read succeeds: two reads in the journal,
// one fill.
TEST_F(DeviceRequestTest, DefinitionThatDoesNotFitIsReadOnceMoreInBuffersOfTheAskedSize) {
  ZK5_RequestInterface request(nullptr);
  TestConnectionRequest definition;
  definition.setName("LOG1");
  ZK5_dmInjectFault(ZK5_DM_SVC_READ_CONNECTION, ZK5_DM_RC_DOES_NOT_FIT, 300, 1);
  (void)request.readDefinition(definition);
  EXPECT_TRUE(pendingCodes().empty());
  EXPECT_EQ(definition.size(), 300);
  EXPECT_EQ(definition.fills, 1);
  EXPECT_EQ(callsOf(ZK5_DM_SVC_READ_CONNECTION).size(), 2u);
  // Without a connection the request goes to the node's default data manager by name.
  EXPECT_EQ(callsOf(ZK5_DM_SVC_READ_CONNECTION)[0].destination, "ZK5DMR00.ZK5NODE");

  // A second refusal is a failure; a smaller size never shrinks the buffers.
  ZK5_dmClearJournal();
  // Now both tries are refused. The size asked for, 50, is below the 300 already held, so the
  // retry goes out with 300; when that fails too, the wrapper gives up instead of trying a third
  // time.
  ZK5_dmInjectFault(ZK5_DM_SVC_READ_CONNECTION, ZK5_DM_RC_DOES_NOT_FIT, 50, 2);
  (void)request.readDefinition(definition);
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_DOES_NOT_FIT});
  // The counters run on from the first request: two resets for the two retries, while fills stays
  // at 1 because a refused read delivers nothing.
  EXPECT_EQ(definition.resets, 2);
  EXPECT_EQ(definition.size(), 300);
  EXPECT_EQ(definition.fills, 1);
  EXPECT_EQ(callsOf(ZK5_DM_SVC_READ_CONNECTION).size(), 2u);
}

// service35then2 replaces a definition by a delete and an add. IN_USE from the delete ends the
// request and stays pending; NOT_FOUND and BAD_REQUEST are passed over silently and the add
// follows.
TEST_F(DeviceRequestTest, WriteDeletesThenAddsUnlessTheDefinitionIsInUse) {
  struct Case {
    uint16_t deleteAnswer;
    size_t adds;
    std::vector<uint16_t> events;
  };
  const Case cases[] = {
      {ZK5_DM_RC_IN_USE, 0, {ZK5_DM_RC_IN_USE}},
      {ZK5_DM_RC_NOT_FOUND, 1, {}},
      {ZK5_DM_RC_BAD_REQUEST, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleteAnswer);
    // Expected counts and codes are those of a single request, so events and journal have to be
    // emptied for each case.
    clearEvents();
    ZK5_dmReset();
    ZK5_dmInjectFault(ZK5_DM_SVC_DELETE_CONNECTION, c.deleteAnswer, 0, 1);
    // The add is answered 0 by injection, so a pending code can stem from the delete alone. The
    // first case does not reach it.
    ZK5_dmInjectFault(ZK5_DM_SVC_ADD_CONNECTION, 0, 0, 1);
    ZK5_RequestInterface request(nullptr);
    TestConnectionRequest definition;
    definition.setName("LOG1");
    (void)request.service35then2(definition);
    EXPECT_EQ(callsOf(ZK5_DM_SVC_DELETE_CONNECTION).size(), 1u);
    EXPECT_EQ(callsOf(ZK5_DM_SVC_ADD_CONNECTION).size(), c.adds);
    EXPECT_EQ(pendingCodes(), c.events);
  }
}

// NO_DEVICE from the connect is not reported: the same request goes to the default data manager
// instead, and dataManagerName() tells afterwards which one that was.
TEST_F(DeviceRequestTest, ConnectionWithoutDeviceFallsBackToTheDataManager) {
  TestConnection connection("LOG1");
  connection.failWith = ZK5_DM_RC_NO_DEVICE;
  ZK5_RequestInterface request(&connection);
  TestConnectionRequest definition;
  definition.setName("LOG1");
  (void)request.readDefinition(definition);
  EXPECT_TRUE(pendingCodes().empty());
  ASSERT_EQ(callsOf(ZK5_DM_SVC_READ_CONNECTION).size(), 1u);
  EXPECT_EQ(callsOf(ZK5_DM_SVC_READ_CONNECTION)[0].destination, "ZK5DMR00.ZK5NODE");
  EXPECT_EQ(std::string(request.dataManagerName()), "ZK5DMR00.ZK5NODE");

  // Any other failure of the connect stays pending and nothing is sent.
  ZK5_dmClearJournal();
  TestConnection other("LOG1");
  other.failWith = ZK5_DM_RC_NOT_RUNNING;
  ZK5_RequestInterface second(&other);
  // The preset text shows that a request which could not be sent leaves the caller's string alone;
  // the caller learns of the failure from kNoStatus and the pending code.
  ZK5_String text("kept");
  EXPECT_EQ(second.getStatus(text), ZK5_RequestInterface::kNoStatus);
  EXPECT_EQ(std::string(text), "kept");
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_NOT_RUNNING});
  EXPECT_TRUE(ZK5_dmJournal().empty());
}

TEST_F(DeviceRequestTest, StatusAndValueServices) {
  TestConnection connection("LOG1");
  ZK5_RequestInterface request(&connection);
  ZK5_String text;
  EXPECT_EQ(request.getStatus(text), 3);
  EXPECT_EQ(std::string(text), "LOG1 UP");
  EXPECT_EQ(request.service45("V1"), 4);
  std::string value;
  (void)request.directDataCopy("V1", value, 0);
  EXPECT_EQ(value, std::string("\x01\x02\x03\x04", 4));
  EXPECT_TRUE(pendingCodes().empty());

  // A failed size query answers 0 with message 40000 on its event, and raises nothing.
  ZK5_dmInjectFault(ZK5_DM_SVC_VALUE_LENGTH, ZK5_DM_RC_NOT_FOUND, 0, 1);
  EXPECT_EQ(request.service45("V1"), 0);
  ASSERT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_NOT_FOUND});
  // A return code made without arguments picks up the pending event, so it has to be read before
  // clearEvents().
  EXPECT_EQ(ZK5_ReturnCode().messageNumber(), 40000);
  clearEvents();
  // A status text longer than a reply may carry is cut.
  ZK5_dmInjectFault(ZK5_DM_SVC_STATUS, ZK5_DM_RC_NOT_FOUND, 0, 1);
  // The injected failure makes getStatus answer kNoStatus, and text still holds what the first
  // call stored in it.
  EXPECT_EQ(request.getStatus(text), ZK5_RequestInterface::kNoStatus);
  EXPECT_EQ(std::string(text), "LOG1 UP");
}

// The layer answers the second connect with CONNECTED_SAME, which the wrapper passes over.
// Disconnecting is stricter: the first call succeeds, and the second, with nothing left to
// disconnect, leaves one event.
TEST_F(DeviceRequestTest, ConnectToleratesAConnectedConnection) {
  ZK5_RequestInterface request(nullptr);
  (void)request.connect("LOG1", "");
  (void)request.connect("LOG1", "");
  EXPECT_TRUE(pendingCodes().empty());
  const auto connects = callsOf(ZK5_DM_CONNECT);
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].rc, ZK5_DM_RC_CONNECTED_SAME);
  (void)request.disconnect("LOG1", 1);
  (void)request.disconnect("LOG1", 1);
  EXPECT_EQ(pendingCodes().size(), 1u);
}

// Each command has to go out exactly once, to the connection's name, and be accepted by the layer.
// The records themselves are compared in the byte-for-byte test.
TEST_F(DeviceRequestTest, DeviceCommandsSendTheirTexts) {
  TestConnection connection("LOG1");
  ZK5_RequestInterface request(&connection);
  (void)request.service07("", "", "");
  (void)request.service08("", "", "");
  (void)request.upload("prog.img");
  (void)request.compare("prog.img");
  (void)request.download("prog.img", 0, 0);
  EXPECT_TRUE(pendingCodes().empty());
  for (uint16_t service :
       {ZK5_DM_SVC_START, ZK5_DM_SVC_STOP, ZK5_DM_SVC_UPLOAD, ZK5_DM_SVC_COMPARE, ZK5_DM_SVC_DOWNLOAD}) {
    const auto calls = callsOf(service);
    ASSERT_EQ(calls.size(), 1u) << service;
    EXPECT_EQ(calls[0].destination, "LOG1");
    EXPECT_EQ(calls[0].rc, 0);
  }
}

// What one wrapper hands the layer, call by call: the service, its header and reply, and for a
// value write the block the rds carries at 22.
struct Sent {
  uint16_t service;
  std::optional<wire::Layout> header;
  std::optional<wire::Layout> reply;
  // Compared for a value write alone; a layout given for another service would go unnoticed. The
  // write without a descriptor leaves it empty.
  std::optional<wire::Layout> rdsBlock;
};

// Watches the layer's calls and compares those a case expects, in their order, as they arrive.
class SentBlocks {
 public:
  // Hooks the layer for the lifetime of this object. The callback holds this, so copying is
  // deleted and the destructor has to unhook it, or a later call would reach a dead object. The
  // expected list is held by reference and must outlive the object as well.
  explicit SentBlocks(const std::vector<Sent>& expected) : expected_(expected) {
    ZK5_dmObserve([this](uint16_t service, const void* rds, const void* header, const void* reply) {
      // Calls are matched in sequence: one whose service is not the next expected is passed over,
      // and so is anything after the last. For directDataCopy the list is VALUE_LENGTH,
      // DIRECT_COPY; if the copy came first it would be skipped, next_ would end at 1 and seen()
      // would miss the expected 2. The same rule lets the service35then2 case list its delete and
      // leave out the add.
      if (next_ >= expected_.size() || expected_[next_].service != service) return;
      // The index moves on before the comparison, so a call with wrong bytes still counts as seen
      // and shows up in differences_ instead.
      const Sent& e = expected_[next_++];
      const std::string call = "call " + std::to_string(service) + " ";
      for (const auto& [part, block, layout, outer] :
           {std::tuple{"header", header, e.header, header}, std::tuple{"reply", reply, e.reply, header}}) {
        // The header goes along for the reply too, because some replies point into the header's
        // own area, written as into(offset) in the cases.
        const std::string found = wire::differences(block, layout, outer);
        if (!found.empty()) differences_ += call + part + ":\n" + found;
      }
      if (service == ZK5_DM_SVC_WRITE_VALUE) {
        const std::string found = wire::differences(ZK5_getPointer(rds, ZK5_DM_RDS_WRITE_BLOCK), e.rdsBlock);
        if (!found.empty()) differences_ += call + "rds block:\n" + found;
      }
    });
  }
  ~SentBlocks() { ZK5_dmObserve(nullptr); }
  SentBlocks(const SentBlocks&) = delete;
  SentBlocks& operator=(const SentBlocks&) = delete;
  // Counts matched calls, not calls made; compared with the size of the list, it reveals a call
  // that did not come.
  size_t seen() const { return next_; }
  const std::string& differences() const { return differences_; }

 private:
  const std::vector<Sent>& expected_;
  size_t next_ = 0;
  std::string differences_;
};

// Every wrapper's records as the wire format lays them out, byte for byte, with what each far
// pointer names; a case fails on one byte or pointer out of place.
TEST_F(DeviceRequestTest, EachWrapperSendsItsRecordsByteForByte) {
  using namespace wire;
  TestConnection connection("LOG1");
  ZK5_RequestInterface request(&connection);
  ZK5_String status;
  (void)request.getStatus(status);  // connected: no case below sends a connect of its own first
  ASSERT_TRUE(pendingCodes().empty());
  TestConnectionRequest definition;
  definition.setName("LOG1");
  const Layout nameHeader{text(""), to({u32(0), text("LOG1")})};
  const Layout valueName = {to({u32(0), text("V1")})};
  // Takes the first layout by value, so the shared valueName stays unchanged while a case gets its
  // own longer copy.
  auto with = [](Layout layout, const Layout& more) {
    layout.insert(layout.end(), more.begin(), more.end());
    return layout;
  };
  // Closes several headers, whose replies point at the 256 bytes by their offset from the header's
  // start. With 4 bytes for a text pointer, compare and upload give 4 + 2 = 6; download has two
  // more words, 4 + 2 + 2 + 2 = 10; serviceE has a long and a word more, 4 + 4 + 2 + 2 = 12. A
  // field added before the area shifts these offsets.
  const Layout area{u16(256), zeros(256)};
  unsigned char descriptor[18];
  // Values from 0x40 to 0x51 make each byte distinct, so a shifted or shortened copy cannot match.
  // They need not form a valid descriptor, since this test looks at what is sent and not at the
  // answer.
  for (uint8_t i = 0; i < 18; ++i) descriptor[i] = static_cast<uint8_t>(0x40 + i);
  const std::vector<uint8_t> descriptorBytes(descriptor, descriptor + 18);
  const std::string value("\x0A\x0B\x0C\x0D", 4);
  std::string copied;
  struct Case {
    const char* name;
    std::function<void()> send;
    std::vector<Sent> sent;
  };
  // Arguments are chosen so that swapped fields or bytes show: "a", "bb" and "ccc" differ in
  // length, 0x0107 and 0x0209 in both bytes. directDataCopy and service16 ask for the value's size
  // before they transfer it, hence the VALUE_LENGTH call at the head of their lists. The layer is
  // not reset between cases, so a new case meets the state left by those before it.
  const Case cases[] = {
      {"service35", [&] { (void)request.service35(definition); },
       {{ZK5_DM_SVC_DELETE_CONNECTION, nameHeader, std::nullopt, std::nullopt}}},
      {"service35then2 deletes by name first", [&] { (void)request.service35then2(definition); },
       {{ZK5_DM_SVC_DELETE_CONNECTION, nameHeader, std::nullopt, std::nullopt}}},
      {"browse", [&] {
         // The first browse has no name to continue after, so its header carries an empty text.
         // Whatever arrives in the list is not looked at.
         std::vector<ZK5_String> names;
         (void)request.browse(ZK5_PLXMRequest::kDevice, names);
       },
       {{ZK5_DM_SVC_BROWSE, Layout{u16(13), text(""), u16(256), u16(256)}, Layout{zeros(256)}, std::nullopt}}},
      {"getStatus", [&] { (void)request.getStatus(status); },
       {{ZK5_DM_SVC_STATUS, std::nullopt, Layout{zeros(138)}, std::nullopt}}},
      {"service45", [&] { (void)request.service45("V1"); },
       {{ZK5_DM_SVC_VALUE_LENGTH, with(valueName, Layout{u16(0)}), Layout{zeros(8)}, std::nullopt}}},
      {"directDataCopy", [&] { (void)request.directDataCopy("V1", copied, 1); },
       {{ZK5_DM_SVC_VALUE_LENGTH, with(valueName, Layout{u16(0)}), Layout{zeros(8)}, std::nullopt},
        {ZK5_DM_DIRECT_COPY, with(valueName, Layout{u16(1), u32(0), u16(0), u16(4)}), Layout{u16(0), to({zeros(4)})},
         std::nullopt}}},
      {"service16 with data", [&] { (void)request.service16("V1", value, descriptor); },
       {{ZK5_DM_SVC_VALUE_LENGTH, with(valueName, Layout{u16(0)}), Layout{zeros(8)}, std::nullopt},
        {ZK5_DM_SVC_WRITE_VALUE, with(valueName, Layout{u16(4), to({raw({0x0A, 0x0B, 0x0C, 0x0D})})}), std::nullopt,
         Layout{to({raw(descriptorBytes)}), zeros(8), u16(0), u16(0), u16(1), zeros(14)}}}},
      {"service16 without data", [&] { (void)request.service16("V1", value, nullptr); },
       {{ZK5_DM_SVC_VALUE_LENGTH, with(valueName, Layout{u16(0)}), Layout{zeros(8)}, std::nullopt},
        {ZK5_DM_SVC_WRITE_VALUE, with(valueName, Layout{u16(4), to({raw({0x0A, 0x0B, 0x0C, 0x0D})})}), std::nullopt,
         std::nullopt}}},
      {"compare", [&] { (void)request.compare("prog.img"); },
       {{ZK5_DM_SVC_COMPARE, with(Layout{text("prog.img")}, area), Layout{u16(0), into(6)}, std::nullopt}}},
      {"service07", [&] { (void)request.service07("a", "bb", "ccc"); },
       {{ZK5_DM_SVC_START, Layout{text("a"), text("bb"), text("ccc"), u32(0)}, std::nullopt, std::nullopt}}},
      {"service08", [&] { (void)request.service08("x", "", "z"); },
       {{ZK5_DM_SVC_STOP, Layout{text("x"), text(""), text("z"), u32(0)}, std::nullopt, std::nullopt}}},
      {"upload", [&] { (void)request.upload("prog.img"); },
       {{ZK5_DM_SVC_UPLOAD, with(Layout{text("prog.img")}, area), Layout{into(6)}, std::nullopt}}},
      {"download", [&] { (void)request.download("prog.img", 0x0107, 0x0209); },
       {{ZK5_DM_SVC_DOWNLOAD, with(Layout{text("prog.img"), u16(0x0107), u16(0x0209)}, area), Layout{u16(0), into(10)},
         std::nullopt}}},
      {"serviceE", [&] { (void)request.serviceE("saved.def", 0x01020309); },
       {{ZK5_DM_SVC_LOAD_FILE, with(Layout{text("saved.def"), u32(0x01020309), u16(0)}, area), Layout{u16(0), into(12)},
         std::nullopt}}},
      {"saveDefinitionFile", [&] { (void)request.saveDefinitionFile("saved.def", 0x0A0B0C0D); },
       {{ZK5_DM_SVC_SAVE_FILE, Layout{text("saved.def"), u32(0x0A0B0C0D)}, std::nullopt, std::nullopt}}},
      {"connect", [&] { (void)request.connect("LOG1", "PARM"); },
       {{ZK5_DM_CONNECT, Layout{to({u32(0), text("LOG1")}), text("PARM"), u16(0)},
         Layout{zeros(22), to({zeros(32)}), zeros(4)}, std::nullopt}}},
      {"disconnect", [&] { (void)request.disconnect("LOG1", 0x0102); },
       {{ZK5_DM_DISCONNECT, Layout{to({u32(0), text("LOG1")}), u16(0x0102)}, std::nullopt, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope ends this watch before the next case hooks the layer; a watch destroyed
      // later would unhook its successor.
      SentBlocks blocks(c.sent);
      c.send();
      // Needed beside the comparison: a call that did not come leaves no difference behind, so
      // differences() alone would pass.
      EXPECT_EQ(blocks.seen(), c.sent.size()) << "a call did not come";
      EXPECT_EQ(blocks.differences(), "");
    }
    clearEvents();
  }
}

class BrowseTest : public DeviceRequestTest {
 protected:
  // 100 names of five characters and LOG1 make 504 characters even without separators, more than
  // the 256-byte reply of one browse.
  int connectionCount() const override { return 100; }
};

// A follow-up browse has to resume right after the last name received. Resuming on that name would
// list it twice, which the set's size catches; a skipped name shows in the total, and replies
// joined in the wrong order fail the sort check.
TEST_F(BrowseTest, ManyNamesComeInThreeBrowsesEachContinuingAfterTheLast) {
  ZK5_RequestInterface request(nullptr);
  std::vector<ZK5_String> list;
  (void)request.browse(ZK5_PLXMRequest::kConnection, list);
  EXPECT_TRUE(pendingCodes().empty());
  ASSERT_EQ(list.size(), 101u);  // and LOG1
  std::vector<std::string> got;
  for (const ZK5_String& n : list) got.emplace_back(static_cast<const char*>(n));
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
  EXPECT_EQ(callsOf(ZK5_DM_SVC_BROWSE).size(), 3u);
}

// A reply that brings the list no further has to stop the wrapper with one event, or it would go
// on browsing; the bound of two calls leaves room for one follow-up.
TEST_F(BrowseTest, BrowseWithoutProgressEndsWithAnEvent) {
  ZK5_RequestInterface request(nullptr);
  std::vector<ZK5_String> list;
  ZK5_dmInjectGarbage(ZK5_DM_SVC_BROWSE, 100);
  (void)request.browse(ZK5_PLXMRequest::kConnection, list);
  EXPECT_EQ(pendingCodes().size(), 1u);
  EXPECT_LE(callsOf(ZK5_DM_SVC_BROWSE).size(), 2u);
}

}  // namespace

// More names than one text of the shell may hold (65534 bytes).
class LongBrowseTest : public DeviceRequestTest {
 protected:
  // 8000 names of 23 characters are 184000 bytes, nearly three times that limit.
  int connectionCount() const override { return 8000; }
  // Five padded digits keep text order and number order the same, so entry 7999 of the list is
  // number 07999; LOG1 follows at 8000 because L sorts after C.
  const char* nameForm() const override { return "CONNECTION_NUMBER_%05d"; }
};

TEST_F(LongBrowseTest, EightThousandNamesAreListedWhole) {
  ZK5_RequestInterface request(nullptr);
  std::vector<ZK5_String> list;
  (void)request.browse(ZK5_PLXMRequest::kConnection, list);
  EXPECT_TRUE(pendingCodes().empty());
  ASSERT_EQ(list.size(), 8001u);
  EXPECT_EQ(std::string(list[0]), "CONNECTION_NUMBER_00000");
  EXPECT_EQ(std::string(list[7999]), "CONNECTION_NUMBER_07999");
  EXPECT_EQ(std::string(list[8000]), "LOG1");
}

// Writes with a descriptor, reads back, then writes without one through the same request object. A
// block left over from the first write would travel with the last one, and the expected refusal
// would not come.
TEST_F(DeviceRequestTest, ValueWriteCarriesItsBlockForThisRequestOnly) {
  TestConnection connection("LOG1");
  ZK5_RequestInterface request(&connection);
  // Data descriptor of V1's value: four elements of type 1, one byte each.
  unsigned char descriptor[18] = {};
  const uint16_t words[9] = {1, 14, 1, 4, 1, 1, 0, 30, 0};
  // Nine words of two bytes fill the 18 bytes: word i goes to offset 2 * i, the last one to 16.
  for (int i = 0; i < 9; ++i) ZK5_setU16(descriptor, 2 * static_cast<size_t>(i), words[i]);
  (void)request.service16("V1", std::string("\x0A\x0B\x0C\x0D", 4), descriptor);
  EXPECT_TRUE(pendingCodes().empty());
  std::string value;
  (void)request.directDataCopy("V1", value, 0);
  // V1 started as 01 02 03 04, so these bytes show that the write reached the layer.
  EXPECT_EQ(value, std::string("\x0A\x0B\x0C\x0D", 4));
  // Without data no block goes with the write, which the layer refuses.
  (void)request.service16("V1", std::string("\x01\x01\x01\x01", 4), nullptr);
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_REFUSED});
  // One size query per request: two writes and one copy make three. The refused write is among
  // them, since the size is asked before the value is sent.
  EXPECT_EQ(callsOf(ZK5_DM_SVC_VALUE_LENGTH).size(), 3u);
}

// The save has to come first, because the load reads the file it wrote.
TEST_F(DeviceRequestTest, DefinitionFilesSaveAndLoadThroughTheDataManager) {
  ZK5_RequestInterface request(nullptr);
  (void)request.saveDefinitionFile("saved.def", ZK5_DM_FILE_CONNECTIONS | ZK5_DM_FILE_DEVICES);
  (void)request.serviceE("saved.def", ZK5_DM_FILE_CONNECTIONS | ZK5_DM_FILE_KEEP);
  // Everything was kept: the layer says so and the shell records it.
  EXPECT_EQ(pendingCodes(), std::vector<uint16_t>{ZK5_DM_RC_KEPT});
  (void)request.serviceE("missing.def", 0);
  // Events were not cleared in between, so this is KEPT from the first load and one more from the
  // missing file. Both loads reached the layer and stand in the journal.
  EXPECT_EQ(pendingCodes().size(), 2u);
  EXPECT_EQ(callsOf(ZK5_DM_SVC_LOAD_FILE).size(), 2u);
  EXPECT_EQ(callsOf(ZK5_DM_SVC_SAVE_FILE)[0].destination, "ZK5DMR00.ZK5NODE");
}

// A kind that readDefinition does not know raises before anything is sent. excp_handle answers 2
// for the exception, and the offending kind, 7, is kept as the event's return code.
TEST_F(DeviceRequestTest, UnknownRequestKindRaises) {
  // The pointers it hands out are null, so the kind has to be examined before any record is used.
  class OddRequest final : public ZK5_PLXMRequest {
   public:
    ZK5_PLXMRequest* clone() const override { return nullptr; }
    void* requestRecord() override { return nullptr; }
    void* readHeader() override { return nullptr; }
    void* replyArea() override { return nullptr; }
    ZK5_PLXMResource* createResource() override { return nullptr; }
    uint16_t requestKind() const override { return 7; }
    void resetBuffers(uint16_t) override {}
    void fillFromDefinition() override {}
  } odd;
  ZK5_RequestInterface request(nullptr);
  EXPECT_EQ(excp_handle([&] { (void)request.readDefinition(odd); }), 2);
  EXPECT_EQ(ZK5_ReturnCode().osReturnCode(), 7);
  EXPECT_TRUE(callsOf(ZK5_DM_SVC_READ_CONNECTION).empty());
}
