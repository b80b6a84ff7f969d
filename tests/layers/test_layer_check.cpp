// The source tree keeps its layers and its module index; and the check finds each kind of fault,
// planted in a scratch copy of the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "layer_check.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZK5_TEST_SOURCE_DIR;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the next reader opens the file.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Counts line ends, not lines: the result is the number of the last line only when the file ends
// with a newline.
size_t lineCount(const fs::path& file) {
  const std::string text = read(file);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Replaces the one line of the index that holds `mark` (a module row) by `line` ("" drops it).
void replaceIndexLine(const fs::path& root, const std::string& mark, const std::string& line) {
  // The whole index is in memory before it is written back, so the rewrite cannot cut off what is
  // still to be read.
  std::istringstream in(read(root / "docs/MODULES.md"));
  std::string text;
  for (std::string current; std::getline(in, current);) {
    // Each line that holds the mark is replaced, so a mark must be unique. The callers include the
    // bars and backquotes of the first cell, which keeps mentions of the name elsewhere from
    // matching.
    if (current.find(mark) != std::string::npos) {
      if (!line.empty()) text += line + "\n";
    } else {
      text += current + "\n";
    }
  }
  write(root / "docs/MODULES.md", text);
}

std::string indexLine(const fs::path& root, const std::string& mark) {
  std::istringstream in(read(root / "docs/MODULES.md"));
  for (std::string line; std::getline(in, line);) {
    if (line.find(mark) != std::string::npos) return line;
  }
  return "";
}

// The tree's code files, its index and the test files the index names, copied to a folder that is
// removed again.
class ScratchTree {
 public:
  // The process number keeps test processes that run at the same time out of each other's folders;
  // a leftover of an earlier process with that number is removed first.
  ScratchTree() : root_(fs::temp_directory_path() / ("zk5-layers-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    copy("docs/MODULES.md");
    const layers::Index index = layers::readIndex(kSource / "docs/MODULES.md");
    for (const auto& [code, module] : index.modules) {
      // Tests are left out of the walk below, but a row naming an absent test file is a fault, so
      // the named ones are copied here.
      for (const std::string& test : module.tests) copy(test);
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSource)) {
      const fs::path relative = fs::relative(entry.path(), kSource);
      const std::string first = relative.begin()->string();
      // The first path component decides, so these names are skipped only at the top of the tree.
      // The iterator still descends into them but nothing is copied.
      if (first == "tests" || first == "bench" || first == "build" || first[0] == '.') continue;
      const std::string extension = relative.extension().string();
      if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp" || extension == ".h" ||
                                      extension == ".inl")) {
        copy(relative);
      }
    }
  }
  ~ScratchTree() { fs::remove_all(root_); }
  // A copy would name the same folder, and the first of the two to be destroyed would remove it
  // under the other.
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const fs::path& root() const { return root_; }

 private:
  void copy(const fs::path& relative) {
    fs::create_directories((root_ / relative).parent_path());
    // Overwriting is allowed because several modules may name the same test file, which is then
    // copied more than once.
    fs::copy_file(kSource / relative, root_ / relative, fs::copy_options::overwrite_existing);
  }

  fs::path root_;
};

TEST(LayerCheck, TheSourceTreeKeepsItsLayersAndItsIndex) {
  const std::vector<std::string> faults = layers::checkTree(kSource);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// Plants one fault in the scratch tree and answers the line the check must report for it.
struct Planted {
  const char* name;
  // A plain function pointer is enough because the lambdas of the table capture nothing.
  std::string (*plant)(const fs::path& root);
};

std::string appendInclude(const fs::path& root, const std::string& file, const std::string& header) {
  const size_t line = lineCount(root / file) + 1;
  std::ofstream(root / file, std::ios::app) << "#include \"" << header << "\"\n";
  return file + ":" + std::to_string(line) + ": includes " + header;
}

// Must be called after the index has been edited, since it reads the row's line number from the
// file as it is then. It throws when the module has no row.
std::string indexPlace(const fs::path& root, const std::string& code) {
  return "docs/MODULES.md:" + std::to_string(layers::readIndex(root / "docs/MODULES.md").modules.at(code).line);
}

const Planted kPlanted[] = {
    {"an upward include",
     [](const fs::path& root) {
       // The appended part and the text after it together form the complete message of the check,
       // compared character by character.
       return appendInclude(root, "core/ZK5SHRQI.cpp", "ZK5SHWAF.hpp") +
              " of layer folders, which layer core does not see";
     }},
    {"an upward include in a header of INCL",
     [](const fs::path& root) {
       return appendInclude(root, "INCL/ZK5SHSTR.hpp", "ZK5SHRQI.hpp") +
              " of layer core, which layer foundation does not see";
     }},
    {"a shell header in a platform layer",
     [](const fs::path& root) {
       return appendInclude(root, "platform/env/ZK5ENVLOG.cpp", "ZK5SHSTR.hpp") +
              " of layer foundation, which layer platform/env does not see";
     }},
    {"the node information including a device-layer resource",
     [](const fs::path& root) {
       // The planted file needs its row as well: without one the check reports the missing row and
       // never reads the file's includes.
       write(root / "nodeinfo/ZK5SHNIX.cpp", "// planted\n#include \"ZK5SHCOR.hpp\"\n");
       // The replacement holds a line break, so one row becomes two: the old row stays and the new
       // one follows it inside the same table.
       replaceIndexLine(root, "| `ZK5SHTIM` |",
                        indexLine(root, "| `ZK5SHTIM` |") + "\n| `ZK5SHNIX` | nodeinfo | planted | none |");
       return std::string("nodeinfo/ZK5SHNIX.cpp:2: includes ZK5SHCOR.hpp of layer resources/plxm, "
                          "which layer nodeinfo does not see");
     }},
    {"a missing row",
     [](const fs::path& root) {
       replaceIndexLine(root, "| `ZK5SHTIM` |", "");
       return std::string("foundation/ZK5SHTIM.cpp: module ZK5SHTIM has no row in docs/MODULES.md");
     }},
    {"a new header without a row",
     [](const fs::path& root) {
       write(root / "INCL/ZK5SHNEW.hpp", "#pragma once\n");
       return std::string("INCL/ZK5SHNEW.hpp: module ZK5SHNEW has no row in docs/MODULES.md");
     }},
    {"an include of a module without a row",
     [](const fs::path& root) {
       // The header need not exist. The check reads only the text of the include line and looks up
       // its stem.
       return appendInclude(root, "core/ZK5SHRQI.cpp", "ZK5SHNEW.hpp") + ", which has no row in docs/MODULES.md";
     }},
    {"a row without a file",
     [](const fs::path& root) {
       // The row is left in place, so after the walk no file has its stem.
       fs::remove(root / "foundation/ZK5SHSTW.cpp");
       return indexPlace(root, "ZK5SHSTW") + ": module ZK5SHSTW has no file";
     }},
    {"a row naming a test file that does not exist",
     [](const fs::path& root) {
       replaceIndexLine(root, "| `ZK5SHSTW` |", "| `ZK5SHSTW` | foundation | words | tests/foundation/test_gone.cpp |");
       return indexPlace(root, "ZK5SHSTW") + ": test file tests/foundation/test_gone.cpp of module ZK5SHSTW does not exist";
     }},
    {"a source outside its row's layer",
     [](const fs::path& root) {
       // Only the file moves; the row still says foundation, and the folder no longer equals it.
       fs::rename(root / "foundation/ZK5SHSTW.cpp", root / "core/ZK5SHSTW.cpp");
       return std::string("core/ZK5SHSTW.cpp: lies in core, but its row gives the layer foundation");
     }},
    {"a row of a layer the layer table lacks",
     [](const fs::path& root) {
       replaceIndexLine(root, "| `ZK5SHSTW` |", "| `ZK5SHSTW` | basement | words | none |");
       return indexPlace(root, "ZK5SHSTW") + ": module ZK5SHSTW has layer basement, which is not in the layer table";
     }},
};

// GoogleTest finds this function by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

class PlantedFault : public testing::TestWithParam<Planted> {};

TEST_P(PlantedFault, FailsTheCheckNamingFileAndLine) {
  const ScratchTree tree;
  // The copy must start without faults, otherwise the expected line might have been there before
  // the planting.
  ASSERT_TRUE(layers::checkTree(tree.root()).empty()) << joined(layers::checkTree(tree.root()));
  const std::string expected = GetParam().plant(tree.root());
  const std::vector<std::string> faults = layers::checkTree(tree.root());
  // The line is looked for among others because one change can cause several faults: a dropped row
  // also affects every file that includes the module.
  EXPECT_NE(std::find(faults.begin(), faults.end(), expected), faults.end())
      << "expected: " << expected << "\nreported:\n" << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(LayerCheck, PlantedFault, testing::ValuesIn(kPlanted));

}  // namespace
