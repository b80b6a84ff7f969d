// The user-interface connection: one connection for the run, window ids, panel-action replies,
// the server's absence and the trace lines of failing calls.
#include <gtest/gtest.h>

#include "ZK5CLS02.h"
#include "ZK5ENVPOST.h"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;

using UIConnection = UiTest;

// Ids come from one running counter: the first panel gets 1033, the second 1034 and the message
// 1035.
TEST_F(UIConnection, FirstWindowConnectsOnceAndIdsRunOnAcrossPanelsAndMessages) {
  Recorder recorder;
  EXPECT_EQ(ZK5_Window::globalUIConnection(), nullptr) << "nothing connects before the first panel";
  TestWindow first(kEmptyPanel);
  first.open();
  ZK5_UIConnection* connection = ZK5_Window::globalUIConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->isConnected(), 1);
  EXPECT_EQ(first.windowId(), 1033);
  EXPECT_EQ(panel(1033).parameter, 1u);
  EXPECT_EQ(panel(1033).owner, 1u);

  TestWindow second(kMainPanel);
  second.open();
  EXPECT_EQ(second.windowId(), 1034);
  EXPECT_EQ(ZK5_Window::globalUIConnection(), connection) << "later windows reuse the connection";
  (void)connection->connect();
  // The state is a yes or no, not a count: after the extra connect() on a live connection it still
  // reads 1.
  EXPECT_EQ(connection->isConnected(), 1);

  // This window is never opened by itself; displayMessage shows it and gives it its id.
  TestWindow message(1001);
  EXPECT_EQ(connection->displayMessage(message, ZK5_String("Look here")), 1) << "the panel's default button";
  EXPECT_EQ(message.windowId(), 1035) << "a message takes the next id too";
  EXPECT_EQ(recorder.count("message 1001 \"Look here\""), 1u);
}

// The failed open takes 1033 although the window itself ends with id 0, so the next panel gets
// 1034.
TEST_F(UIConnection, FailedGetPanelUsesUpAnIdAndLeavesTheWindowWithoutPanel) {
  mainReceiver();
  TestWindow missing(kMissingPanel);
  missing.modal = true;
  testing::internal::CaptureStdout();
  missing.open();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(missing.windowId(), 0);
  EXPECT_EQ(missing.journal, (std::vector<std::string>{"init controls=0", "load", "afterDisplay"}))
      << "the later steps run all the same";
  // This also relies on trace being off: with trace on, a failed get panel prints lines of its
  // own.
  EXPECT_EQ(output, "") << "no modal loop ran for a window without panel";

  TestWindow next(kEmptyPanel);
  next.open();
  EXPECT_EQ(next.windowId(), 1034);
}

TEST_F(UIConnection, WindowIdsComeRoundTo1033AndSkipTheIdsOfOpenWindows) {
  // Must stay open through both cases, since it is what makes the counter step over 1033.
  TestWindow open1033(kEmptyPanel);
  open1033.open();
  ASSERT_EQ(open1033.windowId(), 1033);

  struct Case {
    uint16_t counter;
    std::vector<uint16_t> ids;
  } cases[] = {
      {65534, {65534, 65535, 1034}},  // round to 1033 (still open), never 0 or a page's id
      {1033, {1034}},              // 1033 is still open
  };
  for (const Case& c : cases) {
    ZK5_UIConnection::setNextWindowIdForTests(c.counter);
    // Declared inside the loop so that a case's windows stay open while its later ids are handed
    // out, yet are gone before the next case. The first case ends holding 1034, and the second can
    // expect 1034 again only because that window was destroyed; otherwise it would get 1035.
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (uint16_t expected : c.ids) {
      windows.push_back(std::make_unique<TestWindow>(kEmptyPanel));
      windows.back()->open();
      EXPECT_EQ(windows.back()->windowId(), expected) << "counter " << c.counter;
    }
  }
}

TEST_F(UIConnection, AbsentServerPrintsWhyAndRaisesTwo) {
  // Has to be set before the first open, which is when the connection is made; the last argument
  // replaces a value already present.
  setenv("ZK5_UI_LIBRARY", (dir / "no-such-library").c_str(), 1);
  TestWindow window(kEmptyPanel);
  testing::internal::CaptureStdout();
  // open() raises instead of returning, and excp_handle turns that into a code, so the capture
  // below is still ended.
  const uint16_t code = excp_handle([&] { window.open(); });
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(output, "Getting the UI connection failed rc=2008\nMake sure UI is started \n");
  // The connection object exists even after the failure, so a non-null pointer does not prove a
  // connection; isConnected() does.
  ASSERT_NE(ZK5_Window::globalUIConnection(), nullptr);
  EXPECT_EQ(ZK5_Window::globalUIConnection()->isConnected(), 0);
}

TEST_F(UIConnection, QueryReplyBelongsToTheRequestUntilResetOrDestruction) {
  TestWindow window(kMainPanel);
  window.open();
  // Taken after the window is open, so that only the replies move the count: up one on a reply,
  // back on reset, unchanged by the refused query, up one again, back at the end of the block.
  const uint32_t before = ZK5_envAllocatedCount();
  {
    ZK5_PanelAction query(&window, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, 251);
    query.execute();
    EXPECT_EQ(query.replyText(), ZK5_String("Name"));
    EXPECT_EQ(ZK5_envAllocatedCount(), before + 1) << "the reply stays while the request lives";
    query.reset(&window, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, 999);
    EXPECT_EQ(ZK5_envAllocatedCount(), before) << "reset gives the reply back";
    query.execute();
    EXPECT_EQ(query.replyData(), nullptr) << "a refused query has no reply";
    EXPECT_EQ(query.replyText(), ZK5_String());
    query.reset(&window, ZK5_UI_KIND_QUERY, ZK5_UI_ACTION_TEXT, 251);
    query.execute();
    // This reply is deliberately still held here, which gives the destructor at the end of the
    // block something to release.
    EXPECT_EQ(ZK5_envAllocatedCount(), before + 1);
  }
  EXPECT_EQ(ZK5_envAllocatedCount(), before) << "destruction gives the reply back";
}

TEST_F(UIConnection, FailingServerCallsLeaveTraceLinesOnlyInDebugMode) {
  struct Case {
    bool trace;
    const char* output;
  } cases[] = {
      {false, ""},
      {true,
       "Error in Get Window call 2003\n"
       "Error in panel action 2004\n"
       "Error in user exit call 2004\n"
       "Error in user exit call 2004\n"
       "Error in display Window call 2004"
       "Error in panel action 2006\n"
       "Error in panel action  2004\n"},
  };
  // Opened before any capture starts, so its own calls add nothing to the compared text.
  TestWindow good(kMainPanel);
  good.open();
  for (const Case& c : cases) {
    if (c.trace) ZK5_setTraceOn();
    else ZK5_setTraceOff();
    TestWindow missing(kMissingPanel);
    testing::internal::CaptureStdout();
    // Accounts for the first five messages of the traced case, from Get Window 2003 to display
    // Window 2004; the next call adds 2006 and the last one 2004. The text is compared exactly,
    // including the missing line end after the display message and the double space in the last
    // one.
    missing.open();                                     // get panel, control list, exits, display
    good.setStatusText(ZK5_String("x"), 999, 0, 0);     // a request object for a missing control
    missing.windowAction6();                            // a raw block for no window
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << "trace " << c.trace;
  }
  // The last case leaves trace on, and the setting outlives the loop.
  ZK5_setTraceOff();
}

TEST_F(UIConnection, LastReceiverDisconnectsAndClosesThePanels) {
  mainReceiver();
  TestWindow window(kMainPanel);
  window.open();
  // Fetched while connected, because the same object is asked again after the receiver has gone.
  ZK5_UIConnection* connection = ZK5_Window::globalUIConnection();
  ASSERT_EQ(connection->isConnected(), 1);
  // The window object is still alive at this point, so its panel disappears through the disconnect
  // and not through the window's own end.
  receiver.reset();
  EXPECT_EQ(connection->isConnected(), 0);
  EXPECT_EQ(server().window(window.windowId()), nullptr) << "the server's panels go with the connection";
  EXPECT_EQ(pendingErrors(), 0u);
}

}  // namespace
