// The resource test window of zk5uiscenario (panel TSRES), started with --resources on the node of
// the store: it opens the delete, copy, move and rename dialogs and a notebook with an alias page
// over the node's resources, as the folder commands will, and lists what the node store holds.
//
//   menu 6031  Delete PAY and ORD        menu 6036  Delete ORD
//   menu 6032  Delete PAYROLL            menu 6034  Delete ZK5IRR10
//   menu 6042  ZK5IRR10 shown running (the shell's picture only: stopped meanwhile)
//   menu 6043  The next deletion is refused (its stored definition stays, and so does the rest)
//   menu 6033  The next halt answers 171 menu 6035  The next two deletions of stored definitions fail
//   menu 6037  Copy PAYROLL and PAY      menu 6038  Move PAYROLL and PAY
//   menu 6039  Rename PAYROLL (on its node)  menu 6041  Rename a PAYROLL of no node
//   menu 6040  Stored: list 270 shows the applications and alias names the store holds, read afresh
//   menu 6050  Alias notebook of PAYROLL menu 6051  Alias notebook of ZK5IRR10
//   menu 6052  Alias lists off           menu 6053  Alias lists on
// Control 260 shows what the copy manager was handed ("copy A B to: N M") and how a rename ended
// ("rename RESULT NEWNAME").
#include "resource_window.hpp"

#include <memory>
#include <string>
#include <vector>

#include "ZK5ENVPOST.h"
#include "ZK5SHABB.hpp"
#include "ZK5SHACB.hpp"
#include "ZK5SHLBX.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHQNB.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHTFM.hpp"

namespace {

constexpr uint16_t kResult = 260;
constexpr uint16_t kStored = 270;

// The node entities of the run, the local node's first; the nodes the copy and move dialogs offer.
class ScenarioNodes : public ZK5_Object, public ZK5_KnownNodes {
 public:
  ZK5_List<ZK5_NodeEntity>& knownNodes() override { return nodes; }
  ZK5_List<ZK5_NodeEntity> nodes{true};
};

ScenarioNodes* nodes = nullptr;
ZK5_Window* resultWindow = nullptr;
uint32_t resultSerial = 0;
uint16_t aliasLists = 1;

ZK5_NodeEntity* localNode() { return nodes->nodes.first(); }

ZK5_Resource* named(const char* name) { return localNode()->resourceNamed(ZK5_QELResourceName(name)); }

void showResult(const ZK5_String& text) {
  if (!ZK5_isLiveWindow(resultWindow, resultSerial)) return;
  ZK5_String shown = text;
  resultWindow->setControlText(shown, kResult, 0);
}

void transfer(ZK5_Model*, ZK5_List<ZK5_Resource>& resources, ZK5_List<ZK5_NodeEntity>& targets, ZK5_Window&,
              bool move) {
  ZK5_String text(move ? "move" : "copy");
  for (ZK5_Resource* resource : elementsOf(resources)) text += ZK5_String(" ") + resource->displayName().strip(1);
  text += " to:";
  for (ZK5_NodeEntity* node : elementsOf(targets)) text += ZK5_String(" ") + node->name();
  showResult(text);
}

// The node's resources are deleted with it.
void release(ZK5_NodeEntity& node) { node.deleteResources(); }

// Every kind the stored check and the dialogs reach, read from the store into the node.
void readKinds(ZK5_NodeEntity& node) {
  ZK5_ResourceTypeList types;
  for (uint16_t code : {3, 9}) {
    types.toLast();
    (void)types.append(ZK5_NodeEntity::typeObject(code));
  }
  (void)node.refresh(ZK5_RequesterLink(), 1, {}, types);
}

// A test notebook of one application whose only page is the alias page.
class AliasPage : public ZK5_BAAliasBuildingBlock {
 public:
  using ZK5_BAAliasBuildingBlock::ZK5_BAAliasBuildingBlock;
  uint16_t panelNumber() override { return 2211; }
};

class AliasNotebook : public ZK5_QELResourceNotebook {
 public:
  using ZK5_QELResourceNotebook::ZK5_QELResourceNotebook;
  uint16_t panelNumber() override { return 2210; }
  ZK5_String className() const override { return ZK5_String("AliasNotebookTSALNB"); }
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    return pageId == 252 ? new AliasPage(resource()) : nullptr;
  }
};

class ResourceWindow : public ZK5_Window {
 public:
  using ZK5_Window::ZK5_Window;
  uint16_t panelNumber() override { return 2200; }
  ZK5_String className() const override { return ZK5_String("ResourceWindowTSRES"); }

  void initWindow() override {
    using Handler = ZK5_WindowHandlerOf<ResourceWindow>;
    const struct {
      uint16_t command;
      void (ResourceWindow::*routine)();
    } bindings[] = {
        {6031, &ResourceWindow::deleteAliases},  {6032, &ResourceWindow::deletePayroll},
        {6033, &ResourceWindow::haltAnswers171}, {6034, &ResourceWindow::deleteIrr},
        {6042, &ResourceWindow::irrShownRunning}, {6043, &ResourceWindow::deletionFailsWholly},
        {6035, &ResourceWindow::deletionsFail},  {6036, &ResourceWindow::deleteOrd},
        {6037, &ResourceWindow::copy},           {6038, &ResourceWindow::move},
        {6039, &ResourceWindow::rename},         {6041, &ResourceWindow::renameUnowned},
        {6040, &ResourceWindow::stored},         {6050, &ResourceWindow::payrollNotebook},
        {6051, &ResourceWindow::irrNotebook},  {6052, &ResourceWindow::aliasListsOff},
        {6053, &ResourceWindow::aliasListsOn},   {6010, &ResourceWindow::close},
    };
    for (const auto& b : bindings) {
      Handler handler(this, b.routine, kMenuBarId);
      handler.setEvent(b.command);
      addHandler(handler);
    }
  }

  void deleteAliases() { deleteDialog({"PAY.ZK5NODE", "ORD.ZK5NODE"}); }
  void deleteOrd() { deleteDialog({"ORD.ZK5NODE"}); }
  void deletePayroll() { deleteDialog({"PAYROLL.ZK5NODE"}); }
  void deleteIrr() { deleteDialog({"ZK5IRR10.ZK5NODE"}); }
  void irrShownRunning() {
    if (auto* resource = dynamic_cast<ZK5_QELResource*>(named("ZK5IRR10.ZK5NODE"))) resource->setStateBit(0, true);
  }
  void haltAnswers171() { ZK5_envInjectFault("ZK5_HALT_RES", 171, 0, 1); }
  void deletionsFail() { ZK5_envInjectFault("ZK5_UTIL DEL_CD DISK", 1004, 0, 2); }
  void deletionFailsWholly() { ZK5_envInjectFault("ZK5_UTIL DEL_CD", 1004, 0, 1); }
  void copy() { transferDialog(new ZK5_ResourceCopyWindowSHRSCOPY(nullptr)); }
  void move() { transferDialog(new ZK5_ResourceMoveWindowSHRSMOVE(nullptr)); }
  void rename() { renameDialog(named("PAYROLL.ZK5NODE")); }
  void renameUnowned() {
    unowned_ = std::make_unique<ZK5_ApplicationResource>(nullptr, "PAYROLL.ZK5NODE");
    renameDialog(unowned_.get());
  }
  void stored() {
    ZK5_NodeEntity fresh(0, 0, localNode()->name(), nullptr);
    readKinds(fresh);
    ZK5_List<ZK5_String> texts(true);
    fresh.resourceTree().forEach([&](ZK5_Resource** slot) {
      texts.toLast();
      (void)texts.append(new ZK5_String((*slot)->displayName().strip(1)));
      return true;
    });
    setTexts(texts, kStored, 0);
    release(fresh);
  }
  void payrollNotebook() { notebook("PAYROLL.ZK5NODE"); }
  void irrNotebook() { notebook("ZK5IRR10.ZK5NODE"); }
  void aliasListsOff() { aliasLists = 0; }
  void aliasListsOn() { aliasLists = 1; }

 private:
  void deleteDialog(std::initializer_list<const char*> names) {
    ZK5_List<ZK5_Resource> offered;
    for (const char* name : names) {
      if (ZK5_Resource* resource = named(name)) {
        offered.toLast();
        (void)offered.append(resource);
      }
    }
    auto* dialog = new ZK5_ResourceDeleteWindowSHRSDELE(nullptr);
    dialog->setClosing();
    dialog->setPrompt(ZK5_String("Delete from ") + localNode()->name());
    dialog->setResources(offered);
    (void)dialog->open();
  }
  void transferDialog(ZK5_ResourceTransferWindow* dialog) {
    ZK5_List<ZK5_Resource> offered;
    for (const char* name : {"PAYROLL.ZK5NODE", "PAY.ZK5NODE"}) {
      if (ZK5_Resource* resource = named(name)) {
        offered.toLast();
        (void)offered.append(resource);
      }
    }
    dialog->setClosing();
    dialog->addObjects(offered);
    (void)dialog->open();
  }
  void renameDialog(ZK5_Resource* resource) {
    if (resource == nullptr) return;
    ZK5_ResourceRenameWindowSHRSRNAM dialog(resource, nullptr);
    dialog.setCurrentName(resource->displayName().strip(1));
    dialog.setNewName(resource->displayName().strip(1));
    (void)dialog.open();
    showResult(ZK5_String("rename ") + ZK5_String(dialog.result()) + ZK5_String(" ") + dialog.newName());
  }
  void notebook(const char* name) {
    auto* resource = dynamic_cast<ZK5_QELResource*>(named(name));
    if (resource == nullptr) return;
    auto* window = new AliasNotebook(resource);
    resource->addWindow(window);
    (void)window->open();
  }

  std::unique_ptr<ZK5_ApplicationResource> unowned_;
};

}  // namespace

ZK5_Window* ZK5_scenarioResourceWindow(ZK5_Model* model) {
  ZK5_registerQELResourceTypes();
  nodes = new ScenarioNodes;
  nodes->nodes.append(new ZK5_NodeEntity(0, 0, ZK5_String(ZK5_envNodeName().c_str()), nodes));
  nodes->nodes.toLast();
  nodes->nodes.append(new ZK5_NodeEntity(0, 0, ZK5_String("ZK5NODEB"), nodes));
  readKinds(*localNode());
  ZK5_templateManager()->setNodeEntity(localNode()->link());
  ZK5_WindowFrameworkHooks& hooks = ZK5_windowFrameworkHooks();
  hooks.listedNodes = [](ZK5_List<ZK5_ResourceOwner>& listed) {
    for (ZK5_NodeEntity* node : elementsOf(nodes->nodes)) {
      listed.toLast();
      (void)listed.append(node);
    }
  };
  hooks.transferResources = &transfer;
  hooks.fillAliasLists = [] { return aliasLists; };
  auto* window = new ResourceWindow(model);
  resultWindow = window;
  resultSerial = window->serial();
  return window;
}

void ZK5_scenarioResourcesEnd() {
  if (nodes == nullptr) return;
  for (ZK5_NodeEntity* node : elementsOf(nodes->nodes)) release(*node);
  delete nodes;
  nodes = nullptr;
}
