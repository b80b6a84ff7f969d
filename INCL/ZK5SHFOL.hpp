// Folder model: the base of every folder. It holds the folder's include and sort criteria and the
// resource types it shows, opens folder windows (registering with the nodes they show), passes
// every change notification to the windows it opened, and asks the nodes to read for a window.
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHNOD.hpp"

class ZK5_FolderWindow;
class ZK5_IncludeCriteria;
class ZK5_SortCriteria;

class ZK5_Folder : public ZK5_Model {
 public:
  ZK5_Folder() = default;
  ~ZK5_Folder() override;
  ZK5_Folder(const ZK5_Folder&) = delete;
  ZK5_Folder& operator=(const ZK5_Folder&) = delete;

  ZK5_String className() const override { return ZK5_String(); }
  ZK5_String displayName() const override { return ZK5_String(); }
  ZK5_ReturnCode objectAdded(ZK5_Object* object) override;
  ZK5_ReturnCode objectsAdded(ZK5_Object* objects) override;
  ZK5_ReturnCode objectChanged(ZK5_Object* object) override;
  ZK5_ReturnCode objectsChanged(ZK5_Object* objects) override;
  ZK5_ReturnCode objectReshown(ZK5_Object* object) override;
  ZK5_ReturnCode objectsReshown(ZK5_Object* objects) override;
  ZK5_ReturnCode objectsAddedCreating(ZK5_Object* objects, ZK5_Object* requester) override;
  int16_t isFolder() override { return 1; }
  ZK5_ReturnCode open() override;
  // Showing a folder opens its window; its record in another window is a window of its own.
  ZK5_ReturnCode show() override { return open(); }
  ZK5_Object* createFolderElement() override;
  ZK5_ReturnCode collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_ReturnCode collectObjects(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_Model* includeCriteria() override;
  int16_t isInUse() override { return 0; }
  void openFolderWindow2(ZK5_NodeList* nodes) override;
  void openFolderWindow(ZK5_NodeList* nodes) override;
  void lastWindowClosed() override {}

  // A folder window on this folder, not opened; also the folder's record in another window.
  virtual ZK5_FolderWindow* createFolderWindow() = 0;
  virtual ZK5_List<ZK5_ResourceType>& resourceTypes() { return resourceTypes_; }
  virtual ZK5_IncludeCriteria* createIncludeCriteria() { return nullptr; }
  ZK5_IncludeCriteria* folderCriteria();
  // The kind's sort choices, made on first use; a folder without them (the work area) has none.
  virtual ZK5_SortCriteria* createSortCriteria() { return nullptr; }
  ZK5_SortCriteria* sortCriteria();

 protected:
  ZK5_List<ZK5_ResourceType> resourceTypes_;

 private:
  template <class Call>
  ZK5_ReturnCode forward(Call call);
  void openWindowOn(ZK5_NodeList* nodes, bool view8);
  ZK5_ReturnCode collect(ZK5_Model* criteria, ZK5_WindowBase* window, bool refreshed);

  ZK5_IncludeCriteria* criteria_ = nullptr;
  ZK5_SortCriteria* sortCriteria_ = nullptr;
};
