/*
 * Gives typed QEL resources common access to the fields of their disk and runtime records. A field
 * descriptor names the record, offset, kind, width and bit; the getters and setters find the bytes
 * through recordBytes, which raises an internal error if that record is not held. Incoming control
 * blocks are stored by the base class, after which types that keep definition members copy them
 * out in takeDefinition.
 */
#include "ZK5SHQTY.hpp"

#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// The line of a text setter's length check: the field's offset, so that the event says which
// field refused the text.
uint32_t textCheckLine(uint16_t offset) { return offset; }

}  // namespace

// --- Folder element ---

ZK5_QELResourceFolderElement::ZK5_QELResourceFolderElement(ZK5_QELTypedResource& resource)
    : ZK5_FolderElement(&resource), resource_(resource) {}

uint16_t ZK5_QELResourceFolderElement::typeNumber() { return resource_.description().typeNumber; }
uint16_t ZK5_QELResourceFolderElement::iconId() { return resource_.description().iconId; }
ZK5_String ZK5_QELResourceFolderElement::title() { return resource_.displayName(); }

// --- Resource ---

ZK5_Object* ZK5_QELTypedResource::createFolderElement() { return new ZK5_QELResourceFolderElement(*this); }

// Types that keep no definition members leave the whole job to the base class, without the class
// check made here.
void ZK5_QELTypedResource::copyFromControlBlock(ZK5_RecordHolder& holder) {
  if (!keepsDefinitionMembers()) return ZK5_QELResource::copyFromControlBlock(holder);
  // Checked first, so a record of another type is refused before the base class or the members
  // take anything from it.
  checkClass(holder.classId());
  ZK5_QELResource::copyFromControlBlock(holder);
  takeDefinition(holder.data());
}

void ZK5_QELTypedResource::copyFromControlBlockView(const ZK5_RecordView& view) {
  if (!keepsDefinitionMembers()) return ZK5_QELResource::copyFromControlBlockView(view);
  checkClass(view.classId());
  ZK5_QELResource::copyFromControlBlockView(view);
  // takeDefinition works with disk record offsets, so it gets the disk part of the view.
  takeDefinition(view.diskPart());
}

// Callers count on this not returning: recordBytes has no pointer to give back after it.
void ZK5_QELTypedResource::internalError(const char* module, uint32_t line, int16_t osCode) const {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(module), line);
  rc.setOSReturnCode(osCode);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

unsigned char* ZK5_QELTypedResource::recordBytes(ZK5_QELRecord record) const {
  // The two records do not stand in for each other: a missing disk record raises an error even if
  // a runtime record is held.
  if (record == ZK5_QELRecord::disk) {
    if (ZK5_DiskRecordHolder* disk = heldDiskRecord()) return disk->data();
    internalError(description().dataModule, kLineNoDiskRecord, kOsNoDiskRecord);
  }
  if (ZK5_RecordHolder* runtime = heldRuntimeRecord()) return runtime->data();
  internalError(description().dataModule, kLineNoRuntimeRecord, kOsNoRuntimeRecord);
}

ZK5_String ZK5_QELTypedResource::textField(ZK5_QELRecord record, uint16_t offset, uint16_t width) const {
  return ZK5_readTextField(recordBytes(record), offset, width);
}

void ZK5_QELTypedResource::setTextField(ZK5_QELRecord record, uint16_t offset, uint16_t width, const ZK5_String& text) {
  // Fetched before the length check, so a missing record is reported ahead of a text that is too
  // long. A text of exactly the field's width is accepted.
  unsigned char* bytes = recordBytes(record);
  // Only program code can give a text too long: the pages keep longer texts away.
  if (text.length() > width) internalError(description().inlineModule, textCheckLine(offset), 1);
  ZK5_writeTextField(bytes, offset, width, text);
}

// Any nonzero flag sets the bit and zero clears it, leaving the other bits alone: 5 with bit 1 set
// becomes 7, and 5 with bit 2 cleared becomes 1.
void ZK5_QELTypedResource::setBitField(ZK5_QELRecord record, uint16_t offset, uint16_t width, uint8_t bit,
                                       uint32_t flag) {
  unsigned char* bytes = recordBytes(record);
  const uint32_t mask = 1u << bit;
  // A two-byte field is handled as a word so that the bytes after it are not touched; any other
  // width is treated as four bytes.
  if (width == 2) {
    const uint16_t word = ZK5_getU16(bytes, offset);
    ZK5_setU16(bytes, offset, static_cast<uint16_t>(flag != 0 ? (word | mask) : (word & ~mask)));
    return;
  }
  const uint32_t word = ZK5_getU32(bytes, offset);
  ZK5_setU32(bytes, offset, flag != 0 ? (word | mask) : (word & ~mask));
}

void ZK5_QELTypedResource::checkClass(ZK5_ClassId given) const {
  if (given != classId()) internalError(description().dataModule, kLineOtherType, 1);
}

uint32_t ZK5_QELTypedResource::fieldValue(const ZK5_QELField& field) const {
  const unsigned char* bytes = recordBytes(field.record);
  switch (field.kind) {
    case ZK5_QELFieldKind::Word:
      return ZK5_getU16(bytes, field.offset);
    case ZK5_QELFieldKind::Long:
    case ZK5_QELFieldKind::Int:
      return ZK5_getU32(bytes, field.offset);
    case ZK5_QELFieldKind::Short:
      // Sign-extended, so a stored 0xFFFF reads as 0xFFFFFFFF, where a Word field would give
      // 65535.
      return static_cast<uint32_t>(static_cast<int32_t>(ZK5_getI16(bytes, field.offset)));
    case ZK5_QELFieldKind::Byte:
      return ZK5_getU8(bytes, field.offset);
    case ZK5_QELFieldKind::Bit:
      // The result is the masked bit, not 0 or 1: a set bit 5 reads as 32. Callers should test it
      // against zero.
      return ZK5_getU32(bytes, field.offset) & (1u << field.bit);
    case ZK5_QELFieldKind::WordBit:
      return ZK5_getU16(bytes, field.offset) & (1u << field.bit);
    // A text field has no number and reads as 0; fieldText returns its contents.
    case ZK5_QELFieldKind::Text:
      break;
  }
  return 0;
}

void ZK5_QELTypedResource::setFieldValue(const ZK5_QELField& field, uint32_t value) {
  unsigned char* bytes = recordBytes(field.record);
  switch (field.kind) {
    case ZK5_QELFieldKind::Word:
    case ZK5_QELFieldKind::Short:
      // Only the low 16 bits are kept, so 65537 is stored as 1. Short can share this path because
      // its sign extension drops away again.
      ZK5_setU16(bytes, field.offset, static_cast<uint16_t>(value));
      return;
    case ZK5_QELFieldKind::Long:
    case ZK5_QELFieldKind::Int:
      ZK5_setU32(bytes, field.offset, value);
      return;
    case ZK5_QELFieldKind::Byte:
      ZK5_setU8(bytes, field.offset, static_cast<uint8_t>(value));
      return;
    case ZK5_QELFieldKind::Bit:
    case ZK5_QELFieldKind::WordBit:
      // The width decides the access here, while fieldValue goes by the kind, so a WordBit
      // descriptor must have width 2 and a Bit descriptor width 4.
      setBitField(field.record, field.offset, field.width, field.bit, value);
      return;
    // A number given for a text field is ignored without an error; setFieldText writes such
    // fields.
    case ZK5_QELFieldKind::Text:
      return;
  }
}

// The kind is not looked at, so a numeric field passed here would be read as characters.
ZK5_String ZK5_QELTypedResource::fieldText(const ZK5_QELField& field) const {
  return textField(field.record, field.offset, field.width);
}

void ZK5_QELTypedResource::setFieldText(const ZK5_QELField& field, const ZK5_String& text) {
  setTextField(field.record, field.offset, field.width, text);
}
