// The node description: the text file that fills a new node store with its nodes, cards, resources,
// node-information records and templates. The format is in seed/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ZK5ENVDIR.h"
#include "ZK5ENVDML.h"

class ZK5_EnvStore;
struct ZK5_EnvSeedParts;

// A line of a description that cannot be taken, or a description that cannot be read. what() is
// "file:line: reason" ("file: reason" when no line is to blame); control bytes of the reason are
// written as \xHH.
class ZK5_EnvDescriptionError : public std::runtime_error {
 public:
  ZK5_EnvDescriptionError(std::string file, int line, std::string reason);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  int line_;
  std::string reason_;
};

struct ZK5_EnvDescribedNode {
  std::string name;
  uint16_t processorType = 0;
  std::vector<uint16_t> cards;
};

// One record as it goes into the store: key in resolved form ("" for node-information records),
// data of the type's length at the location.
struct ZK5_EnvDescribedRecord {
  std::string node;
  uint16_t type = 0;
  uint16_t location = 0;
  std::string key;
  std::vector<uint8_t> data;
};

// A device-layer definition of the local node, with the state that goes with its kind; in a
// definition file when `file` is not empty (then only the definition and a variable's value count).
struct ZK5_EnvDescribedDefinition : zk5dml::Definition {
  std::string file;
};

// An environment resource that becomes active only this long after a start.
struct ZK5_EnvDescribedStartDelay {
  std::string key;  // resolved name on the local node
  uint32_t milliseconds = 0;
};

// The store of a table or queue resource: its description (the type part from byte 18), entries,
// interval and archive location (the archive then holds the entries).
struct ZK5_EnvDescribedStore {
  std::string node;
  uint16_t type = 0;
  std::string key;  // resolved with the node's texts once the whole description is read
  std::vector<uint8_t> description;
  uint32_t entries = 0;
  std::optional<uint16_t> interval;
  std::optional<std::string> archive;
};

// The first node is the local one. A resource's name is resolved for the node it belongs to (ZK5NODE,
// no node part and the node's aliases mean it) and its records carry it as the store keeps names
// (ZK5ENVNAM.h).
struct ZK5_EnvNodeDescription {
  std::vector<ZK5_EnvDescribedNode> nodes;
  std::vector<ZK5_EnvDescribedRecord> records;
  std::vector<ZK5_EnvDescribedDefinition> definitions;
  std::vector<std::string> files;  // the local node's definition files, also empty ones
  std::vector<ZK5_EnvDescribedStartDelay> startDelays;
  std::vector<ZK5_EnvDescribedStore> stores;
  // The local node's resource directory.
  std::vector<zk5env::DirectoryLine> directory;
};

// Reads a description; `file` names it in errors. Throws ZK5_EnvDescriptionError at the first line
// that cannot be taken.
ZK5_EnvNodeDescription ZK5_envParseNodeDescription(std::string_view text, const std::string& file);
ZK5_EnvNodeDescription ZK5_envReadNodeDescription(const std::string& path);

// Writes the parts of the description into the store's empty record store and device layer,
// inside the caller's transaction.
void ZK5_envSeedStore(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description, ZK5_EnvSeedParts parts);
