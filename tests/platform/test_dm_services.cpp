// The device layer's services on the demo node: routing, definition reads, adds, deletes, browse,
// device commands, connections, values and definition files, each with its codes and the store
// after; simulated devices on the simulated clock; garbage that never reaches past the caller's
// buffers.
#include <filesystem>
#include <memory>

#include "ZK5CLS06.h"
#include "ZK5ENVSTO.h"
#include "test_dm_support.h"

namespace {

using namespace dmtest;

using DmServices = DmTest;

// The full name of a data manager's own set: its name, a dot and the name of the local node.
std::string own(const std::string& dm) { return dm + "." + ZK5_envNodeName(); }

// The defaults form a definition the layer accepts for type 1, so a test can spoil one field and
// know that this field caused the refusal. Bytes not set here stay 0.
std::vector<uint8_t> deviceDefinition(int16_t type, uint8_t parity = 0, uint8_t frame = 8, uint8_t stopBits = 1) {
  std::vector<uint8_t> d(40, 0);
  zk5blk::put16(d.data(), zk5dml::kDeviceType, static_cast<uint16_t>(type));
  d[zk5dml::kDeviceParity] = parity;
  d[zk5dml::kDeviceFrameSize] = frame;
  d[zk5dml::kDeviceStopBits] = stopBits;
  return d;
}

// Sets only the five fields the tests vary, in a block of 46 zero bytes; the initial value and the
// texts are handed to Add separately.
std::vector<uint8_t> variableDefinition(uint16_t scope, uint8_t type, uint8_t display, uint16_t count,
                                        uint16_t length) {
  std::vector<uint8_t> d(46, 0);
  zk5blk::put16(d.data(), zk5dml::kVariableScope, scope);
  d[zk5dml::kVariableDataType] = type;
  d[zk5dml::kVariableDisplay] = display;
  zk5blk::put16(d.data(), zk5dml::kVariableElementCount, count);
  zk5blk::put16(d.data(), zk5dml::kVariableElementLength, length);
  return d;
}

TEST_F(DmServices, DestinationsRouteToRunningDataManagersOfTheLocalNodeOnly) {
  struct Case {
    const char* destination;
    uint16_t rc;
  };
  const Case cases[] = {
      {"ZK5DMR00", ZK5_DM_OK},
      {"ZK5DMR00.ZK5NODE", ZK5_DM_OK},
      {"  ZK5DMR00  ", ZK5_DM_OK},                    // blanks stripped
      {"ZK5DMR00.ZK5CARD", ZK5_DM_OK},                // an alias of the node from its configuration
      {"ZK5DMR00.ZK5NODEB", ZK5_DM_RC_NOT_RUNNING},   // a neighbour has no device layer
      {"ZK5DMR11", ZK5_DM_RC_NOT_RUNNING},            // card 1's data manager is not running
      {"ZK5DMR12", ZK5_DM_RC_NOT_RUNNING},            // not even described
      {"LOGDEV1", ZK5_DM_OK},                         // a connection of the node, connected
      {"NOSUCHCONN", ZK5_DM_RC_NOT_FOUND},
      {"", ZK5_DM_RC_BAD_REQUEST},
  };
  // A browse serves as the probe: it reaches the addressed data manager without changing the
  // store, so its code shows the routing alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Browse b(c.destination, zk5dml::kDevice);
    EXPECT_EQ(b.answer.rc, c.rc);
  }
  // A destination without its zero within 99 characters is refused, never read on.
  Blocks blocks;
  // The 100 characters fill the block to its end without a zero. A scan that went on would run
  // into the guard bytes checked at the end of the test.
  Buffer& name = blocks.make(100, 'X');
  uint8_t descriptor[8] = {};
  // The request is put together by hand here, since the name must arrive without a terminator.
  zk5blk::putFar(descriptor, ZK5_NAMEDESC_NAME, name.far());
  uint8_t rds[ZK5_RDS_SIZE] = {};
  zk5blk::putFar(rds, ZK5_RDS_DESTINATION, ZK5_farFromPointer(descriptor));
  Buffer& area = blocks.make(256);
  Buffer& header = blocks.make(10);
  zk5blk::putFar(header.data(), 2, blocks.text(""));
  // The size at offset 6 must match the area made above, as it is all the layer knows about the
  // room it may fill.
  zk5blk::put16(header.data(), 6, 256);
  EXPECT_EQ(_issue_svc(ZK5_DM_SVC_BROWSE, rds, header.data(), area.data()), ZK5_DM_RC_BAD_REQUEST);
  // A null request descriptor and a service code the layer does not offer are answered with the
  // same code as a malformed name.
  EXPECT_EQ(_issue_svc(ZK5_DM_SVC_BROWSE, nullptr, header.data(), area.data()), ZK5_DM_RC_BAD_REQUEST);
  EXPECT_EQ(_issue_svc(0x77, Rds("ZK5DMR00").bytes, header.data(), area.data()), ZK5_DM_RC_BAD_REQUEST);
  EXPECT_TRUE(blocks.guardsIntact());
}

TEST_F(DmServices, CardOwnSetIsServedByTheNodeDataManagerWhileTheCardOneIsStopped) {
  // Card 1's own set and connection, named with its prefix, belong to ZK5DMR11 but the running
  // ZK5DMR00 serves them.
  Add set("ZK5DMR00", zk5dml::kDevice, "ZK5DMR11.ZK5NODE", deviceDefinition(0), {"card set"});
  ASSERT_EQ(set.answer.rc, ZK5_DM_OK);
  Add connection("ZK5DMR00", zk5dml::kConnection, "ZK5DMR11", {}, {"ZK5DMR11.ZK5CARD"});
  ASSERT_EQ(connection.answer.rc, ZK5_DM_OK);
  // Two rows, the device and the connection: both are filed under ZK5DMR11 with the full name,
  // although the connection was added by the bare name and both requests went to ZK5DMR00.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_definition WHERE dm = 'ZK5DMR11' AND name = ?1", own("ZK5DMR11")), 2);
  Read read("ZK5DMR00", zk5dml::kDevice, "ZK5DMR11.ZK5CARD");
  EXPECT_EQ(read.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(read.text(0), "card set");
  EXPECT_EQ(connectService(true, "ZK5DMR00", "ZK5DMR11", "").rc, ZK5_DM_OK);  // its device is found by prefix
  // Addressed to the card's own data manager, they wait for it to run.
  EXPECT_EQ(Browse("ZK5DMR11", zk5dml::kDevice).answer.rc, ZK5_DM_RC_NOT_RUNNING);
  // The node part counts as well: the same set name with the neighbour's node is not served here.
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "ZK5DMR11.ZK5NODEB").answer.rc, ZK5_DM_RC_NOT_RUNNING);
}

TEST_F(DmServices, DefinitionReadFillsTheCallersBuffersOrAsksForLargerOnes) {
  Read logical("ZK5DMR00", zk5dml::kDevice, "LOGDEV1");
  ASSERT_EQ(logical.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(logical.text(0), "LOG01");
  EXPECT_EQ(logical.text(4), "PLXM-LINK");
  EXPECT_EQ(logical.u16(zk5dml::kDeviceType), 1);
  EXPECT_EQ(logical.u16(34), 9600);
  EXPECT_EQ(logical.u8(zk5dml::kDeviceFrameSize), 8);
  // The slots still point at the caller's own buffers.
  EXPECT_EQ(zk5blk::getFar(logical.reply->data(), 0), logical.buffers[0]->far());

  Read variable("LOGDEV1", zk5dml::kVariable, "TEMPS");
  ASSERT_EQ(variable.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(variable.text(1), "D112");
  EXPECT_EQ(variable.u16(zk5dml::kVariableScope), 1);
  EXPECT_EQ(variable.u16(zk5dml::kVariableElementCount), 2);

  // "line 1, station 1" needs 18 bytes with its zero: a buffer of 17 gets 2060 with the size, and
  // nothing.
  Read small("ZK5DMR00", zk5dml::kConnection, "LOGDEV1", 17);
  EXPECT_EQ(small.answer.rc, ZK5_DM_RC_DOES_NOT_FIT);
  // The second code carries the size needed, so a caller can make a buffer of 18 bytes and repeat
  // the read.
  EXPECT_EQ(small.answer.osrc, 18);
  EXPECT_EQ(small.text(0), "");
  // The fixed fields stay 0 too: a read that does not fit delivers nothing at all, not the part
  // that would have fitted.
  EXPECT_EQ(small.u16(20), 0);
  Read fits("ZK5DMR00", zk5dml::kConnection, "LOGDEV1", 18);
  EXPECT_EQ(fits.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(fits.text(5), "line 1, station 1");
  EXPECT_EQ(fits.u16(22), 16000);
  EXPECT_TRUE(small.blocks.guardsIntact() && fits.blocks.guardsIntact());

  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "NOSUCH").answer.rc, ZK5_DM_RC_NOT_FOUND);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kConnection, "LOGDEV1.").answer.rc, ZK5_DM_RC_NOT_FOUND);  // whole names
  // Garbage fills every buffer to its full length without a zero, and not a byte beyond.
  ZK5_dmInjectGarbage(ZK5_DM_SVC_READ_DEVICE, 1);
  Read garbage("ZK5DMR00", zk5dml::kDevice, "LOGDEV1", 40);
  EXPECT_EQ(garbage.answer.rc, ZK5_DM_OK);
  // The last of the 40 bytes is filled and the code is still OK, so a caller cannot rely on a zero
  // being there and must bound its own reading by the buffer size.
  EXPECT_EQ(garbage.buffers[0]->data()[39], '#');
  EXPECT_TRUE(garbage.blocks.guardsIntact());
}

TEST_F(DmServices, AddsRefuseFieldsTheLayerCannotTakeNamingTheirDumpIndex) {
  struct Case {
    const char* what;
    uint16_t kind;
    const char* name;
    std::vector<uint8_t> definition;
    // The index of the refused field, which the layer hands back in the second code.
    uint16_t field;
  };
  // Each definition departs in one respect from an accepted one. In "beyond 65535" count and
  // length are each allowed alone, but 256 * 256 = 65536 is one too many, and the count is the
  // field named.
  const Case cases[] = {
      {"no kind 2", zk5dml::kDevice, "D2", deviceDefinition(2), 4},
      {"kind 7", zk5dml::kDevice, "D7", deviceDefinition(7), 4},
      {"parity 5", zk5dml::kDevice, "DP", deviceDefinition(1, 5), 9},
      {"frame size 4", zk5dml::kDevice, "DF", deviceDefinition(1, 0, 4), 11},
      {"frame size 9", zk5dml::kDevice, "DG", deviceDefinition(1, 0, 9), 11},
      {"stop bits 3", zk5dml::kDevice, "DS", deviceDefinition(1, 0, 8, 3), 12},
      {"a name in use", zk5dml::kDevice, "LOGDEV1", deviceDefinition(1), 2},
      {"data type 8", zk5dml::kVariable, "V8", variableDefinition(0, 8, 0, 1, 1), 12},
      {"display 4", zk5dml::kVariable, "VD", variableDefinition(0, 1, 4, 1, 1), 13},
      {"count 0", zk5dml::kVariable, "VC", variableDefinition(0, 1, 0, 0, 1), 14},
      {"length 0", zk5dml::kVariable, "VL", variableDefinition(0, 1, 0, 1, 0), 15},
      {"beyond 65535", zk5dml::kVariable, "VB", variableDefinition(0, 0, 0, 256, 256), 14},
      {"a variable there is", zk5dml::kVariable, "TEMPS", variableDefinition(1, 3, 0, 2, 4), 3},
      {"connection name of another data manager", zk5dml::kConnection, "CARDCONN", {}, 2},
  };
  // Without a start delay the data manager runs as soon as the start request returns, so the add
  // below reaches it.
  ASSERT_EQ(ZK5_envSetStartDelay("ZK5DMR11", 0), 0);
  {
    // CARDCONN belongs to card 1's data manager, which must run to take it.
    envtest::Context start(ZK5_ENV_SHELL, "ZK5DMR11");
    static const unsigned char block[12] = {};
    ASSERT_EQ(ZK5_START_REQ(start.rds(), block), 0);
    ASSERT_EQ(Add("ZK5DMR11", zk5dml::kConnection, "CARDCONN", {}).answer.rc, ZK5_DM_OK);
  }
  // Counted after CARDCONN was added: that row is part of the preparation and must not look like a
  // trace of a refused add.
  const int64_t before = count("SELECT count(*) FROM zk5_dm_definition");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Add add("LOGDEV1", c.kind, c.name, c.definition);
    EXPECT_EQ(add.answer.rc, ZK5_DM_RC_REFUSED);
    EXPECT_EQ(add.answer.osrc, c.field);
  }
  // A refusal must leave no partial row behind.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_definition"), before);
  // Texts come through far pointers bounded by their limits.
  EXPECT_EQ(Add("ZK5DMR00", zk5dml::kDevice, std::string(100, 'N'), deviceDefinition(1)).answer.rc,
            ZK5_DM_RC_BAD_REQUEST);
  EXPECT_EQ(Add("ZK5DMR00", zk5dml::kDevice, "LONGTEXT", deviceDefinition(1), {std::string(256, 't')}).answer.rc,
            ZK5_DM_RC_BAD_REQUEST);
  // The limit lies between these two adds: 255 characters are taken, 256 are not.
  EXPECT_EQ(Add("ZK5DMR00", zk5dml::kDevice, "FULLTEXT", deviceDefinition(1), {std::string(255, 't')}).answer.rc,
            ZK5_DM_OK);
  EXPECT_EQ(issue("ZK5DMR00", ZK5_DM_SVC_ADD_DEVICE, nullptr, nullptr).rc, ZK5_DM_RC_BAD_REQUEST);
}

TEST_F(DmServices, ARefusedReplaceKeepsTheOldDefinitionAndAnAcceptedOneItsState) {
  // The shell writes a definition as a delete and an add of the same name.
  ASSERT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "PHYDEV1").rc, ZK5_DM_OK);
  // After the delete the name reads as missing, yet the layer still holds the old definition in
  // case the following add is refused.
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "PHYDEV1").answer.rc, ZK5_DM_RC_NOT_FOUND);
  // Parity 9 is refused, which brings the deleted definition back; the reads below find its old
  // text and its old parity 2.
  EXPECT_EQ(Add("ZK5DMR00", zk5dml::kDevice, "PHYDEV1", deviceDefinition(3, 9)).answer.rc, ZK5_DM_RC_REFUSED);
  Read kept("ZK5DMR00", zk5dml::kDevice, "PHYDEV1");
  ASSERT_EQ(kept.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(kept.text(0), "COM3");
  EXPECT_EQ(kept.u8(zk5dml::kDeviceParity), 2);

  // An accepted replace of the logical device keeps its status, text and program.
  ASSERT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "1").rc, ZK5_DM_OK);
  ASSERT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").rc, ZK5_DM_OK);
  ASSERT_EQ(Add("ZK5DMR00", zk5dml::kDevice, "LOGDEV1", deviceDefinition(1), {"LOG02"}).answer.rc, ZK5_DM_OK);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").text(0), "LOG02");
  ASSERT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "").rc, ZK5_DM_OK);
  Status status("LOGDEV1");
  // The new definition carried neither status nor text, so both must come from the one it
  // replaced.
  EXPECT_EQ(status.word(), 1);
  EXPECT_EQ(status.text(), "LOGDEV1 READY ");
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_UPLOAD, "before").rc, ZK5_DM_OK);
  // The upload stores the device's program as an image. Finding the earlier bytes there shows that
  // the program outlived the replace as well.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_image WHERE hex(program) = '5A4B35504C584D0102030405'"), 1);
}

TEST_F(DmServices, DeletesRefuseWhatIsInUseAndNameWhatIsMissing) {
  // While the connection is up, neither it nor its device can be deleted; the same two deletes
  // succeed further down, once it has been disconnected.
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kConnection, "LOGDEV1").rc, ZK5_DM_RC_IN_USE);
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").rc, ZK5_DM_RC_IN_USE);  // its connection is up
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "SETDEV1").rc, ZK5_DM_OK);
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "SETDEV1").rc, ZK5_DM_RC_NOT_FOUND);
  EXPECT_EQ(remove("LOGDEV1", zk5dml::kVariable, "COUNTS").rc, ZK5_DM_OK);
  EXPECT_EQ(remove("LOGDEV1", zk5dml::kVariable, "COUNTS").rc, ZK5_DM_RC_NOT_FOUND);
  ASSERT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "0").rc, ZK5_DM_OK);
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kConnection, "LOGDEV1").rc, ZK5_DM_OK);
  EXPECT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").rc, ZK5_DM_OK);
  // The names are searched without regard to kind, so a device row left over from a deleted
  // connection of the same name would show up.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_definition WHERE name IN ('LOGDEV1', 'SETDEV1', 'COUNTS')"), 0);
}

TEST_F(DmServices, BrowseGivesWholeNamesAscendingAfterTheTextToContinueAfter) {
  for (int i = 0; i < 100; ++i) {
    char name[16];
    // The number falls while the scope alternates: i = 0 gives V099 in scope 0 and i = 1 gives
    // V098 in scope 1. Scope 0 thus holds the odd numbers and scope 1 the even ones.
    std::snprintf(name, sizeof name, "V%03d", 99 - i);  // added in descending order
    ASSERT_EQ(Add("LATEDEV1", zk5dml::kVariable, name, variableDefinition(static_cast<uint16_t>(i % 2), 1, 0, 1, 1))
                  .answer.rc,
              ZK5_DM_OK);
  }
  int calls = 0;
  const std::string scope0 = browseAll("LATEDEV1", 0, &calls);
  EXPECT_EQ(calls, 1);
  std::string expected;
  for (int i = 1; i < 100; i += 2) {
    char name[16];
    std::snprintf(name, sizeof name, "%sV%03d", expected.empty() ? "" : ",", i);
    expected += name;
  }
  EXPECT_EQ(scope0, expected);
  // Fifty names of five bytes and their commas need 250 bytes: an area of 100 takes three calls.
  std::string all;
  std::string after;
  int parts = 0;
  for (;;) {
    // With its comma or the final zero a name takes five bytes, so 100 bytes hold 20 names and the
    // 50 arrive as 20, 20 and 10.
    const auto b = std::make_unique<Browse>("LATEDEV1", 1, after, 100);
    ++parts;
    // Any other code ends the test here; without this the loop would go on asking for ever.
    ASSERT_TRUE(b->answer.rc == ZK5_DM_OK || b->answer.rc == ZK5_DM_RC_DOES_NOT_FIT);
    EXPECT_LE(b->area.text().size(), 99u);
    EXPECT_TRUE(b->blocks.guardsIntact());
    // A part ends without a comma, so one is put between the parts.
    all += (all.empty() ? "" : ",") + b->area.text();
    if (b->answer.rc == ZK5_DM_OK) break;
    // The last name received becomes the text to continue after. If there is no comma, rfind gives
    // npos, which plus 1 is 0, and the whole text is taken.
    after = all.substr(all.rfind(',') + 1);
  }
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(all.substr(0, 9), "V000,V002");
  EXPECT_EQ(all.size(), 50u * 5 - 1);

  EXPECT_EQ(browseAll("ZK5DMR00", zk5dml::kConnection),
            "GARBDEV1,LATEDEV1,LOGDEV1,SILDEV1," + own("ZK5DMR00"));
  EXPECT_EQ(Browse("ZK5DMR00", zk5dml::kDevice, "SILDEV1").answer.rc, ZK5_DM_OK);  // the own set follows
  // The own set is the last name of its kind, so nothing follows it. That is answered with a code
  // of its own and not with an empty list.
  EXPECT_EQ(Browse("ZK5DMR00", zk5dml::kDevice, own("ZK5DMR00")).answer.rc, ZK5_DM_RC_NONE_OF_KIND);
  EXPECT_EQ(Browse("SILDEV1", 0).answer.rc, ZK5_DM_RC_NO_SCOPE);
  EXPECT_EQ(Browse("ZK5DMR00", 5).answer.rc, ZK5_DM_RC_BAD_REQUEST);
  EXPECT_EQ(Browse("ZK5DMR00", zk5dml::kDevice, "", 4).answer.rc, ZK5_DM_RC_BAD_REQUEST);  // no name fits

  ZK5_dmInjectGarbage(ZK5_DM_SVC_BROWSE, 1);
  Browse garbage("ZK5DMR00", zk5dml::kDevice);
  EXPECT_EQ(garbage.answer.rc, ZK5_DM_RC_DOES_NOT_FIT);
  // The last byte of the area is filled, so this answer too comes without a terminating zero.
  EXPECT_EQ(garbage.area.data()[255], '#');
  EXPECT_TRUE(garbage.blocks.guardsIntact());
}

TEST_F(DmServices, DeviceCommandsActOnTheDestinationConnectionsDevice) {
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_STOP).rc, ZK5_DM_OK);
  EXPECT_EQ(Status("LOGDEV1").word(), 0);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_START).rc, ZK5_DM_OK);
  EXPECT_EQ(Status("LOGDEV1").word(), 1);
  // The data manager's destination means its own set.
  Status own("ZK5DMR00");
  EXPECT_EQ(own.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(own.text(), "RUNNING");

  // No image exists before the first upload, so there is nothing to compare with or to download.
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_COMPARE, "prog.img").rc, ZK5_DM_RC_NOT_FOUND);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_DOWNLOAD, "prog.img").rc, ZK5_DM_RC_NOT_FOUND);
  // The upload writes the device's program to the store under this file name, which is why the
  // same compare succeeds right after it.
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_UPLOAD, "prog.img").rc, ZK5_DM_OK);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_COMPARE, "prog.img").rc, ZK5_DM_OK);
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_image WHERE device = 'LOGDEV1' AND file = 'prog.img'"), 1);
  EXPECT_EQ(issue("ZK5DMR00", ZK5_DM_SVC_STATUS, nullptr, nullptr).rc, ZK5_DM_RC_BAD_REQUEST);

  // A connection that is down carries no request.
  ASSERT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "0").rc, ZK5_DM_OK);
  EXPECT_EQ(Status("LOGDEV1").answer.rc, ZK5_DM_RC_NOT_CONNECTED);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_START).rc, ZK5_DM_RC_NOT_CONNECTED);
}

TEST_F(DmServices, ProgramImagesRoundTripAndDiffer) {
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_UPLOAD, "a.img").rc, ZK5_DM_OK);
  EXPECT_EQ(command("LATEDEV1", ZK5_DM_SVC_UPLOAD, "b.img").rc, ZK5_DM_OK);  // empty program
  ASSERT_EQ(count("SELECT count(*) FROM zk5_dm_image"), 2);
  // Copy LATEDEV1's empty image under LOGDEV1's name for a download.
  ZK5_EnvStatement copy = ZK5_envStore()->prepare(
      "INSERT INTO zk5_dm_image (node, dm, device, file, program) SELECT node, dm, 'LOGDEV1', 'b.img', program "
      "FROM zk5_dm_image WHERE device = 'LATEDEV1'");
  // From here on LOGDEV1 has two images with different contents, its own program in a.img and the
  // empty one in b.img.
  copy.run();
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_DOWNLOAD, "b.img").rc, ZK5_DM_OK);
  // The download replaced the device's program with the empty one, so the image taken before no
  // longer matches until it is downloaded again.
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_COMPARE, "a.img").rc, ZK5_DM_RC_DIFFERS);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_DOWNLOAD, "a.img").rc, ZK5_DM_OK);
  EXPECT_EQ(command("LOGDEV1", ZK5_DM_SVC_COMPARE, "a.img").rc, ZK5_DM_OK);
}

TEST_F(DmServices, ConnectAndDisconnectAnswerByTheConnectionsState) {
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "").rc, ZK5_DM_RC_CONNECTED_SAME);
  // Being connected has two answers: one for the parameter in use and one for a different
  // parameter, which is refused and not stored, as the next check shows.
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "other").rc, ZK5_DM_RC_CONNECTED_OTHER);
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_definition WHERE name = 'LOGDEV1' AND kind = 12 AND parameter = ''"), 1);
  EXPECT_EQ(connectService(true, "ZK5DMR00", "NOSUCH", "").rc, ZK5_DM_RC_NOT_FOUND);
  // A connection may name a device that does not exist; the add takes it, and only the connect
  // looks for the device.
  ASSERT_EQ(Add("ZK5DMR00", zk5dml::kConnection, "NODEV", {}, {"NOSUCHDEV"}).answer.rc, ZK5_DM_OK);
  EXPECT_EQ(connectService(true, "ZK5DMR00", "NODEV", "").rc, ZK5_DM_RC_NO_DEVICE);
  EXPECT_EQ(connectService(false, "ZK5DMR00", "NODEV", "0").rc, ZK5_DM_RC_NOT_CONNECTED);
  EXPECT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "0").rc, ZK5_DM_OK);
  EXPECT_EQ(connectService(false, "ZK5DMR00", "LOGDEV1", "0").rc, ZK5_DM_RC_NOT_CONNECTED);
  // Once the connection is down, a connect may bring a new parameter; it is stored and is what the
  // next connect is compared with.
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "P1").rc, ZK5_DM_OK);
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "P1").rc, ZK5_DM_RC_CONNECTED_SAME);
  // Selects the flag itself and not a row count: 1 means the row with the new parameter is marked
  // connected.
  EXPECT_EQ(count("SELECT connected FROM zk5_dm_definition WHERE name = 'LOGDEV1' AND kind = 12 AND parameter = 'P1'"),
            1);
}

TEST_F(DmServices, SimulatedDevicesAnswerLateSilentlyOrWithGarbageOnTheClock) {
  int64_t start = ZK5_clockNowMs();
  Status late("LATEDEV1");
  EXPECT_EQ(late.answer.rc, ZK5_DM_OK);
  // The waiting moves the simulated clock, so the three seconds are exact and cost the test no
  // real time.
  EXPECT_EQ(ZK5_clockNowMs() - start, 3000);

  start = ZK5_clockNowMs();
  EXPECT_EQ(Status("SILDEV1").answer.rc, ZK5_DM_RC_NO_ANSWER);
  EXPECT_EQ(ZK5_clockNowMs() - start, 5000);

  // Late from the wait on is no answer either, after the wait.
  ASSERT_EQ(ZK5_dmSetBehaviour("LATEDEV1", "late 5000"), ZK5_DM_OK);
  start = ZK5_clockNowMs();
  EXPECT_EQ(command("LATEDEV1", ZK5_DM_SVC_START).rc, ZK5_DM_RC_NO_ANSWER);
  EXPECT_EQ(ZK5_clockNowMs() - start, 5000);
  ZK5_dmSetWait(8000);
  EXPECT_EQ(command("LATEDEV1", ZK5_DM_SVC_START).rc, ZK5_DM_OK);
  // The start was not taken anew: 5000 ms went to the failed command and 5000 ms to the one that
  // the longer wait let through.
  EXPECT_EQ(ZK5_clockNowMs() - start, 10000);
  EXPECT_EQ(ZK5_dmSetBehaviour("NOSUCH", "silent"), ZK5_DM_RC_NOT_FOUND);
  EXPECT_EQ(ZK5_dmSetBehaviour("LATEDEV1", "slow"), ZK5_DM_RC_BAD_REQUEST);

  // A status text longer than the reply's room is cut to it.
  const std::vector<uint8_t> longText(200, 'S');
  // The text is written straight into the store, in place of anything the device would report
  // itself.
  ZK5_envStore()->prepare("UPDATE zk5_dm_definition SET status_text = ?1 WHERE name = 'LOGDEV1' AND kind = 13")
      .bindBlob(1, longText.data(), longText.size())
      .run();
  Status cut("LOGDEV1");
  EXPECT_EQ(cut.length(), 134);
  EXPECT_EQ(cut.text(), std::string(134, 'S'));
  EXPECT_TRUE(cut.blocks.guardsIntact());

  // Garbage gives lengths beyond what the caller gave, and writes nothing past its sizes.
  Status garbage("GARBDEV1");
  EXPECT_EQ(garbage.answer.rc, ZK5_DM_OK);
  // The code is OK although the length is far beyond the buffer, so a caller has to limit the
  // length itself before using it.
  EXPECT_EQ(garbage.length(), 0xFFFF);
  EXPECT_TRUE(garbage.blocks.guardsIntact());
  ValueRead value("GARBDEV1", "NOISE", 1, 1);
  EXPECT_EQ(value.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(value.length(), 0xFFFF);
  EXPECT_TRUE(value.blocks.guardsIntact());

  // Disconnect mode 0 waits for a silent device; mode 1 leaves it.
  start = ZK5_clockNowMs();
  EXPECT_EQ(connectService(false, "ZK5DMR00", "SILDEV1", "0").rc, ZK5_DM_RC_NO_ANSWER);
  // The wait is still the 8000 ms set above, not the 5000 ms of the start of the test.
  EXPECT_EQ(ZK5_clockNowMs() - start, 8000);
  // A disconnect without an answer leaves the connection marked as up, so it can be tried again
  // with the other mode.
  EXPECT_EQ(count("SELECT connected FROM zk5_dm_definition WHERE name = 'SILDEV1' AND kind = 12"), 1);
  start = ZK5_clockNowMs();
  EXPECT_EQ(connectService(false, "ZK5DMR00", "SILDEV1", "1").rc, ZK5_DM_OK);
  EXPECT_EQ(ZK5_clockNowMs(), start);
  EXPECT_EQ(count("SELECT connected FROM zk5_dm_definition WHERE name = 'SILDEV1' AND kind = 12"), 0);
}

TEST_F(DmServices, ValuesAreReadFromTheDeviceOrTheLayersCopyAndWrittenWithTheirDescriptor) {
  Answer a{};
  // TEMPS has two elements of four bytes each, hence 8.
  EXPECT_EQ(valueLength("LOGDEV1", "TEMPS", &a), 8);
  EXPECT_EQ(a.rc, ZK5_DM_OK);
  valueLength("LOGDEV1", "NOSUCH", &a);
  EXPECT_EQ(a.rc, ZK5_DM_RC_NOT_FOUND);

  ValueRead temps("LOGDEV1", "TEMPS", 1, 8);
  ASSERT_EQ(temps.answer.rc, ZK5_DM_OK);
  EXPECT_EQ(temps.length(), 8);
  EXPECT_FLOAT_EQ(zk5blk::getFloat(temps.area.data(), 0), 20.0f);
  EXPECT_FLOAT_EQ(zk5blk::getFloat(temps.area.data(), 4), 25.0f);
  // A size of 5 is less than the value, and the length given back is what was copied, not the full
  // length of the value.
  ValueRead cut("LOGDEV1", "TEXT1", 0, 5);  // the area the caller gives bounds the copy
  EXPECT_EQ(cut.length(), 5);
  EXPECT_EQ(cut.area.text().substr(0, 5), "READY");
  EXPECT_TRUE(cut.blocks.guardsIntact());

  // A new variable without initial value has none; with one, it has it.
  ASSERT_EQ(Add("LOGDEV1", zk5dml::kVariable, "FRESH", variableDefinition(0, 2, 0, 2, 2)).answer.rc, ZK5_DM_OK);
  EXPECT_EQ(ValueRead("LOGDEV1", "FRESH", 1, 4).answer.rc, ZK5_DM_RC_NO_VALUE);
  // The device and the layer's copy agree: a variable that was never written has no value in
  // either, which differs from a value of zeros.
  EXPECT_EQ(ValueRead("LOGDEV1", "FRESH", 0, 4).answer.rc, ZK5_DM_RC_NO_VALUE);
  const std::vector<uint8_t> initial = {1, 0, 2, 0};
  ASSERT_EQ(Add("LOGDEV1", zk5dml::kVariable, "SEEDED", variableDefinition(0, 2, 0, 2, 2), {}, &initial).answer.rc,
            ZK5_DM_OK);
  // Copy mode 0 finds the initial value at once, so the add fills the layer's copy too and no read
  // from the device is needed first.
  EXPECT_EQ(ValueRead("LOGDEV1", "SEEDED", 0, 4).bytes(), initial);

  // Writes need the descriptor that fits the data type and exactly the value's size.
  const std::vector<uint8_t> value = {7, 0, 8, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t count, type, element;
    bool block;
    uint16_t rc;
  };
  // The last row is the accepted form: two elements of two bytes with type code 3. Each row before
  // it changes one thing, so its refusal has one cause.
  const Case cases[] = {
      {"no block at 22", value, 2, 3, 2, false, ZK5_DM_RC_REFUSED},
      {"type code of a long", value, 2, 5, 2, true, ZK5_DM_RC_REFUSED},
      {"count", value, 1, 3, 2, true, ZK5_DM_RC_REFUSED},
      {"too short", {7, 0}, 2, 3, 2, true, ZK5_DM_RC_REFUSED},
      {"fits", value, 2, 3, 2, true, ZK5_DM_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(writeValue("LOGDEV1", "FRESH", c.bytes, c.count, c.type, c.element, c.block).rc, c.rc);
  }
  // A write brings the layer's copy up to date as well, since mode 0 does not ask the device.
  EXPECT_EQ(ValueRead("LOGDEV1", "FRESH", 0, 4).bytes(), value);
  // Text (data type 0) travels as bytes: count 8, element 1.
  EXPECT_EQ(writeValue("LOGDEV1", "TEXT1", {'S', 'T', 'O', 'P', ' ', ' ', ' ', ' '}, 8, 1, 1).rc, ZK5_DM_OK);
  // Read in mode 1, so the text comes from the device itself and the write got there.
  EXPECT_EQ(ValueRead("LOGDEV1", "TEXT1", 1, 8).area.text(), "STOP    ");

  // The device's value moves on its own: copy mode 0 gives the layer's copy until a read of mode 1
  // refreshes it.
  const std::vector<uint8_t> moved = {9, 9, 9, 9};
  // Changes only the column that stands for the device's value; the layer's copy is kept apart and
  // does not notice.
  ZK5_EnvStatement device = ZK5_envStore()->prepare("UPDATE zk5_dm_definition SET value = ?1 WHERE name = 'COUNTS'");
  device.bindBlob(1, moved.data(), moved.size()).run();
  EXPECT_EQ(ValueRead("LOGDEV1", "COUNTS", 0, 4).bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ValueRead("LOGDEV1", "COUNTS", 1, 4).bytes(), moved);
  // The same read gave the old bytes two lines above; the read in mode 1 between them replaced the
  // copy.
  EXPECT_EQ(ValueRead("LOGDEV1", "COUNTS", 0, 4).bytes(), moved);
  const std::vector<uint8_t> back = {1, 2, 3, 4};
  // The same statement runs a second time, with the old bytes, so that the direct read further
  // down finds 1, 2, 3, 4 on the device.
  device.reset();
  device.bindBlob(1, back.data(), back.size()).run();

  // The node's own data manager copies directly; one on a card leaves it to 0x15.
  uint8_t flag = 9;
  ValueRead direct("ZK5DMR00", "NOSUCH", 1, 4, true, &flag);
  // The flag tells who does the copying, not whether it worked: it is 1 even though the variable
  // does not exist.
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(direct.answer.rc, ZK5_DM_RC_NOT_FOUND);
  ValueRead viaDirect("LOGDEV1", "COUNTS", 1, 4, true, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(viaDirect.bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(ZK5_envSetStartDelay("ZK5DMR11", 0), 0);
  envtest::Context start(ZK5_ENV_SHELL, "ZK5DMR11");
  static const unsigned char block[12] = {};
  ASSERT_EQ(ZK5_START_REQ(start.rds(), block), 0);
  ValueRead onCard("ZK5DMR11", "ANY", 1, 4, true, &flag);
  EXPECT_EQ(flag, 0);
  // OK together with flag 0 means only that the request was taken. The variable ANY was never
  // defined, and the caller still has to fetch the value with a second request.
  EXPECT_EQ(onCard.answer.rc, ZK5_DM_OK);
}

TEST_F(DmServices, DefinitionFilesAreStoreRowsThatRoundTrip) {
  // The last argument is a set of bits: 0x7 saves all definitions, as the counts below show, 0x6
  // is enough to bring back devices and variables, and 0x8 asks to keep what exists.
  ASSERT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_SAVE_FILE, "all.def", 0x7).rc, ZK5_DM_OK);
  const int64_t saved = count("SELECT count(*) FROM zk5_dm_file_definition WHERE file = 'all.def'");
  EXPECT_EQ(saved, count("SELECT count(*) FROM zk5_dm_definition WHERE dm = 'ZK5DMR00'"));
  // The devices and variables go; loading brings them back with their values.
  ASSERT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "MMSDEV1").rc, ZK5_DM_OK);
  ASSERT_EQ(remove("LOGDEV1", zk5dml::kVariable, "TEMPS").rc, ZK5_DM_OK);
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, "all.def", 0x6).rc, ZK5_DM_OK);  // replaces the others
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "MMSDEV1").text(4), "MMS");
  EXPECT_EQ(ValueRead("LOGDEV1", "TEMPS", 0, 8).length(), 8);
  // Keep: the ones there are stay, and the layer says so.
  ASSERT_EQ(remove("ZK5DMR00", zk5dml::kDevice, "MMSDEV1").rc, ZK5_DM_OK);
  // This code is no failure: what was missing has been added, as the read below shows, and the
  // rest was left as it was.
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, "all.def", 0xF).rc, ZK5_DM_RC_KEPT);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "MMSDEV1").answer.rc, ZK5_DM_OK);
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, "none.def", 0x7).rc, ZK5_DM_RC_NOT_FOUND);

  // The template file loads once; a second load keeps what the first made.
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, "plxmtemp.def", 15).rc, ZK5_DM_OK);
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, "plxmtemp.def", 15).rc, ZK5_DM_RC_KEPT);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "ZK5KVRT.TEMPLATE").u16(zk5dml::kDeviceType), 5);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kConnection, "ZK5CONN.TEMPLATE").u16(22), 16000);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kVariable, "ZK5VAR.TEMPLATE").u16(zk5dml::kVariableElementLength), 2);

  // A file name is a name: quotes and "../" open no host file.
  for (const char* name : {"../../etc/passwd", "a\"b';DROP TABLE zk5_dm_file;--", "/tmp/zk5dm-x.def"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_SAVE_FILE, name, 0x2).rc, ZK5_DM_OK);
    EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_LOAD_FILE, name, 0x2).rc, ZK5_DM_OK);
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/zk5dm-x.def"));
  // The name is found as it was given and the table it mentions still exists, so it was stored as
  // text and not run as part of a statement.
  EXPECT_EQ(count("SELECT count(*) FROM zk5_dm_file WHERE name LIKE '%DROP TABLE%'"), 1);
  EXPECT_EQ(definitionFile("ZK5DMR00", ZK5_DM_SVC_SAVE_FILE, std::string(256, 'f'), 0x2).rc, ZK5_DM_RC_BAD_REQUEST);
}

TEST_F(DmServices, FaultsAndTheJournal) {
  // The code and the second code 7 are given to the next two reads of a device; the third read
  // below works again without any reset.
  ZK5_dmInjectFault(ZK5_DM_SVC_READ_DEVICE, ZK5_DM_RC_NO_ANSWER, 7, 2);
  Read first("ZK5DMR00", zk5dml::kDevice, "LOGDEV1");
  EXPECT_EQ(first.answer.rc, ZK5_DM_RC_NO_ANSWER);
  EXPECT_EQ(first.answer.osrc, 7);
  // An injected fault takes effect before anything is delivered, so the caller's buffers stay
  // empty.
  EXPECT_EQ(first.text(0), "");
  EXPECT_TRUE(first.blocks.guardsIntact());
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").answer.rc, ZK5_DM_RC_NO_ANSWER);
  EXPECT_EQ(Read("ZK5DMR00", zk5dml::kDevice, "LOGDEV1").answer.rc, ZK5_DM_OK);
  ZK5_dmInjectFault(ZK5_DM_CONNECT, ZK5_DM_RC_NO_DEVICE, 0, 1);
  EXPECT_EQ(connectService(true, "ZK5DMR00", "LOGDEV1", "").rc, ZK5_DM_RC_NO_DEVICE);
  // A call answered by an injected fault is entered in the journal like any other.
  EXPECT_EQ(ZK5_dmJournal().back().destination, "ZK5DMR00");

  // Emptied first so that the single entry expected below can only come from the add.
  ZK5_dmClearJournal();
  Add("LOGDEV1", zk5dml::kVariable, "J1", variableDefinition(0, 1, 0, 1, 1), {"", "ADDR"});
  const auto journal = ZK5_dmJournal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].service, ZK5_DM_SVC_ADD_VARIABLE);
  EXPECT_EQ(journal[0].destination, "LOGDEV1");
  // For a variable the kind in the key is its scope, here 0, and the connection is the destination
  // the request was sent to.
  EXPECT_EQ(journal[0].key, "kind=0 connection=LOGDEV1 name=J1");
  // An empty text keeps its place as a pair of quotes, so it stays visible that ADDR was the
  // second text.
  EXPECT_EQ(journal[0].texts, "\"\" \"ADDR\"");
  EXPECT_EQ(journal[0].rc, ZK5_DM_OK);
}

}  // namespace
