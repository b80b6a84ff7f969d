/*
 * Runs a notebook window whose pages are windows of their own, reached through notebookControl_.
 * Saving checks the pages first and then saves them one by one, stopping at the first refusal and
 * showing the page and field concerned. isNoLock_, set at construction, decides whether page
 * controls and save commands are usable. Page checks report through the pending events of the
 * error manager, so these are cleared between steps.
 */
#include "ZK5SHNBW.hpp"

#include "ZK5SHCNB.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHPGW.hpp"
#include "ZK5SHRTC.hpp"

namespace {

uint16_t startsInNoLock() {
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  // Without a hook the answer is 1, so the notebook starts with isNoLock_ at 0; a hook that
  // returns 0 gives isNoLock_ 1.
  const uint16_t lockNotebooks = hooks.lockNotebooks != nullptr ? hooks.lockNotebooks() : 1;
  return lockNotebooks == 0 ? 1 : 0;
}

}  // namespace

ZK5_NotebookWindow::ZK5_NotebookWindow(ZK5_Model* model)
    : ZK5_Window(model), isNoLock_(startsInNoLock()), stateFlags_(static_cast<uint16_t>(0xFFFF & ~kChanged)) {}

ZK5_NotebookWindow::~ZK5_NotebookWindow() = default;

// The answer is -1 while notReady_ is set; updatePages clears it for the first page and
// pageNotMade when there is none.
int16_t ZK5_NotebookWindow::closeRequested() { return notReady_ != 0 ? -1 : 0; }

void ZK5_NotebookWindow::afterDisplay() {
  std::vector<ZK5_PageWindow*> shown = pages();
  if (shown.size() != 1) return;
  (void)turnToPage(shown.front()->windowId());
  shown.front()->focusFirstControl(0);
}

uint16_t ZK5_NotebookWindow::isChanged() { return (stateFlags_ & kChanged) != 0 ? 1 : 0; }
void ZK5_NotebookWindow::setChanged() { stateFlags_ = static_cast<uint16_t>(stateFlags_ | kChanged); }
void ZK5_NotebookWindow::clearChanged() { stateFlags_ = static_cast<uint16_t>(stateFlags_ & ~kChanged); }
ZK5_ReturnCode ZK5_NotebookWindow::validateWindow() { return ZK5_ReturnCode(); }

ZK5_PageWindow* ZK5_NotebookWindow::createPage(uint16_t) { return nullptr; }
void ZK5_NotebookWindow::pageHook(ZK5_PageWindow&) {}

void ZK5_NotebookWindow::updatePages(ZK5_PageWindow& page) {
  // Must come before the disabling, or the page would remember its controls as disabled and
  // fillAllPages could not bring them back.
  page.rememberEnabledControls();
  if (isNoLock_ != 0) page.disableAllControls();
  if (pages().size() != 1) return;
  saveFailed_ = 0;
  notReady_ = 0;
  page.focusFirstControl(0);
  if (titleText_.length() != 0) setPageStatusText(titleText_, page);
}

void ZK5_NotebookWindow::pageNotMade() {
  if (!pages().empty()) return;
  saveFailed_ = 0;
  notReady_ = 0;
}

// Collected afresh on each call, and empty while there is no notebook control.
std::vector<ZK5_PageWindow*> ZK5_NotebookWindow::pages() {
  std::vector<ZK5_PageWindow*> made;
  if (notebookControl_ != nullptr) notebookControl_->collectPages(made);
  return made;
}

void ZK5_NotebookWindow::setPageStatusText(const ZK5_String& text, ZK5_PageWindow& page) {
  if (notebookControl_ == nullptr) return;
  setStatusText(text, notebookControl_->controlId(), page.pageId(), 0);
}

// The match is on windowId(); pageByPanelNumber compares panelNumber() instead, although its
// parameter is called pageId.
ZK5_PageWindow* ZK5_NotebookWindow::findPageByPanel(uint16_t windowId) {
  for (ZK5_PageWindow* page : pages()) {
    if (page->windowId() == windowId) return page;
  }
  return nullptr;
}

ZK5_PageWindow* ZK5_NotebookWindow::pageByPanelNumber(uint16_t pageId) {
  for (ZK5_PageWindow* page : pages()) {
    if (page->panelNumber() == pageId) return page;
  }
  return nullptr;
}

// Translates the window id into the page id that the notebook control selects by. An unknown id
// leaves the shown page as it is.
ZK5_ReturnCode ZK5_NotebookWindow::turnToPage(uint16_t windowId) {
  ZK5_PageWindow* page = findPageByPanel(windowId);
  if (page != nullptr && notebookControl_ != nullptr) {
    selectControlItem(notebookControl_->controlId(), page->pageId(), 0);
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NotebookWindow::fillAllPages() {
  for (ZK5_PageWindow* page : pages()) {
    // Controls are enabled again before loading, so that loadWindow has the last word on them.
    // With isNoLock_ set they are disabled after loading, which overrides whatever it enabled.
    if (isNoLock_ == 0) page->reenableRememberedControls();
    page->loadWindow();
    if (isNoLock_ != 0) page->disableAllControls();
  }
  return ZK5_ReturnCode();
}

bool ZK5_NotebookWindow::validateAllPages() {
  for (ZK5_PageWindow* page : pages()) {
    (void)page->validateWindow();
    ZK5_ReturnCode rc;
    if (rc.isOK() != 0) continue;  // none pending; else the first is current
    const uint16_t messageNumber = rc.messageNumber();
    if (rc.isWarning()) {
      ZK5_ConfirmMessageWindow question(messageNumber, this);
      (void)question.open();
      const bool accepted = question.answer() == 1;
      // Cleared for either answer; an accepted warning left pending would be taken for a finding
      // of the next page.
      ZK5_ErrorManager::clear();
      if (accepted) continue;
      saveFailed_ = 1;
      return false;
    }
    showRefusedField(rc);
    return false;
  }
  return true;
}

// Turns to the page before setting the focus on its field. If the page is not found, the message
// is still shown, over the notebook and without a field.
void ZK5_NotebookWindow::showRefusedField(const ZK5_ReturnCode& rc) {
  const uint16_t failingWindow = rc.windowId();
  const uint16_t failingControl = rc.controlId();
  ZK5_ErrorMessageWindow message(rc.messageNumber(), this);
  (void)turnToPage(failingWindow);
  if (ZK5_PageWindow* failing = findPageByPanel(failingWindow)) {
    message.setParentWindowId(failing->windowId());
    // An event may name no control, or one that is not on this page; then neither focus nor prompt
    // text is set.
    if (failingControl != 0 && failing->findControl(failingControl) != nullptr) {
      failing->focusControl(failingControl, 0);
      message.setControlId(failingControl);
      ZK5_String prompt;
      failing->controlPromptText(prompt, failingControl, 0);
      if (prompt.length() != 0) message.addInsert(prompt);
    }
  }
  (void)message.open();
  saveFailed_ = 1;
  ZK5_ErrorManager::clear();
}

ZK5_ReturnCode ZK5_NotebookWindow::saveAllPages() {
  // validateAllPages takes any pending event as the page's own, so older ones have to go first.
  ZK5_ErrorManager::clear();
  std::vector<ZK5_PageWindow*> made = pages();
  // The checks finish before the first save, so a refused field on the third page means that the
  // first two are not saved either.
  if (!validateAllPages()) return ZK5_ReturnCode();
  for (ZK5_PageWindow* page : made) {
    page->saveWindow();
    ZK5_ReturnCode rc;
    if (rc.errorCount() == 0) continue;
    if (rc.controlId() != 0 && rc.windowId() == page->windowId()) {
      showRefusedField(rc);
      break;
    }
    (void)rc.show();
    // Later pages are not saved after an error; pages saved before it are not undone here.
    break;
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_NotebookWindow::retarget(ZK5_Model* newModel) {
  ZK5_Model* old = model();
  // Only a model of the same class is accepted; otherwise the window and its pages stay with the
  // old one.
  if (old == nullptr || newModel == nullptr || old->className() != newModel->className()) return ZK5_ReturnCode();
  old->moveWindowTo(this, newModel);
  for (ZK5_PageWindow* page : pages()) page->setModel(newModel);
  return ZK5_ReturnCode();
}

void ZK5_NotebookWindow::menuStateHandler() {
  std::vector<ZK5_ControlEntry> items;
  listMenuEntries(items, kSaveMenu);
  for (const ZK5_ControlEntry& item : items) {
    bool on = false;
    switch (item.id) {
      case 5013: case 5014: case 5015:
        on = true;
        break;
      case 5016: case 5017:
        on = diskSaveAllowed();
        break;
      case 5018:
        on = runtimeSaveAllowed();
        break;
      default:
        // Menu entries not listed above keep their present state.
        continue;
    }
    // Placed after the switch so that isNoLock_ overrides each case, including 5013 to 5015, which
    // are otherwise on.
    if (isNoLock_ != 0) on = false;
    if (on) enableControl(kMenuBarId, item.id, 0);
    else disableControl(kMenuBarId, item.id, 0);
  }
}
