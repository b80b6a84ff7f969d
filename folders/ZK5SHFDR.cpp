/*
 * Holds one folder of each kind and makes it the first time it is asked for, so later calls get
 * the same object. The directory owns these folders and deletes them in its destructor.
 */
#include "ZK5SHFDR.hpp"

#include "ZK5SHKFL.hpp"
#include "ZK5SHNDF.hpp"
#include "ZK5SHTFM.hpp"

namespace {

// Takes the member pointer by reference, so the new folder is stored in the directory as well as
// returned.
template <typename Folder>
Folder* made(Folder*& entry) {
  if (entry == nullptr) entry = new Folder();
  return entry;
}

template <typename Entry>
void deleteEntry(Entry*& entry) {
  delete entry;
  entry = nullptr;
}

}  // namespace

// templateManager_ is left alone: it was obtained from ZK5_templateManager, not made here.
ZK5_FolderDirectory::~ZK5_FolderDirectory() {
  deleteEntry(nodeFolder_);
  deleteEntry(resourceEditorFolder_);
  deleteEntry(dataFolder_);
  deleteEntry(deviceFolder_);
  deleteEntry(applicationFolder_);
}

ZK5_NodeFolder* ZK5_FolderDirectory::nodeFolder() { return made(nodeFolder_); }
ZK5_QELResourceEditorFolder* ZK5_FolderDirectory::qelResourceEditorFolder() { return made(resourceEditorFolder_); }
ZK5_DataFolder* ZK5_FolderDirectory::dataFolder() { return made(dataFolder_); }
ZK5_DeviceFolder* ZK5_FolderDirectory::deviceFolder() { return made(deviceFolder_); }
ZK5_ApplicationFolder* ZK5_FolderDirectory::applicationFolder() { return made(applicationFolder_); }

ZK5_TemplateManager* ZK5_FolderDirectory::templateManager() {
  if (templateManager_ == nullptr) {
    // Making the node entity points the manager at it.
    (void)nodeFolder()->nodeEntityFor();
    templateManager_ = ZK5_templateManager();
  }
  return templateManager_;
}
