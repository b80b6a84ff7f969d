// Start, stop, halt and pause of the node's environment resources: the state word of the header
// record, the codes for resources that are not running, ending or not loaded, and faults.
#include "test_env_support.h"

namespace {

using envtest::RecordStoreTest;
using envtest::UtilRequest;

class EnvLifecycle : public RecordStoreTest {
 protected:
  // A resource in the state given, and a neighbour's resource.
  void describe(uint32_t state) {
    useDescription("node ZK5TEST\n"
                   "resource 3 APP\n"
                   "disk\n"
                   "header\n"
                   "2 u32 " + std::to_string(state) + "\n"
                   "resource 3 STORED\n"
                   "disk\n"
                   "resource 11 LINK.NEIGH\n"
                   "header\n"
                   "2 u32 0x20\n"
                   "information 32\n"
                   "disk\n"
                   "138 text CARDT 8\n"
                   "node NEIGH\n"
                   "information 32\n"
                   "disk\n"
                   "146 text NSECOND 8\n"
                   "resource 3 FAR.NEIGH\n"
                   "header\n");
  }

  // The header's state word, as the node's control-block resource (or the server given) has it.
  uint32_t state(const char* name, const char* server = "ZK5CBR00.ZK5NODE") {
    UtilRequest header(ZK5_TYPE_HEADER, ZK5_UTIL_BWS_CD, ZK5_LOC_MEMORY, name);
    EXPECT_EQ(header.send(server), 0) << name;
    return envtest::le16(header.data.data(), ZK5_HEADER_STATE) |
           (static_cast<uint32_t>(envtest::le16(header.data.data(), ZK5_HEADER_STATE + 2)) << 16);
  }
};

using Service = uint16_t (*)(const char*);

uint16_t start(const char* name) { return envtest::lifecycle(ZK5_START_REQ, name); }
uint16_t stop(const char* name) { return envtest::lifecycle(ZK5_STOP_REQ, name); }
uint16_t halt(const char* name) { return envtest::lifecycle(ZK5_HALT_RES, name); }
uint16_t pause(const char* name) { return envtest::lifecycle(ZK5_PAUSE_RES, name); }

constexpr uint32_t A = ZK5_STATE_ACTIVE;
constexpr uint32_t S = ZK5_STATE_STOPPED;
constexpr uint32_t P = ZK5_STATE_PAUSED;
constexpr uint32_t E = ZK5_STATE_ENDING;
constexpr uint32_t kOwn = 0x10020;  // bits of the resource's own, which no request touches

TEST_F(EnvLifecycle, RequestsChangeTheHeaderStateOrAnswerWhyNot) {
  struct Case {
    const char* what;
    uint32_t before;
    Service service;
    uint16_t rc;
    uint32_t after;
  } cases[] = {
      {"start of a never started resource", 0, start, 0, A},
      {"start of a stopped resource", S, start, 0, A},
      {"start of a running resource", A, start, 1004, A},
      {"start of a paused resource resumes it", P, start, 0, A},
      {"start of an ending resource", E | A, start, 1004, E | A},
      {"stop of a running resource", A, stop, 0, S},
      {"halt of a running resource", A, halt, 0, S},
      {"stop of a paused resource", P, stop, 0, S},
      {"stop of a stopped resource", S, stop, 171, S},
      {"halt of a never started resource", 0, halt, 171, 0},
      {"stop of an ending resource", E | A, stop, 172, E | A},
      {"halt of an ending resource", E, halt, 172, E},
      {"pause of a running resource", A, pause, 0, P},
      {"pause of a paused resource", P, pause, 1004, P},
      {"pause of a stopped resource", S, pause, 171, S},
  };
  int row = 0;
  for (const Case& c : cases) {
    describe(c.before | kOwn);
    useNewStore("row" + std::to_string(row++));
    EXPECT_EQ(c.service("APP.ZK5NODE"), c.rc) << c.what;
    EXPECT_EQ(state("APP"), c.after | kOwn) << c.what;
  }
}

TEST_F(EnvLifecycle, ResourcesAreFoundByTheirNameWhereverTheyLive) {
  describe(0);
  EXPECT_EQ(start("APP"), 0) << "a name without node";
  EXPECT_EQ(stop("APP.ZK5TEST"), 0) << "the node's own name";
  EXPECT_EQ(start("FAR.NEIGH"), 0) << "a resource of the neighbour";
  EXPECT_EQ(state("FAR.NEIGH", "ZK5CBR00.NEIGH"), A);
  EXPECT_EQ(start("LINK.NEIGH"), 0) << "a resource of this node named after the neighbour";
  EXPECT_EQ(state("LINK.NEIGH"), A | 0x20);
  EXPECT_EQ(start("APP.CARDT"), 0) << "the node's card alias names it";
  EXPECT_EQ(state("APP"), A);
  EXPECT_EQ(stop("FAR.NSECOND"), 0) << "the neighbour's alias names the neighbour";
  EXPECT_EQ(state("FAR.NEIGH", "ZK5CBR00.NEIGH"), S);
}

TEST_F(EnvLifecycle, ResourcesThatAreNotLoadedOrNamedAreRefused) {
  describe(0);
  EXPECT_EQ(start("STORED"), 1636) << "a stored definition without a header is not loaded";
  EXPECT_EQ(stop("STORED"), 171);
  EXPECT_EQ(halt("NOWHERE"), 171);
  EXPECT_EQ(start("NOT A NAME"), 1008);
  EXPECT_EQ(ZK5_START_REQ(nullptr, "            "), 1001);
  envtest::Context context(ZK5_ENV_SHELL, "APP");
  EXPECT_EQ(ZK5_STOP_REQ(context.rds(), nullptr), 1001);
}

TEST_F(EnvLifecycle, InjectedFaultAnswersAndLeavesTheState) {
  describe(A);
  ZK5_envInjectFault("ZK5_STOP_REQ", 172, 0, 1);
  envtest::Context context(ZK5_ENV_SHELL, "APP.ZK5NODE");
  static const unsigned char block[12] = {};
  EXPECT_EQ(ZK5_STOP_REQ(context.rds(), block), 172);
  EXPECT_EQ(context.cnretcd(), 172);
  EXPECT_EQ(state("APP"), A);
  EXPECT_EQ(stop("APP"), 0);
  const auto journal = ZK5_envJournal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0].service, "ZK5_STOP_REQ");
  EXPECT_EQ(journal[0].arguments, "APP.ZK5NODE");
}

}  // namespace
