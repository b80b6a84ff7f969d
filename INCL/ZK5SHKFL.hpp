// Kind folders: the application, data, device and resource-editor folders, each a folder model with
// its folder window and its settings notebook. They differ only in their constants and in the
// resource types they show; the node folder (ZK5SHNDF) follows the same pattern.
#pragma once

#include <cstdint>

#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHRNB.hpp"
#include "ZK5SHSOR.hpp"

// The constants of one folder kind: its window's, its settings notebook's and its resource types.
struct ZK5_FolderKindTable {
  uint16_t panelNumber;
  uint16_t iconId;
  uint16_t titleLabel;
  uint16_t folderKind;
  const uint16_t* iconList;  // zero-terminated
  const char* windowClassName;
  uint16_t notebookPanel;
  const char* notebookClassName;
  const uint16_t* typeCodes;  // zero-terminated, in the order the type list holds them
};

// A folder window whose panel, icon, title and container id come from its kind's table.
class ZK5_KindFolderWindow : public ZK5_FolderWindow {
 public:
  ZK5_KindFolderWindow(ZK5_Folder* folder, const ZK5_FolderKindTable& kind) : ZK5_FolderWindow(folder), kind_(kind) {}
  ZK5_String className() const override { return ZK5_String(kind_.windowClassName); }
  uint16_t panelNumber() override { return kind_.panelNumber; }
  uint16_t iconId() override { return kind_.iconId; }
  ZK5_String title() override;
  const uint16_t* iconList() override { return kind_.iconList; }
  uint16_t folderKind() override { return kind_.folderKind; }

 private:
  const ZK5_FolderKindTable& kind_;
};

// A folder's settings notebook: its one page of its own is the include page 252, the kind's include
// window on the folder's own criteria.
class ZK5_KindFolderSettingsNotebook : public ZK5_FolderSettingsNotebook {
 public:
  ZK5_KindFolderSettingsNotebook(ZK5_Folder* folder, const ZK5_FolderKindTable& kind)
      : ZK5_FolderSettingsNotebook(folder), kind_(kind) {}
  ZK5_String className() const override { return ZK5_String(kind_.notebookClassName); }
  uint16_t panelNumber() override { return kind_.notebookPanel; }
  ZK5_PageWindow* createPage(uint16_t pageId) override;

 private:
  const ZK5_FolderKindTable& kind_;
};

// A folder of the pattern: its window, its notebook and its resource types (the registered type
// objects of the codes in its table; a code without one is left out) come from its kind's table.
class ZK5_KindFolder : public ZK5_Folder {
 public:
  explicit ZK5_KindFolder(const ZK5_FolderKindTable& kind) : kind_(kind) {}
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_WindowBase* createNotebook() override;
  ZK5_List<ZK5_ResourceType>& resourceTypes() override;
  const ZK5_FolderKindTable& kind() const { return kind_; }

 private:
  const ZK5_FolderKindTable& kind_;
};

// A kind folder whose include criteria are of the kind `Criteria` and its sort choices of the kind
// `Sort`.
template <class Criteria, class Sort>
class ZK5_KindFolderOf : public ZK5_KindFolder {
 public:
  using ZK5_KindFolder::ZK5_KindFolder;
  ZK5_IncludeCriteria* createIncludeCriteria() override { return new Criteria(); }
  ZK5_SortCriteria* createSortCriteria() override { return new Sort(); }
};

class ZK5_ApplicationFolder : public ZK5_KindFolderOf<ZK5_ApplicationIncludeCriteria, ZK5_ApplicationSortCriteria> {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_ApplicationFolder() : ZK5_KindFolderOf(kKind) {}
  ZK5_FolderWindow* createFolderWindow() override;
};

// The application folder's window: menu command 255 makes a new application from its template.
class ZK5_ApplicationFolderWindow : public ZK5_KindFolderWindow {
 public:
  static constexpr uint16_t kNewApplication = 255;
  explicit ZK5_ApplicationFolderWindow(ZK5_Folder* folder) : ZK5_KindFolderWindow(folder, ZK5_ApplicationFolder::kKind) {}
  void initWindow() override;
  // What it leaves pending stays pending; the window shows nothing itself.
  void newApplication();
};

class ZK5_DataFolder : public ZK5_KindFolderOf<ZK5_DataIncludeCriteria, ZK5_DataSortCriteria> {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_DataFolder() : ZK5_KindFolderOf(kKind) {}
};

class ZK5_DeviceFolder : public ZK5_KindFolderOf<ZK5_DeviceIncludeCriteria, ZK5_DeviceSortCriteria> {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_DeviceFolder() : ZK5_KindFolderOf(kKind) {}
};

class ZK5_QELResourceEditorFolder
    : public ZK5_KindFolderOf<ZK5_QELResourceEditorIncludeCriteria, ZK5_QELResourceEditorSortCriteria> {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_QELResourceEditorFolder() : ZK5_KindFolderOf(kKind) {}
};
