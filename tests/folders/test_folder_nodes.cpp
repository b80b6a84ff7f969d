// A folder on node entities: the folder is each node's observer once, however many of its windows
// show the node, and a window whose criteria name another node makes the folder that node's
// observer too.
#include <gtest/gtest.h>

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

}  // namespace
