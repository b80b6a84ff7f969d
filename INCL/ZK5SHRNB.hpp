// Resource notebook: the notebook of one or more resources. It reads them with a lock (or without
// one in no-lock mode, or when another shell holds a record), writes what each save command names,
// saves a copy under a new name, and on close saves and gives its locks back. The records themselves
// are read and written by the resources' own record operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZK5SHNBW.hpp"

class ZK5_Resource;

class ZK5_ResourceNotebook : public ZK5_NotebookWindow {
 public:
  explicit ZK5_ResourceNotebook(ZK5_Model* model = nullptr);
  ~ZK5_ResourceNotebook() override;

  int16_t closeRequested() override;
  void refresh() override;
  void initWindow() override;
  void loadWindow() override;
  // Close without saving.
  void onCommand2() override;
  ZK5_PageWindow* createPage(uint16_t pageId) override;

  virtual void saveAs();
  virtual void save();
  virtual void saveDisk();
  virtual void saveAndWrite();
  // The save items, zero-terminated.
  virtual const uint16_t* stateMenuItems();
  virtual void toggleNoLock();
  // Appends the resources the notebook shows; the base shows none.
  virtual void collectResources(std::vector<ZK5_Resource*>& resources);

  uint16_t saveOnClose() const { return saveOnClose_; }

 protected:
  void readAllNoLock();
  void readAllLocked();
  void releaseAll();
  // Checks or unchecks the lock item.
  void showLockMode();

 private:
  enum class Write { runtime, disk, full, changedOnly };
  // The three saves share their steps; a failed validation stops each of them.
  // The pages saved into the records: false when a page failed (the failure shown, or its page
  // turned to), so that nothing is written.
  bool savePagesIntoRecords();
  void saveAndWriteAs(Write write);
  void writeAll(Write write);
  // The bytes of each resource's records as last read or written.
  void rememberRecords();
  // A warning about the reads: 1653 turns the notebook to no-lock mode; its text goes to the first
  // page's status line. Errors are shown. The pending events are gone afterwards.
  void handleReadEvents();

  struct Snapshot {
    ZK5_Resource* resource = nullptr;
    bool known = false;  // the resource's records can be compared
    std::string disk, runtime, header;
  };
  static Snapshot snapshotOf(ZK5_Resource* resource);

  uint16_t saveOnClose_ = 1;
  std::vector<Snapshot> lastRecords_;
};

// The notebook of one device-layer resource, titled with its name and node.
class ZK5_PLXMResourceNotebook : public ZK5_ResourceNotebook {
 public:
  explicit ZK5_PLXMResourceNotebook(ZK5_Model* resource) : ZK5_ResourceNotebook(resource) {}
  ~ZK5_PLXMResourceNotebook() override;

  void initWindow() override;
  void loadWindow() override;
  ZK5_PageWindow* createPage(uint16_t pageId) override;
  void collectResources(std::vector<ZK5_Resource*>& resources) override;
};

// The settings notebook of a folder: its pages edit the folder model, so there is nothing to lock or
// write; no-lock mode only makes the pages read-only. Saving tells the work area the folder changed.
class ZK5_FolderSettingsNotebook : public ZK5_NotebookWindow {
 public:
  explicit ZK5_FolderSettingsNotebook(ZK5_Model* folder = nullptr);
  ~ZK5_FolderSettingsNotebook() override;

  int16_t closeRequested() override;
  void refresh() override;
  void initWindow() override;
  void loadWindow() override;
  ZK5_PageWindow* createPage(uint16_t pageId) override;

  void save();
  void closeWithoutSaving();
  void toggleLock();
  void refreshCommand();

  uint16_t saveOnClose() const { return saveOnClose_; }

 private:
  uint16_t saveOnClose_ = 1;
};

// Binds the routine to a menu item of the notebook (through the menu bar).
template <typename Notebook>
void ZK5_bindMenuItem(Notebook& notebook, uint16_t item, void (Notebook::*routine)()) {
  ZK5_WindowHandlerOf<Notebook> handler(&notebook, routine, ZK5_Window::kMenuBarId);
  handler.setEvent(item);
  notebook.addHandler(handler);
}
