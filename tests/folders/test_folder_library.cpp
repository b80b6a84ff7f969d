// The folders' panels and texts are part of what the window library is checked for at connect:
// a library without them is refused before any folder opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../ui/ui_test_support.hpp"
#include "ZK5SHFLW.hpp"

namespace {

using namespace uitest;

using FolderLibrary = UiTest;

TEST_F(FolderLibrary, ALibraryWithoutTheFoldersPanelsIsRefusedAtConnect) {
  // The test library without its folders file.
  const std::filesystem::path framework = dir / "framework-library";
  std::filesystem::create_directories(framework);
  for (const auto& file : std::filesystem::directory_iterator(ZK5_TEST_SOURCE_DIR "/tests/ui/library"))
    if (file.path().filename() != "folders.zui") std::filesystem::copy_file(file.path(), framework / file.path().filename());
  struct Case {
    std::string library;
    bool folders;
    int connected;
  } cases[] = {
      {framework.string(), false, 1},                          // the framework's own needs only
      {framework.string(), true, 0},                           // lacks panels 1004 to 1009
      {ZK5_TEST_SOURCE_DIR "/platform/ui/library", true, 1},   // the product's library has them
      {ZK5_TEST_SOURCE_DIR "/tests/ui/library", true, 1},      // and so has the test library
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library + std::string(c.folders ? " with the folders" : ""));
    ZK5_UIConnection::resetForTests();
    zk5ui::stopFrontEnds();
    server().reset();
    setenv("ZK5_UI_LIBRARY", c.library.c_str(), 1);
    if (c.folders) ZK5_FolderWindow::requireLibraryItems();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TestWindow window(kEmptyPanel);
    // A refused connection ends the shell's start with code 2.
    const uint16_t raised = excp_handle([&] { window.open(); });
    (void)testing::internal::GetCapturedStdout();
    const std::string refusal = testing::internal::GetCapturedStderr();
    ZK5_UIConnection* connection = ZK5_Window::globalUIConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->isConnected(), c.connected);
    EXPECT_EQ(raised, c.connected != 0 ? 0 : 2);
    if (c.connected == 0) {
      EXPECT_NE(refusal.find("lacks panel 1004"), std::string::npos) << refusal;
    }
    ZK5_ErrorManager::clear();
  }
}

}  // namespace
