/*
 * Keeps a folder window's elements in step with the objects its include criteria admit. Loading
 * collects objects from the folder, makes an element for each and gives them to the container;
 * later notifications add, reinsert or remove single elements. The window owns its elements in one
 * vector, with two indexes beside it, by record id and by resource serial, which must change
 * together with it. Drops and template creation end in a copy manager, whose target nodes come
 * from the same criteria.
 */
#include "ZK5SHFLW.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "ZK5SHCNR.hpp"
#include "ZK5SHCPM.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHWAF.hpp"

namespace {

constexpr uint32_t kLineNoContainer = 210;

// The resources of a notification's list (the node entities send resource lists).
std::vector<ZK5_Object*> objectsOf(ZK5_Object* list) {
  // Null or a list of another type gives an empty vector, so the callers' loops simply do nothing.
  // The copy also frees them from the list's cursor while they handle each object.
  std::vector<ZK5_Object*> objects;
  if (auto* resources = dynamic_cast<ZK5_ResourceList*>(list))
    for (ZK5_Resource* resource = resources->first(); resource != nullptr; resource = resources->next())
      objects.push_back(resource);
  return objects;
}

}  // namespace

void ZK5_FolderWindow::requireLibraryItems() {
  // The kinds' folder panels and the folders' rows of the text table.
  ZK5_UIConnection::requireFromLibrary({1004, 1005, 1006, 1007, 1008, 1009}, {}, {});
  ZK5_UIConnection::requireTexts(ZK5_TextPart::folders);
}

ZK5_FolderWindow::ZK5_FolderWindow(ZK5_Folder* folder)
    : ZK5_FolderElement(folder), folder_(folder), self_(ZK5_RequesterLink::to(this)) {
  ZK5_ContainerControl::installFactory();
}

ZK5_FolderWindow::~ZK5_FolderWindow() {
  // The link to this window is cancelled before anything is torn down. Criteria that outlive the
  // window lose their owner pointer if it names this window; only criteria the window owns are
  // deleted.
  self_.cancel();
  deleteElements();
  if (criteria_ != nullptr && criteria_->owner() == this) criteria_->setOwner(nullptr);
  if (ownsCriteria_) delete criteria_;
}

ZK5_String ZK5_FolderWindow::className() const { return ZK5_String("ZK5_FolderWindow"); }

// ---- Elements ------------------------------------------------------------------------------------

uint32_t ZK5_FolderWindow::serialOf(ZK5_FolderElement* element) {
  // 0 stands for an element without a resource, and such elements are left out of bySerial_.
  ZK5_Model* object = element->object();
  if (object == nullptr || object->isResource() == 0) return 0;
  return static_cast<ZK5_Resource*>(object)->serial();
}

// An element's windowSlot_ is only a hint, so it counts only when the vector holds that same
// element there. A slot of UINT32_MAX, set on removal, fails the size test.
bool ZK5_FolderWindow::holds(const ZK5_FolderElement* element) const {
  return element->windowSlot_ < elements_.size() && elements_[element->windowSlot_] == element;
}

// Null and elements already held are ignored, so adding twice does no harm. An element without a
// record id yet is indexed later, through recordIdAssigned.
void ZK5_FolderWindow::appendElement(ZK5_FolderElement* element) {
  if (element == nullptr || holds(element)) return;
  element->windowSlot_ = static_cast<uint32_t>(elements_.size());
  elements_.push_back(element);
  ++liveElements_;
  if (element->recordId() != 0) indexRecord(element);
  // emplace keeps an existing entry, so the first element for a serial stays the one that is
  // found.
  if (const uint32_t serial = serialOf(element)) bySerial_.emplace(serial, element);
}

void ZK5_FolderWindow::indexRecord(ZK5_FolderElement* element) {
  // The table has 65,536 entries, one for each 16-bit record id, and is made only when the first
  // id arrives. Lookups therefore need no range check, just a test for an empty table.
  if (recordSlots_.empty()) recordSlots_.assign(size_t{1} << 16, 0);
  // Record ids are unique; should one come twice, the first element keeps it.
  uint32_t& slot = recordSlots_[element->recordId()];
  // Stored as slot + 1 so that 0 can mean no element: the element in slot 0 is stored as 1.
  if (slot == 0) slot = element->windowSlot_ + 1;
}

void ZK5_FolderWindow::recordIdAssigned(ZK5_FolderElement* element) {
  if (holds(element)) indexRecord(element);
}

// The vector and both indexes are emptied before the first delete, so a lookup made while an
// element is destroyed finds nothing instead of a pointer to a freed one.
void ZK5_FolderWindow::deleteElements() {
  std::vector<ZK5_FolderElement*> doomed;
  doomed.swap(elements_);
  liveElements_ = 0;
  recordSlots_.clear();
  bySerial_.clear();
  for (ZK5_FolderElement* element : doomed) delete element;
}

// Null means the id is unknown here, and also that no record has been indexed since the last
// clearing.
ZK5_FolderElement* ZK5_FolderWindow::elementOfRecord(uint16_t recordId) {
  if (recordSlots_.empty()) return nullptr;
  const uint32_t slot = recordSlots_[recordId];
  return slot != 0 ? elements_[slot - 1] : nullptr;
}

void ZK5_FolderWindow::elementsOfRecords(ZK5_List<uint16_t>& recordIds, ZK5_List<ZK5_FolderElement>& elements) {
  for (uint16_t* id = recordIds.first(); id != nullptr; id = recordIds.next())
    if (ZK5_FolderElement* element = elementOfRecord(*id)) {
      elements.toLast();
      (void)elements.append(element);
    }
}

ZK5_FolderElement* ZK5_FolderWindow::elementForResource(ZK5_Resource& resource) {
  auto found = bySerial_.find(resource.serial());
  return found != bySerial_.end() ? found->second : nullptr;
}

// Compares object pointers one by one, so it also finds elements whose object is not a resource,
// which the serial index leaves out.
ZK5_FolderElement* ZK5_FolderWindow::elementForObject(ZK5_Object* object) {
  for (ZK5_FolderElement* element : elements_)
    if (element != nullptr && element->object() == object) return element;
  return nullptr;
}

// Takes the element out of the vector and the indexes but does not delete it; that is left to the
// caller. Returns 0 if the id is not indexed, 1 otherwise.
uint16_t ZK5_FolderWindow::removeElement(uint16_t recordId) {
  ZK5_FolderElement* element = elementOfRecord(recordId);
  if (element == nullptr) return 0;
  // The slot as this window's index has it: the element's own is only a hint.
  const uint32_t slot = recordSlots_[recordId] - 1;
  if (element->windowSlot_ == slot) element->windowSlot_ = UINT32_MAX;
  // The slot is set to null rather than erased, since erasing would shift later elements and make
  // their indexed slots wrong. Loops over elements_ must therefore skip nulls.
  elements_[slot] = nullptr;
  --liveElements_;
  recordSlots_[recordId] = 0;
  if (const uint32_t serial = serialOf(element)) {
    auto found = bySerial_.find(serial);
    // Erased only if the entry names this element, because another element with the same serial
    // may hold it.
    if (found != bySerial_.end() && found->second == element) bySerial_.erase(found);
  }
  compactIfSparse();
  return 1;
}

// Closes the gaps once at most half of 64 or more slots are live. With 100 slots, 51 live elements
// leave the vector as it is (102 > 100), while 50 compact it. Order is kept, and small vectors are
// left alone.
void ZK5_FolderWindow::compactIfSparse() {
  if (elements_.size() < 64 || liveElements_ * 2 > elements_.size()) return;
  uint32_t to = 0;
  for (uint32_t from = 0; from < elements_.size(); ++from) {
    ZK5_FolderElement* element = elements_[from];
    if (element == nullptr) continue;
    // The index follows the element only if it pointed at the old slot. Moving from slot 7 to slot
    // 3 changes the stored 8 to 4.
    if (element->recordId() != 0 && recordSlots_[element->recordId()] == from + 1) recordSlots_[element->recordId()] = to + 1;
    if (element->windowSlot_ == from) element->windowSlot_ = to;
    elements_[to++] = element;
  }
  elements_.resize(to);
}

// Returns a separate vector without the gaps, so a caller's loop is not upset if the window's own
// vector changes meanwhile.
std::vector<ZK5_FolderElement*> ZK5_FolderWindow::elementsInOrder() const {
  std::vector<ZK5_FolderElement*> live;
  live.reserve(liveElements_);
  for (ZK5_FolderElement* element : elements_)
    if (element != nullptr) live.push_back(element);
  return live;
}

void ZK5_FolderWindow::elementList(ZK5_List<ZK5_Object>& list) {
  list.toLast();
  for (ZK5_FolderElement* element : elements_)
    if (element != nullptr) (void)list.append(element);
}

// ---- Criteria and container ---------------------------------------------------------------------

ZK5_IncludeCriteria* ZK5_FolderWindow::includeCriteria() {
  // Made on first use from the folder's criteria and kept afterwards. Stays null while the window
  // has no folder or the folder has no criteria, so callers must test for null.
  if (criteria_ == nullptr && folder_ != nullptr) {
    ZK5_IncludeCriteria* own = folder_->folderCriteria();
    if (own != nullptr) {
      criteria_ = own->clone();
      // The work-area kind answers the folder's own object: never the window's to delete.
      ownsCriteria_ = criteria_ != own;
      criteria_->setOwner(this);
    }
  }
  return criteria_;
}

// The window uses the given criteria without owning them. Passing the current pointer again
// returns at once; going on would delete owned criteria and then keep the dead pointer.
void ZK5_FolderWindow::useCriteria(ZK5_IncludeCriteria* criteria) {
  if (criteria == criteria_) return;
  if (criteria_ != nullptr && criteria_->owner() == this) criteria_->setOwner(nullptr);
  if (ownsCriteria_) delete criteria_;
  criteria_ = criteria;
  ownsCriteria_ = false;
}

// Notifications pass through this test before an object is cast to ZK5_Resource: anything that is
// not a resource is refused, and so is everything when there are no criteria.
bool ZK5_FolderWindow::belongs(ZK5_Object* object) {
  ZK5_IncludeCriteria* criteria = includeCriteria();
  auto* model = dynamic_cast<ZK5_Model*>(object);
  if (criteria == nullptr || model == nullptr || model->isResource() == 0) return false;
  return criteria->matches(*static_cast<ZK5_Resource*>(model));
}

// Never returns null: without a container it records an error and raises 1. Code that can do
// without one tests container_ directly.
ZK5_Control* ZK5_FolderWindow::containerControl() {
  if (container_ == nullptr) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String("ZK5SHFLW"), kLineNoContainer);
    excp_raise(1);
  }
  return container_;
}

void ZK5_FolderWindow::setContainerControl(ZK5_Control* control) {
  // A control of another type leaves container_ null, the same as having no container.
  container_ = dynamic_cast<ZK5_ContainerControl*>(control);
}

void ZK5_FolderWindow::sendAction11() {
  if (container_ != nullptr) container_->sendAction11();
}

void ZK5_FolderWindow::hook14() { sendAction11(); }

const uint16_t* ZK5_FolderWindow::menuItems() {
  static uint16_t items[5];
  const uint16_t ids[5] = {5091, 5092, 5093, 5094, 0};
  for (int i = 0; i < 5; ++i) items[i] = ids[i];
  return items;
}

// ---- Notifications ---------------------------------------------------------------------------------

void ZK5_FolderWindow::insertMade(const std::vector<ZK5_FolderElement*>& made) {
  if (!made.empty() && container_ != nullptr) (void)container_->fillRecords(made);
}

// The object must already have passed belongs, since the cast is unchecked. A resource that has an
// element gets its record inserted again; otherwise an element is made and filed.
void ZK5_FolderWindow::addOrRebuild(ZK5_Object* object, std::vector<ZK5_FolderElement*>* made) {
  auto* resource = static_cast<ZK5_Resource*>(object);
  if (ZK5_FolderElement* element = elementForResource(*resource)) {
    (void)container_->insertRecord(element);
    return;
  }
  ZK5_FolderElement* element = ZK5_FolderElement::madeFor(*resource);
  if (element == nullptr) return;
  appendElement(element);
  // With a list given, the new element is only collected, and the caller inserts the whole batch
  // in one fillRecords call. Without one it is inserted straight away.
  if (made != nullptr) {
    made->push_back(element);
    return;
  }
  insertMade({element});
}

ZK5_ReturnCode ZK5_FolderWindow::objectAdded(ZK5_Object* object) {
  if (container_ == nullptr || !belongs(object)) return ZK5_ReturnCode();
  addOrRebuild(object, nullptr);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_FolderWindow::objectsAdded(ZK5_Object* objects) {
  if (container_ == nullptr) return ZK5_ReturnCode();
  std::vector<ZK5_FolderElement*> made;
  for (ZK5_Object* object : objectsOf(objects))
    if (belongs(object)) addOrRebuild(object, &made);
  insertMade(made);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_FolderWindow::objectsAddedCreating(ZK5_Object* objects, ZK5_Object*) { return objectsAdded(objects); }

ZK5_ReturnCode ZK5_FolderWindow::objectAddedChecked(ZK5_Object* object) {
  ZK5_IncludeCriteria* criteria = includeCriteria();
  if (container_ == nullptr || criteria == nullptr || criteria->acceptsAnyObject(object) == 0) return ZK5_ReturnCode();
  // Makes no element: only an object the window already shows has its record inserted again.
  if (ZK5_FolderElement* element = elementForObject(object)) (void)container_->insertRecord(element);
  return ZK5_ReturnCode();
}

// Takes the object's element out of the container and the window. An object that does not match
// the criteria, or has no element here, is ignored.
ZK5_ReturnCode ZK5_FolderWindow::objectChanged(ZK5_Object* object) {
  if (container_ == nullptr || !belongs(object)) return ZK5_ReturnCode();
  ZK5_FolderElement* element = elementForResource(*static_cast<ZK5_Resource*>(object));
  if (element == nullptr) return ZK5_ReturnCode();
  (void)container_->removeRecord(*element);
  (void)removeElement(element->recordId());
  // Out of the list, the element is nobody's: it goes at the next time-out (a drop may still name
  // it, and checks that it lives).
  ZK5_queueForDeletion(element);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_FolderWindow::objectsChanged(ZK5_Object* objects) {
  for (ZK5_Object* object : objectsOf(objects)) (void)objectChanged(object);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_FolderWindow::objectReshown(ZK5_Object* object) {
  // Unlike objectAdded, this does nothing while the window is busy.
  if (isBusy() != 0 || container_ == nullptr || !belongs(object)) return ZK5_ReturnCode();
  addOrRebuild(object, nullptr);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_FolderWindow::objectsReshown(ZK5_Object* objects) {
  if (isBusy() != 0 || container_ == nullptr) return ZK5_ReturnCode();
  std::vector<ZK5_FolderElement*> made;
  for (ZK5_Object* object : objectsOf(objects))
    if (belongs(object)) addOrRebuild(object, &made);
  insertMade(made);
  return ZK5_ReturnCode();
}

// ---- Load and refresh -----------------------------------------------------------------------------

void ZK5_FolderWindow::loadWindow() {
  // Old elements go first, so the serial test further down catches only resources listed twice in
  // this load.
  deleteElements();
  if (viewFlag_ == 0 && container_ != nullptr) container_->selectView8();
  setLoaded();
  ZK5_String text = title();
  ZK5_IncludeCriteria* criteria = includeCriteria();
  if (criteria != nullptr) {
    bool first = true;
    ZK5_NodeList& nodes = criteria->nodes();
    for (ZK5_ResourceOwner* node = nodes.first(); node != nullptr; node = nodes.next()) {
      // The node names follow the folder's title: nodes N1 and N2 add " - N1, N2".
      text += first ? " - " : ", ";
      text += node->name();
      first = false;
    }
  }
  setTitle(text);
  ZK5_ObjectList objects;
  if (folder_ != nullptr) {
    // refresh sets this flag to 1 for the length of its own load, and that selects the refreshed
    // collection here.
    if (ZK5_refreshOnLoad() == 1)
      (void)folder_->collectObjectsRefreshed(criteria, objects, this);
    else
      (void)folder_->collectObjects(criteria, objects, this);
  }
  for (ZK5_Object* object = objects.first(); object != nullptr; object = objects.next()) {
    auto* model = dynamic_cast<ZK5_Model*>(object);
    if (model == nullptr) continue;
    if (model->isResource() != 0 && elementForResource(*static_cast<ZK5_Resource*>(model)) != nullptr) continue;
    ZK5_FolderElement* element = ZK5_FolderElement::madeFor(*model);
    if (element == nullptr) continue;
    // elementMade runs before the element is filed, so the window's lookups do not find it yet.
    elementMade(*element);
    appendElement(element);
  }
  // Without a container the elements are still made and held; only the display is skipped.
  if (container_ == nullptr) return;
  container_->refill(elementsInOrder(), folderKind(), 0);
}

void ZK5_FolderWindow::reportPending(uint16_t messageNumber) {
  if (ZK5_ErrorManager::list().count() == 0) return;
  ZK5_ReturnCode rc;
  rc.setDefaultMessage(messageNumber, nullptr);
  (void)rc.show();
}

void ZK5_FolderWindow::refresh() {
  // The flag is not the window's own, so its earlier value is put back on both paths, also when
  // the load throws. Otherwise later loads would refresh as well.
  const uint16_t saved = ZK5_refreshOnLoad();
  ZK5_setRefreshOnLoad(1);
  try {
    loadWindow();
  } catch (...) {
    ZK5_setRefreshOnLoad(saved);
    throw;
  }
  ZK5_setRefreshOnLoad(saved);
  sendAction11();
  reportPending(ZK5_message("folderNotRefreshed"));
}

void ZK5_FolderWindow::includeCriteriaChanged() {
  // The folder is made an observer of each node entity before the load. Unlike refresh, this
  // leaves the refresh flag as it stands.
  if (ZK5_IncludeCriteria* criteria = includeCriteria(); criteria != nullptr && folder_ != nullptr) {
    ZK5_NodeList& nodes = criteria->nodes();
    for (ZK5_ResourceOwner* node = nodes.first(); node != nullptr; node = nodes.next())
      if (auto* entity = dynamic_cast<ZK5_NodeEntity*>(node)) entity->addObserver(folder_);
  }
  loadWindow();
  sendAction11();
  reportPending(ZK5_message("folderNotRefreshed"));
}

namespace {

void refuse(ZK5_ContainerRecordList& drop) {
  drop.rejectAll();
  drop.setLabelNumber(ZK5_message("cannotDropHere"));
  drop.complete();
}

void nodeEntitiesOf(ZK5_NodeList& nodes, ZK5_List<ZK5_NodeEntity>& entities) {
  // Nodes that are not node entities are skipped, so the target list may come out shorter than the
  // criteria's list, or empty.
  for (ZK5_ResourceOwner* node : elementsOf(nodes)) {
    auto* entity = dynamic_cast<ZK5_NodeEntity*>(node);
    if (entity == nullptr) continue;
    entities.toLast();
    (void)entities.append(entity);
  }
}

}  // namespace

// Folder windows are refused, node entities change what is shown, and anything else is treated as
// resources to copy or move. The node test must precede the resource path, which skips records
// without a resource.
ZK5_ReturnCode ZK5_FolderWindow::dropObjects(ZK5_ContainerRecordList* drop) {
  if (drop == nullptr) return ZK5_ReturnCode();
  if (drop->allAreFolderWindows() != 0) {
    refuse(*drop);
    return ZK5_ReturnCode();
  }
  ZK5_IncludeCriteria* criteria = includeCriteria();
  if (criteria == nullptr) {
    refuse(*drop);
    return ZK5_ReturnCode();
  }
  if (drop->allAreNodeEntities() != 0) {
    // The window turns to the dropped node; the folder's record opens one window per node.
    drop->rejectAll();
    // The nodes are gathered before any is acted on, because includeCriteriaChanged reloads the
    // window and deletes its elements.
    std::vector<ZK5_ResourceOwner*> dropped;
    for (ZK5_FolderElement* element = drop->firstElement(); element != nullptr; element = drop->nextElement())
      if (auto* node = dynamic_cast<ZK5_ResourceOwner*>(element->object())) dropped.push_back(node);
    for (ZK5_ResourceOwner* node : dropped) {
      ZK5_NodeList nodes;
      (void)nodes.append(node);
      // A loaded window can turn to one node only, so the loop ends after the first. Otherwise
      // each dropped node gets its own folder window.
      if (isLoaded() != 0) {
        (void)criteria->setNodes(nodes);
        // Registers the window's folder with the node, so that its resources reach the window.
        includeCriteriaChanged();
        break;
      }
      if (folder_ != nullptr) folder_->openFolderWindow(&nodes);
    }
    drop->complete();
    return ZK5_ReturnCode();
  }
  // The drop is not completed here: the manager receives it through setDropList and carries on
  // from there.
  auto* manager = new ZK5_ResourceCopyManager(folder_);
  manager->setDropList(drop);
  ZK5_List<ZK5_Resource> resources;
  for (ZK5_FolderElement* element = drop->firstElement(); element != nullptr; element = drop->nextElement()) {
    if (element->object() == nullptr || element->object()->isResource() == 0) continue;
    resources.toLast();
    (void)resources.append(static_cast<ZK5_Resource*>(element->object()));
  }
  manager->addResources(resources);
  ZK5_List<ZK5_NodeEntity> targets;
  nodeEntitiesOf(criteria->nodes(), targets);
  manager->addTargetNodes(targets);
  return drop->isCopy() != 0 ? manager->copyResources() : manager->moveResources();
}

ZK5_ReturnCode ZK5_FolderWindow::createFromTemplate(ZK5_Resource* made) {
  // An environment template was read for this creation alone; the device layer's are shared.
  const std::vector<ZK5_Resource*> cached = elementsOf(ZK5_templateManager()->templateCache());
  const bool shared = std::find(cached.begin(), cached.end(), made) != cached.end();
  // Frees a template read for this creation on each early return. A shared one is never put here,
  // as the template cache still holds it.
  std::unique_ptr<ZK5_Resource> owned(shared ? nullptr : made);
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0 || made == nullptr) return rc;
  if (shared) {
    // Renamed below and by the operator: a shared template keeps its name for the next creation.
    auto* plxm = dynamic_cast<ZK5_PLXMResource*>(made);
    // Only a ZK5_PLXMResource can be cloned here, so another shared template ends the creation
    // with nothing made.
    if (plxm == nullptr) return rc;
    made = plxm->clone();
    owned.reset(made);
  }
  // A template named X.TEMPLATE becomes X.ZK5NODE. This has to follow the cloning, or the shared
  // template itself would be renamed.
  made->setName(made->getName().text().change(".TEMPLATE", ".ZK5NODE", 1, 1));
  auto* manager = new ZK5_ResourceCopyManager(folder_);
  // Ownership passes to the manager here, while made stays in use as a plain pointer for the list
  // below.
  manager->adoptTemplate(owned.release());
  ZK5_List<ZK5_Resource> resources;
  (void)resources.append(made);
  manager->addResources(resources);
  ZK5_List<ZK5_NodeEntity> targets;
  if (ZK5_IncludeCriteria* criteria = includeCriteria()) nodeEntitiesOf(criteria->nodes(), targets);
  manager->addTargetNodes(targets);
  // These settings must be in place before copyResources, which starts the work.
  manager->setRenameFirst();
  manager->setCriteriaWindow(this);
  return manager->copyResources();
}
