/*
 * Keeps the list of nodes the shell knows and shows it as the contents of a folder. The shell's
 * own node is made once from the runtime configuration and heads the list; an update then merges
 * in the neighbours which that node reports and takes out those it no longer reports. Collecting
 * the folder's objects updates a stale list first and then applies the include criteria. The node
 * entities are shared between the known nodes, the list and the current-node pointer, which is why
 * teardown has a fixed order. Dropping something on the folder window or on a node is refused.
 */
#include "ZK5SHNDF.hpp"

#include <vector>

#include "ZK5SHFLD.hpp"
#include "ZK5SHCNI.hpp"
#include "ZK5SHCNR.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTFM.hpp"
#include "ZK5CLS02.h"
#include "ZK5SHTXN.hpp"
#include "ZK5CLS06.h"

namespace {

constexpr uint32_t kLineNoConfiguration = 120;
constexpr uint32_t kLineWrongRemoval = 180;
// The 0 stands first, so a walk over the type codes ends at once: this kind has no resource types.
constexpr uint16_t kNoTypes[] = {0};
constexpr uint16_t kNodeIcons[] = {1560, 0};

// Records the place as an error event before it raises the exception. Callers have no path for its
// return and go on as if the condition they tested were met.
[[noreturn]] void internalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHNDF"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

int32_t nowSeconds() {
  // The buffer is zeroed because the result of the call is ignored: if nothing is written, the
  // time reads as 0.
  unsigned char time[12] = {};
  (void)ZK5_FTIME(time);
  return static_cast<int32_t>(ZK5_getU32(time, 0));
}

}  // namespace

const ZK5_FolderKindTable ZK5_NodeFolder::kKind = {
    1007, 1565, ZK5_label("nodesTitle"), 0x102, kNodeIcons, "ZK5_NodeFolderWindow",
    1058, "ZK5_NodeFolderSettingsFSNONB", kNoTypes};

static ZK5_Object* makeNodeElement(ZK5_NodeEntity& node) { return new ZK5_NodeEntityFolderElement(node); }

// The maker is handed over as a function, so the node entity class can produce folder elements
// without knowing their class.
ZK5_NodeFolder::ZK5_NodeFolder() : ZK5_KindFolder(kKind) { ZK5_NodeEntity::setElementMaker(&makeNodeElement); }

ZK5_NodeFolder::~ZK5_NodeFolder() {
  // The list and current_ point to entities that known_ owns, so both are given up before known_
  // is cleared.
  delete nodeList_;
  nodeList_ = nullptr;
  current_ = nullptr;
  // The device-layer templates belong to the node's data manager: they go before it does.
  ZK5_templateManager()->dropTemplates();
  // The known nodes own the node entities, the shell's own among them.
  known_.clear();
}

ZK5_FolderWindow* ZK5_NodeFolder::createFolderWindow() { return new ZK5_NodeFolderWindow(this); }
ZK5_IncludeCriteria* ZK5_NodeFolder::createIncludeCriteria() { return new ZK5_NodeIncludeCriteria(); }
ZK5_SortCriteria* ZK5_NodeFolder::createSortCriteria() { return new ZK5_NodeSortCriteria(); }

ZK5_NodeEntity* ZK5_NodeFolder::nodeEntityFor() {
  // After the first success the same entity is returned and the configuration isn't read again.
  if (current_ != nullptr) return current_;
  ZK5_String name;
  {
    // Addressed to no node entity: the shell's own node.
    ZK5_ConfigurationInformation configuration(nullptr);
    // Errors may already be pending, so only a rise in the count is held against this read. With 2
    // before and 2 after, valid runtime data is accepted; with 3 after, it is refused.
    const uint32_t before = ZK5_ReturnCode().errorCount();
    (void)configuration.readNoLock();
    if (!configuration.hasFlags(ZK5_ResourceFlags::kRuntimeValid) || ZK5_ReturnCode().errorCount() > before) {
      // The line that names the store and the record, as the other refusals of a start do.
      (void)ZK5_envReportNodeInformation(ZK5_ConfigurationKind::kNibId, "configuration");
      internalError(kLineNoConfiguration);
    }
    // The name is copied out here because the configuration object ends with this block.
    name = configuration.runtimeText18();
  }
  auto* entity = new ZK5_NodeEntity(0, 0, name, this);
  known_.toFirst();
  (void)known_.insertAfterCurrent(entity);
  // Nodes can be known before the own one, which was then inserted behind the first. With A and B
  // known, the insertion gives A, own, B; the two replacements give own, own, B and then own, A,
  // B.
  if (known_.count() > 1) {
    // The shell's own node stands first among the known nodes.
    known_.toFirst();
    ZK5_NodeEntity* first = known_.current();
    if (first != entity) {
      (void)known_.replaceCurrent(entity);
      (void)known_.toNext();
      (void)known_.replaceCurrent(first);
    }
  }
  current_ = entity;
  // New resources of this node start from its templates, whoever asks the manager first.
  ZK5_templateManager()->setNodeEntity(entity->link());
  return current_;
}

ZK5_List<ZK5_NodeEntity>& ZK5_NodeFolder::nodeList() {
  if (nodeList_ == nullptr) {
    // The list is stored in nodeList_ only after the own node has been appended, so a caller
    // doesn't get it without that node.
    auto list = std::make_unique<ZK5_List<ZK5_NodeEntity>>();
    (void)list->append(nodeEntityFor());
    nodeList_ = list.release();
  }
  return *nodeList_;
}

// Merges by name. If own, A and B are listed and the neighbours are B and C, the first loop
// appends C and the second removes A, which leaves own, B, C.
ZK5_ReturnCode ZK5_NodeFolder::updateNodeList() {
  ZK5_NodeEntity* own = nodeEntityFor();
  ZK5_List<ZK5_NodeEntity>& listed = nodeList();
  ZK5_List<ZK5_NodeEntity> reached;
  const uint32_t before = ZK5_ReturnCode().errorCount();
  ZK5_ReturnCode rc = own->collectNeighbourNodes(reached);
  // A collection that raised new errors may be incomplete. The old list is then kept as it is, so
  // no node vanishes because of a failed request.
  if (ZK5_ReturnCode().errorCount() <= before) {
    for (ZK5_NodeEntity* node = reached.first(); node != nullptr; node = reached.next()) {
      // A node that is already listed keeps its present entity, and the newly reported one of the
      // same name isn't added.
      if (ZK5_NodeEntity::findByName(node->name(), listed) != nullptr) continue;
      listed.toLast();
      (void)listed.append(node);
    }
    // The count is taken before the removals and bounds the loop: each pass deals with one entry,
    // by removing it or by stepping over it.
    const uint32_t count = listed.count();
    listed.toFirst();
    for (uint32_t i = 0; i < count; ++i) {
      ZK5_NodeEntity* node = listed.current();
      if (node == nullptr) break;
      // The own node stays even though its neighbours' list need not name it.
      if (node->name() != own->name() && ZK5_NodeEntity::findByName(node->name(), reached) == nullptr) {
        if (listed.removeCurrent() != node) internalError(kLineWrongRemoval);
        // There is no step forward after a removal, since the loop relies on the cursor then
        // standing on the entry that followed.
        continue;
      }
      (void)listed.toNext();
    }
  }
  // The time is also set after a failed collection, so an unreachable neighbour isn't asked again
  // on each listing but only once the list is stale.
  lastUpdate_ = nowSeconds();
  return rc;
}

bool ZK5_NodeFolder::isNodeListStale() const {
  // Subtracting unsigned values keeps the difference right when the seconds pass the signed limit:
  // from 0x7FFFFFF0 to 0x80000010 it is 32. If the clock was set back, the difference is negative
  // and the list counts as fresh.
  return static_cast<int32_t>(static_cast<uint32_t>(nowSeconds()) - static_cast<uint32_t>(lastUpdate_)) > kStaleAfter;
}

ZK5_ReturnCode ZK5_NodeFolder::collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList& objects,
                                                       ZK5_WindowBase* window) {
  (void)updateNodeList();
  // The update has just set lastUpdate_, so the staleness test in collectObjects() normally
  // doesn't start a second one.
  return collectObjects(criteria, objects, window);
}

ZK5_ReturnCode ZK5_NodeFolder::collectObjects(ZK5_Model* criteriaModel, ZK5_ObjectList& objects, ZK5_WindowBase*) {
  if (isNodeListStale()) (void)updateNodeList();
  // A model that is not an include criteria becomes null here, and then no node is filtered out.
  auto* criteria = dynamic_cast<ZK5_IncludeCriteria*>(criteriaModel);
  ZK5_List<ZK5_NodeEntity>& listed = nodeList();
  // The list has a single cursor that others move as well. Walking a copy keeps the loop
  // independent of what the name match or the append does to it.
  std::vector<ZK5_NodeEntity*> nodes;
  for (ZK5_NodeEntity* node = listed.first(); node != nullptr; node = listed.next()) nodes.push_back(node);
  for (ZK5_NodeEntity* node : nodes) {
    if (criteria != nullptr && criteria->matchesNodeName(*node) == 0) continue;
    objects.toLast();
    (void)objects.append(node);
  }
  return ZK5_ReturnCode();
}

namespace {

// Both drop targets share this refusal. The records are rejected and the message is set before
// complete(), which ends the handling; a null list needs no answer.
ZK5_ReturnCode refuseDrop(ZK5_ContainerRecordList* drop) {
  if (drop == nullptr) return ZK5_ReturnCode();
  drop->rejectAll();
  drop->setLabelNumber(ZK5_message("cannotDropHere"));
  drop->complete();
  return ZK5_ReturnCode();
}

}  // namespace

ZK5_ReturnCode ZK5_NodeFolderWindow::dropObjects(ZK5_ContainerRecordList* drop) { return refuseDrop(drop); }
const uint16_t* ZK5_NodeEntityFolderElement::menuItems() {
  // The caller gets a pointer, so the array must outlive the call. It is shared by all elements
  // and refilled each time, which undoes changes made through an earlier pointer.
  static uint16_t items[3];
  const uint16_t ids[3] = {5091, 5094, 0};
  for (int i = 0; i < 3; ++i) items[i] = ids[i];
  return items;
}

ZK5_ReturnCode ZK5_NodeEntityFolderElement::dropObjects(ZK5_ContainerRecordList* drop) { return refuseDrop(drop); }
