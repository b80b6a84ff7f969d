#include "ZK5SHNAM.hpp"

#include <cstring>

namespace {

// Module statics: built on first use and never destroyed, so that neither the order of static
// construction nor a name used from another module's static destructor matters.
const ZK5_String& emptyString() {
  static const ZK5_String* const empty = new ZK5_String();
  return *empty;
}

const ZK5_String& separator() {
  static const ZK5_String* const dot = new ZK5_String(".");
  return *dot;
}

const ZK5_String& productPrefix() {
  static const ZK5_String* const prefix = new ZK5_String("ZK5");
  return *prefix;
}

// The stored form of an environment name.
ZK5_String fitted(const ZK5_String& text) {
  return text.subString(1, ZK5_QELResourceName::kTextWidth, ' ');
}

// Into `target`, the stored form of the text; a text of the stored width is that form already, and
// copying it keeps the target's buffer. Every resource of a list is named and renamed this way.
void fitInto(ZK5_String& target, const ZK5_String& text) {
  if (text.length() == ZK5_QELResourceName::kTextWidth) {
    target = text;
  } else {
    target = fitted(text);
  }
}

ZK5_String joined(const ZK5_String& baseName, const ZK5_String& nodeName) {
  return fitted(baseName + separator() + nodeName);
}

bool beginsWithPrefix(const ZK5_String& text) { return productPrefix().isAbbreviationOf(text, 0); }

}  // namespace

// --- ZK5_ResourceName ---

ZK5_ResourceName::~ZK5_ResourceName() = default;

const ZK5_String& ZK5_ResourceName::qualifier() const { return emptyString(); }

bool ZK5_ResourceName::hasText() const { return ZK5_String(text()).strip(1).length() != 0; }

// --- ZK5_QELResourceName ---

ZK5_QELResourceName::ZK5_QELResourceName(const ZK5_String& text) : text_(fitted(text)) {}

ZK5_QELResourceName::ZK5_QELResourceName(const char* text) { assign(text); }

ZK5_QELResourceName::ZK5_QELResourceName(const ZK5_String& baseName, const ZK5_String& nodeName)
    : text_(joined(baseName, nodeName)) {}

ZK5_QELResourceName::ZK5_QELResourceName(const void* record, std::size_t baseNameOffset,
                                         std::size_t nodeNameOffset)
    : text_(joined(ZK5_readTextField(record, baseNameOffset, kBaseNameFieldWidth),
                   ZK5_readTextField(record, nodeNameOffset, kNodeNameFieldWidth))) {}

ZK5_QELResourceName& ZK5_QELResourceName::operator=(const ZK5_QELResourceName& other) {
  fitInto(text_, other.text_);
  return *this;
}

ZK5_QELResourceName& ZK5_QELResourceName::operator=(const ZK5_ResourceName& other) {
  fitInto(text_, other.text());
  return *this;
}

ZK5_QELResourceName& ZK5_QELResourceName::assign(const char* text) {
  // Only the first 17 characters are read: a longer text is cut anyway.
  uint16_t length = 0;
  if (text != nullptr) {
    const void* end = std::memchr(text, 0, kTextWidth);
    length = end == nullptr ? kTextWidth : static_cast<uint16_t>(static_cast<const char*>(end) - text);
  }
  // The text and its blank fill in one buffer; a name of the stored width keeps its own.
  text_.assign(text, length, nullptr, static_cast<uint16_t>(kTextWidth - length), ' ');
  return *this;
}

ZK5_QELResourceName& ZK5_QELResourceName::assign(const ZK5_String& text) {
  fitInto(text_, text);
  return *this;
}

uint16_t ZK5_QELResourceName::baseNameDot() const {
  const uint16_t dot = text_.indexOf(separator(), 1);
  return dot >= 2 && dot <= 9 ? dot : 0;
}

bool ZK5_QELResourceName::hasValidBaseName() const { return baseNameDot() != 0; }

ZK5_String ZK5_QELResourceName::baseName() const {
  const uint16_t dot = baseNameDot();
  if (dot == 0) return ZK5_String();
  return text_.subString(1, static_cast<uint16_t>(dot - 1), ' ');
}

ZK5_String ZK5_QELResourceName::nodeName() const {
  const uint16_t dot = baseNameDot();
  if (dot == 0) return ZK5_String();
  return text_.subString(static_cast<uint16_t>(dot + 1), 8, ' ').strip(1);
}

bool ZK5_QELResourceName::hasProductPrefix() const {
  return hasValidBaseName() && beginsWithPrefix(text_);
}

void ZK5_QELResourceName::setBaseName(const ZK5_String& baseName) {
  text_ = joined(baseName, nodeName());
}

void ZK5_QELResourceName::setNodeName(const ZK5_String& nodeName) {
  text_ = joined(baseName(), nodeName);
}

// --- ZK5_PLXMResourceName ---

ZK5_PLXMResourceName::ZK5_PLXMResourceName(const ZK5_String& text, uint32_t identifier,
                                           const ZK5_String& qualifier)
    : text_(text), identifier_(identifier), qualifier_(qualifier) {}

ZK5_PLXMResourceName::ZK5_PLXMResourceName(const char* text, uint32_t identifier, const char* qualifier)
    : text_(text), identifier_(identifier), qualifier_(qualifier) {}

ZK5_PLXMResourceName& ZK5_PLXMResourceName::operator=(const ZK5_PLXMResourceName& other) {
  text_ = other.text_;
  identifier_ = other.identifier_;
  qualifier_ = other.qualifier_;
  return *this;
}

ZK5_PLXMResourceName& ZK5_PLXMResourceName::operator=(const ZK5_ResourceName& other) {
  text_ = other.text();
  identifier_ = other.identifier();
  return *this;
}

bool ZK5_PLXMResourceName::hasProductPrefix() const { return beginsWithPrefix(text_); }

ZK5_PLXMResourceName& ZK5_PLXMResourceName::assign(const char* text) {
  text_ = text;
  return *this;
}

ZK5_PLXMResourceName& ZK5_PLXMResourceName::assign(const ZK5_String& text) {
  text_ = text;
  return *this;
}

// --- Module statics ---

const ZK5_QELResourceName& ZK5_emptyQELResourceName() {
  static const ZK5_QELResourceName* const empty = new ZK5_QELResourceName();
  return *empty;
}

const ZK5_PLXMResourceName& ZK5_emptyPLXMResourceName() {
  static const ZK5_PLXMResourceName* const empty = new ZK5_PLXMResourceName();
  return *empty;
}
