// Folder directory: the work area's way to the node folder, the four kind folders and the template
// manager. Each folder is made the first time it is asked for and lives until the directory goes;
// one that is never asked for is never built. The template manager is the run's one, pointed at the
// node folder's node entity when that is made.
#pragma once

#include "ZK5SHOBJ.hpp"

class ZK5_NodeFolder;
class ZK5_QELResourceEditorFolder;
class ZK5_DataFolder;
class ZK5_DeviceFolder;
class ZK5_ApplicationFolder;
class ZK5_TemplateManager;

class ZK5_FolderDirectory {
 public:
  ZK5_FolderDirectory() = default;
  ZK5_FolderDirectory(const ZK5_FolderDirectory&) = delete;
  ZK5_FolderDirectory& operator=(const ZK5_FolderDirectory&) = delete;
  // Node folder first; the template manager outlives the directory (its node link is weak).
  ~ZK5_FolderDirectory();

  ZK5_NodeFolder* nodeFolder();
  ZK5_QELResourceEditorFolder* qelResourceEditorFolder();
  ZK5_DataFolder* dataFolder();
  ZK5_DeviceFolder* deviceFolder();
  ZK5_ApplicationFolder* applicationFolder();
  // Makes the node folder's node entity when it is not made yet.
  ZK5_TemplateManager* templateManager();

  // The entry as it stands, without making it.
  ZK5_NodeFolder* nodeFolderIfMade() const { return nodeFolder_; }

 private:
  ZK5_NodeFolder* nodeFolder_ = nullptr;
  ZK5_QELResourceEditorFolder* resourceEditorFolder_ = nullptr;
  ZK5_DataFolder* dataFolder_ = nullptr;
  ZK5_DeviceFolder* deviceFolder_ = nullptr;
  ZK5_ApplicationFolder* applicationFolder_ = nullptr;
  ZK5_TemplateManager* templateManager_ = nullptr;
};
