// The names of a node's resources: the node texts of a node, the key a name has on the node that a
// request addresses, and the form a name field is stored in.
//
// A node N has four node texts: its own name, "ZK5NODE", alias 1 and alias 2 (the texts of N's
// stored configuration, NIB 32 on DISK, at 138 and 146; N's own name when blank or when N has no
// configuration). Three forms of a name follow from them:
// - the key (resolved form): the records of N are keyed "BASE.<N's own name>" whenever the name's
//   node part is one of N's texts (or missing); any other node part stays as given;
// - the stored form, which stored definitions and run-time records carry in their name fields:
//   "BASE.<node text of the processor type p>", "ZK5NODE" for 0, alias 1 for 1, alias 2 for 2, the
//   own name for any other p, whenever the key's node part is N's own name; other names as keyed;
// - header records (type 90) carry the key.
// A communication resource is named partner first ("REMOTE.LOCAL"): the rules act on the text after
// the "." for every type alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZK5_EnvStore;

namespace zk5env {

// A name field of a record: the name, cut to the field and padded with blanks.
void putName(std::vector<uint8_t>& data, uint16_t offset, const std::string& name);

struct NodeTexts {
  std::string own;
  std::string alias1;
  std::string alias2;

  // One of the four texts.
  bool names(std::string_view nodePart) const;
  // The text of a processor type.
  const std::string& ofProcessorType(uint16_t processorType) const;
};

// The node texts of the node as the store holds them (one read of its stored configuration).
NodeTexts nodeTexts(ZK5_EnvStore& store, const std::string& node);
// The node texts of a node of the store, nothing when the store holds no such node (one statement:
// for the requests that run once per record).
std::optional<NodeTexts> knownNodeTexts(ZK5_EnvStore& store, const std::string& node);
// The same from the node's stored configuration record (empty: the node has none).
NodeTexts nodeTextsFrom(const std::string& node, const std::vector<uint8_t>& configuration);

// The key of a name field or name text on the node: cut at the first zero byte, surrounding blanks
// removed, resolved as above; a text that is no resource name stays as it is.
std::string keyFor(std::string_view text, const NodeTexts& texts);

// The stored form of a key for a resource of the node on the processor type.
std::string storedForm(const std::string& key, const NodeTexts& texts, uint16_t processorType);
// The same in its pieces, for a caller that builds the form in place: the base name and the node
// text that follows the dot, or the key itself and no node text when the key is its stored form.
struct StoredFormPieces {
  std::string_view first;
  const std::string* nodeText;
};
StoredFormPieces storedFormPieces(std::string_view key, const NodeTexts& texts, uint16_t processorType);

// The node whose records a name without a server names (lifecycle requests): the node of its node
// part when the store holds one, else the first node (the local node first) that has the node part
// among its texts, else the local node. The key is resolved for that node.
struct LocatedName {
  std::string node;
  std::string key;
};
LocatedName locateName(ZK5_EnvStore& store, std::string_view name);

// The schema step that brings a store's name fields to these forms: stored definitions and
// run-time records to the stored form of their resource's processor type (the header's word at 48;
// 0 without a header), header records to the key. Runs inside the step's transaction.
void bringNamesToStoredForm(ZK5_EnvStore& store);

}  // namespace zk5env
