// What the resource-type tests share: the eleven types with the constants their records fix, the
// raise and event helpers, the node store's records as rows, and a fixture with the shell's
// receiver, a node entity and a store made from a node description, the real types registered.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../core/test_list_support.hpp"
#include "ZK5SHACB.hpp"
#include "ZK5SHANB.hpp"
#include "ZK5SHCAC.hpp"
#include "ZK5SHCCB.hpp"
#include "ZK5SHDBB.hpp"
#include "ZK5SHDCB.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHGCB.hpp"
#include "ZK5SHLCB.hpp"
#include "ZK5SHMCB.hpp"
#include "ZK5SHPCB.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHUCB.hpp"

namespace qeltest {

using Maker = ZK5_QELTypedResource* (*)(ZK5_ResourceOwner*);

struct QelType {
  const char* name;
  uint16_t code;
  uint16_t disk;
  uint16_t runtime;
  uint16_t diskName;
  uint16_t runtimeName;
  uint16_t typeNumber;
  uint16_t icon;
  const char* dataModule;
  const char* inlineModule;
  ZK5_ClassId typeObject;
  Maker make;
  const ZK5_QELField* fields;
  std::size_t fieldCount;
};

#define QELTEST_TYPE(Class, code, disk, runtime, diskName, runtimeName, number, icon, module, inlineModule)      \
  QelType {                                                                                                      \
#Class, code, disk, runtime, diskName, runtimeName, number, icon, module, inlineModule, Class::typeObject(), \
        [](ZK5_ResourceOwner *                                                                                   \
           owner) -> ZK5_QELTypedResource* { return new Class(owner); }, Class::kFields,                         \
                                                                      sizeof(Class::kFields) /                   \
                                                                          sizeof(Class::kFields[0])              \
  }

// In type-code order; the values are the records' own, written out apart from the traits.
inline const std::vector<QelType>& types() {
  static const std::vector<QelType> all = {
      QELTEST_TYPE(ZK5_LineResource, 1, 152, 152, 10, 10, 1010, 1544, "ZK5SHLCB", "zk5shlcb"),
      QELTEST_TYPE(ZK5_DeviceResource, 2, 154, 154, 48, 48, 1009, 1542, "ZK5SHDCB", "zk5shdcb"),
      QELTEST_TYPE(ZK5_ApplicationResource, 3, 166, 80, 10, 52, 1004, 1537, "ZK5SHACB", "zk5shacb"),
      QELTEST_TYPE(ZK5_MessageResource, 4, 96, 96, 48, 48, 1024, 1545, "ZK5SHMCB", "zk5shmcb"),
      QELTEST_TYPE(ZK5_PrinterResource, 7, 108, 108, 48, 48, 1008, 1546, "ZK5SHPCB", "zk5shpcb"),
      QELTEST_TYPE(ZK5_AliasNameResource, 9, 64, 64, 10, 10, 1020, 1538, "ZK5SHANB", "zk5shanb"),
      QELTEST_TYPE(ZK5_CommunicationResource, 11, 186, 282, 10, 10, 1021, 1539, "ZK5SHCCB", "zk5shccb"),
      QELTEST_TYPE(ZK5_CommunicationAccessResource, 12, 72, 124, 10, 48, 1022, 1540, "ZK5SHCAC", "zk5shcac"),
      QELTEST_TYPE(ZK5_GroupResource, 13, 66, 66, 10, 10, 1023, 1543, "ZK5SHGCB", "zk5shgcb"),
      QELTEST_TYPE(ZK5_DatabaseResource, 14, 230, 230, 10, 10, 1007, 1541, "ZK5SHDBB", "zk5shdbb"),
      QELTEST_TYPE(ZK5_UserInterfaceResource, 15, 482, 482, 10, 10, 1026, 1550, "ZK5SHUCB", "zk5shucb"),
  };
  return all;
}
#undef QELTEST_TYPE

inline const QelType& typeOf(uint16_t code) {
  for (const QelType& type : types()) {
    if (type.code == code) return type;
  }
  throw std::out_of_range("no type " + std::to_string(code));
}

// The raise code of the work (0: none).
template <typename Work>
uint16_t raiseOf(Work&& work) {
  return excp_handle(std::forward<Work>(work));
}

// The one pending event as "module line message os", or what else is pending.
inline std::string eventText() {
  const auto events = coretest::pendingEvents();
  if (events.size() != 1) return std::to_string(events.size()) + " events";
  const auto& e = events[0];
  return e.file + " " + std::to_string(e.message) + " os " + std::to_string(e.os);
}

// A control block of the type: header type word (0 leaves the type to disk word 0), header name,
// and the names of the two records (empty: left zero).
inline std::vector<unsigned char> blockOf(const QelType& type, uint16_t headerType, const std::string& headerName,
                                          const std::string& diskName = "", const std::string& runtimeName = "") {
  std::vector<unsigned char> bytes(ZK5_kControlBlockHeaderSize + type.disk + type.runtime, 0);
  ZK5_setU16(bytes.data(), ZK5_ControlBlock::kType, headerType);
  ZK5_setU16(bytes.data(), ZK5_kControlBlockHeaderSize, type.code);
  if (!headerName.empty()) listtest::putName(bytes, ZK5_ControlBlock::kName, headerName);
  if (!diskName.empty()) listtest::putName(bytes, ZK5_kControlBlockHeaderSize + type.diskName, diskName);
  if (!runtimeName.empty()) {
    listtest::putName(bytes, ZK5_kControlBlockHeaderSize + type.disk + type.runtimeName, runtimeName);
  }
  return bytes;
}

// Every record the store keeps, as "node type location key" and the bytes.
using StoredRows = std::vector<std::pair<std::string, std::vector<unsigned char>>>;
inline StoredRows storedRows(const std::string& file) {
  StoredRows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return rows;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT node, type, location, key, data FROM zk5_record ORDER BY node, type, location, key",
                     -1, &statement, nullptr);
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::string id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    id += " " + std::to_string(sqlite3_column_int(statement, 1)) + " " +
          std::to_string(sqlite3_column_int(statement, 2)) + " " +
          reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 4));
    rows.emplace_back(id, std::vector<unsigned char>(data, data + sqlite3_column_bytes(statement, 4)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// The node entity's list fixture with the real types in place of the core tests' own.
class TypesTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    listtest::ListTest::SetUp();
    ZK5_registerQELResourceTypes();
  }

  // The type objects of the codes, as a refresh takes them.
  struct TypeList : ZK5_ResourceTypeList {
    explicit TypeList(const std::vector<uint16_t>& codes) {
      for (uint16_t code : codes) {
        toLast();
        (void)append(ZK5_NodeEntity::typeObject(code));
      }
    }
  };

  static std::vector<uint16_t> allCodes() {
    std::vector<uint16_t> codes;
    for (const QelType& type : types()) codes.push_back(type.code);
    return codes;
  }

  // A waited list of the types fills the node.
  void listNode(const std::vector<uint16_t>& codes = allCodes()) {
    listtest::Watcher requester;
    TypeList list(codes);
    (void)node->refresh(ZK5_RequesterLink::to(&requester), 1, {}, list);
  }

  std::string storeFile() const { return (dir / "node.db").string(); }

  // The env journal's ZK5_UTIL calls since the last clear.
  static std::vector<std::string> requests() { return coretest::utilCalls(); }
};

// The demo node's description as the repository keeps it.
inline std::string demoDescription() {
  std::ifstream file(std::string(ZK5_TEST_SOURCE_DIR) + "/platform/env/seed/DEMO01.node");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace qeltest
