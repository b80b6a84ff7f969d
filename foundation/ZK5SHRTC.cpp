/*
 * Keeps the one list of pending error events and gives two views of it: ZK5_ReturnCode reads,
 * fills in and shows events, ZK5_ErrorManager empties, filters or moves them. Both share the
 * list's single cursor, so the event an accessor reaches depends on the calls made before it.
 * newError appends an event and leaves it current, and the setters called next fill in that event.
 * Events leave the list either disposed of or handed over to another list.
 */
#include "ZK5SHRTC.hpp"

#include <cinttypes>
#include <cstdio>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHTXN.hpp"

// While this is set, show does nothing more and takeEvents leaves the pending events where they
// are.
ZK5_WindowBase* ZK5_errorListWindow = nullptr;

namespace {

// Built on first use and never dismantled: events still pending at the end are not deleted.
ZK5_List<ZK5_ErrorEvent>& manager() {
  static auto* list = new ZK5_List<ZK5_ErrorEvent>(false);
  return *list;
}

// Appends at the end and makes the event current; false when there is no memory for the node.
bool appendPending(ZK5_ErrorEvent* event) {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  // Earlier walks may have left the cursor anywhere, so it is moved to the end first to keep the
  // events in order of arrival.
  list.toLast();
  return list.append(event) == ZK5_ListBase::kDone;
}

// Prints the pending events, for a run that has no error windows.
void printPending() {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  for (ZK5_ErrorEvent* event = list.first(); event != nullptr; event = list.next()) event->print();
}

}  // namespace

ZK5_List<ZK5_ErrorEvent>& ZK5_ErrorManager::list() { return manager(); }

uint32_t ZK5_ReturnCode::errorCount() const { return manager().count(); }

// Gives 60 when nothing is pending and 0 otherwise. The test moves the shared cursor to the first
// event, so accessors called afterwards read the oldest event, not the one added last.
uint16_t ZK5_ReturnCode::isOK() const { return manager().toFirst() == ZK5_ListBase::kEmpty ? 60 : 0; }

// The accessors below all go through here. With no current event it prints a notice, flushes it so
// that it is out before the raise, and raises 2; callers therefore never get a null pointer.
ZK5_ErrorEvent* ZK5_ReturnCode::currentEvent() const {
  ZK5_ErrorEvent* event = manager().current();
  if (event != nullptr) return event;
  std::printf("ERRRRROOOOORRRR in error manager..... I returned a null pointer\n");
  std::printf("current number of errors is %" PRIu32 "\n", manager().count());
  std::fflush(stdout);
  excp_raise(2);
}

void ZK5_ReturnCode::newError(int16_t qelReturnCode, ZK5_String fileName, uint32_t lineNumber) {
  auto* event = new ZK5_ErrorEvent(qelReturnCode, fileName, lineNumber);
  if (appendPending(event)) return;
  // Without a node the event cannot be held: the failure itself is recorded (as internal error
  // 40000, while memory allows) and raised as 4, so the run does not end with nothing logged.
  delete event;
  // ZK5_outOfMemory calls newError again to record the failure. If that append fails too, its
  // recording flag skips a further record and it raises 4, which ends the recursion.
  ZK5_outOfMemory("ZK5SHRTC", __LINE__);
}

// Relies on newError leaving the new event current, so that the message number lands on it and not
// on an older event.
void ZK5_recordInternalError(const char* module, uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(module), line);
  rc.setMessageNumber(ZK5_message("internalError"));
}

// The record is made before the raise because control does not come back from excp_raise.
void ZK5_raiseInternalError(const char* module, uint32_t line, uint16_t code) {
  ZK5_recordInternalError(module, line);
  excp_raise(code);
}

// The event is taken off the list before it is disposed of, so the list does not keep a pointer to
// it. Without a current event nothing happens.
void ZK5_ReturnCode::removeCurrent() {
  ZK5_ErrorEvent* event = manager().removeCurrent();
  if (event != nullptr) (void)event->dispose(0);
}

ZK5_ReturnCode ZK5_ReturnCode::show() {
  if (ZK5_errorListWindow != nullptr) return ZK5_ReturnCode();
  // A single event gets its own display; other counts go on to the list window.
  if (manager().count() == 1) {
    showEvent(1);
    return ZK5_ReturnCode();
  }
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  if (hooks.createListWindow == nullptr) {
    // The error windows come with the user-interface connection: a run without them has lost its
    // operator's view of every error. The events are printed, the missing window among them.
    ZK5_recordInternalError("ZK5SHRTC", __LINE__);
    printPending();
    return ZK5_ReturnCode();
  }
  // The pointer is set before open is called, so a show made while the window is opening returns
  // at the first test instead of creating a second window.
  ZK5_errorListWindow = hooks.createListWindow();
  if (ZK5_errorListWindow != nullptr) (void)ZK5_errorListWindow->open();
  return ZK5_ReturnCode();
}

// n counts from 1, and 0 or a number beyond the list is ignored. For n = 3 the walk takes first
// and then next twice, which leaves the third event current.
void ZK5_ReturnCode::showEvent(uint16_t n) {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  if (n == 0 || list.count() < n) return;
  ZK5_ErrorEvent* event = list.first();
  for (uint16_t i = 1; i < n; ++i) event = list.next();
  (void)event->show();
}

// From here to setTypeError each call is passed on to the current event and raises 2 when there is
// none. Setters meant for a new error must follow newError before another call moves the cursor.
int16_t ZK5_ReturnCode::qelReturnCode() const { return currentEvent()->qelReturnCode(); }
void ZK5_ReturnCode::setQELReturnCode(int16_t code) { currentEvent()->setQELReturnCode(code); }
int16_t ZK5_ReturnCode::osReturnCode() const { return currentEvent()->osReturnCode(); }
void ZK5_ReturnCode::setOSReturnCode(int16_t code) { currentEvent()->setOSReturnCode(code); }
ZK5_String ZK5_ReturnCode::qelHelpText() const { return currentEvent()->qelHelpText(); }
ZK5_String ZK5_ReturnCode::osHelpText() const { return currentEvent()->osHelpText(); }
ZK5_String ZK5_ReturnCode::originText1() const { return currentEvent()->originText1(); }
ZK5_String ZK5_ReturnCode::originText2() const { return currentEvent()->originText2(); }
ZK5_String ZK5_ReturnCode::originText3() const { return currentEvent()->originText3(); }
void ZK5_ReturnCode::setOriginText1(const ZK5_String& text) { currentEvent()->setOriginText1(text); }
void ZK5_ReturnCode::setOriginText2(const ZK5_String& text) { currentEvent()->setOriginText2(text); }
void ZK5_ReturnCode::setOriginText3(const ZK5_String& text) { currentEvent()->setOriginText3(text); }
ZK5_String ZK5_ReturnCode::fileName() const { return currentEvent()->fileName(); }
void ZK5_ReturnCode::setFileName(const ZK5_String& name) { currentEvent()->setFileName(name); }
uint32_t ZK5_ReturnCode::lineNumber() const { return currentEvent()->lineNumber(); }
void ZK5_ReturnCode::setLineNumber(uint32_t line) { currentEvent()->setLineNumber(line); }
uint32_t ZK5_ReturnCode::timeStamp() const { return currentEvent()->timeStamp(); }
uint16_t ZK5_ReturnCode::timeFraction() const { return currentEvent()->timeFraction(); }
ZK5_String ZK5_ReturnCode::dateText() const { return currentEvent()->dateText(); }
ZK5_String ZK5_ReturnCode::timeText() const { return currentEvent()->timeText(); }
ZK5_String ZK5_ReturnCode::nodeName() const { return currentEvent()->nodeName(); }
void ZK5_ReturnCode::setNodeName(const ZK5_String& name) { currentEvent()->setNodeName(name); }
uint16_t ZK5_ReturnCode::messageNumber() const { return currentEvent()->messageNumber(); }
void ZK5_ReturnCode::setMessageNumber(uint16_t number) { currentEvent()->setMessageNumber(number); }
ZK5_String ZK5_ReturnCode::messageText() const { return currentEvent()->messageText(); }
void ZK5_ReturnCode::addInsertText(const ZK5_String& text) { currentEvent()->addInsertText(text); }
void ZK5_ReturnCode::addInsertLabel(uint16_t labelNumber) { currentEvent()->addInsertLabel(labelNumber); }
uint16_t ZK5_ReturnCode::controlId() const { return currentEvent()->controlId(); }
void ZK5_ReturnCode::setControlId(uint16_t id) { currentEvent()->setControlId(id); }
uint16_t ZK5_ReturnCode::windowId() const { return currentEvent()->windowId(); }
void ZK5_ReturnCode::setWindowId(uint16_t id) { currentEvent()->setWindowId(id); }
int16_t ZK5_ReturnCode::extraWord() const { return currentEvent()->extraWord(); }
void ZK5_ReturnCode::setExtraWord(int16_t word) { currentEvent()->setExtraWord(word); }
char ZK5_ReturnCode::typeLetter() const { return currentEvent()->typeLetter(); }
bool ZK5_ReturnCode::isTypeN() const { return currentEvent()->isTypeN(); }
bool ZK5_ReturnCode::isInformation() const { return currentEvent()->isInformation(); }
bool ZK5_ReturnCode::isWarning() const { return currentEvent()->isWarning(); }
bool ZK5_ReturnCode::isError() const { return currentEvent()->isError(); }
void ZK5_ReturnCode::setTypeLetter(char letter) { currentEvent()->setTypeLetter(letter); }
void ZK5_ReturnCode::setTypeN() { currentEvent()->setTypeN(); }
void ZK5_ReturnCode::setTypeInformation() { currentEvent()->setTypeInformation(); }
void ZK5_ReturnCode::setTypeWarning() { currentEvent()->setTypeWarning(); }
void ZK5_ReturnCode::setTypeError() { currentEvent()->setTypeError(); }

// Logs the events in order but leaves them pending. The walk runs the cursor off the end, so it is
// put back on the last event for the accessors.
void ZK5_ReturnCode::report() const {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  for (ZK5_ErrorEvent* event = list.first(); event != nullptr; event = list.next()) event->log();
  (void)list.toLast();
}

// Gives a message number only to events that still have 0, so numbers set closer to the error are
// kept. The insert text is added to those same events, and a null text adds none.
void ZK5_ReturnCode::setDefaultMessage(uint16_t number, const ZK5_String* text) const {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  for (ZK5_ErrorEvent* event = list.first(); event != nullptr; event = list.next()) {
    if (event->messageNumber() != 0) continue;
    event->setMessageNumber(number);
    if (text != nullptr) event->addInsertText(*text);
  }
}

// Each event is logged while still pending, then unlinked and disposed of. Starting again at the
// first event until the list is empty also covers events appended while the loop runs.
void ZK5_ErrorManager::logAndClear() {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  while (ZK5_ErrorEvent* event = list.first()) {
    event->log();
    (void)list.removeCurrent();
    (void)event->dispose(0);
  }
}

// Same order of unlinking and disposing as logAndClear, but nothing is logged.
void ZK5_ErrorManager::clear() {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  while (ZK5_ErrorEvent* event = list.first()) {
    (void)list.removeCurrent();
    (void)event->dispose(0);
  }
}

void ZK5_ErrorManager::removeWarnings() {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  ZK5_ErrorEvent* event = list.first();
  while (event != nullptr) {
    if (!event->isWarning()) {
      event = list.next();
      continue;
    }
    // Whether the event was last must be asked before the removal, since afterwards the cursor
    // looks the same in both cases. With three events and a warning in place 2, the third becomes
    // current and is examined without next, which would skip it. With the warning in place 3,
    // wasLast ends the walk instead of examining the second again.
    const uint32_t place = list.position();
    const bool wasLast = place == list.count();
    (void)list.removeCurrent();
    (void)event->dispose(0);
    // removeCurrent leaves the cursor on the follower, or on the new last element.
    event = (wasLast || list.isEmpty()) ? nullptr : list.current();
  }
}

void ZK5_ErrorManager::removeLogged() {
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  ZK5_ErrorEvent* event = list.first();
  while (event != nullptr) {
    if (event->isLogged() == 0) {
      event = list.next();
      continue;
    }
    (void)list.removeCurrent();
    (void)event->dispose(0);
    // Starts over after a removal instead of tracking the cursor. Events not yet logged are passed
    // again, but each restart has one event fewer, so the loop ends.
    event = list.first();
  }
}

// Moves the pending events to target in order, without disposing of them; the holder of target
// takes them over.
void ZK5_ErrorManager::takeEvents(ZK5_List<ZK5_ErrorEvent>& target) {
  if (ZK5_errorListWindow != nullptr) return;
  ZK5_List<ZK5_ErrorEvent>& list = manager();
  while (ZK5_ErrorEvent* event = list.first()) {
    // Appending comes before removing: if it fails, 4 is raised with this event still pending,
    // while those already moved stay in target.
    if (target.append(event) != ZK5_ListBase::kDone) excp_raise(4);
    (void)list.removeCurrent();
  }
}

// The counterpart of takeEvents: the events go behind those already pending, in their source
// order, and the last one adopted ends up current. An empty source changes nothing.
void ZK5_ErrorManager::adoptEvents(ZK5_List<ZK5_ErrorEvent>& source) {
  // Each event leaves the source only once it is pending, so running out of memory loses none.
  while (ZK5_ErrorEvent* event = source.first()) {
    if (!appendPending(event)) excp_raise(4);
    (void)source.removeCurrent();
  }
}
