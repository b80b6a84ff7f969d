// Resource names: the name object that identifies a resource to its service. An environment name
// (ZK5_QELResourceName) is always held in its 17-character form, a base name of one to eight
// characters, a dot and the node name, blank-filled ("ZK5SHELL.ZK5NODE "); a device-layer name
// (ZK5_PLXMResourceName) is a text kept as given, with an identifier and a qualifier that the
// device-layer resources attach to it.
//
// One total order covers names of both kinds: by text (byte comparison of the stored texts, so an
// environment name compares in its blank-filled form), and for equal texts the environment name
// first. Identifier and qualifier take no part in comparisons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZK5SHSTR.hpp"

// The interface through which resources, resource trees and the node entity hold, compare and
// order names of either kind. Resources own their name through this base.
class ZK5_ResourceName {
 public:
  virtual ~ZK5_ResourceName();

  virtual const ZK5_String& text() const = 0;
  virtual uint32_t identifier() const { return 0; }
  virtual void setIdentifier(uint32_t /*identifier*/) {}
  // An empty string unless the kind has a qualifier of its own.
  virtual const ZK5_String& qualifier() const;
  virtual ZK5_String baseName() const { return ZK5_String(); }
  virtual bool hasValidBaseName() const = 0;
  virtual ZK5_String nodeName() const { return ZK5_String(); }
  virtual bool isQELName() const = 0;
  virtual bool isPLXMName() const = 0;
  virtual bool hasProductPrefix() const = 0;
  // The text in this kind's stored form.
  virtual ZK5_ResourceName& assign(const char* text) = 0;
  virtual ZK5_ResourceName& assign(const ZK5_String& text) = 0;
  // Takes the other name's text in this kind's form, whatever its kind (and, into a device-layer
  // name, its identifier).
  virtual ZK5_ResourceName& operator=(const ZK5_ResourceName& other) = 0;

  uint16_t textLength() const { return text().length(); }
  // Never null: an empty text gives an empty zero-terminated text.
  operator const char*() const { return static_cast<const char*>(text()); }  // NOLINT
  operator const ZK5_String&() const { return text(); }                    // NOLINT
  // The text is not blank once trailing blanks and zero bytes are stripped.
  bool hasText() const;
  bool isValid() const { return hasValidBaseName() || hasText(); }

 protected:
  ZK5_ResourceName() = default;
  ZK5_ResourceName(const ZK5_ResourceName&) = default;
};

// Inline: these are the comparisons of every descent of a resource tree.
inline bool operator==(const ZK5_ResourceName& a, const ZK5_ResourceName& b) {
  if (a.text().compare(b.text()) != 0) return false;
  return (a.isQELName() && b.isQELName()) || (a.isPLXMName() && b.isPLXMName());
}

// The one order of names, three-way: negative when a comes first, 0 for the same name, positive
// when b comes first. A descent asks it once per node.
inline int ZK5_compareNames(const ZK5_ResourceName& a, const ZK5_ResourceName& b) {
  const int order = a.text().compare(b.text());
  if (order != 0) return order;
  if (a.isQELName() && b.isPLXMName()) return -1;
  if (a.isPLXMName() && b.isQELName()) return 1;
  return 0;
}

inline bool operator<(const ZK5_ResourceName& a, const ZK5_ResourceName& b) { return ZK5_compareNames(a, b) < 0; }
inline bool operator>(const ZK5_ResourceName& a, const ZK5_ResourceName& b) { return ZK5_compareNames(a, b) > 0; }

// Name of a resource of the environment or of a node-information record.
class ZK5_QELResourceName : public ZK5_ResourceName {
 public:
  static constexpr uint16_t kTextWidth = 17;
  static constexpr uint16_t kBaseNameFieldWidth = 8;
  static constexpr uint16_t kNodeNameFieldWidth = 64;

  // The only name with an empty text.
  ZK5_QELResourceName() = default;
  // The first 17 characters of the text, filled with blanks.
  explicit ZK5_QELResourceName(const ZK5_String& text);
  explicit ZK5_QELResourceName(const char* text);
  // Base name, ".", node name, joined unchanged and then cut or filled to 17.
  ZK5_QELResourceName(const ZK5_String& baseName, const ZK5_String& nodeName);
  // From a record's 8-byte base-name field and 64-byte node-name field at the two offsets; each
  // field is stripped of trailing blanks and zero bytes before the two are joined.
  ZK5_QELResourceName(const void* record, std::size_t baseNameOffset, std::size_t nodeNameOffset);
  ZK5_QELResourceName(const ZK5_QELResourceName& other) = default;
  ZK5_QELResourceName& operator=(const ZK5_QELResourceName& other);
  ZK5_QELResourceName& operator=(const ZK5_ResourceName& other) override;

  const ZK5_String& text() const override { return text_; }
  // The characters before the first dot; empty without a valid base name.
  ZK5_String baseName() const override;
  // The first dot stands at a position from 2 to 9.
  bool hasValidBaseName() const override;
  // Up to eight characters after the first dot, trailing blanks and zero bytes stripped; empty
  // without a valid base name.
  ZK5_String nodeName() const override;
  bool isQELName() const override { return true; }
  bool isPLXMName() const override { return false; }
  bool hasProductPrefix() const override;
  ZK5_QELResourceName& assign(const char* text) override;
  ZK5_QELResourceName& assign(const ZK5_String& text) override;

  // Rebuild the text from the new part, the dot and the other part as it read before.
  void setBaseName(const ZK5_String& baseName);
  void setNodeName(const ZK5_String& nodeName);
  ZK5_String className() const { return ZK5_String("ZK5_QELResourceName"); }

 private:
  // Position of the first dot when it makes a valid base name, else 0.
  uint16_t baseNameDot() const;

  ZK5_String text_;
};

// Name of a resource of the device layer.
class ZK5_PLXMResourceName : public ZK5_ResourceName {
 public:
  explicit ZK5_PLXMResourceName(const ZK5_String& text = ZK5_String(), uint32_t identifier = 0,
                                const ZK5_String& qualifier = ZK5_String());
  // Null texts give empty strings.
  explicit ZK5_PLXMResourceName(const char* text, uint32_t identifier = 0, const char* qualifier = nullptr);
  ZK5_PLXMResourceName(const ZK5_PLXMResourceName& other) = default;
  // Text, identifier and qualifier.
  ZK5_PLXMResourceName& operator=(const ZK5_PLXMResourceName& other);
  // Text and identifier (0 from an environment name); the qualifier stays.
  ZK5_PLXMResourceName& operator=(const ZK5_ResourceName& other) override;

  const ZK5_String& text() const override { return text_; }
  uint32_t identifier() const override { return identifier_; }
  void setIdentifier(uint32_t identifier) override { identifier_ = identifier; }
  const ZK5_String& qualifier() const override { return qualifier_; }
  bool hasValidBaseName() const override { return true; }
  bool isQELName() const override { return false; }
  bool isPLXMName() const override { return true; }
  bool hasProductPrefix() const override;
  ZK5_PLXMResourceName& assign(const char* text) override;
  ZK5_PLXMResourceName& assign(const ZK5_String& text) override;

  void setText(const ZK5_String& text) { text_ = text; }
  void setText(const char* text) { text_ = text; }
  void setQualifier(const ZK5_String& qualifier) { qualifier_ = qualifier; }
  void setQualifier(const char* qualifier) { qualifier_ = qualifier; }
  ZK5_String nameText() const { return text_; }
  ZK5_String className() const { return ZK5_String("ZK5_PLXMResourceName"); }

 private:
  ZK5_String text_;
  uint32_t identifier_;
  ZK5_String qualifier_;
};

// Names that stand for "no name": empty texts, identifier 0. Built on first use.
const ZK5_QELResourceName& ZK5_emptyQELResourceName();
const ZK5_PLXMResourceName& ZK5_emptyPLXMResourceName();
