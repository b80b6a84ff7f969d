// Record formats of the environment's resource types, header records and node-information kinds.
#include "ZK5ENVFMT.h"

#include "ZK5CLS02.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVPOST.h"

namespace {

// Answers what records a type code has, how long they are and where their names lie, from constant
// tables. Codes below 16 index the control-block table directly, the header has its own code, and
// other codes are searched for among the information kinds. The kind found first decides which
// table gives the length, and 0 stands for no record. Separate helpers turn action and location
// codes into text and name fields into keys.
struct ControlBlockFormat {
  uint16_t diskLength;
  uint16_t runtimeLength;
  uint16_t diskName;
  uint16_t runtimeName;
};

// Indexed by type code; type 8 and 0 have no records.
constexpr ControlBlockFormat kControlBlocks[16] = {
    {0, 0, 0, 0},         //  0
    {152, 152, 10, 10},   //  1 line
    {154, 154, 48, 48},   //  2 device
    {166, 80, 10, 52},    //  3 application
    {96, 96, 48, 48},     //  4 message
    {66, 292, 10, 10},    //  5 table
    {66, 292, 10, 10},    //  6 queue
    {108, 108, 48, 48},   //  7 printer
    {0, 0, 0, 0},         //  8
    {64, 64, 10, 10},     //  9 alias name
    {66, 66, 10, 10},     // 10 remote
    {186, 282, 10, 10},   // 11 communication
    {72, 124, 10, 48},    // 12 communication access
    {66, 66, 10, 10},     // 13 group
    {230, 230, 10, 10},   // 14 database
    {482, 482, 10, 10},   // 15 user interface
};

// One length serves both locations, unlike the control blocks, and there is no name offset, so
// nameOffset answers 0 for these types.
struct InformationFormat {
  uint16_t nibId;
  uint16_t length;
};

constexpr InformationFormat kInformation[] = {
    {32, 158},  // configuration
    {33, 46},   // resource directory
    {34, 228},  // dispatcher
    {35, 98},   // system trace
    {36, 82},   // node control
    {38, 146},  // tables and queues
    {39, 66},   // pool
    {40, 122},  // base logger
    {41, 50},   // communication
    {42, 150},  // database
    {43, 152},  // network management
    {44, 252},  // user interface
};

// The position is the action code, so an entry put in the middle would rename the codes after it:
// 1 is ADD_CD, 22 is WRITE, and 27, past the end, becomes "action 27".
constexpr const char* kActionNames[] = {
    "NA",       "ADD_CD",   "CHG_CD",   "DEL_CD",   "BWS_CD",    "PRT_1CB",  "PRT_ACB",
    "PRT_1NS",  "PRT_ANS",  "PRT_1RD",  "PRT_ARD",  "PRT_1SU",   "PRT_ASU",  "PRT_1SY",
    "PRT_ASY",  "PRT_SKEY", "PRT_SINT", "PRT_SSHT", "PRT_SNOD",  "READ_LOCK", "REL_LOCK",
    "READ_NXT", "WRITE",    "HALT_ACK", "START_ACK", "STOP_ACK", "UPDATE_RD",
};

}  // namespace

namespace zk5env {

RecordKind recordKind(uint16_t type) {
  // A disk length of 0 marks a type without records, so a new table row needs a nonzero one to be
  // found.
  if (type < 16) return kControlBlocks[type].diskLength != 0 ? RecordKind::controlBlock : RecordKind::none;
  if (type == ZK5_TYPE_HEADER) return RecordKind::header;
  for (const InformationFormat& f : kInformation) {
    if (f.nibId == type) return RecordKind::information;
  }
  return RecordKind::none;
}

// Other locations are turned away first, so the choices below need to tell only disk from memory.
// Type 3 gives 166 on disk and 80 in memory; type 32 gives 158 at both.
uint16_t recordLength(uint16_t type, uint16_t location) {
  if (location != ZK5_LOC_MEMORY && location != ZK5_LOC_DISK) return 0;
  switch (recordKind(type)) {
    case RecordKind::controlBlock:
      return location == ZK5_LOC_DISK ? kControlBlocks[type].diskLength : kControlBlocks[type].runtimeLength;
    case RecordKind::header:
      // The header exists in memory only, so asking for it on disk gives 0.
      return location == ZK5_LOC_MEMORY ? static_cast<uint16_t>(ZK5_HEADER_SIZE) : 0;
    case RecordKind::information:
      for (const InformationFormat& f : kInformation) {
        if (f.nibId == type) return f.length;
      }
      return 0;
    case RecordKind::none:
      break;
  }
  return 0;
}

// Does not check the location: whatever is not disk gets the run-time offset, for type 3 that is
// 52 instead of 10. A 0 comes from types without a name field, so callers check for a record
// first.
uint16_t nameOffset(uint16_t type, uint16_t location) {
  if (type == ZK5_TYPE_HEADER) return static_cast<uint16_t>(ZK5_HEADER_NAME);
  if (type >= 16) return 0;
  return location == ZK5_LOC_DISK ? kControlBlocks[type].diskName : kControlBlocks[type].runtimeName;
}

void appendActionName(std::string& text, uint16_t action) {
  if (action < std::size(kActionNames)) {
    text.append(kActionNames[action]);
  } else {
    text.append("action ").append(std::to_string(action));
  }
}

void appendLocationName(std::string& text, uint16_t location) {
  switch (location) {
    case ZK5_LOC_NA:
      text.append("NA");
      return;
    case ZK5_LOC_MEMORY:
      text.append("MEMORY");
      return;
    case ZK5_LOC_DISK:
      text.append("DISK");
      return;
    default:
      text.append("location ").append(std::to_string(location));
  }
}

std::string actionName(uint16_t action) {
  std::string text;
  appendActionName(text, action);
  return text;
}

std::string locationName(uint16_t location) {
  std::string text;
  appendLocationName(text, location);
  return text;
}

std::string keyOf(std::string_view text, std::string_view localNode) {
  // Cut before trimming, so bytes behind the zero are ignored and blanks just before it still go:
  // "  AB  ", a zero and leftovers give "AB". Without a zero, find answers npos and the whole text
  // stays.
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (auto resolved = resolveFor(text, localNode)) return *resolved;
  return std::string(text);
}

}  // namespace zk5env

uint16_t ZK5_envRecordLength(uint16_t type, uint16_t location) { return zk5env::recordLength(type, location); }
