/*
 * Cuts names, drives and paths out of texts and raw records; constructors and setters fill the
 * fields, and passesNameCheck() judges what setText() last stored.
 */
#include "ZK5SHTPN.hpp"

// --- ZK5_ThreePartName ---

ZK5_ThreePartName::ZK5_ThreePartName(const ZK5_String& text) {
  setText(text);
  // Positions count from 1: "C:\DIR" has its colon second, so drive_ gets "C:" and path_ the part
  // from the backslash on. Without that colon only the text is set.
  if (text.subString(2, 1, ' ') != ":") return;
  drive_ = text.subString(1, 2, ' ');
  path_ = text.subString(3, 0, ' ');
}

ZK5_ThreePartName::ZK5_ThreePartName(const ZK5_String& drive, const ZK5_String& path)
    : drive_(drive), path_(path) {}

ZK5_ThreePartName::ZK5_ThreePartName(const ZK5_ThreePartName& other)
    : ZK5_HookObject(other), drive_(other.drive_), path_(other.path_) {}

void ZK5_ThreePartName::setText(const ZK5_String& text) {
  text_ = text.subString(1, kTextWidth, ' ');
  // Measured on the whole text, since text_ is already cut to kTextWidth and would never look too
  // long.
  tooLong_ = ZK5_String(text).strip(1).length() > kTextWidth;
}

void ZK5_ThreePartName::setPath(const void* record, std::size_t offset) {
  path_ = ZK5_String(static_cast<const char*>(record) + offset, kTextWidth, ' ');
}

bool ZK5_ThreePartName::passesNameCheck() const { return !tooLong_ && !text_.failsNameCheck(); }

// --- ZK5_TripleKeyRecord ---

ZK5_TripleKeyRecord::ZK5_TripleKeyRecord(const ZK5_TripleKeyRecord& other)
    : ZK5_HookObject(other), field_(other.field_) {}

void ZK5_TripleKeyRecord::parse(const ZK5_String& text) { name_ = text.subString(1, kNameWidth, ' '); }

ZK5_TripleKeyRecord& ZK5_TripleKeyRecord::setField(const void* record, std::size_t offset) {
  field_ = ZK5_String(static_cast<const char*>(record) + offset, kFieldWidth, ' ');
  return *this;
}
