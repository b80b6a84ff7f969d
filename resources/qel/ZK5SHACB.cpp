#include "ZK5SHACB.hpp"

#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"

namespace {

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
  takeLocation(disk, diskProcessorTypeField.offset, diskCardNumberField.offset);
  number136_ = ZK5_getU16(disk, diskWord136Field.offset);
  number140_ = ZK5_getU16(disk, diskWord140Field.offset);
  // The members keep the fields' full widths; the field getters strip them.
  auxText1_ = ZK5_String(reinterpret_cast<const char*>(disk + diskText128Field.offset), diskText128Field.width);
  auxText2_ = ZK5_String(reinterpret_cast<const char*>(disk + diskText96Field.offset), diskText96Field.width);
}

void ZK5_ApplicationResource::copyFromRuntimeRecord(ZK5_RecordHolder& holder) {
  checkClass(holder.classId());
  // Words 136 and 140 stay as the stored definition gave them: the node's number checks look at
  // every application, also one whose notebook has read its live state.
  takeLocation(holder.data(), runtimeProcessorTypeField.offset, runtimeCardNumberField.offset);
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
    rc.setMessageNumber(ZK5_message("internalError"));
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
