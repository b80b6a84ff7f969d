/*
 * Keeps the run's open windows in one list and shows them in a list window, from which the user
 * can move focus to one. After install(), the framework hooks forward to a single shared manager,
 * which updates openWindows_ and refreshes the list windows. A list window builds its rows from
 * openWindows_ when it loads, and checks that the chosen row's window is still live before
 * focusing it.
 */
#include "ZK5SHWLS.hpp"

#include <vector>

#include "ZK5SHLBX.hpp"

namespace {

ZK5_WindowListManager* runManager = nullptr;

void addToRun(ZK5_Window* window) { ZK5_WindowListManager::ofRun().addWindow(window); }
void removeFromRun(ZK5_Window* window) { ZK5_WindowListManager::ofRun().removeWindow(window); }
void showRunList() { (void)ZK5_WindowListManager::ofRun().showWindowList(); }

}  // namespace

// ---- Manager ----------------------------------------------------------------------------------

ZK5_WindowListManager::ZK5_WindowListManager() = default;

ZK5_WindowListManager::~ZK5_WindowListManager() = default;

ZK5_WindowListManager& ZK5_WindowListManager::ofRun() {
  if (runManager == nullptr) runManager = new ZK5_WindowListManager();
  return *runManager;
}

// Calling this again is harmless: the same manager is kept and the same three hooks are set.
void ZK5_WindowListManager::install() {
  (void)ofRun();
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  hooks.addWindow = &addToRun;
  hooks.removeWindow = &removeFromRun;
  hooks.showWindowList = &showRunList;
}

void ZK5_WindowListManager::resetForTests() {
  if (runManager == nullptr) return;
  runManager->openWindows_.clear();
  runManager->windowList().clear();
}

ZK5_ReturnCode ZK5_WindowListManager::showWindowList() {
  auto* list = new ZK5_WindowList(this);
  // The qualified name is needed: the manager's own addWindow hides the model's and would drop a
  // list window by its class name.
  ZK5_Model::addWindow(list);
  (void)list->open();
  return ZK5_ReturnCode();
}

void ZK5_WindowListManager::addWindow(ZK5_Window* window) {
  if (window == nullptr) return;
  const ZK5_String name = window->className();
  if (name == kListClassName || name == kLabelWindowClassName) return;
  // Append works from the list's cursor, so move it to the end first to keep windows in the order
  // they were added.
  openWindows_.toLast();
  (void)openWindows_.append(window);
  refreshListWindows();
}

void ZK5_WindowListManager::removeWindow(ZK5_Window* window) {
  // Stops at the first match, so the walk never continues after the removal; an unknown window
  // changes nothing and triggers no refresh.
  for (ZK5_Window* each = openWindows_.first(); each != nullptr; each = openWindows_.next()) {
    if (each != window) continue;
    (void)openWindows_.removeCurrent();
    refreshListWindows();
    return;
  }
}

void ZK5_WindowListManager::refreshListWindows() {
  // A refresh asks the server and may run nothing else; walk a copy all the same.
  std::vector<ZK5_Window*> lists;
  ZK5_List<ZK5_WindowBase>& windows = windowList();
  for (ZK5_WindowBase* each = windows.first(); each != nullptr; each = windows.next()) {
    lists.push_back(static_cast<ZK5_Window*>(each));
  }
  for (ZK5_Window* list : lists) {
    // Liveness is tested before windowId() because the copied pointer may be stale by now.
    if (ZK5_isLiveWindow(list) && list->windowId() != 0) list->refresh();
  }
}

ZK5_Window* ZK5_WindowListManager::windowWithId(uint16_t windowId) {
  // The search moves the cursor of openWindows_, so don't call this inside another walk of that
  // list.
  for (ZK5_Window* each = openWindows_.first(); each != nullptr; each = openWindows_.next()) {
    if (each->windowId() == windowId) return each;
  }
  return nullptr;
}

// ---- Window list ------------------------------------------------------------------------------

ZK5_WindowList::ZK5_WindowList(ZK5_WindowListManager* manager) : ZK5_Window(manager), manager_(manager) {}

ZK5_WindowList::~ZK5_WindowList() = default;

ZK5_String ZK5_WindowList::className() const { return ZK5_String(ZK5_WindowListManager::kListClassName); }

void ZK5_WindowList::initWindow() {
  // Both controls show the selected window; kList also closes the list, while kShow leaves it
  // open.
  ZK5_WindowHandlerOf<ZK5_WindowList> handler(this, &ZK5_WindowList::showSelectedAndClose, kList);
  addHandler(handler);
  handler.rebind(this, &ZK5_WindowList::showSelected, kShow);
  addHandler(handler);
}

void ZK5_WindowList::loadWindow() {
  ZK5_Window::loadWindow();
  ZK5_List<ZK5_ListBoxItem> rows;  // the list box owns the items once it holds them
  if (manager_ != nullptr) {
    ZK5_List<ZK5_Window>& open = manager_->openWindows();
    std::vector<ZK5_Window*> windows;
    for (ZK5_Window* each = open.first(); each != nullptr; each = open.next()) windows.push_back(each);
    for (ZK5_Window* window : windows) {
      auto* row = new ZK5_ListBoxItem(window->title());
      row->object = window;
      rows.toLast();
      (void)rows.append(row);
    }
  }
  // Taken before setItems hands the rows over; null when no windows are open, and then nothing is
  // selected.
  ZK5_ListBoxItem* first = rows.first();
  setItems(rows, kList, 0);
  if (first != nullptr) selectControlObject(kList, *first);
}

void ZK5_WindowList::showSelected() {
  ZK5_ListBoxItem chosen;
  firstSelectedItem(chosen, kList);
  auto* window = static_cast<ZK5_Window*>(chosen.object);
  // The row may name a window that has gone since: only a live window is shown.
  if (window == nullptr || !ZK5_isLiveWindow(window) || window->windowId() == 0) return;
  window->focusControl(0, 0);
}

void ZK5_WindowList::showSelectedAndClose() {
  // Must come before close(), since the selection is read from this window's kList control.
  showSelected();
  close();
}
