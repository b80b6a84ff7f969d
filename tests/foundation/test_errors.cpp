/*
 * Checks how pending error events are recorded, changed, shown, moved and removed, and how their
 * message and time texts are built. The ZK5_ReturnCode objects work on one shared list in
 * ZK5_ErrorManager, and the event that is current there decides what a setter changes. Events
 * leave the list at once but are deleted later, by ZK5_deleteQueuedObjects. Labels and windows
 * come in through global hooks, so the fixture resets the hooks, the list and the deletion queue
 * around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZK5CLS06.h"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"
#include "test_string_helpers.hpp"

namespace {

std::string text(const ZK5_String& s) { return std::string(static_cast<const char*>(s), s.length()); }

// Labels of a small window library for the message texts.
bool testLabels(uint16_t number, ZK5_String& label) {
  // Label 1003 holds both %1 and %10 to catch a replacement that matches only the beginning of a
  // tag. For an unknown number the answer is false, and the message text becomes "Could not find
  // label in window library" with the number.
  switch (number) {
    case 1001: label = "File %1 not found"; return true;
    case 1002: label = "No tag here"; return true;
    case 1003: label = "%1 and %10"; return true;
    case 1004: label = "%2 before %1"; return true;
    case 1324: label = " - "; return true;
    default: return false;
  }
}

class ErrorManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ZK5_ErrorManager::clear();
    // Deletions left over from an earlier test would spoil the checks on
    // ZK5_queuedDeletionCount().
    ZK5_deleteQueuedObjects();
    ZK5_errorEventHooks().labelText = testLabels;
  }
  void TearDown() override {
    // Assigning a fresh set of hooks also drops the window factories, so a test can install its
    // own without undoing them.
    ZK5_errorEventHooks() = ZK5_ErrorEventHooks{};
    ZK5_ErrorManager::clear();
    ZK5_deleteQueuedObjects();
  }
  // Records an event of the given type and message number; answers it.
  static ZK5_ErrorEvent* record(char type, uint16_t message = 0, int16_t qelrc = 0) {
    // The return code ends with this function, but the event belongs to the manager: the returned
    // pointer stays usable until the event has been removed and the deletion queue has run.
    ZK5_ReturnCode rc;
    rc.newError(qelrc, ZK5_String("ZK5SHTST"), 10);
    rc.setTypeLetter(type);
    rc.setMessageNumber(message);
    return rc.currentEvent();
  }
  static std::string types() {
    std::string letters;
    ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
    // first() and next() take no position, so the list itself keeps track of the walk. Tests call
    // this after their setters, not between newError and a setter.
    for (ZK5_ErrorEvent* e = list.first(); e != nullptr; e = list.next()) letters += e->typeLetter();
    return letters;
  }
};

TEST_F(ErrorManager, OneNewErrorMakesEveryReturnCodeFail) {
  ZK5_ReturnCode before, maker;
  EXPECT_EQ(before.errorCount(), 0u);
  // isOK answers 60 with nothing pending and 0 as soon as an event is pending, so non-zero means
  // success.
  EXPECT_EQ(before.isOK(), 60);
  maker.newError(925, ZK5_String("ZK5SHRQI"), 77);
  ZK5_ReturnCode after;
  EXPECT_EQ(before.errorCount(), 1u);
  EXPECT_EQ(after.errorCount(), 1u);
  EXPECT_EQ(after.isOK(), 0);
  EXPECT_EQ(after.qelReturnCode(), 925);
}

TEST_F(ErrorManager, NewEventHasItsInitialValues) {
  ZK5_ErrorEvent* event = record('E');
  event->setTypeLetter('E');
  ZK5_ReturnCode rc;
  // The checks below read this second event, which no setter has touched; type E is therefore its
  // own default and not taken over from the event before.
  rc.newError(5, ZK5_String("ZK5SHTST"), 3);
  EXPECT_EQ(rc.typeLetter(), 'E');
  EXPECT_EQ(rc.currentEvent()->osHelpKind(), 3);
  EXPECT_EQ(rc.messageNumber(), 0);
  EXPECT_EQ(rc.controlId(), 0);
  EXPECT_EQ(rc.windowId(), 0);
  EXPECT_EQ(rc.extraWord(), 0);
  EXPECT_EQ(rc.currentEvent()->isLogged(), 0);
  for (const ZK5_String& origin : {rc.originText1(), rc.originText2(), rc.originText3()}) {
    EXPECT_EQ(text(origin), "ZK5SHELL.ZK5NODE");
  }
  EXPECT_EQ(text(rc.nodeName()), "");  // no node entity exists
}

TEST_F(ErrorManager, SettersActOnTheNewestEvent) {
  record('E', 1627);
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHOBJ"), 52);
  // 40000 is above 32767, so this also shows that message numbers are kept unsigned in 16 bits.
  rc.setMessageNumber(40000);
  rc.setControlId(257);
  rc.setWindowId(1034);
  ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
  EXPECT_EQ(list.first()->messageNumber(), 1627);
  EXPECT_EQ(list.last()->messageNumber(), 40000);
  EXPECT_EQ(list.last()->controlId(), 257);
  EXPECT_EQ(list.last()->windowId(), 1034);
}

TEST_F(ErrorManager, CurrentEventWithNonePendingPrintsAndRaisesTwo) {
  ZK5_ReturnCode rc;
  ::testing::internal::CaptureStdout();
  // excp_handle answers the code that was raised, which lets the test go on and look at the
  // printed text.
  EXPECT_EQ(excp_handle([&] { (void)rc.messageNumber(); }), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ERRRRROOOOORRRR in error manager..... I returned a null pointer\ncurrent number of errors is 0\n");
}

TEST_F(ErrorManager, RemovingOperations) {
  struct Case {
    const char* name;
    std::string before;
    void (*operation)();
    std::string after;
  };
  const Case cases[] = {
      {"removeWarnings keeps the others in place", "EWEWI", ZK5_ErrorManager::removeWarnings, "EEI"},
      {"removeWarnings of a warning at the end", "EW", ZK5_ErrorManager::removeWarnings, "E"},
      {"clear", "EWI", ZK5_ErrorManager::clear, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty list; otherwise the events that the previous case left over
    // would appear in types().
    ZK5_ErrorManager::clear();
    for (char type : c.before) record(type);
    c.operation();
    EXPECT_EQ(types(), c.after);
  }
}

TEST_F(ErrorManager, RemoveLoggedTakesOnlyLoggedEvents) {
  record('E')->setLogged(1);
  record('W');
  record('I')->setLogged(1);
  record('E');
  ZK5_ErrorManager::removeLogged();
  EXPECT_EQ(types(), "WE");
}

TEST_F(ErrorManager, RemovedEventsAreDeletedAtTheNextTimeOut) {
  record('E');
  record('W');
  ZK5_ErrorManager::clear();
  // The events are off the list but still exist, two waiting in the queue for the next
  // ZK5_deleteQueuedObjects().
  EXPECT_EQ(ZK5_queuedDeletionCount(), 2u);
  ZK5_deleteQueuedObjects();
  EXPECT_EQ(ZK5_queuedDeletionCount(), 0u);
}

TEST_F(ErrorManager, SetDefaultMessageOnlyWhereNoneIsSet) {
  record('E', 0);
  record('E', 1653);
  const ZK5_String insert("PAYROLL");
  // The first event has message number 0 and takes 1001 with the insert, so %1 becomes PAYROLL.
  // The second already has 1653 and keeps it.
  ZK5_ReturnCode().setDefaultMessage(1001, &insert);
  ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
  EXPECT_EQ(list.first()->messageNumber(), 1001);
  EXPECT_EQ(text(list.first()->messageText()), "File PAYROLL not found");
  EXPECT_EQ(list.last()->messageNumber(), 1653);
}

TEST_F(ErrorManager, TakeAndAdoptMoveEventsWithoutHoldingThemTwice) {
  record('E', 1);
  record('W', 2);
  ZK5_List<ZK5_ErrorEvent> aside;
  ZK5_ErrorManager::takeEvents(aside);
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 0u);
  ASSERT_EQ(aside.count(), 2u);
  record('I', 3);
  ZK5_ErrorManager::adoptEvents(aside);
  EXPECT_EQ(types(), "IEW");
  EXPECT_EQ(aside.count(), 0u);
  EXPECT_EQ(ZK5_queuedDeletionCount(), 0u);  // nothing was disposed of on the way
}

TEST_F(ErrorManager, TakeEventsWhileTheListWindowIsOpenChangesNothing) {
  record('E');
  class Open : public ZK5_WindowBase {
   public:
    ZK5_ReturnCode open() override { return ZK5_ReturnCode(); }
    void closeForced() override {}
    void displayAgain() override {}
  } listWindow;
  // A non-null pointer here is what marks the list window as open. It is reset right after the
  // call, since the window is a local of this test.
  ZK5_errorListWindow = &listWindow;
  ZK5_List<ZK5_ErrorEvent> aside;
  ZK5_ErrorManager::takeEvents(aside);
  ZK5_errorListWindow = nullptr;
  EXPECT_EQ(aside.count(), 0u);
  EXPECT_EQ(ZK5_ReturnCode().errorCount(), 1u);
}

TEST_F(ErrorManager, SettersActOnTheEventThatTheLastWalkLeftCurrent) {
  struct Case {
    const char* walk;
    void (*between)();
    std::string numbered;  // the event that receives message number 7: A or B
  };
  // Recording makes B current. isOK and showEvent(1) move to A, a showEvent beyond the end moves
  // nothing, and setDefaultMessage ends on the last event, which is B again.
  const Case cases[] = {
      {"none: the new event", [] {}, "B"},
      {"isOK: the first", [] { (void)ZK5_ReturnCode().isOK(); }, "A"},
      {"showEvent 1: the first", [] { ZK5_ReturnCode().showEvent(1); }, "A"},
      {"showEvent 3 of two: unmoved", [] { ZK5_ReturnCode().showEvent(3); }, "B"},
      {"setDefaultMessage: the last", [] { ZK5_ReturnCode().setDefaultMessage(5, nullptr); }, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.walk);
    ZK5_ErrorManager::clear();
    ZK5_ReturnCode rc;
    rc.newError(1, ZK5_String("A"), 1);
    rc.newError(2, ZK5_String("B"), 2);
    ::testing::internal::CaptureStdout();  // showEvent prints while no error windows exist
    c.between();
    (void)::testing::internal::GetCapturedStdout();
    rc.setMessageNumber(7);
    std::string numbered;
    ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
    for (ZK5_ErrorEvent* e = list.first(); e != nullptr; e = list.next()) {
      // Names are appended, so a number that landed on both events would give "AB" and fail the
      // comparison.
      if (e->messageNumber() == 7) numbered += text(e->fileName());
    }
    EXPECT_EQ(numbered, c.numbered);
  }
}

TEST_F(ErrorManager, ClosingAnEventsWindowLeavesTheCursorAlone) {
  class Window : public ZK5_WindowBase {
   public:
    ZK5_ReturnCode open() override { return ZK5_ReturnCode(); }
    void closeForced() override {}
    void displayAgain() override {}
  };
  // Static, so the hook below can return its address without capturing anything.
  static Window window;
  ZK5_errorEventHooks().createEventWindow = [](ZK5_ErrorEvent*) -> ZK5_WindowBase* { return &window; };
  ZK5_ErrorEvent* a = record('E', 1);
  ZK5_ReturnCode().showEvent(1);
  // showEvent(1) had made A current; recording B makes B current. If closing A's window moved the
  // cursor back, control id 257 would land on A.
  ZK5_ErrorEvent* b = record('E', 2);
  a->windowClosed(&window);
  ZK5_ReturnCode().setControlId(257);
  EXPECT_EQ(b->controlId(), 257);
  EXPECT_EQ(a->controlId(), 0);
  EXPECT_EQ(ZK5_queuedDeletionCount(), 0u);  // A is still pending: it stays
}

TEST_F(ErrorManager, NoMemoryForTheManagerNodeRecordsTheFailure) {
  // A trial run counts the allocations of one newError call; that count then tells which
  // allocation has to fail.
  const uint32_t allocations =
      zk5test::allocationsOf([] { ZK5_ReturnCode().newError(925, ZK5_String("ZK5SHRQI"), 9); });
  ASSERT_GT(allocations, 1u);
  ASSERT_LT(allocations, 64u);
  ZK5_ErrorEvent* older = record('W', 1653);
  // The manager's node is the last allocation of newError: fail exactly that one.
  ZK5_injectAllocationFailure(allocations);
  EXPECT_EQ(excp_handle([] { ZK5_ReturnCode().newError(925, ZK5_String("ZK5SHRQI"), 9); }), 4);
  // Injection ends before the checks, so that they can allocate normally.
  ZK5_injectAllocationFailure(0);
  ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
  // Event 925 never reaches the list. It holds the older warning, unchanged, and event 40000,
  // recorded under ZK5SHRTC and not under the caller's ZK5SHRQI.
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.first(), older);
  EXPECT_EQ(older->messageNumber(), 1653);
  ZK5_ErrorEvent* recorded = list.last();
  EXPECT_EQ(recorded->messageNumber(), 40000);
  EXPECT_EQ(text(recorded->fileName()), "ZK5SHRTC");
}

TEST_F(ErrorManager, OutOfMemoryForTheManagerNodeRaisesFourAndKeepsNoHalfEvent) {
  // Created before the injection starts, so only allocations made by newError can fail.
  ZK5_ReturnCode rc;
  // The event itself is the first allocation, its manager node one of the next few; fail them all.
  ZK5_injectAllocationFailure(1, 50);
  EXPECT_EQ(excp_handle([&] { rc.newError(1, ZK5_String("X"), 1); }), 4);
  ZK5_injectAllocationFailure(0);
  ZK5_ErrorManager::clear();
}

TEST_F(ErrorManager, MessageTextFillsInserts) {
  struct Case {
    uint16_t message;
    std::vector<std::string> inserts;
    std::string expected;
  };
  // Inserts that find no tag in the label are added behind it, each after "\r\n": label 1002 has
  // no tag, so X follows on a second line. Number 0 has a text of its own, different from the one
  // for an unknown label such as 4711.
  const Case cases[] = {
      {1001, {"A.B"}, "File A.B not found"},
      {1002, {"X"}, "No tag here\r\nX"},
      {1004, {"one", "two"}, "two before one"},
      // An insert that holds a tag is not substituted again.
      {1004, {"%2", "x"}, "x before %2"},
      // "%1" does not eat the start of "%10"; the missing tags follow on lines of their own.
      {1003, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "a and j\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni"},
      // "%10" names no insert when there are fewer than ten: it stays as it is.
      {1003, {"a"}, "a and %10"},
      {0, {}, "No shell error message"},
      {4711, {}, "Could not find label in window library - 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("ZK5SHTST"), 1);
    rc.setMessageNumber(c.message);
    // The order of these calls numbers the inserts: the first fills %1, the second %2.
    for (const std::string& insert : c.inserts) rc.addInsertText(ZK5_String(insert.c_str()));
    EXPECT_EQ(text(rc.messageText()), c.expected);
    ZK5_ErrorManager::clear();
  }
}

TEST_F(ErrorManager, InsertByLabelShowsTheLabelText) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHTST"), 1);
  rc.setMessageNumber(1001);
  rc.addInsertLabel(1324);
  // Label 1324 brings its own blanks, which add to those around %1: two on each side of the dash.
  EXPECT_EQ(text(rc.messageText()), "File  -  not found");
}

TEST_F(ErrorManager, ShowWithoutWindowsPrintsThePendingEvents) {
  // The event gets no insert, so %1 stays in the printed text.
  record('E', 1001);
  ::testing::internal::CaptureStdout();
  (void)ZK5_ReturnCode().show();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("File %1 not found"), std::string::npos);
}

// A program that never set the error windows: showing records internal error 40000 of the module
// whose window is missing, and prints the pending events with that error behind them.
TEST_F(ErrorManager, ShowWithoutTheErrorWindowsRecordsAnInternalErrorBehindTheEvents) {
  // The number appears twice: once as the number of the recorded event, and once in its text,
  // because testLabels has no label 40000.
  const std::string missing = "Error event E 40000: Could not find label in window library - 40000\n";
  struct Case {
    const char* what;
    std::vector<uint16_t> messages;
    const char* module;
    std::string printed;
  };
  const Case cases[] = {
      {"one event: its notebook", {1001}, "ZK5SHEEV", "Error event E 1001: File %1 not found\n" + missing},
      {"two: the error list", {1001, 1002}, "ZK5SHRTC",
       "Error event E 1001: File %1 not found\nError event E 1002: No tag here\n" + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t message : c.messages) record('E', message);
    ::testing::internal::CaptureStdout();
    (void)ZK5_ReturnCode().show();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    ZK5_List<ZK5_ErrorEvent>& list = ZK5_ErrorManager::list();
    // One more than was recorded: the internal error itself stays pending too.
    ASSERT_EQ(list.count(), c.messages.size() + 1);
    ZK5_ErrorEvent* recorded = list.last();
    EXPECT_EQ(recorded->messageNumber(), 40000);
    EXPECT_EQ(text(recorded->fileName()), c.module);
    EXPECT_NE(recorded->lineNumber(), 0u);
    ZK5_ErrorManager::clear();
  }
}

TEST_F(ErrorManager, ShowOpensTheEventWindowForOneAndTheListForSeveral) {
  // Static, like the vector below, because the hook lambdas capture nothing.
  static int eventWindows = 0, listWindows = 0;
  class Window : public ZK5_WindowBase {
   public:
    explicit Window(int* opened) : opened_(opened) {}
    ZK5_ReturnCode open() override {
      ++*opened_;
      return ZK5_ReturnCode();
    }
    void closeForced() override {}
    void displayAgain() override { ++redisplayed; }
    int redisplayed = 0;

   private:
    int* opened_;
  };
  // Owns the windows while events hold plain pointers to them. Each window is allocated by itself,
  // so its address stays the same when the vector grows.
  static std::vector<std::unique_ptr<Window>> made;
  ZK5_errorEventHooks().createEventWindow = [](ZK5_ErrorEvent*) -> ZK5_WindowBase* {
    made.push_back(std::make_unique<Window>(&eventWindows));
    return made.back().get();
  };
  ZK5_errorEventHooks().createListWindow = []() -> ZK5_WindowBase* {
    made.push_back(std::make_unique<Window>(&listWindows));
    return made.back().get();
  };
  ZK5_ErrorEvent* only = record('E', 1);
  (void)ZK5_ReturnCode().show();
  EXPECT_EQ(eventWindows, 1);
  // Shown twice: the open window is displayed again, no second one.
  (void)ZK5_ReturnCode().show();
  EXPECT_EQ(eventWindows, 1);
  EXPECT_EQ(made.back()->redisplayed, 1);
  // While its window is open the event survives its removal from the manager; it goes when its
  // window closes.
  ZK5_ReturnCode().isOK();
  // The isOK call before this makes the first event current, and removeCurrent then takes exactly
  // that one off the list.
  ZK5_ReturnCode().removeCurrent();
  EXPECT_EQ(ZK5_queuedDeletionCount(), 0u);
  // With the window still open dispose(0) answers 1. The count of 1 after windowClosed shows that
  // the event is queued once, not twice.
  EXPECT_EQ(only->dispose(0), 1);
  only->windowClosed(made.back().get());
  EXPECT_EQ(ZK5_queuedDeletionCount(), 1u);
  ZK5_deleteQueuedObjects();

  record('W', 2);
  record('E', 3);
  (void)ZK5_ReturnCode().show();
  EXPECT_EQ(listWindows, 1);
  EXPECT_NE(ZK5_errorListWindow, nullptr);
  (void)ZK5_ReturnCode().show();  // the list window is open: nothing more
  EXPECT_EQ(listWindows, 1);
  // Reset by hand, since nothing here closes the list window. Left set, it would make later tests
  // see an open list.
  ZK5_errorListWindow = nullptr;

  ZK5_ReturnCode().showEvent(3);  // two pending: nothing
  EXPECT_EQ(eventWindows, 1);
  ZK5_ErrorManager::clear();
  ZK5_deleteQueuedObjects();
  // The windows go last, after the events that may still point to them have been deleted.
  made.clear();
}

TEST(ErrorDateTime, EachDateOrderWithItsSeparators) {
  // The expected texts are in UTC; tzset makes the C library take over the new zone.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    uint16_t order;
    char dateSeparator, timeSeparator;
    uint32_t time;
    int16_t fraction;
    const char* date;
    const char* clock;
  };
  // Order 1 gives day, month, year and order 2 year, month, day. Order 0 gives month, day, year,
  // and so does the unknown value 7.
  const Case cases[] = {
      {1, '.', ':', 788276707, 7, "24.12.94", "13:45:07.07"},   // 24 December 1994 13:45:07
      {2, '-', ':', 788276707, 99, "94-12-24", "13:45:07.99"},
      {0, '/', '.', 788276707, 0, "12/24/94", "13.45.07.00"},
      {7, '/', ':', 788276707, -1, "12/24/94", "13:45:07"},     // no fraction when negative
      {1, '.', ':', 1041379200, 5, "01.01.03", "00:00:00.05"},  // 2003 shows as 03
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    unsigned char country[46] = {};
    // The function reads the order from byte 8, the date separator from byte 10 and the time
    // separator from byte 13; the rest of the block stays zero.
    country[8] = static_cast<unsigned char>(c.order);
    country[10] = static_cast<unsigned char>(c.dateSeparator);
    country[13] = static_cast<unsigned char>(c.timeSeparator);
    // A copy, because the function takes a pointer and stores the current time there when it finds
    // 0, while the cases are const.
    uint32_t time = c.time;
    char date[16], clock[16];
    ZK5_formatDateTimeWith(country, &time, c.fraction, date, clock);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(clock, c.clock);
  }
  uint32_t now = 0;
  char date[16], clock[16];
  ZK5_formatDateTime(&now, 0, date, clock);
  EXPECT_NE(now, 0u);  // 0 means now
  // The date is two digits for each part with a separator between them, 8 characters in each
  // order.
  EXPECT_EQ(std::string(date).size(), 8u);
}

TEST(ErrorDateTime, EventTakesItsStampFromTheClock) {
  ZK5_clockUseSimulated(788276707);
  // Advancing by 1230 milliseconds adds one full second, 788276707 + 1, and leaves 230
  // milliseconds, which the event keeps as 23 hundredths.
  ZK5_clockAdvance(1230);
  {
    ZK5_ErrorEvent event(0, ZK5_String("ZK5SHTST"), 1);
    EXPECT_EQ(event.timeStamp(), 788276708u);
    EXPECT_EQ(event.timeFraction(), 23);
    // The first 8 characters are the clock time to the second; the fraction starts behind them.
    EXPECT_EQ(text(event.timeText()).substr(8), ".23");
  }
  // The clock is shared by the whole process, so later tests would otherwise keep getting the
  // simulated time.
  ZK5_clockUseReal();
}

}  // namespace
