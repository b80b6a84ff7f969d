// Folder window: shows the objects of a folder as the records of one container, one folder element
// per record. It keeps its elements in the order they were added, indexed by record id and by
// resource serial; tests each announced object with its own copy of the folder's include criteria;
// and loads its content from the folder's nodes. The kinds supply panel, folder kind and commands.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ZK5SHFLE.hpp"
#include "ZK5SHLRQ.hpp"

class ZK5_ContainerControl;
class ZK5_Folder;
class ZK5_IncludeCriteria;
class ZK5_ResourceList;

class ZK5_FolderWindow : public ZK5_FolderElement {
 public:
  explicit ZK5_FolderWindow(ZK5_Folder* folder);
  ~ZK5_FolderWindow() override;
  // The folders' panels, labels and messages, made part of what the window library is checked for.
  static void requireLibraryItems();

  ZK5_String className() const override;
  ZK5_ReturnCode objectAdded(ZK5_Object* object) override;
  ZK5_ReturnCode objectAddedChecked(ZK5_Object* object) override;
  ZK5_ReturnCode objectsAdded(ZK5_Object* objects) override;
  ZK5_ReturnCode objectChanged(ZK5_Object* object) override;
  ZK5_ReturnCode objectsChanged(ZK5_Object* objects) override;
  ZK5_ReturnCode objectReshown(ZK5_Object* object) override;
  ZK5_ReturnCode objectsReshown(ZK5_Object* objects) override;
  ZK5_ReturnCode objectsAddedCreating(ZK5_Object* objects, ZK5_Object* requester) override;
  // A node entity has re-read its resources for this window.
  void hook14() override;
  void refresh() override;
  void loadWindow() override;
  ZK5_Control* containerControl() override;
  void setContainerControl(ZK5_Control* control) override;
  ZK5_Window* asFolderWindow() override { return this; }
  uint16_t typeNumber() override { return 1002; }
  const uint16_t* menuItems() override;
  void includeCriteriaChanged() override;
  ZK5_IncludeCriteria* includeCriteria() override;
  // Works on criteria that stay their owner's: the window neither clones nor frees them.
  void useCriteria(ZK5_IncludeCriteria* criteria);
  ZK5_ReturnCode dropObjects(ZK5_ContainerRecordList* drop) override;
  // A new resource from the template (freed afterwards unless the template manager keeps it),
  // named for the node, copied under the name the operator gives to the nodes of the criteria.
  ZK5_ReturnCode createFromTemplate(ZK5_Resource* made);
  void selectView() override { viewFlag_ = 0; }
  // The id under which the kind's panel holds its container.
  virtual uint16_t folderKind() = 0;
  virtual void sendAction11();

  // ---- The folder menu (ZK5SHFCM): every kind window binds these first, then its own ----
  static constexpr uint16_t kSelectedMenu = 5090;
  static constexpr uint16_t kSortCommand = 5053;
  static constexpr uint16_t kIncludeCommand = 5054;
  void initWindow() override;
  // Flag-2 event of pull-down 5090: its items, nested ones too, are enabled when every selected
  // element lists them; with nothing selected all are disabled.
  void updateMenuStates();
  // Flag-2 event of pull-down 5030: deleting the selected records is enabled only while records
  // are selected and each shows a resource.
  void updateEditMenuStates();
  // The open commands over the selected records: a raise 1 ends them quietly.
  void onCommand5092(void* argument) override;
  void onCommand5093(void* argument) override;
  void onCommand5094() override;
  // Kinds may replace these; the menu bindings reach the replacement.
  virtual void find();
  virtual void deselectAll();
  virtual void selectAll();
  virtual void deleteSelected();
  virtual void openSortWindow();
  virtual void openIncludeWindow();
  virtual void copySelected();
  virtual void moveSelected();
  virtual void startSelected();
  virtual void stopSelected();
  virtual void haltSelected();

  ZK5_Folder* folder() const { return folder_; }
  ZK5_FolderElement* elementOfRecord(uint16_t recordId);
  void elementsOfRecords(ZK5_List<uint16_t>& recordIds, ZK5_List<ZK5_FolderElement>& elements);
  ZK5_FolderElement* elementForResource(ZK5_Resource& resource);
  ZK5_FolderElement* elementForObject(ZK5_Object* object);
  // Takes the element of the record id out of the list (not deleted); 1 when there was one.
  uint16_t removeElement(uint16_t recordId);
  // Appends an element (the window owns it).
  void appendElement(ZK5_FolderElement* element);
  // The container gave the element its record id.
  void recordIdAssigned(ZK5_FolderElement* element);
  uint32_t elementCount() const { return liveElements_; }
  // The elements in order, as the container takes them.
  void elementList(ZK5_List<ZK5_Object>& list);
  std::vector<ZK5_FolderElement*> elementsInOrder() const;
  uint16_t isBusy() const { return busy_; }
  void setBusy() { busy_ = 1; }
  void clearBusy() { busy_ = 0; }
  uint16_t isViewFlagSet() const { return viewFlag_; }
  ZK5_ContainerControl* container() const { return container_; }
  // The link under which the nodes answer this window's reads; cancelled when the window goes.
  const ZK5_RequesterLink& requesterLink() const { return self_; }

 protected:
  // A record's element made by a load, before its record is built.
  virtual void elementMade(ZK5_FolderElement&) {}
  // Does the object belong in the window (its criteria exist and match it)?
  bool belongs(ZK5_Object* object);
  void deleteElements();

 private:
  // Adds the object's element (or rebuilds the record of the one it has); new elements go to
  // `made` when given, else straight to the container.
  void addOrRebuild(ZK5_Object* object, std::vector<ZK5_FolderElement*>* made);
  void insertMade(const std::vector<ZK5_FolderElement*>& made);
  bool holds(const ZK5_FolderElement* element) const;
  void indexRecord(ZK5_FolderElement* element);
  // Closes the gaps that removals left, once they are as many as the elements.
  void compactIfSparse();
  void reportPending(uint16_t messageNumber);
  // The selected records' elements, in selection order.
  std::vector<ZK5_FolderElement*> selectedElements();
  void openSelected(void (*openOne)(ZK5_FolderWindow& window, ZK5_FolderElement& element));
  void runOnSelected(ZK5_ReturnCode (ZK5_Resource::*operation)());
  void selectedResources(ZK5_ResourceList& resources);
  void openTransferDialog(bool move);
  static uint32_t serialOf(ZK5_FolderElement* element);

  // A reload frees and makes every element again: the list and the record index are flat, so
  // that an element costs no allocation of its own in them and a folder of many thousand
  // elements is walked in order of memory.
  std::vector<ZK5_FolderElement*> elements_;  // in the order added; null where one was taken out
  uint32_t liveElements_ = 0;
  // By record id (16-bit): the element's slot + 1, 0 for none; made with the first record id.
  std::vector<uint32_t> recordSlots_;
  std::unordered_map<uint32_t, ZK5_FolderElement*> bySerial_;
  ZK5_IncludeCriteria* criteria_ = nullptr;
  bool ownsCriteria_ = false;
  ZK5_Folder* folder_;
  uint16_t busy_ = 0;
  ZK5_ContainerControl* container_ = nullptr;
  uint16_t viewFlag_ = 1;
  ZK5_RequesterLink self_;
};
