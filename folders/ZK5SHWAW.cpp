/*
 * Runs the work area's window: it builds the title from the current node, switches off sorting and
 * filtering, and gives inner folders their own criteria. Closing the last window becomes a
 * question about ending the shell. A system menu command, once confirmed, starts one fixed
 * resource on the current node; if the node doesn't hold that resource, it is made by a function
 * that the program has registered.
 */
#include "ZK5SHWAW.hpp"

#include <memory>

#include "ZK5SHEXC.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNDF.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHWAF.hpp"
#include "ZK5SHWHD.hpp"

namespace {

constexpr uint16_t kIconList[] = {1565, 1564, 1563, 1562, 1561, 0};
// Stays null until the program registers a maker. Until then, only a start resource that the node
// already holds can be started.
ZK5_QELWorkAreaFolderWindow::ApplicationMaker applicationMakerOfRun = nullptr;

// The node's own object of the resource, or one made on the node and kept among its resources.
ZK5_Resource* startResourceOf(ZK5_NodeEntity& node) {
  ZK5_QELResourceName name;
  (void)name.assign(ZK5_QELWorkAreaFolderWindow::kStartResource);
  ZK5_Resource* held = nullptr;
  // The search positions the tree and current() reads the entry it stopped at, so nothing may move
  // the tree in between.
  if (node.findResource(name) && node.resourceTree().current(held) && held != nullptr) return held;
  if (applicationMakerOfRun == nullptr) return nullptr;
  std::unique_ptr<ZK5_Resource> made(applicationMakerOfRun(node, ZK5_QELWorkAreaFolderWindow::kStartResource));
  // The new resource belongs to the pointer until the node accepts it. On a refusal it is deleted
  // here and the caller gets null; on success release() leaves it to the node.
  if (made == nullptr || !node.adoptResource(*made)) return nullptr;
  return made.release();
}

}  // namespace

void ZK5_QELWorkAreaFolderWindow::setApplicationMaker(ApplicationMaker maker) { applicationMakerOfRun = maker; }
ZK5_QELWorkAreaFolderWindow::ApplicationMaker ZK5_QELWorkAreaFolderWindow::applicationMaker() {
  return applicationMakerOfRun;
}

ZK5_QELWorkAreaFolderWindow::ZK5_QELWorkAreaFolderWindow(ZK5_QELWorkAreaFolder* workArea)
    : ZK5_FolderWindow(workArea), workArea_(workArea) {}

ZK5_String ZK5_QELWorkAreaFolderWindow::title() { return ZK5_LabelText(ZK5_label("workAreaTitle")); }

const uint16_t* ZK5_QELWorkAreaFolderWindow::iconList() { return kIconList; }

void ZK5_QELWorkAreaFolderWindow::initWindow() {
  ZK5_FolderWindow::initWindow();
  // The work area can be neither sorted nor filtered: it always lists its five folders.
  for (uint16_t command : {kSortCommand, kIncludeCommand}) disableControl(kMenuBarId, command, 0);
  ZK5_WindowHandlerOf<ZK5_QELWorkAreaFolderWindow> handler(this, &ZK5_QELWorkAreaFolderWindow::onSystemMenuStart,
                                                           kSystemMenuId);
  handler.setEvent(kSystemMenuStart);
  addHandler(handler);
}

void ZK5_QELWorkAreaFolderWindow::elementMade(ZK5_FolderElement& element) {
  // Elements that don't open as a folder window are left alone. The others take over the criteria
  // kept by their folder, so they don't start with criteria of their own.
  auto* folderWindow = dynamic_cast<ZK5_FolderWindow*>(element.asFolderWindow());
  if (folderWindow == nullptr || folderWindow->folder() == nullptr) return;
  folderWindow->useCriteria(folderWindow->folder()->folderCriteria());
}

void ZK5_QELWorkAreaFolderWindow::loadWindow() {
  ZK5_FolderWindow::loadWindow();
  // The title is composed afresh on each load. currentNode() makes the node on its first call,
  // which reads the configuration.
  ZK5_String text = title();
  text += workArea_->currentNode()->displayName();
  setTitle(text);
}

// Other windows still open: 0, and closing goes on. Last window, question declined: -1, and it
// stays. When it is confirmed the function doesn't return, because excp_raise(3) leaves it.
int16_t ZK5_QELWorkAreaFolderWindow::closeRequested() {
  if (workArea_->windowCount() != 1) return 0;
  ZK5_ConfirmMessageWindow question(ZK5_message("endShellQuestion"), this);
  (void)question.open();
  if (!question.isConfirmed()) return -1;
  // This has to happen before the exception, since control doesn't come back here.
  ZK5_LabelText::closeLibraryWindow();
  excp_raise(3);
}

void ZK5_QELWorkAreaFolderWindow::onSystemMenuStart() {
  {
    // The inner block ends the question window before the resource is read and started.
    ZK5_ConfirmMessageWindow question(ZK5_message("startNodeInformationQuestion"), this);
    (void)question.open();
    if (!question.isConfirmed()) return;
  }
  // The read's and the start's events are shown; one that was pending before is not theirs.
  const ZK5_ReturnCodeScope scope;
  if (ZK5_Resource* resource = startResourceOf(*workArea_->currentNode())) {
    (void)resource->readNoLock();
    (void)resource->start();
  }
  // Only events added since the scope began count. With 2 pending before and none new, nothing is
  // shown.
  if (scope.newEventCount() != 0) (void)ZK5_ReturnCode().show();
}
