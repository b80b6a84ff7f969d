// What the device-layer tests share: the blocks a caller builds for each service, laid out byte for
// byte with guard bytes behind every buffer the layer may write, and a fixture on the demo node with
// a simulated clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ZK5BLK.h"
#include "ZK5DMCLS.h"
#include "ZK5DMPOST.h"
#include "ZK5ENVDML.h"
#include "test_env_support.h"

namespace dmtest {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;

// A buffer of `size` bytes that the layer may write, with guard bytes before and after it.
class Buffer {
 public:
  explicit Buffer(size_t size, uint8_t fill = 0) : bytes_(size + 2 * kGuardBytes, kGuard), size_(size) {
    std::memset(data(), fill, size);
  }
  uint8_t* data() { return bytes_.data() + kGuardBytes; }
  const uint8_t* data() const { return bytes_.data() + kGuardBytes; }
  size_t size() const { return size_; }
  ZK5_FAR far() { return ZK5_farFromPointer(data()); }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes_[i] != kGuard || bytes_[kGuardBytes + size_ + i] != kGuard) return false;
    }
    return true;
  }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(data()), strnlen(reinterpret_cast<const char*>(data()), size_));
  }
  uint16_t u16(size_t at) const { return zk5blk::get16(data(), static_cast<uint32_t>(at)); }

 private:
  std::vector<uint8_t> bytes_;
  size_t size_;
};

// Blocks and texts with stable addresses for one call; every buffer is guarded.
class Blocks {
 public:
  Buffer& make(size_t size, uint8_t fill = 0) {
    buffers_.push_back(std::make_unique<Buffer>(size, fill));
    return *buffers_.back();
  }
  // A zero-terminated text.
  ZK5_FAR text(const std::string& value) {
    Buffer& b = make(value.size() + 1);
    std::memcpy(b.data(), value.c_str(), value.size() + 1);
    return b.far();
  }
  // A name record: 32-bit 0, far pointer to the name.
  ZK5_FAR nameRecord(const std::string& name) {
    Buffer& b = make(8);
    zk5blk::putFar(b.data(), ZK5_DM_NAME_RECORD_NAME, text(name));
    return b.far();
  }
  bool guardsIntact() const {
    for (const auto& b : buffers_) {
      if (!b->guardsIntact()) return false;
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

// The rds of a call to a destination of up to 99 characters.
struct Rds {
  uint8_t bytes[ZK5_RDS_SIZE] = {};
  uint8_t descriptor[ZK5_NAMEDESC_SIZE] = {};
  char destination[128] = {};
  explicit Rds(const std::string& to) {
    std::strncpy(destination, to.c_str(), sizeof destination - 1);
    zk5blk::putFar(descriptor, ZK5_NAMEDESC_NAME, ZK5_farFromPointer(destination));
    zk5blk::putFar(bytes, ZK5_RDS_DESTINATION, ZK5_farFromPointer(descriptor));
  }
  uint16_t cnretcd() const { return zk5blk::get16(bytes, ZK5_RDS_CNRETCD); }
  uint16_t osretcd() const { return zk5blk::get16(bytes, ZK5_RDS_OSRETCD); }
};

struct Answer {
  uint16_t rc;
  uint16_t osrc;
};

inline Answer issue(const std::string& to, uint16_t service, void* header, void* reply) {
  Rds rds(to);
  const uint16_t rc = _issue_svc(service, rds.bytes, header, reply);
  EXPECT_EQ(rc, rds.cnretcd());
  return {rc, rds.osretcd()};
}

inline uint16_t readService(uint16_t kind) {
  return kind == zk5dml::kConnection ? ZK5_DM_SVC_READ_CONNECTION
         : kind == zk5dml::kDevice   ? ZK5_DM_SVC_READ_DEVICE
                                     : ZK5_DM_SVC_READ_VARIABLE;
}
inline uint16_t addService(uint16_t kind) {
  return kind == zk5dml::kConnection ? ZK5_DM_SVC_ADD_CONNECTION
         : kind == zk5dml::kDevice   ? ZK5_DM_SVC_ADD_DEVICE
                                     : ZK5_DM_SVC_ADD_VARIABLE;
}
inline uint16_t deleteService(uint16_t kind) {
  return kind == zk5dml::kConnection ? ZK5_DM_SVC_DELETE_CONNECTION
         : kind == zk5dml::kDevice   ? ZK5_DM_SVC_DELETE_DEVICE
                                     : ZK5_DM_SVC_DELETE_VARIABLE;
}

// A definition read: the service header and the definition with one buffer per text slot.
struct Read {
  Blocks blocks;
  Buffer& header = blocks.make(10);
  Buffer* reply = nullptr;
  std::vector<Buffer*> buffers;
  const zk5dml::Kind& kind;
  Answer answer{};

  Read(const std::string& to, uint16_t kindCode, const std::string& name, uint16_t length = 100)
      : kind(*zk5dml::kindOf(kindCode)) {
    zk5blk::putFar(header.data(), 0, blocks.text(""));
    zk5blk::putFar(header.data(), ZK5_DM_READ_NAME, blocks.nameRecord(name));
    zk5blk::put16(header.data(), ZK5_DM_READ_BUFFER_LENGTH, length);
    reply = &blocks.make(kind.length);
    for (uint8_t i = 0; i < kind.textCount; ++i) {
      buffers.push_back(&blocks.make(length));
      zk5blk::putFar(reply->data(), kind.textSlots[i], buffers.back()->far());
    }
    answer = issue(to, readService(kindCode), header.data(), reply->data());
  }
  std::string text(size_t index) const { return buffers.at(index)->text(); }
  uint16_t u16(size_t at) const { return reply->u16(at); }
  uint8_t u8(size_t at) const { return reply->data()[at]; }
};

// An add's "req" record, filled from a definition record with its texts.
struct Add {
  Blocks blocks;
  Buffer* req = nullptr;
  Answer answer{};

  // fields: the definition record (pointer slots ignored); texts by slot order.
  Add(const std::string& to, uint16_t kindCode, const std::string& name, std::vector<uint8_t> definition,
      std::vector<std::string> texts = {}, const std::vector<uint8_t>* initial = nullptr) {
    const zk5dml::Kind& kind = *zk5dml::kindOf(kindCode);
    definition.resize(kind.length, 0);
    texts.resize(kind.textCount);
    if (kindCode != zk5dml::kVariable) {
      req = &blocks.make(8u + kind.length);
      zk5blk::putFar(req->data(), 0, blocks.text(""));
      zk5blk::putFar(req->data(), 4, blocks.text(name));
      std::memcpy(req->data() + 8, definition.data(), kind.length);
      for (uint8_t i = 0; i < kind.textCount; ++i)
        zk5blk::putFar(req->data(), 8u + kind.textSlots[i], blocks.text(texts[i]));
    } else {
      req = &blocks.make(52);
      zk5blk::putFar(req->data(), 0, blocks.text(""));
      std::memcpy(req->data() + 4, definition.data() + 2, 2);
      Buffer& nameBlock = blocks.make(8);
      zk5blk::putFar(nameBlock.data(), 0, blocks.text(""));
      zk5blk::putFar(nameBlock.data(), 4, blocks.text(name));
      zk5blk::putFar(req->data(), 6, nameBlock.far());
      std::memcpy(req->data() + 10, definition.data() + 8, kind.length - 8);
      zk5blk::putFar(req->data(), 16, blocks.text(texts[1]));
      if (initial != nullptr) {
        Buffer& data = blocks.make(initial->size());
        std::memcpy(data.data(), initial->data(), initial->size());
        zk5blk::putFar(req->data(), 48, data.far());
      } else {
        zk5blk::putFar(req->data(), 48, 0);
      }
    }
    answer = issue(to, addService(kindCode), req->data(), nullptr);
  }
};

// The delete of a definition by name.
inline Answer remove(const std::string& to, uint16_t kind, const std::string& name) {
  Blocks blocks;
  Buffer& header = blocks.make(8);
  zk5blk::putFar(header.data(), 0, blocks.text(""));
  zk5blk::putFar(header.data(), ZK5_DM_NAME_HEADER_RECORD, blocks.nameRecord(name));
  return issue(to, deleteService(kind), header.data(), nullptr);
}

// A browse with a 256-byte area.
struct Browse {
  Blocks blocks;
  Buffer& header = blocks.make(10);
  Buffer& area;
  Answer answer{};
  Browse(const std::string& to, uint16_t kind, const std::string& after = "", uint16_t areaLength = 256)
      : area(blocks.make(areaLength)) {
    zk5blk::put16(header.data(), ZK5_DM_BROWSE_KIND, kind);
    zk5blk::putFar(header.data(), ZK5_DM_BROWSE_AFTER, blocks.text(after));
    zk5blk::put16(header.data(), ZK5_DM_BROWSE_AREA_LENGTH, areaLength);
    zk5blk::put16(header.data(), 8, 256);
    answer = issue(to, ZK5_DM_SVC_BROWSE, header.data(), area.data());
  }
};

// All names of a kind, continued after the last name as a caller continues.
inline std::string browseAll(const std::string& to, uint16_t kind, int* calls = nullptr) {
  std::string names;
  std::string after;
  for (int i = 0; i < 1000; ++i) {
    Browse b(to, kind, after);
    if (calls != nullptr) *calls = i + 1;
    if (b.answer.rc != ZK5_DM_OK && b.answer.rc != ZK5_DM_RC_DOES_NOT_FIT) return names;
    const std::string text = b.area.text();
    names += (names.empty() || text.empty() ? "" : ",") + text;
    if (b.answer.rc == ZK5_DM_OK) return names;
    after = names.substr(names.rfind(',') == std::string::npos ? 0 : names.rfind(',') + 1);
  }
  return names;
}

// A command with a file name (upload, download, compare) or three texts (start, stop).
inline Answer command(const std::string& to, uint16_t service, const std::string& file = "") {
  Blocks blocks;
  Buffer& header = blocks.make(16 + 256);
  if (service == ZK5_DM_SVC_START || service == ZK5_DM_SVC_STOP) {
    for (uint32_t at = 0; at < 12; at += 4) zk5blk::putFar(header.data(), at, blocks.text(""));
  } else {
    zk5blk::putFar(header.data(), 0, blocks.text(file));
    zk5blk::put16(header.data(), service == ZK5_DM_SVC_DOWNLOAD ? 8 : 4, 256);
  }
  return issue(to, service, header.data(), nullptr);
}

struct Status {
  Blocks blocks;
  Buffer& reply = blocks.make(ZK5_DM_STATUS_REPLY_SIZE);
  Answer answer{};
  explicit Status(const std::string& to) { answer = issue(to, ZK5_DM_SVC_STATUS, nullptr, reply.data()); }
  uint16_t word() const { return reply.u16(0); }
  uint16_t length() const { return reply.u16(2); }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(reply.data()) + 4, std::min<size_t>(length(), 134));
  }
};

inline Answer connectService(bool connect, const std::string& to, const std::string& name,
                             const std::string& parameterOrMode) {
  Blocks blocks;
  Buffer& header = blocks.make(10);
  zk5blk::putFar(header.data(), ZK5_DM_CONNECT_NAME, blocks.nameRecord(name));
  Rds rds(to);
  uint16_t rc;
  if (connect) {
    zk5blk::putFar(header.data(), ZK5_DM_CONNECT_PARAMETER, blocks.text(parameterOrMode));
    Buffer& reply = blocks.make(30);
    rc = _d_connect(rds.bytes, header.data(), reply.data());
  } else {
    zk5blk::put16(header.data(), ZK5_DM_DISCONNECT_MODE, static_cast<uint16_t>(std::stoi(parameterOrMode)));
    rc = _d_disconnect(rds.bytes, header.data());
  }
  return {rc, rds.osretcd()};
}

// A value read with an area of `size` bytes; copy mode 0 or 1.
struct ValueRead {
  Blocks blocks;
  Buffer& header = blocks.make(14);
  Buffer& reply = blocks.make(6);
  Buffer& area;
  Answer answer{};
  ValueRead(const std::string& to, const std::string& name, uint16_t mode, uint16_t size, bool direct = false,
            uint8_t* flag = nullptr)
      : area(blocks.make(size)) {
    zk5blk::putFar(header.data(), ZK5_DM_VALUE_NAME, blocks.nameRecord(name));
    zk5blk::put16(header.data(), ZK5_DM_VALUE_MODE, mode);
    zk5blk::put16(header.data(), ZK5_DM_VALUE_AREA_SIZE, size);
    zk5blk::putFar(reply.data(), ZK5_DM_VALUE_REPLY_AREA, area.far());
    if (direct) {
      Rds rds(to);
      *flag = _direct_data_copy(rds.bytes, header.data(), reply.data());
      answer = {rds.cnretcd(), rds.osretcd()};
    } else {
      answer = issue(to, ZK5_DM_SVC_READ_VALUE, header.data(), reply.data());
    }
  }
  uint16_t length() const { return reply.u16(0); }
  std::vector<uint8_t> bytes() const { return {area.data(), area.data() + std::min<size_t>(length(), area.size())}; }
};

inline uint16_t valueLength(const std::string& to, const std::string& name, Answer* answer = nullptr) {
  Blocks blocks;
  Buffer& header = blocks.make(6);
  Buffer& reply = blocks.make(8);
  zk5blk::putFar(header.data(), ZK5_DM_VALUE_NAME, blocks.nameRecord(name));
  const Answer a = issue(to, ZK5_DM_SVC_VALUE_LENGTH, header.data(), reply.data());
  if (answer != nullptr) *answer = a;
  return reply.u16(0);
}

// A value write with its data descriptor {1, 14, 1, count, type, element, 0, 30, 0} in the block
// that the rds carries at 22 (none when `withBlock` is false).
inline Answer writeValue(const std::string& to, const std::string& name, const std::vector<uint8_t>& value,
                         uint16_t count, uint16_t type, uint16_t element, bool withBlock = true) {
  Blocks blocks;
  Buffer& header = blocks.make(10);
  zk5blk::putFar(header.data(), ZK5_DM_VALUE_NAME, blocks.nameRecord(name));
  zk5blk::put16(header.data(), ZK5_DM_WRITE_LENGTH, static_cast<uint16_t>(value.size()));
  Buffer& data = blocks.make(value.size());
  std::memcpy(data.data(), value.data(), value.size());
  zk5blk::putFar(header.data(), ZK5_DM_WRITE_VALUE, data.far());
  Buffer& descriptor = blocks.make(ZK5_DM_DESCRIPTOR_SIZE);
  const uint16_t words[9] = {1, 14, 1, count, type, element, 0, 30, 0};
  for (uint32_t i = 0; i < 9; ++i) zk5blk::put16(descriptor.data(), 2 * i, words[i]);
  Buffer& block = blocks.make(32);
  zk5blk::putFar(block.data(), 0, descriptor.far());
  zk5blk::put16(block.data(), 16, 1);
  Rds rds(to);
  if (withBlock) zk5blk::putFar(rds.bytes, ZK5_DM_RDS_WRITE_BLOCK, block.far());
  const uint16_t rc = _issue_svc(ZK5_DM_SVC_WRITE_VALUE, rds.bytes, header.data(), nullptr);
  return {rc, rds.osretcd()};
}

// A definition-file save or load.
inline Answer definitionFile(const std::string& to, uint16_t service, const std::string& file, uint32_t options) {
  Blocks blocks;
  Buffer& header = blocks.make(12 + 256);
  zk5blk::putFar(header.data(), ZK5_DM_FILE_NAME, blocks.text(file));
  zk5blk::put32(header.data(), ZK5_DM_FILE_OPTIONS, options);
  zk5blk::put16(header.data(), 10, 256);
  Buffer& reply = blocks.make(6);
  return issue(to, service, header.data(), service == ZK5_DM_SVC_LOAD_FILE ? reply.data() : nullptr);
}

// The demo node on the simulated clock, with a fresh device layer.
class DmTest : public envtest::RecordStoreTest {
 protected:
  void SetUp() override {
    envtest::RecordStoreTest::SetUp();
    ZK5_dmReset();
  }
  void TearDown() override {
    ZK5_dmReset();
    envtest::RecordStoreTest::TearDown();
  }
  // A query of the store that answers one number, with a text bound to ?1 when given.
  int64_t count(const std::string& sql, const std::string* text = nullptr) {
    ZK5_EnvStatement statement = ZK5_envStore()->prepare(sql);
    if (text != nullptr) statement.bind(1, *text);
    return statement.step() ? statement.columnInt(0) : -1;
  }
  int64_t count(const std::string& sql, const std::string& text) { return count(sql, &text); }
};

}  // namespace dmtest
