// Control-block lists: ZK5_UTIL2 reads the node's records of the wanted types in one read
// transaction, builds a control block per resource and sends them in numbered parts. The records go
// into the blocks as stored (names: ZK5ENVNAM.h).
#include "ZK5ENVLST.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ZK5CLS02.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::get16;
using zk5env::get32;
using zk5env::put16;

constexpr const char* kService = "ZK5_UTIL2";
constexpr uint16_t kNoResourceType = 8;
constexpr uint16_t kTypeCount = 16;

struct Refusal {
  uint16_t rc;
  uint16_t osrc;
  std::optional<std::string> text;
};

struct ListState {
  std::mutex lock;
  bool hold = false;
  std::vector<ZK5_EnvListPart> held;
  uint32_t served = 0;
  std::map<uint32_t, Refusal> refusals;  // by the number of the request they answer
  std::string messageText;               // what the last refusal's message pointer names
  uint32_t partLimit = 0;
};

ListState& state() {
  static ListState s;
  return s;
}

// The refusal of this request, if a test chose one; counts the request.
std::optional<Refusal> takeRefusal() {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const uint32_t number = ++s.served;
  auto found = s.refusals.find(number);
  if (found == s.refusals.end()) return std::nullopt;
  Refusal refusal = std::move(found->second);
  s.refusals.erase(found);
  return refusal;
}

struct Server {
  std::string name;  // resolved, the sender of the parts
  std::string node;
  std::optional<uint16_t> card;
};

// "ZK5CBR00.node" or "ZK5CBT0c.node", c the card in hexadecimal.
std::optional<Server> serverOf(const std::string& destination) {
  const auto resolved = zk5env::resolve(destination);
  if (!resolved) return std::nullopt;
  const size_t dot = resolved->find('.');
  const std::string resource = resolved->substr(0, dot);
  Server server{*resolved, resolved->substr(dot + 1), std::nullopt};
  if (resource == "ZK5CBR00") return server;
  constexpr std::string_view kCardTask = "ZK5CBT0";
  if (resource.size() != kCardTask.size() + 1 || resource.compare(0, kCardTask.size(), kCardTask) != 0) {
    return std::nullopt;
  }
  const char digit = resource.back();
  if (digit >= '0' && digit <= '9') server.card = static_cast<uint16_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') server.card = static_cast<uint16_t>(digit - 'A' + 10);
  if (!server.card) return std::nullopt;
  return server;
}

bool listed(uint32_t mask, uint16_t type) {
  return type >= 1 && type < kTypeCount && type != kNoResourceType && ((mask >> (type - 1)) & 1u) != 0;
}

uint32_t blockLength(uint16_t type) {
  return ZK5_CB_HEADER_SIZE + zk5env::recordLength(type, ZK5_LOC_DISK) + zk5env::recordLength(type, ZK5_LOC_MEMORY);
}

// The largest control block of a masked type; 0 when no type is masked.
uint32_t largestBlock(uint32_t mask) {
  uint32_t largest = 0;
  for (uint16_t type = 1; type < kTypeCount; ++type) {
    if (listed(mask, type)) largest = std::max(largest, blockLength(type));
  }
  return largest;
}

using NameField = std::array<char, zk5env::kNameWidth>;

NameField nameField(std::string_view text) {
  NameField field;
  field.fill(' ');
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
  return field;
}

// The stored form of a key, built in the field: cut to it and padded with blanks.
NameField storedField(std::string_view key, const zk5env::NodeTexts& texts, uint16_t processorType) {
  const auto [first, nodeText] = zk5env::storedFormPieces(key, texts, processorType);
  NameField field = nameField(first);
  if (nodeText == nullptr || first.size() >= field.size()) return field;
  field[first.size()] = '.';
  const size_t used = first.size() + 1;
  std::memcpy(field.data() + used, nodeText->data(), std::min(nodeText->size(), field.size() - used));
  return field;
}

// A name field as the shell names the block by it: the node-part rule of processor type 0 (the
// node's own name as node part becomes ZK5NODE; a stored name is in that form already).
NameField writtenName(const uint8_t* field, const zk5env::NodeTexts& texts) {
  const auto* text = reinterpret_cast<const char*>(field);
  std::string_view name(text, strnlen(text, zk5env::kNameWidth));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return storedField(name, texts, 0);
}

std::vector<uint8_t> newPart(uint32_t requestFar, uint16_t sequence, uint32_t limit) {
  std::vector<uint8_t> part(ZK5_PART_BLOCKS, 0);
  part.reserve(limit);
  zk5env::put32(part.data(), ZK5_PART_REQUEST, requestFar);
  put16(part.data(), ZK5_PART_SEQUENCE, sequence);
  return part;
}

// The numbered parts of one reply. Each block gets its place at the end of the last part, or
// starts the next part when it would not fit. A part holds the whole limit from the start, so a
// block keeps its place while its records are read into it.
class ReplyParts {
 public:
  ReplyParts(uint32_t requestFar, uint32_t limit) : requestFar_(requestFar), limit_(limit) { startPart(); }

  // The zero-filled place of the next block.
  uint8_t* place(uint32_t length) {
    if (parts_.back().size() + length > limit_) startPart();
    std::vector<uint8_t>& part = parts_.back();
    const size_t at = part.size();
    part.resize(at + length, 0);
    put16(part.data(), ZK5_PART_COUNT, static_cast<uint16_t>(get16(part.data(), ZK5_PART_COUNT) + 1));
    ++blocks_;
    return part.data() + at;
  }
  uint32_t blocks() const { return blocks_; }
  // Every part but the last says that more follow.
  std::vector<std::vector<uint8_t>> take() {
    for (size_t i = 0; i + 1 < parts_.size(); ++i) put16(parts_[i].data(), ZK5_PART_MORE, 1);
    return std::move(parts_);
  }

 private:
  void startPart() { parts_.push_back(newPart(requestFar_, static_cast<uint16_t>(parts_.size() + 1), limit_)); }

  uint32_t requestFar_;
  uint32_t limit_;
  uint32_t blocks_ = 0;
  std::vector<std::vector<uint8_t>> parts_;
};

// One resource of the node: its records of one type under one key, read straight into its control
// block's places (the header record at the start, the stored definition after the 94-byte header,
// the run-time record after that); a place without its record stays zero.
struct Resource {
  NameField order;  // the name the shell gives the block (below)
  NameField key;    // the resolved name
  std::string storedKey;  // the key as the store holds it
  uint16_t type = 0;
  uint8_t* block = nullptr;
  bool header = false;
  bool disk = false;
  bool runtime = false;

  uint8_t* diskPart() const { return block + ZK5_CB_HEADER_SIZE; }
  uint8_t* runtimePart() const { return diskPart() + zk5env::recordLength(type, ZK5_LOC_DISK); }
};

void copyRecord(uint8_t* place, std::span<const uint8_t> data) {
  if (!data.empty()) std::memcpy(place, data.data(), data.size());
}

// Completes the control block of the resource. Without a header record its 94-byte header stays
// all zero, so that the shell takes type and name from the stored definition; the block's disk
// part then carries the type in its first word when the stored definition leaves it 0 (or there
// is none), since that is the word the type is read from. The store keeps the record as written.
void completeBlock(const Resource& r) {
  if (r.header) {
    // The header record carries the resolved name; the block's own type goes over its type word.
    put16(r.block, ZK5_CB_TYPE, r.type);
    std::memcpy(r.block + ZK5_CB_NAME, r.key.data(), r.key.size());
  } else if (get16(r.diskPart(), 0) == 0) {
    put16(r.diskPart(), 0, r.type);
  }
}

// The reply of the node's resources of the masked types: their blocks in ascending order (as
// unsigned bytes, the order of the shell's resource names) of the name the shell builds for each
// block and of type: the header's name (the key) under the node-part rule of the header's
// processor type, or without a header the name field of the stored definition, else of the
// run-time record. The blocks are built in the parts in the order the store gives the
// resources; only when that is not the reply's order are they copied into new parts in order.
ReplyParts readResources(ZK5_EnvStore& store, const std::string& node, uint32_t mask, uint32_t requestFar,
                         uint32_t limit) {
  ReplyParts parts(requestFar, limit);
  // Resources in the order their first row came; the store clusters a node's rows by key, so the
  // rows of one resource follow each other and the last resource is nearly always the one. While
  // the resources come in ascending key and type no earlier one can match a new one, so the index
  // is built only once a row comes out of that order.
  std::vector<Resource> resources;
  std::unordered_map<std::string, size_t> indexOf;  // key and type -> place in resources
  bool ascending = true;
  const auto indexKey = [](std::string_view key, uint16_t type) {
    std::string index(key);
    index.push_back(static_cast<char>(type >> 8));
    index.push_back(static_cast<char>(type & 0xFF));
    return index;
  };
  const auto resourceOf = [&](std::string_view key, uint16_t type) -> Resource& {
    if (!resources.empty()) {
      Resource& last = resources.back();
      const int order = key.compare(last.storedKey);
      if (order == 0 && last.type == type) return last;
      if (ascending && (order < 0 || (order == 0 && type < last.type))) {
        ascending = false;
        indexOf.reserve(resources.size() * 2);
        for (size_t i = 0; i < resources.size(); ++i) {
          indexOf.emplace(indexKey(resources[i].storedKey, resources[i].type), i);
        }
      }
    }
    if (!ascending) {
      const auto [place, added] = indexOf.try_emplace(indexKey(key, type), resources.size());
      if (!added) return resources[place->second];
    }
    Resource& r = resources.emplace_back();
    r.key = nameField(key);
    r.storedKey = std::string(key);
    r.type = type;
    r.block = parts.place(blockLength(type));
    return r;
  };
  zk5env::NodeTexts texts;
  {
    ZK5_EnvTransaction transaction(store, ZK5_EnvTransaction::Mode::read);
    texts = zk5env::nodeTexts(store, node);
    ZK5_EnvStatementLease select = store.kept("SELECT type, location, key, data FROM zk5_record WHERE node = ?1");
    select->bind(1, node);
    while (select->step()) {
      const auto type = static_cast<uint16_t>(select->columnInt(0));
      const auto location = static_cast<uint16_t>(select->columnInt(1));
      if (type != ZK5_TYPE_HEADER && !listed(mask, type)) continue;
      const std::span<const uint8_t> data = select->columnBlobView(3);
      if (type == ZK5_TYPE_HEADER) {
        if (data.size() != ZK5_HEADER_SIZE) continue;
        const uint16_t resourceType = get16(data.data(), ZK5_HEADER_TYPE);
        if (!listed(mask, resourceType)) continue;
        Resource& r = resourceOf(select->columnTextView(2), resourceType);
        copyRecord(r.block, data);
        r.header = true;
        continue;
      }
      // A record of its place's exact length; a row of a location that has no place is none.
      if ((location != ZK5_LOC_DISK && location != ZK5_LOC_MEMORY) ||
          data.size() != zk5env::recordLength(type, location)) {
        continue;
      }
      Resource& r = resourceOf(select->columnTextView(2), type);
      if (location == ZK5_LOC_DISK) {
        copyRecord(r.diskPart(), data);
        r.disk = true;
      } else {
        copyRecord(r.runtimePart(), data);
        r.runtime = true;
      }
    }
    transaction.commit();
  }
  // The order names come from the records as stored, before the blocks are completed.
  for (Resource& r : resources) {
    if (r.header) {
      r.order = storedField(r.storedKey, texts, get16(r.block, ZK5_HEADER_PROCESSOR_TYPE));
    } else if (r.disk && r.diskPart()[zk5env::nameOffset(r.type, ZK5_LOC_DISK)] != 0) {
      r.order = writtenName(r.diskPart() + zk5env::nameOffset(r.type, ZK5_LOC_DISK), texts);
    } else if (r.runtime) {
      r.order = writtenName(r.runtimePart() + zk5env::nameOffset(r.type, ZK5_LOC_MEMORY), texts);
    } else {
      r.order = r.key;
    }
  }
  for (const Resource& r : resources) completeBlock(r);
  // Stored forms keep the order of the keys they come from, so the resources are mostly in order
  // already; only a store that gives its rows otherwise leaves anything to sort.
  const auto byOrderAndType = [](const Resource& a, const Resource& b) {
    const int order = std::memcmp(a.order.data(), b.order.data(), a.order.size());
    return order != 0 ? order < 0 : a.type < b.type;
  };
  if (std::is_sorted(resources.begin(), resources.end(), byOrderAndType)) return parts;
  std::sort(resources.begin(), resources.end(), byOrderAndType);
  ReplyParts ordered(requestFar, limit);
  for (const Resource& r : resources) {
    const uint32_t length = blockLength(r.type);
    std::memcpy(ordered.place(length), r.block, length);
  }
  return ordered;
}

void deliver(std::vector<std::vector<uint8_t>> parts, const std::string& from, const std::string& to) {
  ListState& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.hold) {
      for (std::vector<uint8_t>& part : parts) s.held.push_back(ZK5_EnvListPart{from, to, std::move(part)});
      return;
    }
  }
  for (std::vector<uint8_t>& part : parts) {
    (void)ZK5_envPost(ZK5_MSG_LIST_PART, from.c_str(), to.empty() ? nullptr : to.c_str(), std::move(part));
  }
}

std::string textAt(const void* record, uint32_t offset, size_t limit) {
  return zk5env::textAtFar(get32(record, offset), limit);
}

uint16_t serve(void* rds, void* record, uint16_t* osrc, std::string& arguments) {
  if (rds == nullptr || record == nullptr) return ZK5_ENV_RC_BAD_BLOCK;
  const uint32_t mask = get32(record, ZK5_UTIL2_TYPE_MASK);
  const std::string destination = zk5env::rdsName(rds, ZK5_RDS_DESTINATION);
  arguments = "mask=0x" + [mask] {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%x", mask);
    return std::string(hex);
  }() + " to=" + destination;

  if (get32(record, ZK5_UTIL2_FILE) == 0 || get32(record, ZK5_UTIL2_REPLY_AREA) == 0 ||
      get32(record, ZK5_UTIL2_REQUEST) == 0) {
    return ZK5_ENV_RC_BAD_BLOCK;
  }
  const auto* listName = static_cast<const unsigned char*>(record) + ZK5_UTIL2_LIST_NAME;
  const std::string list(reinterpret_cast<const char*>(listName), strnlen(reinterpret_cast<const char*>(listName),
                                                                          ZK5_UTIL2_LIST_NAME_SIZE));
  if (get16(record, ZK5_UTIL2_ACTION) != ZK5_LIST_ACTION || get16(record, ZK5_UTIL2_LOCATION) != ZK5_LIST_LOCATION ||
      list != ZK5_LIST_NAME || textAt(record, ZK5_UTIL2_FILE, 64) != ZK5_LIST_FILE) {
    return ZK5_ENV_RC_BAD_REQUEST;
  }
  uint32_t limit = std::min<uint32_t>(get32(record, ZK5_UTIL2_REPLY_LENGTH), ZK5_PART_MAX);
  {
    ListState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.partLimit != 0) limit = std::min(limit, s.partLimit);
  }
  if (limit < ZK5_PART_BLOCKS + largestBlock(mask)) return ZK5_ENV_RC_BAD_LENGTH;

  ZK5_EnvStore* store = zk5env::openedStore(osrc);
  if (store == nullptr) return ZK5_ENV_RC_STORE;
  zk5env::applyDueStarts(*store);
  const auto server = serverOf(destination);
  if (!server) return ZK5_ENV_RC_NO_SERVER;
  if (!zk5env::nodeKnown(*store, server->node)) return ZK5_ENV_RC_UNKNOWN_NODE;
  if (server->card && !zk5env::cardKnown(*store, server->node, *server->card)) return ZK5_ENV_RC_NO_CARD;

  ReplyParts reply = readResources(*store, server->node, mask, get32(record, ZK5_UTIL2_REQUEST), limit);
  const uint32_t blocks = reply.blocks();
  auto parts = reply.take();
  arguments += " blocks=" + std::to_string(blocks) + " parts=" + std::to_string(parts.size());
  deliver(std::move(parts), server->name, zk5env::rdsName(rds, ZK5_RDS_ORIGINATOR));
  return ZK5_ENV_OK;
}

}  // namespace

uint16_t ZK5_UTIL2(void* rds, void* record82) {
  if (auto fault = zk5env::takeFault(kService)) {
    zk5env::journal(kService, "fault", fault->rc);
    return zk5env::answer(rds, fault->rc, fault->osrc);
  }
  if (auto refusal = takeRefusal()) {
    if (record82 != nullptr && refusal->text) {
      ListState& s = state();
      std::lock_guard<std::mutex> guard(s.lock);
      s.messageText = *refusal->text;
      zk5env::put32(record82, ZK5_UTIL2_MESSAGE, ZK5_farFromPointer(s.messageText.c_str()));
    }
    zk5env::journal(kService, "refused", refusal->rc);
    return zk5env::answer(rds, refusal->rc, refusal->osrc);
  }
  uint16_t osrc = 0;
  uint16_t rc;
  std::string arguments = "no record";
  try {
    rc = serve(rds, record82, &osrc, arguments);
  } catch (const ZK5_EnvStoreError& error) {
    rc = zk5env::storeFailure(error, &osrc);
  }
  zk5env::journal(kService, arguments, rc);
  return zk5env::answer(rds, rc, osrc);
}

void ZK5_envListHoldParts(bool hold) {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.hold = hold;
}

std::vector<ZK5_EnvListPart> ZK5_envListTakeHeldParts() {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<ZK5_EnvListPart> parts;
  parts.swap(s.held);
  return parts;
}

uint16_t ZK5_envListPostPart(const ZK5_EnvListPart& part, uint32_t length) {
  const auto size = static_cast<uint32_t>(std::min<size_t>(part.data.size(), length));
  return ZK5_envPost(ZK5_MSG_LIST_PART, part.originator.c_str(),
                     part.destination.empty() ? nullptr : part.destination.c_str(), part.data.data(), size);
}

void ZK5_envListRefuse(uint32_t nth, uint16_t rc, uint16_t osrc, const char* messageText) {
  if (nth == 0) return;
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Refusal refusal{rc, osrc, std::nullopt};
  if (messageText != nullptr) refusal.text = std::string(messageText);
  s.refusals[s.served + nth] = std::move(refusal);
}

void ZK5_envListSetPartLimit(uint32_t bytes) {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.partLimit = bytes;
}

uint32_t ZK5_envListRequestCount() {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.served;
}

void ZK5_envListReset() {
  ListState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.hold = false;
  s.held.clear();
  s.served = 0;
  s.refusals.clear();
  s.messageText.clear();
  s.partLimit = 0;
}
