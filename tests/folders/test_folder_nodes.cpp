// A folder on node entities: the folder is each node's observer once, however many of its windows
// show the node, and a window whose criteria name another node makes the folder that node's
// observer too; a window opened within the hour shows what the node holds without asking the
// environment again.
#include <gtest/gtest.h>

#include "../core/test_list_support.hpp"
#include "ZK5CLS06.h"
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;

class FolderOnNodes : public FolderTest {
 protected:
  ~FolderOnNodes() noexcept override = default;
  void TearDown() override {
    std::vector<ZK5_WindowBase*> open;
    for (ZK5_WindowBase* w = onNodes.windowList().first(); w != nullptr; w = onNodes.windowList().next()) open.push_back(w);
    for (ZK5_WindowBase* w : open) static_cast<ZK5_Window*>(w)->close();
    FolderTest::TearDown();
  }
  static size_t timesObserved(ZK5_NodeEntity& entity, ZK5_Object* observer) {
    size_t count = 0;
    ZK5_List<ZK5_Object>& observers = entity.observers();
    for (ZK5_Object* o = observers.first(); o != nullptr; o = observers.next()) count += o == observer ? 1 : 0;
    return count;
  }

  ZK5_NodeEntity first{0, 0, ZK5_String("FIRST"), nullptr};
  ZK5_NodeEntity second{0, 0, ZK5_String("SECOND"), nullptr};
  TestFolder onNodes{&first};
};

TEST_F(FolderOnNodes, TheFolderIsEachNodesObserverOnceAndANewNodeOfAWindowRegistersIt) {
  onNodes.openFolderWindow(nullptr);
  onNodes.openFolderWindow(nullptr);
  ASSERT_EQ(onNodes.windowList().count(), 2u);
  EXPECT_EQ(timesObserved(first, &onNodes), 1u) << "one registration for two windows";
  EXPECT_EQ(timesObserved(second, &onNodes), 0u);
  EXPECT_EQ(pendingErrors(), 0u);

  auto* window = static_cast<ZK5_FolderWindow*>(onNodes.windowList().last());
  ZK5_NodeList nodes;
  (void)nodes.append(&second);
  ASSERT_EQ(window->includeCriteria()->setNodes(nodes).errorCount(), 0u);
  window->includeCriteriaChanged();
  EXPECT_EQ(timesObserved(second, &onNodes), 1u) << "the window's new node tells the folder";
  EXPECT_EQ(timesObserved(first, &onNodes), 1u);
  window->includeCriteriaChanged();
  EXPECT_EQ(timesObserved(second, &onNodes), 1u) << "and only once";
  EXPECT_NE(uitest::panel(window->windowId()).title.find("SECOND"), std::string::npos);
  EXPECT_EQ(pendingErrors(), 0u);
}

// The demo node's applications, each shown by a base element.
class ShownApplication : public listtest::KindResource<3> {
 public:
  using listtest::KindResource<3>::KindResource;
  ZK5_Object* createFolderElement() override { return new ZK5_FolderElement(this); }
};

class FolderOnDemoNode : public FolderOnNodes {
 protected:
  ~FolderOnDemoNode() noexcept override = default;
  void SetUp() override {
    FolderOnNodes::SetUp();
    listtest::registerKind<3, ShownApplication>();
    (void)onDemo.resourceTypes().append(ZK5_NodeEntity::typeObject(3));
  }
  void TearDown() override {
    std::vector<ZK5_WindowBase*> open;
    for (ZK5_WindowBase* w = onDemo.windowList().first(); w != nullptr; w = onDemo.windowList().next()) open.push_back(w);
    for (ZK5_WindowBase* w : open) static_cast<ZK5_Window*>(w)->close();
    FolderOnNodes::TearDown();
    std::vector<ZK5_Resource*> held;
    demo.resourceTree().forEach([&](ZK5_Resource** slot) {
      held.push_back(*slot);
      return true;
    });
    demo.applicationTree().clear();
    demo.resourceTree().clear();
    for (ZK5_Resource* resource : held) delete resource;
  }
  // Opens a window and runs the loop until the environment has nothing more to say; answers the
  // window's record count and how many list requests went out.
  std::pair<size_t, size_t> openAndCount() {
    ZK5_envClearJournal();
    ZK5_FolderWindow* window = nullptr;
    // A loop of its own each time: a stopped loop does not run again.
    ZK5_Receiver loop(1000);
    uitest::Operator op(&loop);
    op.then([&] {
        onDemo.openFolderWindow(nullptr);
        window = static_cast<ZK5_FolderWindow*>(onDemo.windowList().last());
      })
        .tick()
        .tick();
    EXPECT_EQ(excp_handle([&] { loop.run(); }), 0);
    EXPECT_TRUE(op.done());
    size_t lists = 0;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) lists += call.service == "ZK5_UTIL2" ? 1 : 0;
    // The list's follow-up job reads the card's run-time states, which the demo node's card does
    // not answer: not the folder's concern.
    ZK5_ErrorManager::clear();
    return {window != nullptr ? records(*window).size() : 0, lists};
  }

  ZK5_NodeEntity demo{0, 0, ZK5_String("DEMO01"), nullptr};
  TestFolder onDemo{&demo};
};

TEST_F(FolderOnDemoNode, AWindowWithinTheHourShowsTheHeldResourcesAndOneAfterItReadsThemAgain) {
  const auto [firstRecords, firstLists] = openAndCount();
  ASSERT_GT(firstRecords, 0u) << "the demo node's applications";
  EXPECT_GE(firstLists, 1u) << "a node that holds nothing yet is listed";

  ZK5_clockAdvance(1800 * 1000);
  const auto [heldRecords, heldLists] = openAndCount();
  EXPECT_EQ(heldRecords, firstRecords) << "what the node holds, at once";
  EXPECT_EQ(heldLists, 0u) << "no request within the hour";

  ZK5_clockAdvance(1900 * 1000);  // past the hour since the list
  const auto [againRecords, againLists] = openAndCount();
  EXPECT_EQ(againRecords, firstRecords);
  EXPECT_GE(againLists, 1u) << "after the hour the node is read again";
  EXPECT_EQ(pendingErrors(), 0u);
}

TEST_F(FolderOnDemoNode, AnOpenWhoseListFailsIsReportedWith1688AndTheWindowStaysInTheList) {
  ZK5_envInjectFault("ZK5_UTIL2", 951, 0, 1);
  testing::internal::CaptureStdout();
  onDemo.openFolderWindow(nullptr);
  (void)testing::internal::GetCapturedStdout();
  ZK5_envClearFaults();
  EXPECT_EQ(onDemo.windowList().count(), 1u);
  ASSERT_NE(ZK5_ErrorManager::list().count(), 0u);
  std::vector<uint16_t> numbers;
  for (ZK5_ErrorEvent* e = ZK5_ErrorManager::list().first(); e != nullptr; e = ZK5_ErrorManager::list().next()) {
    numbers.push_back(e->messageNumber());
  }
  EXPECT_EQ(numbers.back(), 1688) << "the failed list is shown as the folder's open";
  ZK5_ErrorManager::clear();

  // Without a failure the open reports nothing.
  onDemo.openFolderWindow(nullptr);
  EXPECT_EQ(ZK5_ErrorManager::list().count(), 0u);
}

}  // namespace
