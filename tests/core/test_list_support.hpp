// What the list and node tests share: resource types of their own for five type codes (records of
// the environment's lengths, registered with the control-block registry and the node entity), an
// observer that writes down what it hears, control blocks made by hand, and a fixture with a main
// receiver, a node entity of the test node and a store with resources of several types.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <deque>
#include <string>
#include <vector>

#include "ZK5ENVLST.h"
#include "ZK5SHCBM.hpp"
#include "ZK5SHLRQ.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRCV.hpp"
#include "core_test_support.hpp"

namespace listtest {

// --- Resource types of the tests ---

template <uint16_t Type>
struct Kind;
template <>
struct Kind<3> {  // application
  static constexpr uint16_t kDisk = 166, kRuntime = 80, kDiskName = 10, kRuntimeName = 52;
  static inline ZK5_ClassIdentity identity{"test application"};
};
template <>
struct Kind<5> {  // table
  static constexpr uint16_t kDisk = 66, kRuntime = 292, kDiskName = 10, kRuntimeName = 10;
  static inline ZK5_ClassIdentity identity{"test table"};
};
template <>
struct Kind<9> {  // alias name
  static constexpr uint16_t kDisk = 64, kRuntime = 64, kDiskName = 10, kRuntimeName = 10;
  static inline ZK5_ClassIdentity identity{"test alias name"};
};
template <>
struct Kind<11> {  // communication
  static constexpr uint16_t kDisk = 186, kRuntime = 282, kDiskName = 10, kRuntimeName = 10;
  static inline ZK5_ClassIdentity identity{"test communication"};
};
template <>
struct Kind<13> {  // group
  static constexpr uint16_t kDisk = 66, kRuntime = 66, kDiskName = 10, kRuntimeName = 10;
  static inline ZK5_ClassIdentity identity{"test group"};
};

template <uint16_t Type>
class KindResource;

template <uint16_t Type>
class KindDisk final : public ZK5_FixedRecordHolder<Kind<Type>::kDisk, Kind<Type>::kDiskName, ZK5_DiskRecordHolder> {
 public:
  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return &Kind<Type>::identity; }
  ZK5_QELResource* createResource(ZK5_ResourceOwner* owner) override;
};

template <uint16_t Type>
class KindRuntime final : public ZK5_FixedRecordHolder<Kind<Type>::kRuntime, Kind<Type>::kRuntimeName> {
 public:
  uint16_t nibId() const override { return Type; }
  ZK5_ClassId classId() const override { return &Kind<Type>::identity; }
};

// Keeps the processor type its header gives and the first disk word at offset 40 as the test's
// own value, and counts the control blocks it took over.
template <uint16_t Type>
class KindResource : public ZK5_QELResource {
 public:
  static constexpr uint16_t kValueOffset = 40;
  explicit KindResource(ZK5_ResourceOwner* owner) : ZK5_QELResource(owner) {}
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Kind<Type>::identity; }
  ZK5_DiskRecordHolder* createDiskRecord() override { return new KindDisk<Type>(); }
  ZK5_RecordHolder* createRuntimeRecord() override { return new KindRuntime<Type>(); }
  uint16_t processorType() const override { return processorType_; }
  uint16_t diskValue1() const override { return value_; }

  void copyFromControlBlockView(const ZK5_RecordView& view) override {
    ZK5_QELResource::copyFromControlBlockView(view);
    if (view.headerPart() != nullptr) processorType_ = ZK5_getU16(view.headerPart(), ZK5_ControlBlock::kProcessorType);
    value_ = ZK5_getU16(view.diskPart(), kValueOffset);
    ++takenOver;
  }
  void copyFromControlBlock(ZK5_RecordHolder& holder) override {
    ZK5_QELResource::copyFromControlBlock(holder);
    value_ = ZK5_getU16(holder.data(), kValueOffset);
  }
  void initFromRecordHolder(ZK5_RecordHolder& holder) override {
    ZK5_QELResource::initFromRecordHolder(holder);
    processorType_ = ZK5_getU16(holder.data(), ZK5_HeaderRecord::kWord48);
  }

  int takenOver = 0;

 private:
  uint16_t processorType_ = 0;
  uint16_t value_ = 0;
};

template <uint16_t Type>
ZK5_QELResource* KindDisk<Type>::createResource(ZK5_ResourceOwner* owner) {
  auto* resource = new KindResource<Type>(owner);
  resource->copyFromControlBlock(*this);
  return resource;
}

// A resource class of the type may stand in for KindResource (one that answers more of the node
// entity's questions).
template <uint16_t Type, class Resource = KindResource<Type>>
using KindView = ZK5_ControlBlockView<Resource, Type, &Kind<Type>::identity, Kind<Type>::kDiskName,
                                      Kind<Type>::kRuntimeName>;

template <uint16_t Type, class Resource = KindResource<Type>>
class KindType final : public ZK5_ResourceType {
 public:
  uint16_t typeCode() const override { return Type; }
  ZK5_ClassId classId() const override { return &Kind<Type>::identity; }
  ZK5_DiskRecordHolder* newDiskRecord() const override { return new KindDisk<Type>(); }
  ZK5_RecordHolder* newRuntimeRecord() const override { return new KindRuntime<Type>(); }
  ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const override {
    auto* resource = new Resource(owner);
    resource->initFromRecordHolder(header);
    return resource;
  }
};

template <uint16_t Type, class Resource = KindResource<Type>>
void registerKind() {
  static KindView<Type, Resource> prototype;
  static KindType<Type, Resource> type;
  ZK5_ControlBlockRegistry::registerPrototype(&prototype);
  ZK5_NodeEntity::registerType(&type);
}

inline void registerKinds() {
  registerKind<3>();
  registerKind<5>();
  registerKind<9>();
  registerKind<11>();
  registerKind<13>();
}

// A type list of the test types, for the codes given.
class Types : public ZK5_ResourceTypeList {
 public:
  Types(std::initializer_list<uint16_t> codes) {
    registerKinds();
    for (uint16_t code : codes) {
      toLast();
      (void)append(ZK5_NodeEntity::typeObject(code));
    }
  }
};

// --- What observers hear ---

inline std::string textOf(const ZK5_Resource& resource) {
  return std::string(static_cast<const char*>(ZK5_String(resource.getName().text()).strip(1)));
}

inline std::string namesOf(ZK5_Object* list) {
  std::string text;
  auto* resources = static_cast<ZK5_ResourceList*>(list);
  for (ZK5_Resource* resource = resources->first(); resource != nullptr; resource = resources->next()) {
    text += (text.empty() ? "" : " ") + textOf(*resource);
  }
  return text;
}

inline std::string codesOf(ZK5_Object* list) {
  std::string text;
  auto* types = static_cast<ZK5_ResourceTypeList*>(list);
  for (ZK5_ResourceType* type = types->first(); type != nullptr; type = types->next()) {
    text += (text.empty() ? "" : ",") + std::to_string(type->typeCode());
  }
  return text;
}

// Writes down every notification; takes the resources that leave the node, as a folder would.
class Watcher : public ZK5_Object {
 public:
  ~Watcher() override {
    for (ZK5_Resource* resource : gone) delete resource;
  }
  ZK5_ReturnCode objectsChanged(ZK5_Object* objects) override {
    heard.push_back("gone: " + namesOf(objects));
    auto* resources = static_cast<ZK5_ResourceList*>(objects);
    for (ZK5_Resource* resource = resources->first(); resource != nullptr; resource = resources->next()) {
      if (std::find(gone.begin(), gone.end(), resource) == gone.end()) gone.push_back(resource);
    }
    return ZK5_ReturnCode();
  }
  ZK5_ReturnCode objectsAddedCreating(ZK5_Object* objects, ZK5_Object* types) override {
    heard.push_back("present: " + namesOf(objects) + " [" + codesOf(types) + "]");
    return ZK5_ReturnCode();
  }
  ZK5_ReturnCode objectChanged(ZK5_Object* object) override {
    heard.push_back("changed: " + textOf(*static_cast<ZK5_Resource*>(object)));
    return ZK5_ReturnCode();
  }
  ZK5_ReturnCode objectReshown(ZK5_Object* object) override {
    heard.push_back("reshown: " + textOf(*static_cast<ZK5_Resource*>(object)));
    return ZK5_ReturnCode();
  }
  void hook14() override { heard.push_back("refreshed"); }

  std::vector<std::string> heard;
  std::vector<ZK5_Resource*> gone;
};

// --- Control blocks made by hand ---

inline void putName(std::vector<unsigned char>& block, size_t offset, const std::string& name) {
  std::memset(block.data() + offset, ' ', ZK5_kNameFieldWidth);
  std::memcpy(block.data() + offset, name.data(), std::min<size_t>(name.size(), ZK5_kNameFieldWidth));
}

// A block of the type named in its header, with a processor type and the test value in its disk part
// (a type without records gets a few hundred bytes).
inline std::vector<unsigned char> block(uint16_t type, const std::string& name, uint16_t processorType = 0,
                                        uint16_t value = 0) {
  const uint16_t length = ZK5_controlBlockLength(type);
  std::vector<unsigned char> bytes(length != 0 ? length : 300, 0);
  ZK5_setU16(bytes.data(), ZK5_ControlBlock::kType, type);
  putName(bytes, ZK5_ControlBlock::kName, name);
  ZK5_setU16(bytes.data(), ZK5_ControlBlock::kProcessorType, processorType);
  ZK5_setU16(bytes.data(), ZK5_kControlBlockHeaderSize + 40, value);
  return bytes;
}

// The views of the blocks, as one walked part gives them.
inline void viewsOf(const std::vector<std::vector<unsigned char>>& blocks, ZK5_RecordViewList& views) {
  for (const auto& bytes : blocks) {
    views.append(std::unique_ptr<ZK5_RecordView>(
        ZK5_ControlBlockRegistry::createFromControlBlock(bytes.data(), static_cast<uint32_t>(bytes.size()))));
  }
}

// A reply part carrying blocks, for the request it names.
inline std::vector<unsigned char> part(const void* request, uint16_t sequence, bool more,
                                       const std::vector<std::vector<unsigned char>>& blocks) {
  std::vector<unsigned char> bytes(ZK5_ListPart::kBlocks, 0);
  ZK5_setPointer(bytes.data(), ZK5_ListPart::kRequest, request);
  ZK5_setU16(bytes.data(), ZK5_ListPart::kSequence, sequence);
  ZK5_setU16(bytes.data(), ZK5_ListPart::kMore, more ? 1 : 0);
  ZK5_setU16(bytes.data(), ZK5_ListPart::kCount, static_cast<uint16_t>(blocks.size()));
  for (const auto& b : blocks) bytes.insert(bytes.end(), b.begin(), b.end());
  return bytes;
}

// --- The fixture ---

// The tests' node: cards 1, a configuration with the aliases CARDNODE and SECNODE, and resources
// of five types, some on the card.
inline const char* kNodeDescription = R"(node TESTNODE
card 1
information 32
disk
138 text CARDNODE 8
146 text SECNODE 8
resource 3 PAYROLL
disk
40 u16 11
header
2 u32 1
resource 3 BILLING processor 1 card 1
disk
header
resource 9 ALIAS1
disk
resource 9 ALIAS2
disk
resource 11 COMM1
disk
runtime
header
resource 13 GROUPA
disk
resource 13 GROUPB
runtime
header
resource 5 TABLE1
disk
runtime
template 3 ZKAPP.TEMPLATE
)";

// The names the node entity gives them (node part: the alias of the processor type).
inline const std::vector<std::string> kNodeNames = {
    "ALIAS1.ZK5NODE", "ALIAS2.ZK5NODE", "BILLING.CARDNODE", "COMM1.ZK5NODE",  "GROUPA.ZK5NODE",
    "GROUPB.ZK5NODE", "PAYROLL.ZK5NODE", "TABLE1.ZK5NODE",  "ZKAPP.TEMPLATE"};

// The tests free a node's resources before the entity goes when their own objects must go first.
inline void deleteResourcesOf(ZK5_NodeEntity& entity) { entity.deleteResources(); }

class ListTest : public coretest::StoreTest {
 protected:
  ~ListTest() noexcept override = default;  // members may raise as they end
  std::string description() const override { return kNodeDescription; }
  // The node the fixture's node entity stands for; a test class may give its own with its description.
  virtual const char* localNodeName() const { return "TESTNODE"; }

  void SetUp() override {
    coretest::StoreTest::SetUp();
    registerKinds();
    // The fixture registered through a bare message context; the tests run the shell's receiver.
    shell.reset();
    ZK5_envReset();
    ZK5_envListReset();
    receiver = std::make_unique<ZK5_Receiver>(5000);
    node = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String(localNodeName()), nullptr);
    node->addObserver(&watcher);
    ZK5_envClearJournal();
  }

  void TearDown() override {
    ZK5_envSetIdleHook(nullptr, nullptr);
    if (node) deleteResourcesOf(*node);
    node.reset();
    while (ZK5_queuedJobCount() != 0) ZK5_runQueuedCall();
    ZK5_deleteQueuedObjects();
    receiver.reset();
    ZK5_envListReset();
    coretest::StoreTest::TearDown();
  }

  static void deleteResourcesOf(ZK5_NodeEntity& entity) { listtest::deleteResourcesOf(entity); }

  static std::vector<std::string> namesIn(ZK5_ResourceTree& tree) {
    std::vector<std::string> names;
    tree.forEach([&](ZK5_Resource** slot) {
      names.push_back(textOf(**slot));
      return true;
    });
    return names;
  }
  std::vector<std::string> names() { return namesIn(node->resourceTree()); }

  ZK5_Resource* resource(const char* name) {
    return node->findResource(ZK5_QELResourceName(name)) ? current() : nullptr;
  }
  ZK5_QELResource* qel(const char* name) { return dynamic_cast<ZK5_QELResource*>(resource(name)); }
  ZK5_Resource* current() {
    ZK5_Resource* found = nullptr;
    (void)node->resourceTree().current(found);
    return found;
  }

  // Runs the main loop over what is queued and what the steps post, one step each time the queue
  // runs dry, and ends it when they are done (without a stop message, which would end every later
  // loop of the test too).
  void runMainLoop(std::vector<std::function<void()>> steps = {}) {
    steps.push_back([this] { receiver->stop(); });
    script_ = std::deque<std::function<void()>>(steps.begin(), steps.end());
    ZK5_envSetIdleHook(&ListTest::idle, this);
    receiver->run();
    ZK5_envSetIdleHook(nullptr, nullptr);
  }
  // The same for a waiting request's nested loop: the steps run whenever it waits.
  void scriptWaits(std::vector<std::function<void()>> steps) {
    script_ = std::deque<std::function<void()>>(steps.begin(), steps.end());
    ZK5_envSetIdleHook(&ListTest::idle, this);
  }

  static bool idle(void* context) {
    auto* self = static_cast<ListTest*>(context);
    if (self->script_.empty()) return false;
    auto step = std::move(self->script_.front());
    self->script_.pop_front();
    step();
    return true;
  }

  std::vector<std::string> servicesCalled(const char* service) {
    std::vector<std::string> calls;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      if (call.service == service) calls.push_back(call.arguments);
    }
    return calls;
  }

  std::unique_ptr<ZK5_Receiver> receiver;
  std::unique_ptr<ZK5_NodeEntity> node;
  Watcher watcher;
  std::deque<std::function<void()>> script_;
};

}  // namespace listtest
