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
    const Connect made = connectOn(c.library, [&] {
      if (c.folders) ZK5_FolderWindow::requireLibraryItems();
    });
    EXPECT_EQ(made.connected, c.connected);
    // A refused connection ends the shell's start with code 2.
    EXPECT_EQ(made.raised, c.connected != 0 ? 0 : 2);
    if (c.connected == 0) {
      EXPECT_NE(made.refusal.find("lacks panel 1004"), std::string::npos) << made.refusal;
    }
  }
}

}  // namespace
