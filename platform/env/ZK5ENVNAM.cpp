// The node texts of a node and the forms of its resources' names (ZK5ENVNAM.h).
#include "ZK5ENVNAM.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

// Record type of the configuration that holds the alias texts. Alias 1 fills bytes 138 to 145 of
// its data, so alias 2 starts right behind it at 146.
constexpr uint16_t kConfiguration = 32;
constexpr uint32_t kAlias1At = 138;
constexpr uint32_t kAlias2At = 146;
constexpr size_t kAliasWidth = 8;

std::string aliasAt(const std::vector<uint8_t>& configuration, uint32_t offset, const std::string& own) {
  // Each alias is checked on its own: a configuration of 150 bytes still gives alias 1, while
  // alias 2 would need 154 and falls back to the own name. An empty configuration gives the own
  // name for both.
  if (configuration.size() < offset + kAliasWidth) return own;
  std::string alias(reinterpret_cast<const char*>(configuration.data() + offset), kAliasWidth);
  // The cut at the zero byte comes before the trimming, so blanks in front of the zero count as
  // trailing ones. Without a zero byte, find answers npos and the eight characters stay.
  alias = alias.substr(0, alias.find('\0'));
  while (!alias.empty() && alias.back() == ' ') alias.pop_back();
  while (!alias.empty() && alias.front() == ' ') alias.erase(0, 1);
  // A text that cannot be a node part names nothing: the node is known by its own name there.
  return alias.empty() || !zk5env::isNodeName(alias) ? own : alias;
}

// The base name and node part of a resolved name ("BASE.NODE").
std::pair<std::string_view, std::string_view> partsOf(std::string_view key) {
  // The returned views point into the caller's text, which must outlive them. No dot and a dot at
  // the end both give an empty node part.
  const size_t dot = key.find('.');
  if (dot == std::string_view::npos) return {key, {}};
  return {key.substr(0, dot), key.substr(dot + 1)};
}

}  // namespace

namespace zk5env {

// The caller must make sure that data holds kNameWidth bytes from offset on; nothing is resized or
// checked here.
void putName(std::vector<uint8_t>& data, uint16_t offset, const std::string& name) {
  std::memset(data.data() + offset, ' ', kNameWidth);
  std::memcpy(data.data() + offset, name.data(), std::min(name.size(), kNameWidth));
}

bool NodeTexts::names(std::string_view nodePart) const {
  return nodePart == own || nodePart == ZK5_ENV_NODE_ALIAS || nodePart == alias1 || nodePart == alias2;
}

// The reference points into this object, or to the static text for type 0, so it must not outlive
// the NodeTexts it was asked of.
const std::string& NodeTexts::ofProcessorType(uint16_t processorType) const {
  static const std::string alias0 = ZK5_ENV_NODE_ALIAS;
  switch (processorType) {
    case 0: return alias0;
    case 1: return alias1;
    case 2: return alias2;
    default: return own;
  }
}

NodeTexts nodeTexts(ZK5_EnvStore& store, const std::string& node) {
  ZK5_EnvStatementLease select = store.kept(
      "SELECT data FROM zk5_record WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ''");
  select->bind(1, node).bind(2, int64_t{kConfiguration}).bind(3, int64_t{ZK5_LOC_DISK});
  std::vector<uint8_t> configuration;
  // Without a row the configuration stays empty and both aliases become the node's name, so a node
  // that the store does not hold gets texts too. Callers that must tell the difference use
  // knownNodeTexts or ask nodeKnown first.
  if (select->step()) configuration = select->columnBlob(0);
  return nodeTextsFrom(node, configuration);
}

std::optional<NodeTexts> knownNodeTexts(ZK5_EnvStore& store, const std::string& node) {
  // The LEFT JOIN keeps a node without a configuration as a row with null data, so no row at all
  // means that the node is unknown.
  ZK5_EnvStatementLease select = store.kept(
      "SELECT r.data FROM zk5_node AS n LEFT JOIN zk5_record AS r ON r.node = n.name AND r.type = ?2 "
      "AND r.location = ?3 AND r.key = '' WHERE n.name = ?1");
  select->bind(1, node).bind(2, int64_t{kConfiguration}).bind(3, int64_t{ZK5_LOC_DISK});
  if (!select->step()) return std::nullopt;
  return nodeTextsFrom(node, select->columnIsNull(0) ? std::vector<uint8_t>() : select->columnBlob(0));
}

NodeTexts nodeTextsFrom(const std::string& node, const std::vector<uint8_t>& configuration) {
  return NodeTexts{node, aliasAt(configuration, kAlias1At, node), aliasAt(configuration, kAlias2At, node)};
}

std::string keyFor(std::string_view text, const NodeTexts& texts) {
  std::string key = keyOf(text, texts.own);
  const auto [base, node] = partsOf(key);
  // Only another text of this node is replaced by its own name. With own name N1 and alias 1 A1,
  // X.A1 becomes X.N1, while X.N2 stays. The resolveFor test keeps a text that is no resource name
  // from being rewritten because of what follows its dot.
  if (node.empty() || node == texts.own || !texts.names(node) || !resolveFor(key, texts.own)) return key;
  return std::string(base) + "." + texts.own;
}

std::string storedForm(const std::string& key, const NodeTexts& texts, uint16_t processorType) {
  const auto [first, nodeText] = storedFormPieces(key, texts, processorType);
  if (nodeText == nullptr) return key;
  return std::string(first) + "." + *nodeText;
}

// The pieces point into key and texts, so both must outlive the result. With own name N1 and alias
// 1 A1, X.N1 on processor type 1 gives X and A1, which storedForm joins to X.A1.
StoredFormPieces storedFormPieces(std::string_view key, const NodeTexts& texts, uint16_t processorType) {
  const auto [base, node] = partsOf(key);
  if (node != texts.own) return {key, nullptr};
  return {base, &texts.ofProcessorType(processorType)};
}

LocatedName locateName(ZK5_EnvStore& store, std::string_view name) {
  const std::string local = localNode(store);
  const std::string resolved = keyOf(name, local);
  const std::string node(partsOf(resolved).second);
  // A node's own name wins over the same text used as an alias elsewhere, so this test comes
  // before the search through the aliases.
  if (!node.empty() && nodeKnown(store, node)) return {node, keyFor(resolved, nodeTexts(store, node))};
  ZK5_EnvStatementLease nodes = store.kept("SELECT name FROM zk5_node ORDER BY is_local DESC, name");
  std::vector<std::string> names;
  while (nodes->step()) names.push_back(nodes->columnText(0));
  for (const std::string& candidate : names) {
    const NodeTexts texts = nodeTexts(store, candidate);
    // ZK5NODE is a text of every node, so a name that carries it goes to the first candidate,
    // unless a node of that name was found above.
    if (texts.names(node)) return {candidate, keyFor(resolved, texts)};
  }
  return {local, resolved};
}

void bringNamesToStoredForm(ZK5_EnvStore& store) {
  // One record to rewrite: the first four members find its row, and data is the whole new content.
  // The key itself does not change.
  struct Change {
    std::string node;
    int64_t type;
    int64_t location;
    std::string key;
    std::vector<uint8_t> data;
  };
  std::vector<std::string> nodes;
  {
    ZK5_EnvStatement select = store.prepare("SELECT name FROM zk5_node");
    while (select.step()) nodes.push_back(select.columnText(0));
  }
  // Changes are gathered first and written after the reading is done, so no update touches the
  // table while a select is still walking it.
  std::vector<Change> changes;
  for (const std::string& node : nodes) {
    const NodeTexts texts = nodeTexts(store, node);
    std::map<std::string, uint16_t> processorTypes;  // by key, from the header records
    ZK5_EnvStatement select =
        store.prepare("SELECT type, location, key, data FROM zk5_record WHERE node = ?1 ORDER BY type DESC");
    select.bind(1, node);
    // Headers (90) come first: the processor type of each resource is known before its records.
    while (select.step()) {
      const auto type = static_cast<uint16_t>(select.columnInt(0));
      const auto location = static_cast<uint16_t>(select.columnInt(1));
      const std::string key = select.columnText(2);
      std::vector<uint8_t> data = select.columnBlob(3);
      const RecordKind kind = recordKind(type);
      if (kind != RecordKind::header && kind != RecordKind::controlBlock) continue;
      // Records of an unexpected length are left as they are, since the offsets used below hold
      // only for the full layout. A key wider than the name field is skipped too, as putName would
      // cut it.
      if (data.size() != recordLength(type, location) || key.size() > kNameWidth) continue;
      std::string name;
      if (kind == RecordKind::header) {
        processorTypes[key] = get16(data.data(), ZK5_HEADER_PROCESSOR_TYPE);
        name = key;
      } else {
        const auto found = processorTypes.find(key);
        // The name is built from the key and not from the old field, so a second run writes the
        // same bytes. Without a header the type counts as 0 and X.N1 is stored as X.ZK5NODE.
        name = storedForm(key, texts, found != processorTypes.end() ? found->second : 0);
      }
      putName(data, nameOffset(type, location), name);
      changes.push_back(Change{node, type, location, key, std::move(data)});
    }
  }
  ZK5_EnvStatement update =
      store.prepare("UPDATE zk5_record SET data = ?5 WHERE node = ?1 AND type = ?2 AND location = ?3 AND key = ?4");
  for (const Change& c : changes) {
    // One prepared statement serves the whole list, so it is reset before the next values are
    // bound.
    update.reset();
    update.bind(1, c.node).bind(2, c.type).bind(3, c.location).bind(4, c.key);
    update.bindBlob(5, c.data.data(), c.data.size()).run();
  }
}

}  // namespace zk5env

std::vector<std::string> ZK5_envNodeTexts(const std::string& node) {
  uint16_t osrc = 0;
  ZK5_EnvStore* store = zk5env::openedStore(&osrc);
  if (store == nullptr) return {};
  try {
    // nodeTexts would answer for an unknown node as well, so this test is what makes the result
    // empty for one.
    if (!zk5env::nodeKnown(*store, node)) return {};
    const zk5env::NodeTexts texts = zk5env::nodeTexts(*store, node);
    return {texts.own, ZK5_ENV_NODE_ALIAS, texts.alias1, texts.alias2};
  } catch (const ZK5_EnvStoreError&) {
    // A store error gives the same empty list as an unknown node, so the caller cannot tell the
    // two apart.
    return {};
  }
}
