// Kind folders: the application, data, device and resource-editor folders, each a folder model with
// its folder window and its settings notebook. They differ only in their constants and in the
// resource types they show; the node folder (ZK5SHNDF) follows the same pattern.
#pragma once

#include <cstdint>

#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHRNB.hpp"

// The constants of one folder window kind.
struct ZK5_FolderKindTable {
  uint16_t panelNumber;
  uint16_t iconId;
  uint16_t titleLabel;
  uint16_t folderKind;
  const uint16_t* iconList;  // zero-terminated
};

// A folder window whose panel, icon, title and container id come from its kind's table.
class ZK5_KindFolderWindow : public ZK5_FolderWindow {
 public:
  ZK5_KindFolderWindow(ZK5_Folder* folder, const ZK5_FolderKindTable& kind, const char* className)
      : ZK5_FolderWindow(folder), kind_(kind), className_(className) {}
  ZK5_String className() const override { return ZK5_String(className_); }
  uint16_t panelNumber() override { return kind_.panelNumber; }
  uint16_t iconId() override { return kind_.iconId; }
  ZK5_String title() override;
  const uint16_t* iconList() override { return kind_.iconList; }
  uint16_t folderKind() override { return kind_.folderKind; }

 private:
  const ZK5_FolderKindTable& kind_;
  const char* className_;
};

// A folder's settings notebook: its include page comes with the include windows.
class ZK5_KindFolderSettingsNotebook : public ZK5_FolderSettingsNotebook {
 public:
  ZK5_KindFolderSettingsNotebook(ZK5_Folder* folder, uint16_t panel, const char* className)
      : ZK5_FolderSettingsNotebook(folder), panel_(panel), className_(className) {}
  ZK5_String className() const override { return ZK5_String(className_); }
  uint16_t panelNumber() override { return panel_; }
  ZK5_PageWindow* createPage(uint16_t) override { return nullptr; }

 private:
  uint16_t panel_;
  const char* className_;
};

// A folder of the pattern: its window, its notebook, its include criteria and its resource types,
// the registered type objects of the codes in its list (a code without one is left out).
class ZK5_KindFolder : public ZK5_Folder {
 public:
  ZK5_WindowBase* createNotebook() override;
  ZK5_List<ZK5_ResourceType>& resourceTypes() override;

 protected:
  // Zero-terminated type codes, in the order the list holds them.
  virtual const uint16_t* typeCodes() const = 0;
  virtual uint16_t notebookPanel() const = 0;
  virtual const char* notebookClassName() const = 0;
};

class ZK5_ApplicationFolder : public ZK5_KindFolder {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;

 protected:
  const uint16_t* typeCodes() const override;
  uint16_t notebookPanel() const override { return 1040; }
  const char* notebookClassName() const override { return "ZK5_ApplicationFolderSettingsFSAPNB"; }
};

class ZK5_DataFolder : public ZK5_KindFolder {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;

 protected:
  const uint16_t* typeCodes() const override;
  uint16_t notebookPanel() const override { return 1045; }
  const char* notebookClassName() const override { return "ZK5_DataFolderSettingsFSDANB"; }
};

class ZK5_DeviceFolder : public ZK5_KindFolder {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;

 protected:
  const uint16_t* typeCodes() const override;
  uint16_t notebookPanel() const override { return 1050; }
  const char* notebookClassName() const override { return "ZK5_DeviceFolderSettingsFSDVNB"; }
};

class ZK5_QELResourceEditorFolder : public ZK5_KindFolder {
 public:
  static const ZK5_FolderKindTable kKind;
  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;

 protected:
  const uint16_t* typeCodes() const override;
  uint16_t notebookPanel() const override { return 1055; }
  const char* notebookClassName() const override { return "ZK5_QELResourceEditorFolderSettingsFSRENB"; }
};
