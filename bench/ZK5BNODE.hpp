// The benchmark node's resources, shared by the loads of a node and of a folder: five resource
// types with the environment's record lengths (names at offset 10), and the node description of n
// of them, not in name order, a quarter with a run-time record.
#pragma once

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ZK5ENVSTO.h"
#include "ZK5SHCBM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHQRG.hpp"

namespace zk5bench {

// --- Resource types: the records of the environment's lengths, names at offset 10 ---

template <uint16_t Type>
struct Identity {
  static inline ZK5_ClassIdentity object{"bench type"};
};

template <uint16_t Type, uint16_t Length>
class Record final : public ZK5_FixedRecordHolder<Length, 10, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override;
};

// What a benchmark resource shows in a folder; none unless a benchmark sets it.
inline ZK5_Object* (*folderElementOf)(ZK5_QELResource* resource) = nullptr;

template <uint16_t Type>
class Resource final : public ZK5_QELResource {
 public:
  ZK5_Object* createFolderElement() override { return folderElementOf != nullptr ? folderElementOf(this) : nullptr; }
  static uint16_t diskLength() { return ZK5_recordLengths(Type).disk; }
  explicit Resource(ZK5_ResourceOwner* owner) : ZK5_QELResource(owner) {}
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
};

template <uint16_t Type, uint16_t Length>
ZK5_QELResource* Record<Type, Length>::createResource(ZK5_ResourceOwner* owner) {
  auto* resource = new Resource<Type>(owner);
  resource->copyFromControlBlock(*this);
  return resource;
}

template <uint16_t Type, uint16_t Disk, uint16_t Runtime>
class Kind final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Identity<Type>::object; }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return new Record<Type, Disk>(); }
  ZK5_RecordHolder* newRuntimeRecord() const override { return new Record<Type, Runtime>(); }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const override {
    auto* resource = new Resource<Type>(owner);
    resource->initFromRecordHolder(header);
    return resource;
  }
};

template <uint16_t Type, uint16_t Disk, uint16_t Runtime>
void registerKind(ZK5_ResourceTypeList& types) {
  static ZK5_ControlBlockView<Resource<Type>, Type, &Identity<Type>::object, 10, 10> prototype;
  static Kind<Type, Disk, Runtime> kind;
  ZK5_ControlBlockRegistry::registerPrototype(&prototype);
  ZK5_NodeEntity::registerType(&kind);
  types.toLast();
  (void)types.append(&kind);
}

inline ZK5_ResourceTypeList& benchTypes() {
  static ZK5_ResourceTypeList* types = [] {
    auto* list = new ZK5_ResourceTypeList();
    registerKind<3, 166, 80>(*list);
    registerKind<5, 66, 292>(*list);
    registerKind<9, 64, 64>(*list);
    registerKind<11, 186, 282>(*list);
    registerKind<13, 66, 66>(*list);
    return list;
  }();
  return *types;
}

inline constexpr uint16_t kTypes[] = {3, 5, 9, 11, 13};
// The shell's own types, for the last node.
inline constexpr uint16_t kRealTypes[] = {1, 2, 3, 4, 7, 9, 11, 12, 13, 14, 15};
inline constexpr std::size_t kRealSize = 50000;

inline std::string description(std::size_t n, bool real) {
  std::string text = "node BENCH\n";
  for (std::size_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "R%07zu", (i * 7919) % n);  // not in name order
    const uint16_t type = real ? kRealTypes[i % std::size(kRealTypes)] : kTypes[i % 5];
    text += "resource " + std::to_string(type) + " " + name + "\ndisk\n40 u16 " + std::to_string(i % 60000) +
            "\nheader\n";
    if (i % 4 == 0) text += "runtime\n";
  }
  return text;
}

// The benchmark node's rows as the node store gives them, with every record copied out.
inline void scanStore(benchmark::State& state, std::size_t n) {
  ZK5_EnvStore* store = ZK5_envStore();
  for (auto _ : state) {
    ZK5_EnvStatement select = store->prepare("SELECT type, location, key, data FROM zk5_record WHERE node = ?1");
    select.bind(1, std::string("BENCH"));
    std::size_t rows = 0;
    while (select.step()) {
      benchmark::DoNotOptimize(select.columnInt(0) + select.columnInt(1));
      benchmark::DoNotOptimize(select.columnText(2));
      benchmark::DoNotOptimize(select.columnBlob(3));
      ++rows;
    }
    if (rows < 2 * n) state.SkipWithError("the store lacks rows");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Frees every resource of a node entity, out of its trees first.
inline void deleteResources(ZK5_NodeEntity& node) { node.deleteResources(); }

}  // namespace zk5bench
