// Node folder: the nodes the shell knows, one node entity each, its own node first. It makes the
// node entity of the shell's node from the node's configuration, keeps and owns every node entity
// the neighbour walks make, and lists the nodes the environment reaches, brought up to date at
// most once an hour unless asked.
#pragma once

#include <cstdint>

#include "ZK5SHKFL.hpp"
#include "ZK5SHNOD.hpp"

class ZK5_NodeFolder : public ZK5_KindFolder, public ZK5_KnownNodes {
 public:
  static const ZK5_FolderKindTable kKind;
  static constexpr int32_t kStaleAfter = 3600;

  ZK5_NodeFolder();
  ~ZK5_NodeFolder() override;

  ZK5_FolderWindow* createFolderWindow() override;
  ZK5_IncludeCriteria* createIncludeCriteria() override;
  ZK5_SortCriteria* createSortCriteria() override;
  ZK5_ReturnCode collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_ReturnCode collectObjects(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window) override;
  ZK5_List<ZK5_NodeEntity>& knownNodes() override { return known_; }

  // The node entity of the shell's node, made on the first call; a configuration that cannot be
  // read records an internal error and raises 2.
  ZK5_NodeEntity* nodeEntityFor();
  // The current node entity when it has been made, else null; never makes it.
  ZK5_NodeEntity* currentNodeIfMade() const { return current_; }
  // The nodes listed, the shell's own first.
  ZK5_List<ZK5_NodeEntity>& nodeList();
  // Asks the environment which nodes the shell's node reaches: new ones join the list, ones no
  // longer reached leave it (the shell's own never does).
  ZK5_ReturnCode updateNodeList();
  bool isNodeListStale() const;
  int32_t lastUpdate() const { return lastUpdate_; }

 private:
  int32_t lastUpdate_ = 0;
  ZK5_NodeEntity* current_ = nullptr;
  ZK5_List<ZK5_NodeEntity>* nodeList_ = nullptr;
  ZK5_List<ZK5_NodeEntity> known_{true};
};

// The node folder's window: a drop on it moves nothing.
class ZK5_NodeFolderWindow : public ZK5_KindFolderWindow {
 public:
  explicit ZK5_NodeFolderWindow(ZK5_NodeFolder* folder)
      : ZK5_KindFolderWindow(folder, ZK5_NodeFolder::kKind) {}
  ZK5_ReturnCode dropObjects(ZK5_ContainerRecordList* drop) override;
};

// A node entity's record: the node's name under the node icon.
class ZK5_NodeEntityFolderElement : public ZK5_FolderElement {
 public:
  explicit ZK5_NodeEntityFolderElement(ZK5_NodeEntity& node) : ZK5_FolderElement(&node), node_(node) {}
  ZK5_String className() const override { return ZK5_String("ZK5_NodeEntityFolderElement"); }
  uint16_t typeNumber() override { return 1003; }
  uint16_t iconId() override { return 1560; }
  ZK5_String title() override { return node_.name(); }
  // A node is no resource: of the selected-object commands only the open of its window applies.
  const uint16_t* menuItems() override;
  // A node is no resource: what is dropped on its record is refused with 1682.
  ZK5_ReturnCode dropObjects(ZK5_ContainerRecordList* drop) override;

 private:
  ZK5_NodeEntity& node_;
};
