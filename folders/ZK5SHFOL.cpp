/*
 * Folders here do two jobs: they pass object notifications on to their windows, and they open
 * windows on a choice of nodes. Opening points the window's criteria at those nodes and registers
 * the folder as observer of each node entity before the window itself opens. Collecting takes the
 * nodes from a window's criteria and asks each node entity to refresh on that window's behalf. The
 * include and sort criteria are made on first request and deleted with the folder.
 */
#include "ZK5SHFOL.hpp"

#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSOR.hpp"
#include "ZK5SHTXN.hpp"

ZK5_Folder::~ZK5_Folder() {
  resourceTypes_.clear();
  delete criteria_;
  delete sortCriteria_;
}

// Results of the single calls are dropped, so one window's failure neither stops the round nor
// reaches the caller, who gets a default return code.
template <class Call>
ZK5_ReturnCode ZK5_Folder::forward(Call call) {
  // A window may close while it is told: the windows are taken first.
  std::vector<ZK5_WindowBase*> windows;
  ZK5_List<ZK5_WindowBase>& list = windowList();
  for (ZK5_WindowBase* window = list.first(); window != nullptr; window = list.next()) windows.push_back(window);
  // The check is made again before each call. If the first of three windows closes the third, the
  // third is still in the vector but findWindow no longer finds it, so its pointer is not used.
  for (ZK5_WindowBase* window : windows)
    if (findWindow(window)) (void)call(*window);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_Folder::objectAdded(ZK5_Object* object) {
  return forward([&](ZK5_WindowBase& w) { return w.objectAdded(object); });
}
ZK5_ReturnCode ZK5_Folder::objectsAdded(ZK5_Object* objects) {
  return forward([&](ZK5_WindowBase& w) { return w.objectsAdded(objects); });
}
ZK5_ReturnCode ZK5_Folder::objectChanged(ZK5_Object* object) {
  return forward([&](ZK5_WindowBase& w) { return w.objectChanged(object); });
}
ZK5_ReturnCode ZK5_Folder::objectsChanged(ZK5_Object* objects) {
  return forward([&](ZK5_WindowBase& w) { return w.objectsChanged(objects); });
}
ZK5_ReturnCode ZK5_Folder::objectReshown(ZK5_Object* object) {
  return forward([&](ZK5_WindowBase& w) { return w.objectReshown(object); });
}
ZK5_ReturnCode ZK5_Folder::objectsReshown(ZK5_Object* objects) {
  return forward([&](ZK5_WindowBase& w) { return w.objectsReshown(objects); });
}
ZK5_ReturnCode ZK5_Folder::objectsAddedCreating(ZK5_Object* objects, ZK5_Object* requester) {
  return forward([&](ZK5_WindowBase& w) { return w.objectsAddedCreating(objects, requester); });
}

ZK5_ReturnCode ZK5_Folder::open() {
  openFolderWindow(nullptr);
  return ZK5_ReturnCode();
}

ZK5_Object* ZK5_Folder::createFolderElement() { return createFolderWindow(); }

ZK5_SortCriteria* ZK5_Folder::sortCriteria() {
  if (sortCriteria_ == nullptr) sortCriteria_ = createSortCriteria();
  return sortCriteria_;
}

ZK5_IncludeCriteria* ZK5_Folder::folderCriteria() {
  if (criteria_ == nullptr) criteria_ = createIncludeCriteria();
  return criteria_;
}
ZK5_Model* ZK5_Folder::includeCriteria() { return folderCriteria(); }

void ZK5_Folder::openFolderWindow(ZK5_NodeList* nodes) { openWindowOn(nodes, false); }
void ZK5_Folder::openFolderWindow2(ZK5_NodeList* nodes) { openWindowOn(nodes, true); }

// A null or empty node list leaves the window's criteria on the nodes they already have.
void ZK5_Folder::openWindowOn(ZK5_NodeList* nodes, bool view8) {
  ZK5_FolderWindow* window = createFolderWindow();
  if (window == nullptr) return;
  if (view8) window->selectView();
  addWindow(window);
  ZK5_IncludeCriteria* criteria = window->includeCriteria();
  if (nodes != nullptr && nodes->count() != 0 && criteria != nullptr) (void)criteria->setNodes(*nodes);
  if (criteria != nullptr) {
    // nodes() adds the current node to an empty list, so the folder can end up observing that node
    // even when the caller named none.
    ZK5_NodeList& shown = criteria->nodes();
    for (ZK5_ResourceOwner* node = shown.first(); node != nullptr; node = shown.next())
      if (auto* entity = dynamic_cast<ZK5_NodeEntity*>(node)) entity->addObserver(this);
  }
  // A window whose open raises leaves the list before the raise goes on.
  try {
    (void)window->open();
  } catch (...) {
    // The window may already be gone when the raise arrives, so it is removed only while it is
    // still live.
    if (ZK5_Window::isLive(window)) removeWindow(window);
    throw;
  }
  // The result of open() is dropped; failure is read from the error list, and an empty list ends
  // the method without a message.
  if (ZK5_ErrorManager::list().count() == 0) return;
  ZK5_ReturnCode rc;
  rc.setDefaultMessage(ZK5_message("folderNotOpened"), nullptr);
  (void)rc.show();
}

ZK5_ReturnCode ZK5_Folder::collect(ZK5_Model* criteriaModel, ZK5_WindowBase* window, bool refreshed) {
  // The cast also covers a null model: both that and a model of another type end in a default
  // return code with no node asked.
  auto* criteria = dynamic_cast<ZK5_IncludeCriteria*>(criteriaModel);
  if (criteria == nullptr) return ZK5_ReturnCode();
  // The cast to a folder window is unchecked, so callers must pass a ZK5_FolderWindow or null.
  // Null gives a default link.
  const ZK5_RequesterLink requester =
      window != nullptr ? static_cast<ZK5_FolderWindow*>(window)->requesterLink() : ZK5_RequesterLink();
  ZK5_NodeList& nodes = criteria->nodes();
  // The list keeps its own position for first() and next(). Copying the entities first keeps the
  // round intact if a refresh walks the same list.
  std::vector<ZK5_NodeEntity*> entities;
  for (ZK5_ResourceOwner* node = nodes.first(); node != nullptr; node = nodes.next())
    if (auto* entity = dynamic_cast<ZK5_NodeEntity*>(node)) entities.push_back(entity);
  for (ZK5_NodeEntity* entity : entities) {
    if (refreshed)
      (void)entity->refreshFor(requester, criteria, resourceTypes());
    else
      (void)entity->refreshIfNecessaryFor(requester, criteria, resourceTypes());
  }
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_Folder::collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList&, ZK5_WindowBase* window) {
  return collect(criteria, window, true);
}
ZK5_ReturnCode ZK5_Folder::collectObjects(ZK5_Model* criteria, ZK5_ObjectList&, ZK5_WindowBase* window) {
  return collect(criteria, window, false);
}
