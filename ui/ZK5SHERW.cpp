/*
 * Shows recorded error events in two kinds of window: a list of the pending ones and a notebook
 * with two pages for a single event. The list builds a text row for each pending event and turns a
 * selected row back into its position, by which ZK5_ReturnCode shows it. The notebook and its
 * pages reach the event through their model and load nothing when there is none. Closing the list
 * logs and clears the pending events, while closing a notebook may take off its own event. Both
 * window factories are entered in the event hooks on installation and taken out on removal.
 */
#include "ZK5SHERW.hpp"

#include <cstdio>
#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"

namespace {


ZK5_WindowBase* makeEventWindow(ZK5_ErrorEvent* event) { return new ZK5_ErrorEventWindow(event); }
ZK5_WindowBase* makeListWindow() { return new ZK5_ErrorListWindow(); }

ZK5_ErrorEvent* eventOf(ZK5_Window& window) { return dynamic_cast<ZK5_ErrorEvent*>(window.model()); }

void showText(ZK5_Window& window, const ZK5_String& text, uint16_t controlId) {
  // setControlText takes a changeable string and a control may strip it, so the const text is
  // copied first.
  ZK5_String copy = text;
  window.setControlText(copy, controlId, 0);
}

}  // namespace

// ---- The list of pending events ---------------------------------------------------------------

ZK5_ErrorListWindow::~ZK5_ErrorListWindow() {
  // The pointer is cleared only by the window it names, so a list window opened later stays known.
  if (ZK5_errorListWindow == this) ZK5_errorListWindow = nullptr;
}

ZK5_String ZK5_ErrorListWindow::className() const { return ZK5_String("ZK5_ErrorListWindow"); }

void ZK5_ErrorListWindow::initWindow() {
  ZK5_WindowHandlerOf<ZK5_ErrorListWindow> handler(this, &ZK5_ErrorListWindow::openSelected, kList);
  addHandler(handler);
  // addHandler clones what it is given, so one local handler can be rebound and added three times.
  handler.rebind(this, &ZK5_ErrorListWindow::openSelected, kOpen);
  addHandler(handler);
  handler.rebind(this, &ZK5_ErrorListWindow::discardAll, kDiscard);
  addHandler(handler);
}

void ZK5_ErrorListWindow::loadWindow() {
  setTitle(ZK5_LabelText(ZK5_label("pendingErrorsTitle")));
  ZK5_List<ZK5_ListBoxItem> items;  // the list box takes them over
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  std::vector<ZK5_ErrorEvent*> events;
  // The walk uses the list's own cursor, so the events are gathered first and the row texts are
  // built afterwards, when nothing they call can upset the walk.
  for (ZK5_ErrorEvent* event = pending.first(); event != nullptr; event = pending.next()) events.push_back(event);
  for (ZK5_ErrorEvent* event : events) {
    ZK5_String row = event->timeText();
    row += ZK5_LabelText(ZK5_label("separator"));
    row += event->dateText();
    // The tabs split a row into three parts: time with date, node, and message.
    row += "\t";
    row += event->nodeName();
    row += "\t";
    row += event->messageText();
    items.toLast();
    (void)items.append(new ZK5_ListBoxItem(row));
  }
  setItems(items, kList, 0);
}

void ZK5_ErrorListWindow::openSelected() {
  // The row's number is its place in the list, which is the event's place among the pending ones.
  ZK5_List<ZK5_ListBoxItem> all;
  ZK5_List<ZK5_ListBoxItem> selected;
  allItems(all, kList, 0);
  selectedItems(selected, kList, 0);
  std::vector<uint16_t> ids;
  for (ZK5_ListBoxItem* item = all.first(); item != nullptr; item = all.next()) ids.push_back(item->id);
  std::vector<uint16_t> rows;
  for (ZK5_ListBoxItem* item = selected.first(); item != nullptr; item = selected.next()) {
    for (size_t i = 0; i < ids.size(); ++i) {
      // Turns an item id into a place counted from 1: with ids 11, 12 and 13 in the list, a
      // selected 13 gives row 3.
      if (ids[i] == item->id) rows.push_back(static_cast<uint16_t>(i + 1));
    }
  }
  ZK5_ReturnCode rc;
  for (uint16_t row : rows) rc.showEvent(row);
}

void ZK5_ErrorListWindow::discardAll() {
  // close asks closeRequested, which logs and clears once more but then finds the list already
  // emptied.
  ZK5_ErrorManager::logAndClear();
  close();
}

int16_t ZK5_ErrorListWindow::closeRequested() {
  if (ZK5_errorListWindow == this) ZK5_errorListWindow = nullptr;
  // What the operator discards is logged first: nothing of it is lost unseen.
  ZK5_ErrorManager::logAndClear();
  return 0;
}

// ---- The notebook of one event ----------------------------------------------------------------

ZK5_ErrorEventWindow::ZK5_ErrorEventWindow(ZK5_ErrorEvent* event) : ZK5_NotebookWindow(event) {}
ZK5_ErrorEventWindow::~ZK5_ErrorEventWindow() = default;

ZK5_String ZK5_ErrorEventWindow::className() const { return ZK5_String("ZK5_ErrorEventWindow"); }

ZK5_ErrorEvent* ZK5_ErrorEventWindow::event() const { return dynamic_cast<ZK5_ErrorEvent*>(model()); }

void ZK5_ErrorEventWindow::loadWindow() {
  ZK5_ErrorEvent* shown = event();
  if (shown == nullptr) return;
  ZK5_String title = shown->timeText();
  const ZK5_LabelText separator(ZK5_label("separator"));
  for (int i = 0; i < 3; ++i) title += separator;
  title += shown->dateText();
  title += ZK5_LabelText(ZK5_label("onNode"));
  title += shown->nodeName();
  setTitle(title);
}

ZK5_PageWindow* ZK5_ErrorEventWindow::createPage(uint16_t pageId) {
  switch (pageId) {
    case kCodesPage:
      return new ZK5_ErrorEventCodesPage(model());
    case kOriginPage:
      return new ZK5_ErrorEventOriginPage(model());
    default:
      std::printf("ERW: EENBW -- bad news, dude.\n");
      // Flushing brings the line out at once even when stdout is buffered; the caller then gets a
      // null page.
      std::fflush(stdout);
      return nullptr;
  }
}

int16_t ZK5_ErrorEventWindow::closeRequested() {
  if (int16_t answer = ZK5_NotebookWindow::closeRequested(); answer != 0) return answer;
  // While the list window is open the event stays pending, because closing the list logs and
  // clears it.
  if (ZK5_errorListWindow != nullptr) return 0;
  ZK5_ReturnCode rc;
  ZK5_ErrorEvent* shown = event();
  // Goes on only when a single event is pending: with two, both stay and the notebook may simply
  // close.
  if (rc.errorCount() != 1 || shown == nullptr) return 0;
  // Only this notebook's own event is taken off the pending ones; another event stays for its own
  // window.
  (void)rc.isOK();
  // isOK has just made the first pending event current, so the comparison is with that one.
  if (rc.currentEvent() != shown) return 0;
  rc.removeCurrent();
  return -1;
}

// ---- Its pages --------------------------------------------------------------------------------

ZK5_ErrorEventCodesPage::~ZK5_ErrorEventCodesPage() = default;
ZK5_String ZK5_ErrorEventCodesPage::className() const { return ZK5_String("ZK5_ErrorEventCodesPage"); }
void ZK5_ErrorEventCodesPage::initWindow() {}

void ZK5_ErrorEventCodesPage::loadWindow() {
  ZK5_ErrorEvent* shown = eventOf(*this);
  if (shown == nullptr) return;
  showText(*this, shown->messageText(), 257);
  // The cast hands the code on as a signed number, so a 32-bit 0xFFFFFFFF arrives as -1.
  showText(*this, ZK5_String(static_cast<int32_t>(shown->qelReturnCode())), 264);
  ZK5_String help = shown->qelHelpText();  // the help program runs again on every load
  help.strip(1);
  showText(*this, help, 271);
  showText(*this, ZK5_String(static_cast<int32_t>(shown->osReturnCode())), 278);
  help = shown->osHelpText();
  help.strip(1);
  showText(*this, help, 285);
}

ZK5_ErrorEventOriginPage::~ZK5_ErrorEventOriginPage() = default;
ZK5_String ZK5_ErrorEventOriginPage::className() const { return ZK5_String("ZK5_ErrorEventOriginPage"); }
void ZK5_ErrorEventOriginPage::initWindow() {}

void ZK5_ErrorEventOriginPage::loadWindow() {
  ZK5_ErrorEvent* shown = eventOf(*this);
  if (shown == nullptr) return;
  // Where the event came from: the origin the shell gives it, the module and the line that
  // recorded it (origin texts 2 and 3 repeat the first and say nothing more).
  showText(*this, shown->originText1(), 250);
  showText(*this, shown->fileName(), 257);
  showText(*this, ZK5_String(shown->lineNumber()), 264);
  uint16_t kind = 0;
  switch (shown->typeLetter()) {
    case 'I': kind = 272; break;
    case 'W': kind = 273; break;
    case 'E': kind = 274; break;
    default: break;
  }
  // The arguments are value, control and item: an 'E' event sets item 274 of control 271 to 1.
  // Another letter leaves kind at 0, and no item is set.
  if (kind != 0) setControlValue(1, 271, kind);
  setControlValue(1, 275, shown->isLogged() != 0 ? 276 : 277);
}

// ---- Hooks ------------------------------------------------------------------------------------

void ZK5_installErrorWindows() {
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  // Takes only a free hook, so a factory installed earlier by other code stays.
  if (hooks.createEventWindow == nullptr) hooks.createEventWindow = &makeEventWindow;
  if (hooks.createListWindow == nullptr) hooks.createListWindow = &makeListWindow;
}

void ZK5_removeErrorWindows() {
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  // Empties a hook only while it still holds the factory installed above; a replacement stays.
  if (hooks.createEventWindow == &makeEventWindow) hooks.createEventWindow = nullptr;
  if (hooks.createListWindow == &makeListWindow) hooks.createListWindow = nullptr;
}
