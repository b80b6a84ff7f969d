// The record formats the environment keeps: which records each type has at each location, their
// lengths and where their name fields lie, and the names of actions and locations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk5env {

enum class RecordKind {
  none,          // no such record type
  controlBlock,  // resource types 1-7, 9-15: stored definition and run-time record
  header,        // 90: the 60-byte header record, MEMORY only
  information,   // a NIB id: disk and run-time record of one length
};

RecordKind recordKind(uint16_t type);

// The record length, 0 when the type has no record at the location.
uint16_t recordLength(uint16_t type, uint16_t location);

// Offset of the 17-character name field in a control-block record at the location, or in the
// header record; only for types that have a record there.
uint16_t nameOffset(uint16_t type, uint16_t location);

// "ADD_CD", "MEMORY" ...; "action 99" / "location 7" for codes without a name. The append forms
// add the name to a text being built (a journal entry per record request).
std::string actionName(uint16_t action);
std::string locationName(uint16_t location);
void appendActionName(std::string& text, uint16_t action);
void appendLocationName(std::string& text, uint16_t location);

// The key of a name field or name text: cut at the first zero byte, surrounding blanks removed,
// then resolved as a resource name of the node localNode ("NAME" and "NAME.ZK5NODE" become
// "NAME.<localNode>"); a text that is no resource name stays as it is.
std::string keyOf(std::string_view text, std::string_view localNode);

inline constexpr size_t kNameWidth = 17;

}  // namespace zk5env
