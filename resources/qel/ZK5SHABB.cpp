#include "ZK5SHABB.hpp"

#include <vector>

#include "ZK5SHANB.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTFM.hpp"

namespace {

bool aliasListsOn() {
  uint16_t (*setting)() = ZK5_windowFrameworkHooks().fillAliasLists;
  return setting == nullptr || setting() != 0;
}

}  // namespace

ZK5_BAAliasBuildingBlock::ZK5_BAAliasBuildingBlock(ZK5_QELResource* resource) : ZK5_QELResourceDiskWindow(resource) {}
ZK5_BAAliasBuildingBlock::~ZK5_BAAliasBuildingBlock() = default;
ZK5_String ZK5_BAAliasBuildingBlock::className() const { return ZK5_String("ZK5_BAAliasBuildingBlock"); }
void ZK5_BAAliasBuildingBlock::initWindow() {}
ZK5_ReturnCode ZK5_BAAliasBuildingBlock::validateWindow() { return ZK5_QELResourceDiskWindow::validateWindow(); }

ZK5_NodeEntity* ZK5_BAAliasBuildingBlock::node() const {
  ZK5_QELResource* edited = resource();
  return edited != nullptr ? dynamic_cast<ZK5_NodeEntity*>(edited->owner()) : nullptr;
}

ZK5_String ZK5_BAAliasBuildingBlock::dialogText() const {
  ZK5_String text;
  if (ZK5_QELResource* edited = resource()) text = edited->displayName().strip(1);
  text += " / ";
  if (ZK5_NodeEntity* owner = node()) text += owner->displayName();
  return text;
}

void ZK5_BAAliasBuildingBlock::loadWindow() {
  ZK5_QELResourceDiskWindow::loadWindow();
  ZK5_NameIncludeCriteria criteria;
  ZK5_List<ZK5_Resource> aliases;
  windowAction5();
  ZK5_QELResource* edited = resource();
  ZK5_NodeEntity* owner = node();
  if (aliasListsOn()) {
    if (edited != nullptr && owner != nullptr) {
      criteria.targetName = edited->displayName();
      (void)owner->aliasNameResources(&criteria, aliases);
    }
    ZK5_List<ZK5_ListBoxItem> rows;
    for (ZK5_Resource* alias : elementsOf(aliases)) {
      auto* row = new ZK5_ListBoxItem(alias->displayName().strip(1));
      row->object = alias;
      rows.toLast();
      (void)rows.append(row);
    }
    setItems(rows, kAliases, 0);  // the list control owns the rows now
  } else {
    for (uint16_t control : {kAliasGroup, kAliases, kDelete, kAdd}) disableControl(control, 0, 0);
  }
  windowAction6();
}

void ZK5_BAAliasBuildingBlock::saveWindow() {
  reload_.reset();
  ZK5_QELResourceDiskWindow::saveWindow();
}

void ZK5_BAAliasBuildingBlock::addAlias() {
  ZK5_NodeEntity* owner = node();
  ZK5_QELResource* edited = resource();
  ZK5_String aliasText;
  {
    ZK5_AliasAddWindowSHRSALIS dialog(nullptr, this);
    dialog.setTitleText(dialogText());
    dialog.setNode(owner);
    (void)dialog.open();
    if (dialog.result() != ZK5_ModalWindow::kCommand162) return;
    aliasText = dialog.aliasText();
  }
  if (aliasText.length() == 0 || edited == nullptr || owner == nullptr) return;
  // What was pending belongs to earlier work: logged, so it is not lost, then dropped.
  ZK5_ErrorManager::logAndClear();
  ZK5_Resource* made = ZK5_templateManager()->createFromTemplate(0, ZK5_AliasNameResource::typeObject());
  if (made == nullptr) return;
  ZK5_ReturnCode rc;
  auto* alias = dynamic_cast<ZK5_AliasNameResource*>(made);
  if (alias == nullptr) {
    delete made;
  } else if (rc.errorCount() == 0) {
    alias->setName(aliasText);
    alias->setOwner(owner);
    alias->setTargetName(edited->displayName());
    (void)owner->addQELResource(alias);
    // An alias the node did not take (its write failed) belongs to nobody.
    if (owner->resourceNamed(alias->getName()) != alias) delete alias;
  } else {
    delete made;
  }
  if (rc.errorCount() != 0) (void)rc.show();
  loadWindow();
}

void ZK5_BAAliasBuildingBlock::deleteAliases() {
  ZK5_List<ZK5_ListBoxItem> rows;
  selectedItems(rows, kAliases, 0);
  if (rows.isEmpty()) return;
  ZK5_NodeEntity* owner = node();
  // The rows' aliases as the node holds them now: one a refresh dropped is not offered.
  ZK5_List<ZK5_Resource> aliases;
  for (ZK5_ListBoxItem* row : elementsOf(rows)) {
    ZK5_Resource* found = owner != nullptr ? owner->resourceNamed(ZK5_AliasName(row->row.column(0))) : nullptr;
    if (found == nullptr || found != row->object) continue;
    aliases.toLast();
    (void)aliases.append(found);
  }
  // Without a model the dialog would never be deleted: it is marked closing, so it goes once closed.
  auto* dialog = new ZK5_ResourceDeleteWindowSHRSDELE(nullptr);
  dialog->setClosing();
  dialog->setPrompt(dialogText());
  dialog->setResources(aliases);
  if (!reload_) reload_ = std::make_unique<ZK5_CloseHandlerOf<ZK5_BAAliasBuildingBlock>>(
                    this, &ZK5_BAAliasBuildingBlock::loadWindow, 0);
  (void)dialog->open();
  // The dialog keeps a copy; it runs only while this page is the page it was made for.
  dialog->setCloseExit(*reload_);
}
