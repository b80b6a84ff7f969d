// The layer check: the module index (docs/MODULES.md) is the table of every module of the source tree
// and of the layers each layer sees; every include of every source and header outside tests and
// benchmarks must name a module that its own module's layer sees. INCL holds the headers of every
// shell layer at once, so nothing in the build keeps a lower layer from including a higher layer's
// header: this check does.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layers {

struct Module {
  std::string code;   // the file stem
  std::string layer;  // a folder of the layer table
  int line = 0;       // of the index
  std::vector<std::string> tests;
};

struct Index {
  std::map<std::string, std::set<std::string>> sees;  // layer -> every layer it sees, itself included
  std::map<std::string, Module> modules;              // by code
  std::vector<std::string> faults;                    // the index's own
};

// Reads the index: its "## Layers" table (layer | sees) and its "## Modules" table
// (code | layer | holds | tests). `sees` is made transitive.
Index readIndex(const std::filesystem::path& indexFile);

// Every fault of the tree under `root` against its index (root/docs/MODULES.md), one line each:
// "FILE:LINE: what", paths relative to root. No fault: the tree keeps its layers.
std::vector<std::string> checkTree(const std::filesystem::path& root);

}  // namespace layers
