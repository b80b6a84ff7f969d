// Control-block lists: ZK5_UTIL2 reads the node's records of the wanted types in one read
// transaction, builds a control block per resource and sends them in numbered parts.
#include "ZK5ENVLST.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "ZK5CLS02.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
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

// One record of the node under its resource's 17-character name and type.
struct Row {
  NameField name;
  uint16_t type;      // the resource's type
  uint16_t location;  // ZK5_LOC_DISK, ZK5_LOC_MEMORY, or ZK5_TYPE_HEADER for the header record
  std::vector<uint8_t> data;
};

NameField nameField(const std::string& key) {
  NameField field;
  field.fill(' ');
  std::memcpy(field.data(), key.data(), std::min(key.size(), field.size()));
  return field;
}

bool sameResource(const Row& a, const Row& b) { return a.name == b.name && a.type == b.type; }

// The node's records of the masked types, in ascending order of name (as unsigned bytes, the order
// of the shell's resource names) and type: one run of rows per control block.
std::vector<Row> readRows(ZK5_EnvStore& store, const std::string& node, uint32_t mask) {
  std::vector<Row> rows;
  rows.reserve(1024);
  {
    ZK5_EnvTransaction transaction(store, ZK5_EnvTransaction::Mode::read);
    ZK5_EnvStatement select = store.prepare("SELECT type, location, key, data FROM zk5_record WHERE node = ?1");
    select.bind(1, node);
    while (select.step()) {
      const auto type = static_cast<uint16_t>(select.columnInt(0));
      const auto location = static_cast<uint16_t>(select.columnInt(1));
      if (type != ZK5_TYPE_HEADER && !listed(mask, type)) continue;
      std::vector<uint8_t> data = select.columnBlob(3);
      if (type == ZK5_TYPE_HEADER) {
        if (data.size() != ZK5_HEADER_SIZE) continue;
        const uint16_t resourceType = get16(data.data(), ZK5_HEADER_TYPE);
        if (!listed(mask, resourceType)) continue;
        rows.push_back(Row{nameField(select.columnText(2)), resourceType, ZK5_TYPE_HEADER, std::move(data)});
        continue;
      }
      if (data.size() != zk5env::recordLength(type, location)) continue;
      rows.push_back(Row{nameField(select.columnText(2)), type, location, std::move(data)});
    }
    transaction.commit();
  }
  // The store gives a node's rows by key, which is this order unless a name is held by resources
  // of several types (or a key has bytes below the blank); only then is there anything to sort.
  const auto byNameAndType = [](const Row& a, const Row& b) {
    const int order = std::memcmp(a.name.data(), b.name.data(), a.name.size());
    return order != 0 ? order < 0 : a.type < b.type;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), byNameAndType)) std::sort(rows.begin(), rows.end(), byNameAndType);
  return rows;
}

// Appends the control block of the resource whose rows are [first, last).
void appendBlock(std::vector<uint8_t>& part, const Row* first, const Row* last) {
  const uint16_t type = first->type;
  const uint16_t diskLength = zk5env::recordLength(type, ZK5_LOC_DISK);
  const size_t start = part.size();
  part.resize(start + blockLength(type), 0);
  uint8_t* block = part.data() + start;
  // The header record first: the block's own type and name go over its words.
  for (const Row* row = first; row != last; ++row) {
    if (row->location == ZK5_TYPE_HEADER) std::memcpy(block, row->data.data(), row->data.size());
  }
  put16(block, ZK5_CB_TYPE, type);
  std::memcpy(block + ZK5_CB_NAME, first->name.data(), zk5env::kNameWidth);
  for (const Row* row = first; row != last; ++row) {
    if (row->location == ZK5_LOC_DISK) std::memcpy(block + ZK5_CB_HEADER_SIZE, row->data.data(), row->data.size());
    if (row->location == ZK5_LOC_MEMORY) {
      std::memcpy(block + ZK5_CB_HEADER_SIZE + diskLength, row->data.data(), row->data.size());
    }
  }
}

std::vector<uint8_t> newPart(uint32_t requestFar, uint16_t sequence, uint32_t limit) {
  std::vector<uint8_t> part(ZK5_PART_BLOCKS, 0);
  part.reserve(limit);
  zk5env::put32(part.data(), ZK5_PART_REQUEST, requestFar);
  put16(part.data(), ZK5_PART_SEQUENCE, sequence);
  return part;
}

std::vector<std::vector<uint8_t>> buildParts(const std::vector<Row>& rows, uint32_t requestFar, uint32_t limit,
                                             uint32_t& blocks) {
  std::vector<std::vector<uint8_t>> parts;
  parts.push_back(newPart(requestFar, 1, limit));
  blocks = 0;
  for (size_t first = 0; first < rows.size();) {
    size_t last = first + 1;
    while (last < rows.size() && sameResource(rows[first], rows[last])) ++last;
    if (parts.back().size() + blockLength(rows[first].type) > limit) {
      parts.push_back(newPart(requestFar, static_cast<uint16_t>(parts.size() + 1), limit));
    }
    std::vector<uint8_t>& part = parts.back();
    appendBlock(part, &rows[first], &rows[first] + (last - first));
    put16(part.data(), ZK5_PART_COUNT, static_cast<uint16_t>(get16(part.data(), ZK5_PART_COUNT) + 1));
    ++blocks;
    first = last;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) put16(parts[i].data(), ZK5_PART_MORE, 1);
  return parts;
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
  for (const std::vector<uint8_t>& part : parts) {
    (void)ZK5_envPost(ZK5_MSG_LIST_PART, from.c_str(), to.empty() ? nullptr : to.c_str(), part.data(),
                      static_cast<uint32_t>(part.size()));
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
  const auto server = serverOf(destination);
  if (!server) return ZK5_ENV_RC_NO_SERVER;
  if (!zk5env::nodeKnown(*store, server->node)) return ZK5_ENV_RC_UNKNOWN_NODE;
  if (server->card && !zk5env::cardKnown(*store, server->node, *server->card)) return ZK5_ENV_RC_NO_CARD;

  uint32_t blocks = 0;
  auto parts = buildParts(readRows(*store, server->node, mask), get32(record, ZK5_UTIL2_REQUEST), limit, blocks);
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
