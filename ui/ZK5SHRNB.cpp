/*
 * Runs the notebooks that show and edit a resource or a folder's settings. For resources,
 * loadWindow reads the records, locked or not, the pages edit them, and a save moves the pages
 * into the records before writeAll writes them. Derived notebooks name their resources through
 * collectResources, on which reading, writing and releasing all work. Snapshots taken after each
 * read and write let a close write back only what differs. Failures travel on the shared error
 * list and in the save-failed flag, which closeRequested uses to refuse a close.
 */
#include "ZK5SHRNB.hpp"

#include <cstdio>

#include "ZK5SHINR.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHPGW.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint16_t kSaveAsItem = 5015;
constexpr uint16_t kSaveDiskItem = 5016;
constexpr uint16_t kSaveAndWriteItem = 5017;
constexpr uint16_t kSaveItem = 5018;
constexpr uint16_t kCloseWithoutSavingItem = 5020;
constexpr uint16_t kRefreshItem = 5055;
constexpr uint16_t kFolderSaveItem = 5013;

// A missing holder gives an empty string, so it compares equal to a record of length 0. The
// explicit length keeps zero bytes inside a record.
std::string bytesOf(const ZK5_RecordHolder* holder) {
  if (holder == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(holder->data()), holder->length());
}

bool holdsLock(const ZK5_Resource& resource) { return resource.hasFlags(ZK5_ResourceFlags::kLocked); }

template <typename Notebook>
void bindMenuStateHandler(Notebook& notebook) {
  ZK5_WindowHandlerOf<ZK5_NotebookWindow> handler(&notebook, &ZK5_NotebookWindow::menuStateHandler,
                                                  ZK5_Window::kMenuBarId);
  handler.setEvent(ZK5_NotebookWindow::kSaveMenu);
  notebook.registerHandlerMask2(handler);
}

}  // namespace

// ---- Resource notebook ------------------------------------------------------------------------

ZK5_ResourceNotebook::ZK5_ResourceNotebook(ZK5_Model* model) : ZK5_NotebookWindow(model) {}
ZK5_ResourceNotebook::~ZK5_ResourceNotebook() = default;

ZK5_PageWindow* ZK5_ResourceNotebook::createPage(uint16_t) { return nullptr; }
void ZK5_ResourceNotebook::collectResources(std::vector<ZK5_Resource*>&) {}

// The list ends with 0 instead of carrying a length. It is static because the pointer is used
// after the call returns.
const uint16_t* ZK5_ResourceNotebook::stateMenuItems() {
  static constexpr uint16_t items[] = {5014, kSaveDiskItem, kSaveAndWriteItem, kSaveItem, 0};
  return items;
}

void ZK5_ResourceNotebook::initWindow() {
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kCloseWithoutSavingItem, &ZK5_ResourceNotebook::onCommand2);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kLockItem, &ZK5_ResourceNotebook::toggleNoLock);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kSaveAsItem, &ZK5_ResourceNotebook::saveAs);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kRefreshItem, &ZK5_ResourceNotebook::refresh);
  bindMenuStateHandler(*this);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kSaveItem, &ZK5_ResourceNotebook::save);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kSaveDiskItem, &ZK5_ResourceNotebook::saveDisk);
  ZK5_bindMenuItem<ZK5_ResourceNotebook>(*this, kSaveAndWriteItem, &ZK5_ResourceNotebook::saveAndWrite);
}

void ZK5_ResourceNotebook::showLockMode() {
  if (isNoLock() != 0) deselectControlItem(kMenuBarId, 0, kLockItem);
  else selectControlItem(kMenuBarId, 0, kLockItem);
}

// Locks are given up before reading, so no resource stays locked in a mode that does not save on
// close. The snapshots are taken last, from the records just read.
void ZK5_ResourceNotebook::readAllNoLock() {
  std::vector<ZK5_Resource*> resources;
  collectResources(resources);
  for (ZK5_Resource* resource : resources) {
    (void)resource->releaseLock();
    (void)resource->readNoLock();
  }
  rememberRecords();
}

void ZK5_ResourceNotebook::readAllLocked() {
  std::vector<ZK5_Resource*> resources;
  collectResources(resources);
  for (ZK5_Resource* resource : resources) (void)resource->readAndLock();
  rememberRecords();
}

void ZK5_ResourceNotebook::releaseAll() {
  std::vector<ZK5_Resource*> resources;
  collectResources(resources);
  for (ZK5_Resource* resource : resources) (void)resource->releaseLock();
}

// known stays false for kinds other than these two; writeAll then has nothing to compare and falls
// back to a full write.
ZK5_ResourceNotebook::Snapshot ZK5_ResourceNotebook::snapshotOf(ZK5_Resource* resource) {
  Snapshot snapshot;
  snapshot.resource = resource;
  using Flags = ZK5_ResourceFlags;
  // Only records that were read are looked at: asking for the others would make empty holders.
  if (auto* qel = dynamic_cast<ZK5_QELResource*>(resource)) {
    snapshot.known = true;
    if (qel->hasFlags(Flags::kDiskValid)) snapshot.disk = bytesOf(qel->diskRecord());
    if (qel->hasFlags(Flags::kRuntimeValid)) snapshot.runtime = bytesOf(qel->runtimeRecordHolder());
    if (qel->headerHoldsData()) snapshot.header = bytesOf(&qel->headerRecord());
  } else if (auto* information = dynamic_cast<ZK5_InformationResource*>(resource)) {
    snapshot.known = true;
    if (information->hasFlags(Flags::kDiskValid)) snapshot.disk = bytesOf(information->diskRecord());
    if (information->hasFlags(Flags::kRuntimeValid)) snapshot.runtime = bytesOf(information->runtimeRecord());
  }
  return snapshot;
}

// Sets the state that Write::changedOnly compares against, so it has to follow every read or write
// of the records made here.
void ZK5_ResourceNotebook::rememberRecords() {
  lastRecords_.clear();
  std::vector<ZK5_Resource*> resources;
  collectResources(resources);
  for (ZK5_Resource* resource : resources) lastRecords_.push_back(snapshotOf(resource));
}

// Disk and full writes are made only for resources whose lock is held; a runtime write needs none.
// Each resource is judged by itself, so one without a lock does not keep the others from being
// written.
void ZK5_ResourceNotebook::writeAll(Write write) {
  std::vector<ZK5_Resource*> resources;
  collectResources(resources);
  for (ZK5_Resource* resource : resources) {
    switch (write) {
      case Write::runtime:
        (void)resource->writeRuntime();
        break;
      case Write::disk:
        if (holdsLock(*resource)) (void)resource->writeDisk();
        break;
      case Write::full:
        if (holdsLock(*resource)) (void)resource->write();
        break;
      case Write::changedOnly: {
        // An unchanged notebook writes back only what its pages changed: its copy of the live state
        // may be stale by now, and must not overwrite what changed meanwhile.
        const Snapshot now = snapshotOf(resource);
        const Snapshot* before = nullptr;
        for (const Snapshot& each : lastRecords_) {
          if (each.resource == resource) before = &each;
        }
        // This break leaves the switch, so the comparison below runs only with two usable
        // snapshots.
        if (!now.known || before == nullptr) {
          if (holdsLock(*resource)) (void)resource->write();
          break;
        }
        // Each part is compared by its bytes. If a page changed only the disk record, writeDisk
        // runs and the live state is left alone; a changed header alone leads to writeRuntime.
        if (now.disk != before->disk && holdsLock(*resource)) (void)resource->writeDisk();
        if (now.runtime != before->runtime || now.header != before->header) (void)resource->writeRuntime();
        break;
      }
    }
  }
  rememberRecords();
}

// Sorts what the reads left behind: errors are shown in a message, while a warning only becomes
// the title text and is then cleared. A record locked elsewhere also switches the notebook to
// no-lock mode.
void ZK5_ResourceNotebook::handleReadEvents() {
  ZK5_ReturnCode rc;
  if (rc.isOK() != 0) return;
  if (!rc.isWarning()) {
    (void)rc.show();
    return;
  }
  const uint16_t messageNumber = rc.messageNumber();
  if (messageNumber != 0) {
    if (messageNumber == ZK5_message("lockedElsewhere")) {
      setNoLock();
      deselectControlItem(kMenuBarId, 0, kLockItem);
    }
    setTitleText(ZK5_LabelText(messageNumber));
  }
  ZK5_ErrorManager::clear();
}

// The list is cleared before the reads, so that handleReadEvents judges only their events and not
// older ones.
void ZK5_ResourceNotebook::loadWindow() {
  ZK5_NotebookWindow::loadWindow();
  ZK5_ErrorManager::clear();
  if (isNoLock() != 0) readAllNoLock();
  else readAllLocked();
  showLockMode();
  handleReadEvents();
}

// In lock mode nothing is read again: the pages are refilled from the records held, which drops
// edits not yet saved into them.
void ZK5_ResourceNotebook::refresh() {
  if (isNoLock() != 0) {
    readAllNoLock();
    loadWindow();
  }
  (void)fillAllPages();
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0) (void)rc.show();
}

// Both directions read the records again, since those held were read under the other mode, and
// then refill the pages.
void ZK5_ResourceNotebook::toggleNoLock() {
  if (isNoLock() == 0) {
    setNoLock();
    deselectControlItem(kMenuBarId, 0, kLockItem);
    readAllNoLock();
  } else {
    clearNoLock();
    selectControlItem(kMenuBarId, 0, kLockItem);
    readAllLocked();
    ZK5_ReturnCode rc;
    if (rc.isOK() == 0 && rc.isWarning() && rc.messageNumber() == ZK5_message("lockedElsewhere")) {
      // Another shell holds a record: back to no-lock mode, as on opening, rather than claim a
      // lock mode whose saves and close could write nothing of it.
      ZK5_ErrorManager::clear();
      setNoLock();
      deselectControlItem(kMenuBarId, 0, kLockItem);
      readAllNoLock();
      setTitleText(ZK5_LabelText(ZK5_message("lockedElsewhere")));
      // titleText() is the text set just before. The first page shows it as well, provided a page
      // has been made.
      if (std::vector<ZK5_PageWindow*> made = pages(); !made.empty()) setPageStatusText(titleText(), *made.front());
      ZK5_ErrorManager::clear();
    }
  }
  (void)fillAllPages();
}

// Returns true only if every page went into the records; callers write nothing otherwise. On
// failure the save-failed flag stays set, so that closeRequested can still refuse the close after
// the message has been shown.
bool ZK5_ResourceNotebook::savePagesIntoRecords() {
  (void)saveAllPages();
  clearChanged();
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0) {
    setSaveFailed();
    (void)rc.show();
    return false;
  }
  // A page failed validation: nothing was saved, so nothing is written (the unchanged records
  // would be reported as saved).
  if (saveFailed() != 0) return false;
  clearSaveFailed();
  return true;
}

// savePagesIntoRecords returns true only with no error on the list, so errors counted after
// writeAll come from the writing.
void ZK5_ResourceNotebook::saveAndWriteAs(Write write) {
  if (!savePagesIntoRecords()) return;
  ZK5_ReturnCode rc;
  writeAll(write);
  if (rc.errorCount() != 0) {
    setSaveFailed();
    (void)rc.show();
  }
}

void ZK5_ResourceNotebook::save() { saveAndWriteAs(Write::runtime); }
void ZK5_ResourceNotebook::saveDisk() { saveAndWriteAs(Write::disk); }
void ZK5_ResourceNotebook::saveAndWrite() { saveAndWriteAs(Write::full); }

// Copies the resource under a new name and moves this notebook over to the copy. The pages are
// validated before the dialog opens, so the operator is not asked for a name when the content
// could not be saved anyway.
void ZK5_ResourceNotebook::saveAs() {
  ZK5_Model* owning = model();
  if (owning == nullptr || owning->isResource() == 0) return;
  auto* resource = dynamic_cast<ZK5_Resource*>(owning);
  if (resource == nullptr) return;
  if (!validateAllPages()) return;
  ZK5_String newName;
  {
    ZK5_SaveAsWindow dialog(resource, this);
    dialog.setResource(resource);
    (void)dialog.open();
    if (dialog.result() != ZK5_SaveAsWindow::kAccept) return;
    newName = dialog.enteredName();
  }
  // The copy is named as the node will list it, or the next list would show it a second time.
  if (auto* node = dynamic_cast<ZK5_NodeEntity*>(resource->owner()); node != nullptr && resource->getName().isQELName()) {
    newName = node->canonicalName(newName, resource->processorType()).text().strip(1);
  }
  // The copy is made from the pages as edited, so that its records are written once and never
  // stand under the new name with the source's definition (a notebook without lock edits nothing).
  const bool edited = isNoLock() == 0;
  // Without a lock the records are copied as they were read. With one, a failed page save ends
  // here, before any copy exists.
  if (edited && !savePagesIntoRecords()) return;
  ZK5_Resource* copy = resource->saveAsCopy(resource->owner(), newName, resource->processorType(),
                                            resource->cardNumber());
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0) {
    (void)rc.show();
    return;
  }
  if (copy == nullptr) return;
  (void)retarget(copy);
  if (edited) {
    // The source keeps what is stored: the edits its records hold now went into the copy alone.
    (void)resource->releaseLock();
    // Asked after retarget has moved this notebook to the copy. Other windows still on the source
    // get its stored records read again; with none left, the source is told that its last window
    // closed.
    if (resource->windowCount() != 0) (void)resource->readNoLock();
    else resource->lastWindowClosed();
    (void)copy->readAndLock();
  } else {
    (void)copy->readNoLock();
  }
  // The copy's reads and writes may have failed: shown here, since no caller would.
  if (rc.errorCount() != 0) {
    (void)rc.show();
    return;
  }
  // Runs against the copy now that the model has changed: loadWindow reads it and sets the title,
  // and refresh refills the pages.
  loadWindow();
  refresh();
}

// Closes without saving. The save-failed flag of an earlier attempt has to go too, or
// closeRequested would answer -1 and the window would stay open.
void ZK5_ResourceNotebook::onCommand2() {
  saveOnClose_ = 0;
  clearSaveFailed();
  close();
}

// Returns 0 to let the window close and nonzero to keep it open. Edited pages lead to a full
// write; otherwise only records that differ from their snapshots are written.
int16_t ZK5_ResourceNotebook::closeRequested() {
  if (int16_t answer = ZK5_NotebookWindow::closeRequested(); answer != 0) return answer;
  if (saveOnClose_ != 0 && isNoLock() == 0) {
    saveAndWriteAs(isChanged() != 0 ? Write::full : Write::changedOnly);
    if (ZK5_ReturnCode().errorCount() != 0) {
      clearSaveFailed();
      return -1;
    }
  }
  // The flag is cleared along with the refusal, so that the next attempt to close is judged on its
  // own save.
  if (saveFailed() != 0) {
    clearSaveFailed();
    return -1;
  }
  // Comes last, so that a refused close keeps its locks and the operator can go on editing.
  if (isNoLock() == 0) releaseAll();
  return 0;
}

// ---- Device-layer resource notebook -----------------------------------------------------------

ZK5_PLXMResourceNotebook::~ZK5_PLXMResourceNotebook() = default;

void ZK5_PLXMResourceNotebook::initWindow() { ZK5_ResourceNotebook::initWindow(); }

ZK5_PageWindow* ZK5_PLXMResourceNotebook::createPage(uint16_t) { return nullptr; }

void ZK5_PLXMResourceNotebook::collectResources(std::vector<ZK5_Resource*>& resources) {
  if (auto* resource = dynamic_cast<ZK5_Resource*>(model())) resources.push_back(resource);
}

// The title is set after the base has loaded, and reads "NAME - NODE"; without an owner of the
// expected type it ends after the dash.
void ZK5_PLXMResourceNotebook::loadWindow() {
  ZK5_ResourceNotebook::loadWindow();
  auto* resource = dynamic_cast<ZK5_Resource*>(model());
  if (resource == nullptr) return;
  ZK5_PLXMResourceName name(resource->displayName(), 0, ZK5_String());
  ZK5_String title = name.text();
  title += " - ";
  if (auto* node = dynamic_cast<ZK5_ResourceOwner*>(resource->owner())) title += node->name();
  setTitle(title);
}

// ---- Folder settings notebook -----------------------------------------------------------------

ZK5_FolderSettingsNotebook::ZK5_FolderSettingsNotebook(ZK5_Model* folder) : ZK5_NotebookWindow(folder) {}
ZK5_FolderSettingsNotebook::~ZK5_FolderSettingsNotebook() = default;

ZK5_PageWindow* ZK5_FolderSettingsNotebook::createPage(uint16_t) { return nullptr; }

void ZK5_FolderSettingsNotebook::initWindow() {
  ZK5_bindMenuItem<ZK5_FolderSettingsNotebook>(*this, kFolderSaveItem, &ZK5_FolderSettingsNotebook::save);
  ZK5_bindMenuItem<ZK5_FolderSettingsNotebook>(*this, kCloseWithoutSavingItem,
                                               &ZK5_FolderSettingsNotebook::closeWithoutSaving);
  ZK5_bindMenuItem<ZK5_FolderSettingsNotebook>(*this, kLockItem, &ZK5_FolderSettingsNotebook::toggleLock);
  ZK5_bindMenuItem<ZK5_FolderSettingsNotebook>(*this, kRefreshItem, &ZK5_FolderSettingsNotebook::refreshCommand);
  bindMenuStateHandler(*this);
}

void ZK5_FolderSettingsNotebook::loadWindow() {
  ZK5_NotebookWindow::loadWindow();
  ZK5_ErrorManager::clear();
  if (isNoLock() != 0) deselectControlItem(kMenuBarId, 0, kLockItem);
  else selectControlItem(kMenuBarId, 0, kLockItem);
}

// The pages are saved first, so that the hook sees the folder with its new settings. The hook is
// optional and skipped when it is not installed.
void ZK5_FolderSettingsNotebook::save() {
  (void)saveAllPages();
  if (ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks(); hooks.objectAddedChecked != nullptr) {
    hooks.objectAddedChecked(model());
  }
}

void ZK5_FolderSettingsNotebook::closeWithoutSaving() {
  saveOnClose_ = 0;
  close();
}

// Only the mode, its menu mark and the pages change here; unlike in the resource notebook, no
// records are read or locked.
void ZK5_FolderSettingsNotebook::toggleLock() {
  std::printf("Got edit menu\n");
  std::fflush(stdout);
  if (isNoLock() == 0) {
    setNoLock();
    deselectControlItem(kMenuBarId, 0, kLockItem);
  } else {
    clearNoLock();
    selectControlItem(kMenuBarId, 0, kLockItem);
  }
  (void)fillAllPages();
}

void ZK5_FolderSettingsNotebook::refresh() { refreshCommand(); }

void ZK5_FolderSettingsNotebook::refreshCommand() {
  loadWindow();
  (void)fillAllPages();
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0) (void)rc.show();
}

// The base's refusal is honoured before anything is saved. closeWithoutSaving clears saveOnClose_
// first and so passes through here without a save.
int16_t ZK5_FolderSettingsNotebook::closeRequested() {
  if (int16_t answer = ZK5_NotebookWindow::closeRequested(); answer != 0) return answer;
  if (saveOnClose_ != 0) save();
  return 0;
}
