/*
 * Keeps a notebook's tabs and makes the page behind a tab when an event for it first arrives.
 * Initialisation lists the control's entries and gives each page entry a tab and an exit; the exit
 * routine later has the notebook window create the page, then sets it up. A tab owns its page,
 * while the notebook window merely points to this control.
 */
#include "ZK5SHCNB.hpp"

#include "ZK5SHEXC.hpp"
#include "ZK5SHNBW.hpp"
#include "ZK5SHPGW.hpp"
#include "ZK5SHTXN.hpp"

namespace {
constexpr const char* kModule = "ZK5SHCNB";
}  // namespace

ZK5_NotebookTab::~ZK5_NotebookTab() {
  delete page;
  page = nullptr;
}

ZK5_NotebookControl::ZK5_NotebookControl(ZK5_Window* parent, uint16_t controlId) : ZK5_Control(parent, controlId) {
  // The base constructor has already stored the parent and control id, which this call needs to
  // list the pages. The qualified name fixes the call to this class's version.
  ZK5_NotebookControl::initWindow();
  if (auto* notebook = dynamic_cast<ZK5_NotebookWindow*>(parent)) notebook->setNotebookControl(this);
}

ZK5_NotebookControl::~ZK5_NotebookControl() {
  // Pages first: each page's controls and exits go while the notebook is still whole.
  tabs_.clear();
  // The window's pointer is cleared only if it still names this control, so another control set
  // there since then stays in place.
  if (auto* notebook = dynamic_cast<ZK5_NotebookWindow*>(parentWindow());
      notebook != nullptr && notebook->notebookControl() == this) {
    notebook->setNotebookControl(nullptr);
  }
}

ZK5_String ZK5_NotebookControl::className() const { return ZK5_String("ZK5_NotebookControl"); }

ZK5_ReturnCode ZK5_NotebookControl::validateWindow() { return ZK5_ReturnCode(); }

void ZK5_NotebookControl::initWindow() {
  ZK5_Window* parent = parentWindow();
  if (parent == nullptr) return;
  std::vector<ZK5_ControlEntry> entries;
  parent->queryControlList(entries, controlId());
  ZK5_WindowHandlerOf<ZK5_NotebookControl> handler(this, &ZK5_NotebookControl::pageExitRoutine, controlId());
  for (const ZK5_ControlEntry& entry : entries) {
    if (entry.type != kPageEntry) continue;
    auto* tab = new ZK5_NotebookTab;
    tab->pageId = entry.id;
    tabs_.toLast();
    (void)tabs_.append(tab);
    // setUserExit stores a clone, so one local handler can be refilled for each page; the page id
    // becomes the event key.
    handler.rebind(this, &ZK5_NotebookControl::pageExitRoutine, controlId());
    handler.setEvent(entry.id);
    handler.setFlags(2);
    setUserExit(handler);
  }
}

ZK5_NotebookTab& ZK5_NotebookControl::tabFor(uint16_t pageId) {
  for (ZK5_NotebookTab* tab = tabs_.first(); tab != nullptr; tab = tabs_.next()) {
    if (tab->pageId == pageId) return *tab;
  }
  // An id without a tab ends in a raised error and not in a null result, so callers use the
  // reference unchecked.
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(kModule), __LINE__);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(1);
}

void ZK5_NotebookControl::collectPages(std::vector<ZK5_PageWindow*>& pages) {
  for (ZK5_NotebookTab* tab = tabs_.first(); tab != nullptr; tab = tabs_.next()) {
    if (tab->page != nullptr) pages.push_back(tab->page);
  }
}

void ZK5_NotebookControl::pageExitRoutine() {
  const ZK5_UIEventRecord& record = currentEventRecord();
  const uint16_t handle = record.pageHandle();
  const uint16_t pageId = record.value();
  if (handle == 0) return;
  auto* notebook = dynamic_cast<ZK5_NotebookWindow*>(parentWindow());
  if (notebook == nullptr) return;
  // Found before the page is made, so a page id without tab leaks no page; a tab that has its page
  // keeps it (the operator's edits on it stay).
  ZK5_NotebookTab& tab = tabFor(pageId);
  if (tab.page != nullptr) return;
  ZK5_PageWindow* page = notebook->createPage(pageId);
  if (page == nullptr) {
    notebook->pageNotMade();
    return;
  }
  // The tab takes ownership before the setup steps, so the page is deleted with its tab even if
  // one of them throws.
  tab.page = page;
  tab.pageWindowId = handle;
  page->setInNotebook();
  page->setNotebook(notebook);
  // createControls asks for the control list by window id, so the id must be set before it runs.
  // The controls in turn must exist before initWindow and loadWindow work on the page.
  page->setWindowId(tab.pageWindowId);
  page->setPageId(tab.pageId);
  page->createControls();
  notebook->updatePages(*page);
  page->initWindow();
  page->loadWindow();
  page->setClosing();
}
