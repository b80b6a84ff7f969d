// The shell's life as a resource: registration, start message, acknowledgements, stop and purge,
// their journal and faults; name resolution.
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>

#include "test_env_support.h"

namespace {

using envtest::Context;
using envtest::EnvTest;
using envtest::journalServices;
using envtest::Receiver;
using State = ZK5_EnvResourceState;

using EnvResource = EnvTest;

// A zero-filled block is enough for the acknowledgement calls to answer 0. A null pointer in its
// place answers ZK5_ENV_RC_BAD_BLOCK.
const unsigned char kAckBlock[ZK5_ACK_BLOCK_SIZE] = {};

// The whole journal is compared at the end, so a service call added anywhere in this test also
// needs its entry in the expected list, at the same position.
TEST_F(EnvResource, ShellLifeAsTheEnvironmentSeesIt) {
  Context shell;
  ASSERT_EQ(ZK5_INIT(shell.rds()), 0);
  EXPECT_EQ(ZK5_envShellState(), State::registered);
  EXPECT_EQ(ZK5_envQueueLength(), 0u) << "no start before the initialisation";
  ASSERT_EQ(ZK5_INITIALIZE_RES(shell.rds()), 0);
  EXPECT_EQ(ZK5_envShellState(), State::initialised);

  // The node starts the initialised resource and asks for an acknowledgement.
  Receiver receiver;
  // The test posts no start message itself: ZK5_INITIALIZE_RES queued it. The queue was still
  // empty after ZK5_INIT, which shows that the registration alone does not start the shell.
  ASSERT_EQ(receiver.receive(shell), 0);
  EXPECT_EQ(shell.messageType(), ZK5_MSG_START);
  EXPECT_EQ(envtest::le16(receiver.buffer.data(), ZK5_CONTROL_ACK), 1);
  EXPECT_EQ(receiver.originator(), "ZK5SURA0.DEMO01");
  EXPECT_EQ(receiver.destination(), "ZK5SHELL.ZK5NODE");

  // Acknowledged from the name the sender addressed to the sender.
  Context ack(receiver.destination().c_str(), receiver.originator().c_str());
  EXPECT_EQ(ZK5_START_ACK(ack.rds(), kAckBlock), 0);
  EXPECT_EQ(ZK5_START_RES(shell.rds()), 0);
  EXPECT_EQ(ZK5_envShellState(), State::started);

  // Unlike the start, the stop is not a consequence of an earlier service call here, so the test
  // has to post it before it can receive it.
  ZK5_envPostStop(1);
  ASSERT_EQ(receiver.receive(shell), 0);
  EXPECT_EQ(shell.messageType(), ZK5_MSG_STOP);
  EXPECT_EQ(ZK5_STOP_ACK(ack.rds(), kAckBlock), 0);
  EXPECT_EQ(ZK5_STOP_RES(shell.rds()), 0);
  EXPECT_EQ(ZK5_envShellState(), State::stopped);
  EXPECT_EQ(ZK5_PURGE_RES(shell.rds()), 0);
  EXPECT_EQ(ZK5_envShellState(), State::absent);

  // Services are journaled in the order of the calls. The ZK5_env helpers used in between (state,
  // queue length, posted stop) leave no entry, so the two receives stand directly between the
  // state-changing calls.
  const std::vector<std::string> expected = {"ZK5_INIT",      "ZK5_INITIALIZE_RES", "ZK5_RECEIVE",
                                             "ZK5_START_ACK", "ZK5_START_RES",      "ZK5_RECEIVE",
                                             "ZK5_STOP_ACK",  "ZK5_STOP_RES",       "ZK5_PURGE_RES"};
  EXPECT_EQ(journalServices(), expected);
  const auto journal = ZK5_envJournal();
  EXPECT_EQ(journal[0].arguments, "ZK5SHELL.ZK5NODE");
  EXPECT_EQ(journal[2].arguments, "wait=-1 -> type=1 from=ZK5SURA0.DEMO01 length=16");
  EXPECT_EQ(journal[3].arguments, "ZK5SHELL.ZK5NODE -> ZK5SURA0.DEMO01");
  for (const ZK5_EnvCall& call : journal) EXPECT_EQ(call.rc, 0) << call.service;
}

// The handler belongs to the registration: ZK5_INIT installs it and ZK5_PURGE_RES puts the earlier
// disposition back.
TEST_F(EnvResource, RegistrationTurnsStopSignalsIntoStopMessagesUntilThePurge) {
  struct sigaction before {};
  // A null new action only queries the present disposition, so it can be compared after the purge.
  sigaction(SIGTERM, nullptr, &before);
  Context shell;
  ASSERT_EQ(ZK5_INIT(shell.rds()), 0);
  // raise returns only after the handler has run, so the queue can be checked at once, without
  // waiting. The ASSERT on ZK5_INIT above matters: with the default disposition this signal would
  // end the test process.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(ZK5_envQueueLength(), 1u);

  // The resource never started, yet it may be stopped. That brings it to stopped, the state from
  // which the purge is accepted.
  ASSERT_EQ(ZK5_STOP_RES(shell.rds()), 0);
  ASSERT_EQ(ZK5_PURGE_RES(shell.rds()), 0);
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A call in a state that does not allow it changes nothing and answers a code.
TEST_F(EnvResource, CallsOutOfOrderAreRefused) {
  // The rows form one sequence, not independent cases: each starts in the state the row before it
  // left. A refused call must therefore repeat the previous row's state in its after field, as
  // "init again" does with registered.
  struct Step {
    const char* what;
    std::function<uint16_t(Context&)> call;
    uint16_t rc;
    State after;
  };
  const auto init = [](Context& c) { return ZK5_INIT(c.rds()); };
  const auto initialize = [](Context& c) { return ZK5_INITIALIZE_RES(c.rds()); };
  const auto start = [](Context& c) { return ZK5_START_RES(c.rds()); };
  const auto stop = [](Context& c) { return ZK5_STOP_RES(c.rds()); };
  const auto purge = [](Context& c) { return ZK5_PURGE_RES(c.rds()); };
  const auto startAck = [](Context& c) { return ZK5_START_ACK(c.rds(), kAckBlock); };
  const Step steps[] = {
      {"initialise before init", initialize, ZK5_ENV_RC_NOT_REGISTERED, State::absent},
      {"ack before init", startAck, ZK5_ENV_RC_NOT_REGISTERED, State::absent},
      {"purge before init", purge, ZK5_ENV_RC_NOT_REGISTERED, State::absent},
      {"init", init, 0, State::registered},
      {"init again", init, ZK5_ENV_RC_REGISTERED, State::registered},
      {"start before initialise", start, ZK5_ENV_RC_WRONG_STATE, State::registered},
      {"initialise", initialize, 0, State::initialised},
      {"initialise again", initialize, ZK5_ENV_RC_WRONG_STATE, State::initialised},
      {"purge while running", purge, ZK5_ENV_RC_WRONG_STATE, State::initialised},
      {"start", start, 0, State::started},
      {"stop", stop, 0, State::stopped},
      {"stop again", stop, ZK5_ENV_RC_NOT_STARTED, State::stopped},
      {"purge", purge, 0, State::absent},
      {"init after purge", init, 0, State::registered},
      {"stop a resource that never started", stop, 0, State::stopped},
  };
  for (const Step& step : steps) {
    // A new context for each step means the state can only come from the environment, and the
    // return code read below cannot be left over from an earlier call.
    Context shell;
    EXPECT_EQ(step.call(shell), step.rc) << step.what;
    EXPECT_EQ(shell.cnretcd(), step.rc) << step.what;
    EXPECT_EQ(ZK5_envShellState(), step.after) << step.what;
  }
}

TEST_F(EnvResource, CallsForAnotherResourceOrWithoutBlocksAreRefused) {
  Context shell;
  ASSERT_EQ(ZK5_INIT(shell.rds()), 0);
  // A valid block whose name is not the registered one is answered as not registered, even though
  // the shell itself is registered at this point.
  Context other("PAYROLL.ZK5NODE", "PAYROLL.ZK5NODE");
  EXPECT_EQ(ZK5_INITIALIZE_RES(other.rds()), ZK5_ENV_RC_NOT_REGISTERED);
  EXPECT_EQ(ZK5_STOP_RES(other.rds()), ZK5_ENV_RC_NOT_REGISTERED);
  EXPECT_EQ(ZK5_INITIALIZE_RES(nullptr), ZK5_ENV_RC_BAD_BLOCK);
  EXPECT_EQ(ZK5_START_ACK(shell.rds(), nullptr), ZK5_ENV_RC_BAD_BLOCK);
  // None of the four refused calls above moved the shell on from registered.
  EXPECT_EQ(ZK5_envShellState(), State::registered);

  // Names are compared resolved, with the node's name as it is now.
  ASSERT_TRUE(ZK5_envSetNodeName("NODEA"));
  // The shell registered as ZK5SHELL.ZK5NODE. After the renaming, both ZK5SHELL.NODEA and the bare
  // ZK5SHELL resolve to the same resource, so both are accepted for it.
  Context resolved("ZK5SHELL.NODEA", "ZK5SHELL.NODEA");
  EXPECT_EQ(ZK5_INITIALIZE_RES(resolved.rds()), 0);
  Context bare("ZK5SHELL", "ZK5SHELL");
  EXPECT_EQ(ZK5_START_RES(bare.rds()), 0);
}

// The rows follow a valid life from init to purge. Each service is called twice, first with the
// fault and then for real, and only the second call moves the state on to what the next row needs.
TEST_F(EnvResource, InjectedFaultAnswersAndChangesNothing) {
  struct Case {
    const char* service;
    std::function<uint16_t(Context&)> call;
  };
  const Case cases[] = {
      {"ZK5_INIT", [](Context& c) { return ZK5_INIT(c.rds()); }},
      {"ZK5_INITIALIZE_RES", [](Context& c) { return ZK5_INITIALIZE_RES(c.rds()); }},
      {"ZK5_START_ACK", [](Context& c) { return ZK5_START_ACK(c.rds(), kAckBlock); }},
      {"ZK5_START_RES", [](Context& c) { return ZK5_START_RES(c.rds()); }},
      {"ZK5_STOP_ACK", [](Context& c) { return ZK5_STOP_ACK(c.rds(), kAckBlock); }},
      {"ZK5_STOP_RES", [](Context& c) { return ZK5_STOP_RES(c.rds()); }},
      {"ZK5_PURGE_RES", [](Context& c) { return ZK5_PURGE_RES(c.rds()); }},
  };
  for (const Case& c : cases) {
    Context shell;
    const State before = ZK5_envShellState();
    // The queue is compared as well as the state, because a call such as ZK5_INITIALIZE_RES also
    // queues a message when it succeeds.
    const uint32_t queued = ZK5_envQueueLength();
    // The injected 925 comes back as the return code and in cnretcd, and 87 in osretcd. The last
    // argument limits the fault to one call.
    ZK5_envInjectFault(c.service, 925, 87, 1);
    EXPECT_EQ(c.call(shell), 925) << c.service;
    EXPECT_EQ(shell.cnretcd(), 925) << c.service;
    EXPECT_EQ(shell.osretcd(), 87) << c.service;
    EXPECT_EQ(ZK5_envShellState(), before) << c.service;
    EXPECT_EQ(ZK5_envQueueLength(), queued) << c.service;
    // A faulted call is journaled too, with the injected code as its result.
    EXPECT_EQ(ZK5_envJournal().back().service, c.service);
    EXPECT_EQ(ZK5_envJournal().back().rc, 925);
    // The fault was for one call: the next one does the work.
    EXPECT_EQ(c.call(shell), 0) << c.service;
    // The same context still held 87 from the faulted call, so a zero here shows that a successful
    // call resets the system code.
    EXPECT_EQ(shell.osretcd(), 0) << c.service;
  }
  EXPECT_EQ(ZK5_envShellState(), State::absent) << "the sequence ended with the purge";
}

TEST_F(EnvResource, InitFailsNamingTheStoreThatCannotBeOpened) {
  // A regular file stands where the store's path needs a directory, so nothing can be created
  // below it and the system answers ENOTDIR.
  const auto blocker = dir / "blocker";
  std::ofstream(blocker) << "a regular file";
  const std::string store = (blocker / "zk5" / "node.db").string();
  // The path has to be set before ZK5_INIT, which opens the store.
  setenv("ZK5_STORE", store.c_str(), 1);

  Context shell;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZK5_INIT(shell.rds()), ZK5_ENV_RC_STORE);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shell.cnretcd(), ZK5_ENV_RC_STORE);
  EXPECT_EQ(shell.osretcd(), ENOTDIR);
  EXPECT_NE(printed.find(store), std::string::npos) << printed;
  // The failure is reported as exactly one line, and that line contains the full path of the
  // store.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(ZK5_envShellState(), State::absent);
}

TEST_F(EnvResource, ResolvesNamesOfTheNode) {
  struct Case {
    const char* name;
    uint16_t rc;
    const char* resolved;
  };
  // These names are checked under the default node name ZK5NODE, the ones in the next table after
  // the node has become NODEA.
  const Case local[] = {
      {"ZK5CBR00", 0, "ZK5CBR00.ZK5NODE"},
      {"ZK5CBR00.ZK5NODE", 0, "ZK5CBR00.ZK5NODE"},
  };
  // ZK5NODE in a name stands for the local node and is replaced by its present name, so X.ZK5NODE
  // gives X.NODEA, while another node such as FARNODE is kept. Surrounding blanks are dropped,
  // inner ones refused. Each part holds one to eight characters: ABCDEFGH passes, ABCDEFGHI does
  // not.
  const Case named[] = {
      {"ZK5CBR00", 0, "ZK5CBR00.NODEA"},
      {"X.ZK5NODE", 0, "X.NODEA"},
      {"X.NODEA", 0, "X.NODEA"},
      {"PAYROLL.FARNODE", 0, "PAYROLL.FARNODE"},
      {"  ZK5DMR13     ", 0, "ZK5DMR13.NODEA"},
      {"ABCDEFGH.ABCDEFGH", 0, "ABCDEFGH.ABCDEFGH"},
      {"", ZK5_ENV_RC_BAD_NAME, ""},
      {"ABCDEFGHI", ZK5_ENV_RC_BAD_NAME, ""},
      {"A.ABCDEFGHI", ZK5_ENV_RC_BAD_NAME, ""},
      {"A.B.C", ZK5_ENV_RC_BAD_NAME, ""},
      {".NODEA", ZK5_ENV_RC_BAD_NAME, ""},
      {"A.", ZK5_ENV_RC_BAD_NAME, ""},
      {"A B", ZK5_ENV_RC_BAD_NAME, ""},
      {"A\tB", ZK5_ENV_RC_BAD_NAME, ""},
      {"\x7FPAY.NODEA", ZK5_ENV_RC_BAD_NAME, ""},
      // The folders' wildcards: a name could not be told from a pattern.
      {"*.ZK5NODE", ZK5_ENV_RC_BAD_NAME, ""},
      {"PAY?.NODEA", ZK5_ENV_RC_BAD_NAME, ""},
      {"PAY.NODE*", ZK5_ENV_RC_BAD_NAME, ""},
  };
  const auto check = [](const Case& c) {
    char area[ZK5_NAME_FIELD];
    // The fill makes a missing terminator or an untouched area visible. A refused name must also
    // overwrite it, since the expected result is then an empty string.
    std::memset(area, 'x', sizeof area);
    EXPECT_EQ(ZK5_RESOLVE_RES(c.name, area, 0, 0), c.rc) << c.name;
    EXPECT_EQ(std::string(area, strnlen(area, sizeof area)), c.resolved) << c.name;
    // The position after the longest possible name must be zero for short and refused names as
    // well, so the field is terminated in every case of the tables.
    EXPECT_EQ(area[ZK5_NAME_MAX], '\0') << c.name;
  };
  for (const Case& c : local) check(c);
  ASSERT_TRUE(ZK5_envSetNodeName("NODEA"));
  for (const Case& c : named) check(c);

  for (const char* bad : {"", "NODE.A", "ABCDEFGHI", "NO DE"}) EXPECT_FALSE(ZK5_envSetNodeName(bad)) << bad;
  // The refused names above left the node name as it was.
  EXPECT_EQ(ZK5_envNodeName(), "NODEA");
  char area[ZK5_NAME_FIELD];
  EXPECT_EQ(ZK5_RESOLVE_RES(nullptr, area, 0, 0), ZK5_ENV_RC_BAD_BLOCK);
  EXPECT_EQ(ZK5_RESOLVE_RES("X", nullptr, 0, 0), ZK5_ENV_RC_BAD_BLOCK);
}

}  // namespace
