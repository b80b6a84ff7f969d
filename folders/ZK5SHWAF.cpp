/*
 * Implements the shell's top folder, which lists the five other folders and gives the rest of the
 * program its current node and settings. Its constructor publishes the folder in a global pointer
 * and connects plain functions to the hooks of the window framework, the error events and the copy
 * manager; the destructor takes them back. Those functions reach the folder through the pointer
 * and fall back to a fixed answer while there is none. Two notebook pages copy the settings
 * between the folder and their controls.
 */
#include "ZK5SHWAF.hpp"

#include <vector>

#include "ZK5SHCPM.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHINW.hpp"
#include "ZK5SHKFL.hpp"
#include "ZK5SHNDF.hpp"
#include "ZK5SHPRI.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHWAW.hpp"
#include "ZK5SHWLS.hpp"

ZK5_QELWorkAreaFolder* ZK5_workArea = nullptr;

namespace {

// Without a work area the answer is 1, so notebooks are locked by default.
uint16_t lockNotebooksOfWorkArea() { return ZK5_workArea != nullptr ? ZK5_workArea->lockNotebooks() : 1; }

void objectAddedCheckedOfWorkArea(ZK5_Model* folder) {
  if (ZK5_workArea != nullptr) (void)ZK5_workArea->objectAddedChecked(folder);
}

ZK5_ResourceOwner* currentNodeOfWorkArea() {
  return ZK5_workArea != nullptr ? ZK5_workArea->currentNode() : nullptr;
}

// What the copy and move dialogs and the include windows offer: the node folder's list.
void listedNodesOfWorkArea(ZK5_List<ZK5_ResourceOwner>& nodes) {
  if (ZK5_workArea == nullptr) return;
  // Asking for the list makes the shell's own node if it doesn't exist yet, so the first call can
  // read the configuration.
  ZK5_List<ZK5_NodeEntity>& listed = ZK5_workArea->nodeFolder()->nodeList();
  for (ZK5_NodeEntity* node = listed.first(); node != nullptr; node = listed.next()) {
    nodes.toLast();
    (void)nodes.append(node);
  }
}

// Error events name the shell's node once it exists; asking for it here would read the
// configuration from inside the recording of an event.
ZK5_String nodeNameForEvents() {
  if (ZK5_workArea == nullptr) return ZK5_String();
  // The node folder and its node may both be absent at this point. Either case leads to an empty
  // name instead of creating them.
  ZK5_NodeFolder* folder = ZK5_workArea->directory().nodeFolderIfMade();
  ZK5_NodeEntity* node = folder != nullptr ? folder->currentNodeIfMade() : nullptr;
  return node != nullptr ? node->name() : ZK5_String();
}

}  // namespace

// Every window that opens reaches the window-list manager of the run, and command 5075 the product
// information.
ZK5_QELWorkAreaFolder::ZK5_QELWorkAreaFolder() {
  // The pointer is set before the functions below are connected, because each of them looks up the
  // folder through it.
  ZK5_workArea = this;
  ZK5_WindowListManager::install();
  ZK5_ShellProductInformationSHPRINFO::install();
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  hooks.lockNotebooks = &lockNotebooksOfWorkArea;
  hooks.objectAddedChecked = &objectAddedCheckedOfWorkArea;
  hooks.fillAliasLists = &ZK5_fillAliasLists;
  hooks.listedNodes = &listedNodesOfWorkArea;
  ZK5_ResourceCopyManager::install();
  ZK5_setCurrentNodeSource(&currentNodeOfWorkArea);
  ZK5_errorEventHooks().currentNodeName = &nodeNameForEvents;
}

ZK5_QELWorkAreaFolder::~ZK5_QELWorkAreaFolder() {
  // Only the folder that the pointer names may undo the connections. If a second work area has
  // taken over, destroying the first leaves them alone.
  if (ZK5_workArea != this) return;
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  // A hook is cleared only while it still holds the function set here, so one that was replaced in
  // the meantime stays connected.
  if (hooks.lockNotebooks == &lockNotebooksOfWorkArea) hooks.lockNotebooks = nullptr;
  if (hooks.objectAddedChecked == &objectAddedCheckedOfWorkArea) hooks.objectAddedChecked = nullptr;
  if (hooks.fillAliasLists == &ZK5_fillAliasLists) hooks.fillAliasLists = nullptr;
  if (hooks.listedNodes == &listedNodesOfWorkArea) hooks.listedNodes = nullptr;
  ZK5_ResourceCopyManager::uninstall();
  if (ZK5_errorEventHooks().currentNodeName == &nodeNameForEvents) ZK5_errorEventHooks().currentNodeName = nullptr;
  ZK5_setCurrentNodeSource(nullptr);
  // The pointer goes last, once the functions that depend on it are disconnected.
  ZK5_workArea = nullptr;
}

ZK5_QELWorkAreaFolder* ZK5_QELWorkAreaFolder::workArea() { return ZK5_workArea; }

ZK5_NodeEntity* ZK5_QELWorkAreaFolder::currentNode() { return nodeFolder()->nodeEntityFor(); }

ZK5_ReturnCode ZK5_QELWorkAreaFolder::objectAddedChecked(ZK5_Object* object) {
  // Telling a window about the object can open or close windows, so the loop runs over a copy and
  // looks each window up again before using it. If A's handling closes B in a list of A, B and C,
  // B is passed over and C is still told.
  std::vector<ZK5_WindowBase*> windows;
  ZK5_List<ZK5_WindowBase>& list = windowList();
  for (ZK5_WindowBase* window = list.first(); window != nullptr; window = list.next()) windows.push_back(window);
  for (ZK5_WindowBase* window : windows)
    if (findWindow(window)) (void)window->objectAddedChecked(object);
  return ZK5_ReturnCode();
}

ZK5_FolderWindow* ZK5_QELWorkAreaFolder::createFolderWindow() { return new ZK5_QELWorkAreaFolderWindow(this); }

ZK5_WindowBase* ZK5_QELWorkAreaFolder::createNotebook() { return new ZK5_QELWorkAreaFolderSettingsNotebook(this); }

ZK5_ReturnCode ZK5_QELWorkAreaFolder::collectObjectsRefreshed(ZK5_Model*, ZK5_ObjectList& objects, ZK5_WindowBase*) {
  (void)nodeFolder()->updateNodeList();
  // The criteria and the window play no part: the same five folders are listed in this order, the
  // node folder first. They appear even if the node update above failed, since its result is
  // dropped.
  ZK5_Object* folders[] = {nodeFolder(), applicationFolder(), dataFolder(), deviceFolder(), qelResourceEditorFolder()};
  for (ZK5_Object* folder : folders) {
    objects.toLast();
    (void)objects.append(folder);
  }
  return ZK5_ReturnCode();
}

// There is no cheaper listing for this folder, so an ordinary collection also updates the nodes.
ZK5_ReturnCode ZK5_QELWorkAreaFolder::collectObjects(ZK5_Model* criteria, ZK5_ObjectList& objects,
                                                     ZK5_WindowBase* window) {
  (void)collectObjectsRefreshed(criteria, objects, window);
  return ZK5_ReturnCode();
}

ZK5_IncludeCriteria* ZK5_QELWorkAreaFolder::createIncludeCriteria() { return new ZK5_WorkAreaIncludeCriteria(); }

// Opens the work area again when its last window has gone, so the shell isn't left running without
// one. Ending the shell goes through closeRequested() of the work area's window instead.
void ZK5_QELWorkAreaFolder::lastWindowClosed() { (void)open(); }

// ---- Settings notebook ---------------------------------------------------------------------------

ZK5_PageWindow* ZK5_QELWorkAreaFolderSettingsNotebook::createPage(uint16_t pageId) {
  // Pages 252 and 253 are handled by this notebook itself; another number gives no page.
  switch (pageId) {
    case 252: return new ZK5_QELWorkAreaOptionsPage(model());
    case 253: return new ZK5_QELWorkAreaOpenActionPage(model());
    default: return nullptr;
  }
}

namespace {

constexpr uint16_t kOpenActionGroup = 250;
// Button of the open-action group and the action it stands for, in reading order.
constexpr struct {
  // Buttons and actions are numbered differently, so both pages' directions go through this table:
  // action 3 selects button 252, and button 253 stores action 1.
  uint16_t button;
  uint16_t action;
} kOpenActions[] = {{251, 2}, {252, 3}, {253, 1}};

// The cast is not checked at run time, so this may be used only on pages whose model is a work
// area folder, as with those made by createPage() above.
ZK5_QELWorkAreaFolder& workAreaOf(ZK5_Window& page) { return *static_cast<ZK5_QELWorkAreaFolder*>(page.model()); }

}  // namespace

void ZK5_QELWorkAreaOptionsPage::loadWindow() {
  ZK5_PageWindow::loadWindow();
  ZK5_QELWorkAreaFolder& workArea = workAreaOf(*this);
  // Each control number here must match the one saveWindow() reads for the same setting, or
  // loading and saving would swap values.
  setControlValue(workArea.lockNotebooks(), 252, 0);
  setControlValue(workArea.refreshOnLoad(), 253, 0);
  setControlValue(workArea.fillAliasLists(), 254, 0);
}

void ZK5_QELWorkAreaOptionsPage::saveWindow() {
  ZK5_QELWorkAreaFolder& workArea = workAreaOf(*this);
  uint16_t state = 0;
  getControlState(state, 252, 0);
  workArea.setLockNotebooks(state);
  getControlState(state, 253, 0);
  workArea.setRefreshOnLoad(state);
  getControlState(state, 254, 0);
  workArea.setFillAliasLists(state);
  // The base class saves after the folder has its new values, the reverse of loading, where it
  // comes first.
  ZK5_PageWindow::saveWindow();
}

void ZK5_QELWorkAreaOpenActionPage::loadWindow() {
  ZK5_PageWindow::loadWindow();
  // An action that the table doesn't contain leaves the group without a selection made here.
  const uint16_t action = workAreaOf(*this).openAction();
  for (const auto& entry : kOpenActions)
    if (entry.action == action) selectControlItem(kOpenActionGroup, entry.button, 0);
}

void ZK5_QELWorkAreaOpenActionPage::saveWindow() {
  ZK5_QELWorkAreaFolder& workArea = workAreaOf(*this);
  for (const auto& entry : kOpenActions) {
    // The state starts at 0 for each button, so an earlier button's answer can't carry over. If no
    // button is on, the folder keeps its action.
    uint16_t state = 0;
    getControlState(state, kOpenActionGroup, entry.button);
    if (state != 0) workArea.setOpenAction(entry.action);
  }
  ZK5_PageWindow::saveWindow();
}

// ---- Settings for the framework ------------------------------------------------------------------

uint16_t ZK5_openAction() { return ZK5_workArea != nullptr ? ZK5_workArea->openAction() : 2; }
// Answers 1 without a work area. The constructor also puts this function into the framework's
// hook, so both ways give the same setting.
uint16_t ZK5_fillAliasLists() { return ZK5_workArea != nullptr ? ZK5_workArea->fillAliasLists() : 1; }
namespace {
// Holds the refresh setting only while there is no work area; once there is one, reads and writes
// go to the folder.
uint16_t refreshWithoutWorkArea = 0;
}
uint16_t ZK5_refreshOnLoad() { return ZK5_workArea != nullptr ? ZK5_workArea->refreshOnLoad() : refreshWithoutWorkArea; }
void ZK5_setRefreshOnLoad(uint16_t value) {
  if (ZK5_workArea != nullptr)
    ZK5_workArea->setRefreshOnLoad(value);
  else
    refreshWithoutWorkArea = value;
}
