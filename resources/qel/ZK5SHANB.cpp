#include "ZK5SHANB.hpp"

#include <cstring>

void ZK5_AliasNameResource::setTargetName(const ZK5_String& target) {
  targetName_ = target.subString(1, ZK5_kNameFieldWidth, ' ');
  if (hasFlags(ZK5_ResourceFlags::kDiskValid)) setDiskTargetName(target);
}

// The target is the field's text up to its first zero byte; an empty one reads as 17 blanks.
void ZK5_AliasNameResource::takeDefinition(const unsigned char* disk) {
  const char* field = reinterpret_cast<const char*>(disk + diskTargetNameField.offset);
  setTargetName(ZK5_String(field, static_cast<uint16_t>(strnlen(field, ZK5_kNameFieldWidth))));
}
