// What the folders' tests share: resources of a chosen kind and state on test nodes, a folder of the
// application kind on panel 1004 whose window works on a clone of the folder's criteria, and a
// fixture on the product's own window library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../core/core_test_support.hpp"
#include "../ui/ui_test_support.hpp"
#include "ZK5SHCNR.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHWAF.hpp"
#include "ZK5SHWLS.hpp"

namespace foldertest {

using coretest::TestNode;
using coretest::TestResource;

// An element whose title the test may set.
class TitledElement : public ZK5_FolderElement {
 public:
  TitledElement(ZK5_Model* object, const std::string& title) : ZK5_FolderElement(object), title_(title) {}
  ZK5_String title() override { return title_.empty() ? ZK5_FolderElement::title() : ZK5_String(title_.c_str()); }

 private:
  std::string title_;
};

// A resource whose kind, processor, state and use the test sets; its element is the base element.
class KindResource : public TestResource {
 public:
  KindResource(ZK5_ResourceOwner* node, const char* name, uint16_t type = 3) : TestResource(node, name), type_(type) {}
  uint16_t typeCode() const override { return type_; }
  uint16_t processorType() const override { return processor; }
  uint16_t cardNumber() const override { return card; }
  uint16_t isQELResource() const override { return qel; }
  uint16_t isPLXMResource() const override { return plxm; }
  uint32_t isActive() const override { return state & 1; }
  uint32_t stateBit1() const override { return state & 2; }
  uint32_t stateBit2() const override { return state & 4; }
  uint32_t stateBit3() const override { return state & 8; }
  int16_t isInUse() override { return inUse; }
  ZK5_Object* createFolderElement() override { return new TitledElement(this, title); }
  std::string title;

  uint16_t processor = 0;
  uint16_t card = 0;
  uint16_t qel = 1;
  uint16_t plxm = 0;
  uint16_t state = 0;
  int16_t inUse = 0;

 private:
  uint16_t type_;
};

class TestFolderWindow : public ZK5_FolderWindow {
 public:
  TestFolderWindow(ZK5_Folder* folder, uint16_t panel, uint16_t kind) : ZK5_FolderWindow(folder), panel_(panel), kind_(kind) {}
  uint16_t panelNumber() override { return panel_; }
  uint16_t folderKind() override { return kind_; }
  ZK5_String title() override { return ZK5_String("Applications"); }

 private:
  uint16_t panel_;
  uint16_t kind_;
};

// An application folder: its windows open on panel 1004, container 0x101.
class TestFolder : public ZK5_Folder {
 public:
  explicit TestFolder(ZK5_ResourceOwner* node, uint16_t panel = 1004, uint16_t kind = 0x101)
      : node_(node), panel_(panel), kind_(kind) {}
  ZK5_FolderWindow* createFolderWindow() override { return new TestFolderWindow(this, panel_, kind_); }
  ZK5_IncludeCriteria* createIncludeCriteria() override { return new ZK5_ApplicationIncludeCriteria(node_); }

 private:
  ZK5_ResourceOwner* node_;
  uint16_t panel_;
  uint16_t kind_;
};

// The records a container holds, as the server keeps them.
inline const std::vector<zk5ui::Item>& records(ZK5_FolderWindow& window, uint16_t container = 0x101) {
  return uitest::panel(window.windowId()).control(container)->items;
}

// Insert actions and their record counts, drops and their accepted pairs.
class ContainerLog : public zk5ui::Observer {
 public:
  ContainerLog() { uitest::server().addObserver(this); }
  ~ContainerLog() override { uitest::server().removeObserver(this); }
  ContainerLog(const ContainerLog&) = delete;
  ContainerLog& operator=(const ContainerLog&) = delete;
  void recordsSent(const zk5ui::Instance&, const zk5ui::Control&, size_t count) override { batches.push_back(count); }
  void dropCompleted(const zk5ui::Instance&, const zk5ui::Control&, const DropPairs& pairs) override {
    drops.push_back(pairs);
  }
  void itemsCleared(const zk5ui::Instance&, const zk5ui::Control&) override { ++clears; }
  void containerAction(const zk5ui::Instance&, const zk5ui::Control&) override { ++actions11; }
  void statusSet(const zk5ui::Instance&, uint16_t, uint16_t, const std::string& text) override { statuses.push_back(text); }
  std::vector<size_t> batches;
  std::vector<DropPairs> drops;
  std::vector<std::string> statuses;
  int clears = 0;
  int actions11 = 0;
};

class FolderTest : public uitest::UiTest {
 protected:
  ~FolderTest() noexcept override = default;  // members may raise as they end
  void SetUp() override {
    uitest::UiTest::SetUp();
    setenv("ZK5_UI_LIBRARY", ZK5_TEST_SOURCE_DIR "/platform/ui/library", 1);
    ZK5_WindowListManager::resetForTests();
    ZK5_WindowListManager::install();
    ZK5_setCurrentNodeSource(nullptr);
    mainReceiver();
  }
  void TearDown() override {
    closeWindows();
    ZK5_deleteQueuedObjects();
    ZK5_WindowListManager::resetForTests();
    ZK5_setCurrentNodeSource(nullptr);
    uitest::UiTest::TearDown();
  }

  // Each window closes as the operator would close it, leaving the folder's list.
  void closeWindows() { closeWindowsOf(folder); }
  static void closeWindowsOf(ZK5_Model& model) {
    std::vector<ZK5_WindowBase*> open;
    for (ZK5_WindowBase* w = model.windowList().first(); w != nullptr; w = model.windowList().next()) open.push_back(w);
    for (ZK5_WindowBase* w : open) static_cast<ZK5_Window*>(w)->close();
  }

  KindResource& add(const char* name, uint16_t type = 3) {
    resources.push_back(std::make_unique<KindResource>(&node, name, type));
    return *resources.back();
  }
  // Opens a window of the folder and adds the given resources through one notification.
  ZK5_FolderWindow& openWith(const std::vector<KindResource*>& shown) {
    folder.openFolderWindow(nullptr);
    auto* window = static_cast<ZK5_FolderWindow*>(folder.windowList().last());
    ZK5_ResourceList list;
    for (KindResource* r : shown) (void)list.append(r);
    (void)window->objectsAdded(&list);
    return *window;
  }

  TestNode node{"TESTNODE"};
  TestFolder folder{&node};
  std::vector<std::unique_ptr<KindResource>> resources;
};

}  // namespace foldertest
