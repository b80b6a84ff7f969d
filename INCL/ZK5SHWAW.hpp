// Work-area folder window: the root window of the shell. It lists the node folder and the four kind
// folders (their own folder windows are its records), is titled with the shell's node, starts the
// node information resource from its system menu, and ends the shell when it is closed last.
#pragma once

#include <cstdint>

#include "ZK5SHFLW.hpp"

class ZK5_NodeEntity;
class ZK5_QELWorkAreaFolder;
class ZK5_Resource;

class ZK5_QELWorkAreaFolderWindow : public ZK5_FolderWindow {
 public:
  static constexpr uint16_t kSystemMenuStart = 250;
  static constexpr const char* kStartResource = "ZK5IRR10.ZK5NODE";

  // Makes an application resource of the name on the node; the resource kinds live above the
  // folders, so the program sets it.
  using ApplicationMaker = ZK5_Resource* (*)(ZK5_NodeEntity& node, const char* name);
  static void setApplicationMaker(ApplicationMaker maker);
  static ApplicationMaker applicationMaker();

  explicit ZK5_QELWorkAreaFolderWindow(ZK5_QELWorkAreaFolder* workArea);

  ZK5_String className() const override { return ZK5_String("ZK5_QELWorkAreaFolderWindow"); }
  int16_t closeRequested() override;
  uint16_t panelNumber() override { return 1009; }
  void initWindow() override;
  void loadWindow() override;
  uint16_t iconId() override { return 1566; }
  ZK5_String title() override;
  const uint16_t* iconList() override;
  uint16_t folderKind() override { return 0x102; }

  void onSystemMenuStart();

 protected:
  // Each folder's record works on that folder's own criteria, set before the record is built.
  void elementMade(ZK5_FolderElement& element) override;

 private:
  ZK5_QELWorkAreaFolder* workArea_;
};
