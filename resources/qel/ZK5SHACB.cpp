#include "ZK5SHACB.hpp"

#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"

namespace {

// Offsets of the stored definition that the application keeps as members.
constexpr uint16_t kDiskCardNumber = 92;
constexpr uint16_t kDiskProcessorType = 94;
constexpr uint16_t kDiskProgram = 96;
constexpr uint16_t kDiskProgramWidth = 32;
constexpr uint16_t kDiskKey = 128;
constexpr uint16_t kDiskKeyWidth = 8;
constexpr uint16_t kDiskNumber136 = 136;
constexpr uint16_t kDiskNumber140 = 140;
constexpr uint16_t kRuntimeCardNumber = 70;
constexpr uint16_t kRuntimeProcessorType = 72;

// Numbers outside the uniqueness rule.
constexpr uint16_t kNoNumber = 30000;
constexpr uint32_t kLineCopyOfOtherType = 210;

// The applications a copy's numbers are checked against: with `systemOnly` those with system
// names, else all; the node's listing processor.
class NameKindCriteria final : public ZK5_ResourceCriteria {
 public:
  explicit NameKindCriteria(bool systemOnly) : systemOnly_(systemOnly) {}
  bool matches(ZK5_Resource& resource) override { return acceptsKind(resource); }
  bool acceptsKind(ZK5_Resource& resource) override { return !systemOnly_ || resource.getName().hasProductPrefix(); }
  uint16_t stateChoice() const override { return 0; }
  uint16_t valueChoice() const override { return 0; }

 private:
  bool systemOnly_;
};

}  // namespace

ZK5_Object* ZK5_ApplicationResource::createFolderElement() { return new ZK5_ApplicationResourceFolderElement(*this); }

void ZK5_ApplicationResource::takeDefinition(const unsigned char* disk) {
  takeLocation(disk, kDiskProcessorType, kDiskCardNumber);
  number136_ = ZK5_getU16(disk, kDiskNumber136);
  number140_ = ZK5_getU16(disk, kDiskNumber140);
  // The members keep the fields' full widths; the field getters strip them.
  auxText1_ = ZK5_String(reinterpret_cast<const char*>(disk + kDiskKey), kDiskKeyWidth);
  auxText2_ = ZK5_String(reinterpret_cast<const char*>(disk + kDiskProgram), kDiskProgramWidth);
}

void ZK5_ApplicationResource::copyFromRuntimeRecord(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  // Words 136 and 140 stay as the stored definition gave them: the node's number checks look at
  // every application, also one whose notebook has read its live state.
  takeLocation(holder.data(), kRuntimeProcessorType, kRuntimeCardNumber);
}

// A copy gives up a number that another application of its kind already holds: a system-named
// copy takes 0 for word 136 and the next free number for word 140, any other copy 30000 (30000,
// and for word 136 also 0, stand outside the rule). A number nobody else holds stays.
ZK5_Resource* ZK5_ApplicationResource::prepareCopy(ZK5_Resource* copy) {
  if (copy == nullptr) return copy;
  if (copy->classId() != typeObject()) {
    ZK5_ReturnCode rc;
    rc.newError(0, ZK5_String(kDescription.dataModule), kLineCopyOfOtherType);
    rc.setOSReturnCode(1);
    rc.setMessageNumber(kInternalError);
    excp_raise(1);
  }
  auto& application = static_cast<ZK5_ApplicationResource&>(*copy);
  auto* node = dynamic_cast<ZK5_NodeEntity*>(application.owner());
  if (node == nullptr || !application.hasDiskRecord()) return copy;

  const bool system = application.getName().hasProductPrefix();
  NameKindCriteria criteria(system);
  const uint16_t first = application.diskWord136();
  const uint16_t second = application.diskWord140();
  if (system) {
    if (first != 0 && !node->isApplicationNumberFree(&criteria, first)) application.setDiskWord136(0);
    uint16_t proposed = second;
    const bool found = node->findFreeApplicationNumber(&proposed, 1, &criteria, second);
    application.setDiskWord140(found ? proposed : kNoNumber);
    return copy;
  }
  if (first != 0 && first != kNoNumber && !node->isApplicationNumberFree(&criteria, first)) {
    application.setDiskWord136(kNoNumber);
  }
  if (second != kNoNumber && !node->findFreeApplicationNumber(nullptr, 0, &criteria, second)) {
    application.setDiskWord140(kNoNumber);
  }
  return copy;
}
