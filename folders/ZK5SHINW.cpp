/*
 * Include windows let the user edit a folder's include criteria. Each fill method copies one part
 * of the criteria into a control and the matching save method copies it back; the window of each
 * kind strings together the pairs that it has controls for. The criteria are the window's model
 * and change only on saving, after which their owner is told. Nodes travel through the list box as
 * pointers on its items, and processor cards as computed item numbers. At the end, a settings page
 * is made from the folder's own criteria.
 */
#include "ZK5SHINW.hpp"

#include <vector>

#include "ZK5SHFOL.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLinePatternRefused = 60;
constexpr uint32_t kLineNoNodeKnown = 110;

}  // namespace

ZK5_IncludeWindow::~ZK5_IncludeWindow() = default;

// Gives null when the model is missing or of another type, which is why the fill and save methods
// test the result.
ZK5_IncludeCriteria* ZK5_IncludeWindow::criteria() const { return dynamic_cast<ZK5_IncludeCriteria*>(model()); }

// The order matters: the owner is told after saving, so that it finds the new values, and the
// window closes last because the steps before it still use its controls and model.
void ZK5_IncludeWindow::onCommand165() {
  saveWindow();
  if (ZK5_IncludeCriteria* edited = criteria()) edited->notifyOwner();
  close();
}

// ---- Name pattern ---------------------------------------------------------------------------------

void ZK5_IncludeWindow::fillNamePattern() {
  ZK5_IncludeCriteria* shown = criteria();
  if (shown == nullptr) return;
  ZK5_String pattern = shown->namePattern();
  setControlText(pattern, kPattern, 0);
}

void ZK5_IncludeWindow::saveNamePattern() {
  ZK5_IncludeCriteria* edited = criteria();
  if (edited == nullptr) return;
  ZK5_String pattern;
  // The text is stored as typed; checking it is left to validateNamePattern.
  getControlText(pattern, kPattern, 0);
  edited->setNamePattern(pattern);
}

ZK5_ReturnCode ZK5_IncludeWindow::validateNamePattern() {
  ZK5_String pattern;
  getControlText(pattern, kPattern, 0);
  // An empty pattern is saved empty and accepts every name.
  if (pattern.length() == 0 || !pattern.failsNameCheck()) return ZK5_ReturnCode();
  // The error is returned, not shown here. Window and control ids tie it to the pattern field.
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHINW"), kLinePatternRefused);
  rc.setMessageNumber(ZK5_message("valueNotValid"));
  rc.setWindowId(windowId());
  rc.setControlId(kPattern);
  return rc;
}

// ---- Nodes ----------------------------------------------------------------------------------------

void ZK5_IncludeWindow::fillNodeList() {
  ZK5_IncludeCriteria* shown = criteria();
  if (shown == nullptr) return;
  // Criteria without a node take in the current node here, so that node becomes the one to
  // preselect.
  ZK5_List<ZK5_ResourceOwner>& chosen = shown->nodes();
  // Chosen and known nodes are matched by display name, not by pointer.
  std::vector<ZK5_String> chosenNames;
  for (ZK5_ResourceOwner* node = chosen.first(); node != nullptr; node = chosen.next())
    chosenNames.push_back(node->displayName());

  // Asked first, so that a panel without the list raises before any item is made.
  (void)controlFor(kNodes, __LINE__);
  ZK5_List<ZK5_ResourceOwner> known;
  // The node folder's list, as the copy and move dialogs offer it.
  ZK5_listedNodes(known);
  ZK5_List<ZK5_ListBoxItem> items;  // the list box takes them over
  // The list box takes over the items, so their pointers are kept here, in list order, for the
  // selection that follows.
  std::vector<ZK5_ListBoxItem*> made;
  for (ZK5_ResourceOwner* node = known.first(); node != nullptr; node = known.next()) {
    auto* item = new ZK5_ListBoxItem(node->displayName());
    // saveNode reads the node back from this field.
    item->extra = node;
    items.toLast();
    (void)items.append(item);
    made.push_back(item);
  }
  // The items must be in the list box before any of them can be selected.
  setItems(items, kNodes, 0);

  bool anySelected = false;
  // Several nodes can be selected: with A, B and C known and B and C chosen, both B and C are
  // marked. Leaving the inner loop at the first match selects an item once even if two chosen
  // nodes share a name.
  for (ZK5_ListBoxItem* item : made) {
    for (const ZK5_String& name : chosenNames) {
      if (item->row.text() != name) continue;
      selectControlObject(kNodes, *item);
      anySelected = true;
      break;
    }
  }
  if (anySelected) return;
  // When no chosen name is known, the first item is selected instead. The error below is left for
  // an empty list.
  if (!made.empty()) {
    selectControlObject(kNodes, *made.front());
    return;
  }
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHINW"), kLineNoNodeKnown);
  rc.setMessageNumber(ZK5_message("noNodeKnown"));
  (void)rc.show();
}

void ZK5_IncludeWindow::saveNode() {
  ZK5_IncludeCriteria* edited = criteria();
  if (edited == nullptr) return;
  ZK5_List<ZK5_ListBoxItem> selected;  // the list box's own items
  selectedItems(selected, kNodes, 0);
  ZK5_List<ZK5_ResourceOwner> nodes;
  for (ZK5_ListBoxItem* item = selected.first(); item != nullptr; item = selected.next()) {
    // An item that carries no node is skipped, so no null gets into the criteria. With nothing
    // selected the criteria receive an empty list, which nodes() later fills with the current
    // node.
    if (item->extra == nullptr) continue;
    nodes.toLast();
    (void)nodes.append(static_cast<ZK5_ResourceOwner*>(item->extra));
  }
  (void)edited->setNodes(nodes);
}

// ---- Processor list -------------------------------------------------------------------------------

void ZK5_IncludeWindow::fillValueList() {
  // This local item only carries the id of the entry to remove. The removal comes before the
  // criteria test, so it happens even without criteria.
  ZK5_ListBoxItem removed;
  removed.id = kRemovedItem;
  (void)removeItem(kProcessors, &removed);
  ZK5_IncludeCriteria* shown = criteria();
  if (shown == nullptr) return;
  if (shown->processorChoice() == 0) {
    selectControlItem(kProcessors, kOwnProcessor, 0);
    return;
  }
  // Card n sits at kFirstCard plus n times kCardStep, so card 0 is kFirstCard itself. A number
  // above kLastCard selects nothing.
  const uint16_t card = shown->cardNumber();
  if (card <= kLastCard) selectControlItem(kProcessors, static_cast<uint16_t>(kFirstCard + kCardStep * card), 0);
}

void ZK5_IncludeWindow::saveValueList() {
  ZK5_IncludeCriteria* edited = criteria();
  if (edited == nullptr) return;
  // Starting at 0 makes a control that delivers no value count as the own processor.
  uint16_t shown = 0;
  readControl(&shown, kProcessors, 0);
  if (shown == 0 || shown == kOwnProcessor) {
    // The card number keeps its old value here; matching ignores it for every processor type but
    // 1.
    edited->setProcessorChoice(0);
    return;
  }
  // The reverse of fillValueList: the item kFirstCard + 2 * kCardStep gives card 2 again. The
  // remainder test refuses numbers that fall between two card items.
  const uint16_t lastCardItem = kFirstCard + kCardStep * kLastCard;
  // An item the list does not offer as a card changes nothing.
  if (shown < kFirstCard || shown > lastCardItem || (shown - kFirstCard) % kCardStep != 0) return;
  edited->setProcessorChoice(1);
  edited->setCardNumber(static_cast<uint16_t>((shown - kFirstCard) / kCardStep));
}

// ---- Name scope -----------------------------------------------------------------------------------

void ZK5_IncludeWindow::fillScope() {
  ZK5_IncludeCriteria* shown = criteria();
  if (shown == nullptr) return;
  // System and other flags of 1,0 select kSystemNamesOnly, and 1,1 selects kAllNames. Both 0,1 and
  // 0,0 select kOtherNamesOnly, so saving an untouched 0,0 turns it into 0,1.
  uint16_t button = kOtherNamesOnly;
  if (shown->includeSystemNames() != 0) button = shown->includeOtherNames() != 0 ? kAllNames : kSystemNamesOnly;
  selectControlItem(kScope, button, 0);
}

void ZK5_IncludeWindow::saveScope() {
  ZK5_IncludeCriteria* edited = criteria();
  if (edited == nullptr) return;
  struct Scope {
    uint16_t button;
    uint16_t systemNames;
    uint16_t otherNames;
  };
  // Each button is asked for its state and a set one writes both flags. If none is set, the flags
  // stay as they were.
  for (const Scope& scope : {Scope{kSystemNamesOnly, 1, 0}, Scope{kOtherNamesOnly, 0, 1}, Scope{kAllNames, 1, 1}}) {
    uint16_t state = 0;
    getControlState(state, kScope, scope.button);
    if (state == 0) continue;
    edited->setIncludeSystemNames(scope.systemNames);
    edited->setIncludeOtherNames(scope.otherNames);
  }
}

// ---- Check boxes ----------------------------------------------------------------------------------

void ZK5_IncludeWindow::fillCheckBoxes(const CheckBoxes& boxes) {
  // The second half of each pair points at the flag inside the criteria, so the value is read at
  // this moment.
  for (const auto& [box, flag] : boxes) setControlValue(*flag, box, 0);
}

void ZK5_IncludeWindow::saveCheckBoxes(const CheckBoxes& boxes) {
  for (const auto& [box, flag] : boxes) {
    // Any state other than 0 is stored as 1, and a control that delivers nothing as 0.
    uint16_t state = 0;
    getControlState(state, box, 0);
    *flag = state != 0 ? 1 : 0;
  }
}

namespace {

using Boxes = std::vector<std::pair<uint16_t, uint16_t*>>;

// Each kind's boxes in the order its window loads and saves them.
Boxes dataBoxes(ZK5_DataIncludeCriteria& c) {
  // The pointers lead into the criteria object, so the list must not outlive it. The callers build
  // it anew for each load or save.
  return {{251, &c.includeDatabases}, {252, &c.includeTables}, {253, &c.includeQueues}};
}

// Box numbers have a meaning only within one kind: 252 stands for tables in the data window but
// for PLXM resources here.
Boxes deviceBoxes(ZK5_DeviceIncludeCriteria& c) {
  return {{251, &c.includePrinters}, {253, &c.includeDevices}, {252, &c.includePLXMResources}, {254, &c.includeLines}};
}

Boxes editorBoxes(ZK5_QELResourceEditorIncludeCriteria& c) {
  return {{251, &c.includeAliasNames},   {252, &c.includeCommunications}, {253, &c.includeCommunicationAccesses},
          {254, &c.includeGroups},       {255, &c.includeMessages},       {256, &c.includeRemotes},
          {257, &c.includeUserInterfaces}};
}

}  // namespace

// ---- Kinds ----------------------------------------------------------------------------------------

void ZK5_ApplicationIncludeWindowFSAPIN01::loadWindow() {
  fillNamePattern();
  fillNodeList();
  fillValueList();
  fillScope();
}

void ZK5_ApplicationIncludeWindowFSAPIN01::saveWindow() {
  saveNode();
  saveValueList();
  saveScope();
  saveNamePattern();
}

// This window has no step for the processor list in loading or saving, so processor choice and
// card number of data criteria pass through it unchanged.
void ZK5_DataIncludeWindowFSDAIN01::loadWindow() {
  fillNamePattern();
  fillNodeList();
  fillScope();
  // If the criteria are missing or of another kind, the cast gives null and the boxes are left
  // alone.
  if (auto* shown = dynamic_cast<ZK5_DataIncludeCriteria*>(criteria())) fillCheckBoxes(dataBoxes(*shown));
}

void ZK5_DataIncludeWindowFSDAIN01::saveWindow() {
  saveNode();
  saveScope();
  if (auto* edited = dynamic_cast<ZK5_DataIncludeCriteria*>(criteria())) saveCheckBoxes(dataBoxes(*edited));
  saveNamePattern();
}

void ZK5_DeviceIncludeWindowFSDVIN01::loadWindow() {
  fillNamePattern();
  fillNodeList();
  fillValueList();
  fillScope();
  if (auto* shown = dynamic_cast<ZK5_DeviceIncludeCriteria*>(criteria())) fillCheckBoxes(deviceBoxes(*shown));
}

void ZK5_DeviceIncludeWindowFSDVIN01::saveWindow() {
  saveNode();
  saveValueList();
  saveScope();
  // Loading and saving take their pairs from the same function, so a box is written back to the
  // flag it was filled from.
  if (auto* edited = dynamic_cast<ZK5_DeviceIncludeCriteria*>(criteria())) saveCheckBoxes(deviceBoxes(*edited));
  saveNamePattern();
}


void ZK5_QELResourceEditorIncludeWindowFSREIN01::loadWindow() {
  fillNamePattern();
  fillNodeList();
  fillValueList();
  fillScope();
  if (auto* shown = dynamic_cast<ZK5_QELResourceEditorIncludeCriteria*>(criteria())) fillCheckBoxes(editorBoxes(*shown));
}

void ZK5_QELResourceEditorIncludeWindowFSREIN01::saveWindow() {
  saveNode();
  saveValueList();
  saveScope();
  // A new flag for this kind needs an entry in editorBoxes only; loading and saving both pick it
  // up from there.
  if (auto* edited = dynamic_cast<ZK5_QELResourceEditorIncludeCriteria*>(criteria())) saveCheckBoxes(editorBoxes(*edited));
  saveNamePattern();
}

// ---- Settings page --------------------------------------------------------------------------------

ZK5_PageWindow* ZK5_createIncludePage(ZK5_Folder& folder, uint16_t pageId) {
  // Null tells the caller that there is no page: for another page id, for a folder without
  // criteria, or for a kind without a suitable window.
  if (pageId != ZK5_IncludeWindow::kPageId) return nullptr;
  // The page edits the folder's own criteria, which are created here if this is the first request
  // for them.
  ZK5_IncludeCriteria* criteria = folder.folderCriteria();
  if (criteria == nullptr) return nullptr;
  ZK5_Window* window = criteria->createIncludeWindow();
  if (window == nullptr) return nullptr;
  auto* page = dynamic_cast<ZK5_PageWindow*>(window);
  // A window that is not a page would be lost to the caller, so it is deleted here. A page that is
  // returned is left to the caller.
  if (page == nullptr) delete window;
  return page;
}
