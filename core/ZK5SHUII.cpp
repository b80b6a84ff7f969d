/*
 * Supplies the line number belonging to a text field's length check, chosen by the field's offset
 * and by the runtime or disk side.
 */
#include "ZK5SHUII.hpp"

ZK5_UserInterfaceInformation::ZK5_UserInterfaceInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_UserInterfaceInformation::~ZK5_UserInterfaceInformation() = default;

namespace {

// The lines of the setters' length checks, by field (offsets 22 to 198).
struct TextLine {
  uint16_t offset;
  uint32_t runtime;
  uint32_t disk;
};
constexpr TextLine kTextLines[] = {{22, 88, 318},   {54, 105, 335},  {66, 122, 352},
                                   {98, 139, 369},  {110, 156, 386}, {142, 173, 403},
                                   {158, 190, 420}, {180, 207, 437}, {198, 224, 454}};

}  // namespace

// Offset 66 gives 352 for the disk side and 122 otherwise; an offset missing from the table, such
// as 70, is left to the base class.
uint32_t ZK5_UserInterfaceInformation::textCheckLine(ZK5_InformationSide side, uint16_t offset) const {
  for (const TextLine& line : kTextLines) {
    if (line.offset == offset) return side == ZK5_InformationSide::disk ? line.disk : line.runtime;
  }
  return ZK5_InformationKind::textCheckLine(side, offset);
}
