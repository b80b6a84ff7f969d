// Entry-field names of the resource editors and the device-layer command windows: a path or file
// name of up to 32 characters (three-part name: the text, and the drive "X:" split from the rest),
// a short name of 12 characters (triple-key record), and the two joined (combined name), whose text
// the command windows hand to the device layer. Each is built from a control's text and answers
// whether that text passes the national-language name check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZK5SHHOK.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ThreePartName : public virtual ZK5_HookObject {
 public:
  static constexpr uint16_t kTextWidth = 32;

  ZK5_ThreePartName() = default;
  // Text cut or filled to 32; drive and path split when the entry's second character is ":".
  explicit ZK5_ThreePartName(const ZK5_String& text);
  // Text stays empty.
  ZK5_ThreePartName(const ZK5_String& drive, const ZK5_String& path);
  // Copies drive and path; the text of the copy stays empty.
  ZK5_ThreePartName(const ZK5_ThreePartName& other);
  ZK5_ThreePartName& operator=(const ZK5_ThreePartName&) = delete;

  // The first 32 characters, filled with blanks.
  void setText(const ZK5_String& text);
  ZK5_String text() const { return text_; }
  const ZK5_String& drive() const { return drive_; }
  const ZK5_String& path() const { return path_; }
  // The path becomes the 32 bytes of the record's path field at the offset, unstripped.
  void setPath(const void* record, std::size_t offset);
  // The text holds no character that the national-language check rejects, and the entry fitted
  // the 32 characters: a longer name would otherwise reach its user cut to a different name.
  bool passesNameCheck() const;
  // The entry had characters other than trailing blanks beyond the 32 kept.
  bool isTooLong() const { return tooLong_; }

 private:
  ZK5_String text_;
  ZK5_String drive_;
  ZK5_String path_;
  bool tooLong_ = false;
};

class ZK5_TripleKeyRecord : public virtual ZK5_HookObject {
 public:
  static constexpr uint16_t kNameWidth = 12;
  static constexpr uint16_t kFieldWidth = 12;

  ZK5_TripleKeyRecord() = default;
  explicit ZK5_TripleKeyRecord(const ZK5_String& text) { parse(text); }
  // Copies the field; the name of the copy stays empty.
  ZK5_TripleKeyRecord(const ZK5_TripleKeyRecord& other);
  ZK5_TripleKeyRecord& operator=(const ZK5_TripleKeyRecord&) = delete;

  // The name becomes the first 12 characters, filled with blanks.
  void parse(const ZK5_String& text);
  ZK5_String name() const { return name_; }
  bool passesNameCheck() const { return !name_.failsNameCheck(); }
  bool isValid() const { return true; }
  // The field becomes the 12 bytes of the record's field at the offset, unstripped.
  ZK5_TripleKeyRecord& setField(const void* record, std::size_t offset);
  const ZK5_String& field() const { return field_; }

 private:
  ZK5_String name_;
  ZK5_String field_;
};

// The file-name entry of a device-layer command window: a record and the three-part name of the
// entered text. The two base parts stay empty; the members carry the content.
class ZK5_CombinedName : public ZK5_TripleKeyRecord, public ZK5_ThreePartName {
 public:
  explicit ZK5_CombinedName(const ZK5_String& text) : name_(text) {}
  // Copies, with the copy rules of both classes (so the copied name's text is empty).
  ZK5_CombinedName(const ZK5_TripleKeyRecord& record, const ZK5_ThreePartName& name)
      : record_(record), name_(name) {}

  // Non-zero when the entry is longer than the 32 characters that reach the device layer.
  uint16_t parseError() const { return name_.isTooLong() ? 1 : 0; }
  // The entered text cut or filled to 32.
  ZK5_String text() const { return name_.text(); }
  const ZK5_TripleKeyRecord& keyRecord() const { return record_; }
  const ZK5_ThreePartName& fileName() const { return name_; }

 private:
  ZK5_TripleKeyRecord record_;
  ZK5_ThreePartName name_;
};
