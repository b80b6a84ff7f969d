// What the environment tests share: a caller's message context and receive block built the way a
// caller lays them out, and a fixture with a fresh environment, a simulated clock and a temporary
// store and log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"

namespace envtest {

inline uint16_t le16(const void* block, size_t offset) {
  const auto* b = static_cast<const unsigned char*>(block) + offset;
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline void setLe16(void* block, size_t offset, uint16_t value) {
  auto* b = static_cast<unsigned char*>(block) + offset;
  b[0] = static_cast<unsigned char>(value);
  b[1] = static_cast<unsigned char>(value >> 8);
}
inline void setLe32(void* block, size_t offset, uint32_t value) {
  auto* b = static_cast<unsigned char*>(block) + offset;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::string textIn(const unsigned char* field, size_t width) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, width));
}

// Puts a name of up to 17 characters into its zeroed 18-byte field, whose last byte stays zero.
inline void putName(void* field, const char* name) { std::memcpy(field, name, strnlen(name, ZK5_NAME_MAX)); }

// The 110-byte message context of a caller: two names, the rds and the name descriptors.
struct Context {
  unsigned char bytes[ZK5_MESSAGE_SIZE] = {};

  explicit Context(const char* originator = ZK5_ENV_SHELL, const char* destination = ZK5_ENV_SHELL) {
    putName(bytes + ZK5_MESSAGE_ORIGINATOR_NAME, originator);
    putName(bytes + ZK5_MESSAGE_DESTINATION_NAME, destination);
    setLe32(bytes, ZK5_MESSAGE_ORIGINATOR_DESC + ZK5_NAMEDESC_NAME,
            ZK5_farFromPointer(bytes + ZK5_MESSAGE_ORIGINATOR_NAME));
    setLe32(bytes, ZK5_MESSAGE_DESTINATION_DESC + ZK5_NAMEDESC_NAME,
            ZK5_farFromPointer(bytes + ZK5_MESSAGE_DESTINATION_NAME));
    setLe32(rds(), ZK5_RDS_ORIGINATOR, ZK5_farFromPointer(bytes + ZK5_MESSAGE_ORIGINATOR_DESC));
    setLe32(rds(), ZK5_RDS_DESTINATION, ZK5_farFromPointer(bytes + ZK5_MESSAGE_DESTINATION_DESC));
    setWait(-1);
    setLe16(rds(), ZK5_RDS_PRIORITY, 20);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  unsigned char* rds() { return bytes + ZK5_MESSAGE_RDS; }
  void setWait(int32_t wait) { setLe32(rds(), ZK5_RDS_TIMEOUT, static_cast<uint32_t>(wait)); }
  uint16_t cnretcd() { return le16(rds(), ZK5_RDS_CNRETCD); }
  uint16_t osretcd() { return le16(rds(), ZK5_RDS_OSRETCD); }
  uint16_t messageType() { return le16(rds(), ZK5_RDS_MSGTYPE); }
};

// A receive block with its buffer, sender area and filter, filled as a receive loop fills it.
struct Receiver {
  std::vector<unsigned char> buffer;
  unsigned char sender[ZK5_SENDER_AREA_SIZE] = {};
  unsigned char block[ZK5_RECEIVE_BLOCK_SIZE] = {};
  char filter[ZK5_NAME_FIELD] = {};

  explicit Receiver(uint32_t length = 0xEFFF, const char* senderFilter = nullptr)
      : buffer(length + 16, 0xEE) {
    setLe32(block, ZK5_RECEIVE_LENGTH, length);
    setLe32(block, ZK5_RECEIVE_BUFFER, ZK5_farFromPointer(buffer.data()));
    setLe32(block, ZK5_RECEIVE_SENDER, ZK5_farFromPointer(sender));
    setLe16(block, ZK5_RECEIVE_MODE, 1);
    if (senderFilter != nullptr) {
      putName(filter, senderFilter);
      setLe32(block, ZK5_RECEIVE_FILTER, ZK5_farFromPointer(filter));
    }
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  uint16_t receive(Context& context) { return ZK5_RECEIVE(context.rds(), block); }
  std::string originator() const { return textIn(sender + ZK5_SENDER_ORIGINATOR, ZK5_NAME_FIELD); }
  std::string destination() const { return textIn(sender + ZK5_SENDER_DESTINATION, ZK5_NAME_FIELD); }
  std::string text(size_t length) const { return std::string(buffer.begin(), buffer.begin() + length); }
};

inline uint16_t post(uint16_t type, const char* originator, const std::string& payload) {
  return ZK5_envPost(type, originator, nullptr, payload.data(), static_cast<uint32_t>(payload.size()));
}

inline std::vector<std::string> journalServices() {
  std::vector<std::string> services;
  for (const ZK5_EnvCall& call : ZK5_envJournal()) services.push_back(call.service);
  return services;
}

// A fresh environment on the simulated clock, with store and log in a temporary directory.
class EnvTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kEpoch = 788276707;  // 24 December 1994, 13:45:07 UTC

  void SetUp() override {
    ZK5_envReset();
    ZK5_clockUseSimulated(kEpoch);
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5envXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    setenv("ZK5_STORE", (dir / "data" / "node.db").c_str(), 1);
    setenv("ZK5_LOG_FILE", (dir / "zk5.log").c_str(), 1);
  }

  void TearDown() override {
    ZK5_envReset();
    ZK5_clockUseReal();
    unsetenv("ZK5_STORE");
    unsetenv("ZK5_LOG_FILE");
    unsetenv("ZK5_SEED");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::filesystem::path dir;
};

// A ZK5_UTIL request record with its key field and data buffer, laid out as a caller lays it out.
struct UtilRequest {
  unsigned char record[ZK5_UTIL_RECORD_SIZE] = {};
  unsigned char key[17];
  std::vector<unsigned char> data;

  // length 0: the type's record length at the location.
  UtilRequest(uint16_t type, uint16_t action, uint16_t location, const std::string& keyText = "",
              uint32_t length = 0) {
    if (length == 0) length = ZK5_envRecordLength(type, location);
    data.assign(length + 16, 0);  // room behind the record shows any write past its end
    setLe16(record, ZK5_UTIL_TYPE, type);
    setLe16(record, ZK5_UTIL_ACTION, action);
    setLe16(record, ZK5_UTIL_LOCATION, location);
    setLe32(record, ZK5_UTIL_DATA, ZK5_farFromPointer(data.data()));
    setLe32(record, ZK5_UTIL_LENGTH, length);
    setKey(keyText);
    // Node-information requests (NIB ids 32 to 44) carry no key.
    if (type < 32 || type > 44) setLe32(record, ZK5_UTIL_KEY, ZK5_farFromPointer(key));
  }
  UtilRequest(const UtilRequest&) = delete;
  UtilRequest& operator=(const UtilRequest&) = delete;

  void setKey(const std::string& text) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, text.data(), std::min(text.size(), sizeof key));
  }
  std::string keyText() const {
    std::string text(reinterpret_cast<const char*>(key), sizeof key);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  void setAction(uint16_t action) { setLe16(record, ZK5_UTIL_ACTION, action); }
  // The record's bytes as text (for name and text fields).
  std::string text(size_t offset, size_t width) const {
    return std::string(reinterpret_cast<const char*>(data.data()) + offset, width);
  }

  uint16_t send(const char* destination = "ZK5CBR00.ZK5NODE") {
    Context context(ZK5_ENV_SHELL, destination);
    return ZK5_UTIL(context.rds(), record);
  }
};

// A lifecycle request for the resource `name`.
inline uint16_t lifecycle(uint16_t (*service)(void*, const void*), const char* name) {
  static const unsigned char block[12] = {};
  Context context(ZK5_ENV_SHELL, name);
  return service(context.rds(), block);
}
inline uint16_t lifecycle(uint16_t (*service)(void*), const char* name) {
  Context context(ZK5_ENV_SHELL, name);
  return service(context.rds());
}

// An environment whose new stores are filled from a description of the test's own.
class RecordStoreTest : public EnvTest {
 protected:
  void useDescription(const std::string& text) {
    const std::filesystem::path file = dir / "test.node";
    std::ofstream(file, std::ios::binary) << text;
    setenv("ZK5_SEED", file.c_str(), 1);
  }
  // A fresh store file, filled when it is first used.
  void useNewStore(const std::string& name) {
    ZK5_envCloseStore();
    setenv("ZK5_STORE", (dir / (name + ".db")).c_str(), 1);
  }
};

}  // namespace envtest
