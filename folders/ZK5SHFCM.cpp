/*
 * Carries out the commands of a folder window's menu bar. initWindow ties command ids to member
 * routines, and two menus to routines that enable or disable their entries to suit the selection.
 * Routines that work on the selection take it from selectedElements, which needs a container and
 * raises without one. From there they call the elements or their resources directly, or hand a
 * resource list to a delete, copy or move dialog. Find and the criteria windows work without a
 * selection.
 */
#include "ZK5SHFCM.hpp"

#include <utility>

#include "ZK5SHCNR.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHSOR.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHWHD.hpp"

namespace {

constexpr uint16_t kFindCommand = 5040;
constexpr uint16_t kDeselectAllCommand = 5039;
constexpr uint16_t kSelectAllCommand = 5038;
constexpr uint16_t kDeleteCommand = 5037;
constexpr uint16_t kRefreshCommand = 5055;
constexpr uint16_t kArrangeCommand = 5056;
constexpr uint16_t kCopyCommand = 6102;
constexpr uint16_t kMoveCommand = 6103;
constexpr uint16_t kStartCommand = 6101;
constexpr uint16_t kStopCommand = 6105;
constexpr uint16_t kHaltCommand = 6106;
constexpr uint16_t kEditMenu = 5030;

}  // namespace

// ---- Bindings ---------------------------------------------------------------------------------------

void ZK5_FolderWindow::initWindow() {
  ZK5_FolderElement::initWindow();
  using Handler = ZK5_WindowHandlerOf<ZK5_FolderWindow>;
  // Each routine is reached through the window's table, so a kind's replacement runs.
  const std::pair<uint16_t, Handler::Routine> commands[] = {
      {kFindCommand, &ZK5_FolderWindow::find},
      {kDeselectAllCommand, &ZK5_FolderWindow::deselectAll},
      {kSelectAllCommand, &ZK5_FolderWindow::selectAll},
      {kDeleteCommand, &ZK5_FolderWindow::deleteSelected},
      {ZK5_FolderWindow::kSortCommand, &ZK5_FolderWindow::openSortWindow},
      {ZK5_FolderWindow::kIncludeCommand, &ZK5_FolderWindow::openIncludeWindow},
      {kRefreshCommand, &ZK5_FolderWindow::refresh},
      {kArrangeCommand, &ZK5_FolderWindow::sendAction11},
      {kCopyCommand, &ZK5_FolderWindow::copySelected},
      {kMoveCommand, &ZK5_FolderWindow::moveSelected},
      {kStartCommand, &ZK5_FolderWindow::startSelected},
      {kStopCommand, &ZK5_FolderWindow::stopSelected},
      {kHaltCommand, &ZK5_FolderWindow::haltSelected},
  };
  // One handler object serves all the bindings: its routine and event are set afresh before each
  // registration, so both setters must come before the add or register call.
  Handler handler(this, nullptr, kMenuBarId);
  for (const auto& [command, routine] : commands) {
    handler.setRoutine(routine);
    handler.setEvent(command);
    addHandler(handler);
  }
  // These two are bound to a menu's id rather than a command's, and go through
  // registerHandlerMask2 instead of addHandler.
  handler.setRoutine(&ZK5_FolderWindow::updateMenuStates);
  handler.setEvent(kSelectedMenu);
  registerHandlerMask2(handler);
  handler.setRoutine(&ZK5_FolderWindow::updateEditMenuStates);
  handler.setEvent(kEditMenu);
  registerHandlerMask2(handler);
}

// ---- Selection --------------------------------------------------------------------------------------

std::vector<ZK5_FolderElement*> ZK5_FolderWindow::selectedElements() {
  // containerControl raises 1 when no container is set, so the pointer is not null here. The
  // static cast holds because setContainerControl keeps nothing but a ZK5_ContainerControl.
  auto* container = static_cast<ZK5_ContainerControl*>(containerControl());
  ZK5_List<ZK5_FolderElement> selected;  // the window's own elements: not owned here
  container->selectedObjects(selected);
  std::vector<ZK5_FolderElement*> elements;
  // Copied to a vector so that callers can loop without depending on the list's own cursor, which
  // first and next move.
  for (ZK5_FolderElement* element = selected.first(); element != nullptr; element = selected.next())
    elements.push_back(element);
  return elements;
}

// An entry is enabled when something is selected and each selected element offers that id in its
// menuItems. With two elements selected, one listing 6101 and the other not, entry 6101 is
// disabled. The entries come from the menu itself, so a new entry needs no change here.
void ZK5_FolderWindow::updateMenuStates() {
  std::vector<ZK5_ControlEntry> entries;
  listMenuEntries(entries, kSelectedMenu);
  const std::vector<ZK5_FolderElement*> selected = selectedElements();
  for (const ZK5_ControlEntry& entry : entries) {
    bool on = !selected.empty();
    for (ZK5_FolderElement* element : selected) on = on && element->hasMenuItem(entry.id) != 0;
    if (on)
      enableControl(kMenuBarId, entry.id, 0);
    else
      disableControl(kMenuBarId, entry.id, 0);
  }
}

// Delete is enabled only for a selection made up wholly of resources. deleteSelected calls
// resource() on each element, and that raises for one that shows none.
void ZK5_FolderWindow::updateEditMenuStates() {
  const std::vector<ZK5_FolderElement*> selected = selectedElements();
  bool on = !selected.empty();
  for (ZK5_FolderElement* element : selected) on = on && element->showsResource();
  if (on)
    enableControl(kMenuBarId, kDeleteCommand, 0);
  else
    disableControl(kMenuBarId, kDeleteCommand, 0);
}

void ZK5_FolderWindow::deselectAll() { containerControl()->deselectAll(nullptr); }
void ZK5_FolderWindow::selectAll() { containerControl()->selectAll(nullptr); }

// ---- Open commands ----------------------------------------------------------------------------------

void ZK5_FolderWindow::openSelected(void (*openOne)(ZK5_FolderWindow& window, ZK5_FolderElement& element)) {
  // An open may run a dialog whose loop frees an element: each is checked before it is used.
  std::vector<std::pair<ZK5_FolderElement*, uint32_t>> elements;
  // The serial is noted with the pointer before anything opens, since ZK5_isLiveWindow needs both
  // to tell whether the element still lives.
  for (ZK5_FolderElement* element : selectedElements()) elements.emplace_back(element, element->serial());
  // The whole loop sits in one handled block, so a raise from one element also ends the command
  // for those after it. Codes above 1 are raised again for the caller.
  const uint16_t code = excp_handle([&] {
    for (const auto& [element, serial] : elements)
      if (ZK5_isLiveWindow(element, serial)) openOne(*this, *element);
  });
  // A raise 1 ends the command quietly: its events stay pending for whoever shows them next.
  if (code > 1) excp_raise(code);
}

// The three open commands differ only in the call made on each element. The lambdas capture
// nothing, which lets them convert to the plain function pointer openSelected takes.
void ZK5_FolderWindow::onCommand5092(void*) {
  openSelected([](ZK5_FolderWindow&, ZK5_FolderElement& element) { element.onCommand5003(nullptr); });
}
void ZK5_FolderWindow::onCommand5093(void*) {
  openSelected([](ZK5_FolderWindow&, ZK5_FolderElement& element) { element.onCommand5004(nullptr); });
}
void ZK5_FolderWindow::onCommand5094() {
  openSelected([](ZK5_FolderWindow& window, ZK5_FolderElement& element) { element.openSettings(window); });
}

// ---- Find -------------------------------------------------------------------------------------------

void ZK5_FolderWindow::find() {
  // Declared outside the block so that the pattern outlives the dialog, which is destroyed before
  // the search or the message begins.
  ZK5_String pattern;
  {
    ZK5_FolderWindowFindElementSHRSFIND dialog(folder_, this);
    (void)dialog.open();
    if (dialog.findChoice() != ZK5_FolderWindowFindElementSHRSFIND::kFind) return;
    pattern = dialog.pattern();
  }
  // An empty pattern or a missing container skips the search and ends in the message below, just
  // as a search without a match does.
  if (pattern.length() != 0 && container_ != nullptr) {
    // The search starts at the first element each time and stops at the first title that matches,
    // whatever is selected.
    for (ZK5_FolderElement* element : elementsInOrder()) {
      if (!pattern.matchesPattern(element->title().strip(1))) continue;
      container_->setCursor(*element);
      return;
    }
  }
  ZK5_ConfirmMessageWindow message(ZK5_message("nothingFound"), this);
  message.addInsert(pattern);
  (void)message.open();
}

// ---- Criteria windows -------------------------------------------------------------------------------

void ZK5_FolderWindow::openSortWindow() {
  // The sort criteria belong to the folder, so a window without one has nothing to show. The
  // include criteria below come from the window instead.
  if (folder_ == nullptr) return;
  if (ZK5_SortCriteria* criteria = folder_->sortCriteria()) (void)criteria->show();
}

void ZK5_FolderWindow::openIncludeWindow() {
  if (ZK5_IncludeCriteria* criteria = includeCriteria()) (void)criteria->show();
}

// ---- Start, stop, halt ------------------------------------------------------------------------------

void ZK5_FolderWindow::runOnSelected(ZK5_ReturnCode (ZK5_Resource::*operation)()) {
  // The operation's own result is dropped: the error count of a new ZK5_ReturnCode tells whether
  // errors are pending. A failure does not end the loop, so the remaining elements are still
  // tried.
  for (ZK5_FolderElement* element : selectedElements()) {
    ZK5_Resource& resource = element->resource();
    (void)(resource.*operation)();
    // Events labelled by an earlier resource keep their number: only this one's take its name.
    if (ZK5_ReturnCode().errorCount() != 0) ZK5_FolderElement::labelOperationFailures(resource);
  }
  // Shown once after the loop, so that failures of several resources appear together rather than
  // interrupting the run.
  if (ZK5_ReturnCode().errorCount() != 0) (void)ZK5_ReturnCode().show();
}

void ZK5_FolderWindow::startSelected() { runOnSelected(&ZK5_Resource::start); }
void ZK5_FolderWindow::stopSelected() { runOnSelected(&ZK5_Resource::stop); }
void ZK5_FolderWindow::haltSelected() { runOnSelected(&ZK5_Resource::halt); }

// ---- Delete, copy, move -----------------------------------------------------------------------------

void ZK5_FolderWindow::selectedResources(ZK5_ResourceList& resources) {
  for (ZK5_FolderElement* element : selectedElements()) {
    // The list's cursor goes to the end before each append, which keeps the resources in selection
    // order.
    resources.toLast();
    (void)resources.append(&element->resource());
  }
}

// The dialog is made only when there is something to delete. An element without a resource raises
// in selectedResources, before the dialog exists.
void ZK5_FolderWindow::deleteSelected() {
  ZK5_ResourceList resources;  // the nodes' resources: not owned here
  selectedResources(resources);
  if (resources.isEmpty()) return;
  auto* dialog = new ZK5_ResourceDeleteWindowSHRSDELE(folder_);
  // Not in the folder's list, so the folder would never free it: it goes once closed.
  dialog->setClosing();
  dialog->setResources(resources);
  (void)dialog->open();
}

// Copy and move share this path and differ only in the dialog's class. The dialog must outlive
// this call, so it is made with new and freed through the folder or, without a folder, through
// setClosing.
void ZK5_FolderWindow::openTransferDialog(bool move) {
  ZK5_ResourceList resources;
  selectedResources(resources);  // may raise: nothing is made before
  ZK5_ResourceTransferWindow* dialog = nullptr;
  if (move)
    dialog = new ZK5_ResourceMoveWindowSHRSMOVE(folder_);
  else
    dialog = new ZK5_ResourceCopyWindowSHRSCOPY(folder_);
  dialog->addObjects(resources);
  // In the folder's list, the folder's notifications reach it and its closing frees it.
  if (folder_ != nullptr)
    folder_->addWindow(dialog);
  else
    dialog->setClosing();
  (void)dialog->open();
}

void ZK5_FolderWindow::copySelected() { openTransferDialog(false); }
void ZK5_FolderWindow::moveSelected() { openTransferDialog(true); }
