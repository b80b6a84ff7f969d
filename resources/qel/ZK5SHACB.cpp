#include "ZK5SHACB.hpp"

#include <algorithm>
#include <vector>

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

// The numbers the node's other applications hold in one of their two words, ascending, each once.
// Only applications whose name kind the rule takes count: with `systemOnly` only system names.
std::vector<uint16_t> numbersHeld(ZK5_NodeEntity& node, bool second, bool systemOnly) {
  std::vector<uint16_t> numbers;
  ZK5_ResourceTree& tree = node.applicationTree();
  ZK5_Resource* resource = nullptr;
  for (bool more = tree.first(); more; more = tree.next()) {
    if (!tree.current(resource) || resource == nullptr) continue;
    const auto* application = dynamic_cast<const ZK5_ApplicationNumbers*>(resource);
    if (application == nullptr) continue;
    if (systemOnly && !resource->getName().hasProductPrefix()) continue;
    numbers.push_back(second ? application->number140() : application->number136());
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

bool holds(const std::vector<uint16_t>& numbers, uint16_t number) {
  return std::binary_search(numbers.begin(), numbers.end(), number);
}

// The first number from `number` on that no application holds, walking the held numbers upwards;
// none when they run on without a gap to the highest held.
bool firstGap(const std::vector<uint16_t>& numbers, uint16_t number, uint16_t& gap) {
  uint32_t expected = number;
  for (auto at = std::lower_bound(numbers.begin(), numbers.end(), number); at != numbers.end(); ++at) {
    if (*at != expected) {
      gap = static_cast<uint16_t>(expected);
      return true;
    }
    ++expected;
  }
  return false;
}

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
  const uint16_t first = application.diskWord136();
  const uint16_t second = application.diskWord140();
  const std::vector<uint16_t> firsts = numbersHeld(*node, false, system);
  const std::vector<uint16_t> seconds = numbersHeld(*node, true, system);
  if (system) {
    if (first != 0 && holds(firsts, first)) application.setDiskWord136(0);
    uint16_t gap = 0;
    if (holds(seconds, second)) application.setDiskWord140(firstGap(seconds, second, gap) ? gap : kNoNumber);
    return copy;
  }
  if (first != 0 && first != kNoNumber && holds(firsts, first)) application.setDiskWord136(kNoNumber);
  if (second != kNoNumber && holds(seconds, second)) application.setDiskWord140(kNoNumber);
  return copy;
}
