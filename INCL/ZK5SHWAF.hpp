// Work-area folder: the root of what the operator sees. It records itself as the process-wide work
// area while it exists, reaches the other folders through its folder directory, lists them in its
// root window and holds the operator's four settings; showing it opens the root window.
#pragma once

#include <cstdint>

#include "ZK5SHFDR.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHPGW.hpp"
#include "ZK5SHRNB.hpp"

class ZK5_NodeEntity;

class ZK5_QELWorkAreaFolder : public ZK5_Folder {
 public:
  ZK5_QELWorkAreaFolder();
  ~ZK5_QELWorkAreaFolder() override;
  ZK5_QELWorkAreaFolder(const ZK5_QELWorkAreaFolder&) = delete;
  ZK5_QELWorkAreaFolder& operator=(const ZK5_QELWorkAreaFolder&) = delete;

  static ZK5_QELWorkAreaFolder* workArea();

  ZK5_ReturnCode objectAddedChecked(ZK5_Object* object) override;
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_WindowBase* createNotebook() override;
  // The node folder brought up to date, then the five folders; the criteria are not asked.
  ZK5_ReturnCode collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_ReturnCode collectObjects(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;
  // The shell never runs on without a window: when the last one goes, the root window opens again.
  void lastWindowClosed() override;

  // The folders, each made on first use.
  ZK5_FolderDirectory& directory() { return directory_; }
  ZK5_NodeFolder* nodeFolder() { return directory_.nodeFolder(); }
  ZK5_QELResourceEditorFolder* qelResourceEditorFolder() { return directory_.qelResourceEditorFolder(); }
  ZK5_DataFolder* dataFolder() { return directory_.dataFolder(); }
  ZK5_DeviceFolder* deviceFolder() { return directory_.deviceFolder(); }
  ZK5_ApplicationFolder* applicationFolder() { return directory_.applicationFolder(); }
  ZK5_TemplateManager* templateManager() { return directory_.templateManager(); }
  // The shell's node entity (made on first use).
  ZK5_NodeEntity* currentNode();

  // Operator settings, in memory only: every run starts from these values.
  uint16_t lockNotebooks() const { return lockNotebooks_; }
  void setLockNotebooks(uint16_t value) { lockNotebooks_ = value; }
  uint16_t openAction() const { return openAction_; }  // 1 nothing, 2 open the window, 3 start
  void setOpenAction(uint16_t value) { openAction_ = value; }
  bool isOpenActionNone() const { return openAction_ == 1; }
  bool isOpenActionOpen() const { return openAction_ == 2; }
  bool isOpenActionStart() const { return openAction_ == 3; }
  void setOpenActionNone() { openAction_ = 1; }
  void setOpenActionOpen() { openAction_ = 2; }
  void setOpenActionStart() { openAction_ = 3; }
  uint16_t refreshOnLoad() const { return refreshOnLoad_; }
  void setRefreshOnLoad(uint16_t value) { refreshOnLoad_ = value; }
  uint16_t fillAliasLists() const { return fillAliasLists_; }
  void setFillAliasLists(uint16_t value) { fillAliasLists_ = value; }

 private:
  uint16_t lockNotebooks_ = 1;
  uint16_t openAction_ = 2;
  uint16_t refreshOnLoad_ = 0;
  uint16_t fillAliasLists_ = 1;
  ZK5_FolderDirectory directory_;
};

// The work area's settings: the options page and the open-action page. Loading sets nothing of the
// notebook's own (no lock state to show: the settings are the work area's words).
class ZK5_QELWorkAreaFolderSettingsNotebook : public ZK5_FolderSettingsNotebook {
 public:
  explicit ZK5_QELWorkAreaFolderSettingsNotebook(ZK5_QELWorkAreaFolder* workArea)
      : ZK5_FolderSettingsNotebook(workArea) {}
  ZK5_String className() const override { return ZK5_String("ZK5_QELWorkAreaFolderSettingsNotebook"); }
  uint16_t panelNumber() override { return 1210; }
  ZK5_PageWindow* createPage(uint16_t pageId) override;
  void loadWindow() override {}
};

class ZK5_QELWorkAreaOptionsPage : public ZK5_PageWindow {
 public:
  using ZK5_PageWindow::ZK5_PageWindow;
  ZK5_String className() const override { return ZK5_String("ZK5_QELWorkAreaOptionsPage"); }
  uint16_t panelNumber() override { return 1211; }
  void loadWindow() override;
  void saveWindow() override;
};

class ZK5_QELWorkAreaOpenActionPage : public ZK5_PageWindow {
 public:
  using ZK5_PageWindow::ZK5_PageWindow;
  ZK5_String className() const override { return ZK5_String("ZK5_QELWorkAreaOpenActionPage"); }
  uint16_t panelNumber() override { return 1212; }
  void loadWindow() override;
  void saveWindow() override;
};

// The settings of the work area, or their first values while there is none.
uint16_t ZK5_openAction();
uint16_t ZK5_refreshOnLoad();
void ZK5_setRefreshOnLoad(uint16_t value);
uint16_t ZK5_fillAliasLists();

// The work area while it exists, else null.
extern ZK5_QELWorkAreaFolder* ZK5_workArea;
