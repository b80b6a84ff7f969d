// The resource directory of the local node: its segment, the blocks the layer builds from the
// store's directory table, and what the other modules of the layer ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZK5_EnvStore;

namespace zk5env {

// One directory line of the local node: a resource name, the node it lives on, its card and the
// state word the directory reports.
struct DirectoryLine {
  std::string name;
  std::string node;
  uint16_t card = 0;
  uint16_t state = 0;
};

// The lines the store holds for the node, in name order.
std::vector<DirectoryLine> directoryLines(ZK5_EnvStore& store, const std::string& node);
// Writes the lines for the node, inside the caller's transaction.
void writeDirectoryLines(ZK5_EnvStore& store, const std::string& node, const std::vector<DirectoryLine>& lines);

// The store the directory was built from has closed: the next ZK5_GETDSEG builds it again.
void forgetDirectory();

}  // namespace zk5env
