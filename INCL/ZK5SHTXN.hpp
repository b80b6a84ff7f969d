// Text numbers: every label and message of the window library that the shell records or shows,
// each once, with its kind, the part of the shell that shows it and the name the code uses for it.
// The code names a text only through this table (ZK5_label, ZK5_message), so the window library can
// be checked for all of them: at connect for the framework's rows and those of each part that asks
// (ZK5_UIConnection::requireTexts), at program start for every row, and by the tests.
#pragma once

#include <cstdint>
#include <string_view>

// A label is a short text read by number (ZK5_LabelText); a message is shown in a message window or
// by an error event, its tags filled with inserts. A message's text may be read as a label too.
enum class ZK5_TextKind : uint8_t { label, message };

// The part of the shell whose code records or shows the text: the framework (foundation, core and
// ui) needs its rows at every connect, a folder window its part's; the program needs them all.
enum class ZK5_TextPart : uint8_t { framework, folders, resources, nodeinfo };

struct ZK5_TextRow {
  std::string_view name;
  uint16_t number;
  ZK5_TextKind kind;
  ZK5_TextPart part;
};

namespace ZK5_TextTable {

using enum ZK5_TextKind;
using enum ZK5_TextPart;

// By part, kind and number. A later module adds its rows here and names them in its code.
inline constexpr ZK5_TextRow kRows[] = {
    // The framework: the product information, the location dialog, the error windows.
    {"productTitle", 1001, label, framework},
    {"tableLocationTitle", 1045, label, framework},
    {"queueLocationTitle", 1046, label, framework},
    {"indexLocationTitle", 1047, label, framework},
    {"onNode", 1177, label, framework},
    {"pendingErrorsTitle", 1178, label, framework},
    {"separator", 1324, label, framework},
    {"noStoredDefinition", 1650, label, framework},
    {"valueNotValid", 1627, message, framework},
    {"nameNotValid", 1634, message, framework},
    {"noSuchControl", 1642, message, framework},
    // Also the status text of a notebook that reads without lock.
    {"lockedElsewhere", 1653, message, framework},
    {"haltOrDeleteFailed", 1692, message, framework},
    {"noTemplate", 1694, message, framework},
    {"templateDescription", 1720, message, framework},
    {"contentsArchived", 1724, message, framework},
    {"nameTaken", 1763, message, framework},
    {"internalError", 40000, message, framework},

    // The folders: window titles, drop refusals, record states and what their commands say.
    {"applicationsTitle", 1637, label, folders},
    {"dataTitle", 1638, label, folders},
    {"devicesTitle", 1640, label, folders},
    {"workAreaTitle", 1641, label, folders},
    {"nodesTitle", 1644, label, folders},
    {"resourceEditorTitle", 1647, label, folders},
    {"oneDropOnly", 1681, label, folders},
    {"stateActive", 1709, label, folders},
    {"stateInactive", 1710, label, folders},
    {"stateStopped", 1711, label, folders},
    {"stateActiveStopping", 1712, label, folders},
    {"stateStopping", 1713, label, folders},
    {"statePaused", 1714, label, folders},
    {"stateUnknown", 1715, label, folders},
    {"endShellQuestion", 1631, message, folders},
    {"startNodeInformationQuestion", 1632, message, folders},
    {"noNodeKnown", 1646, message, folders},
    // Also the label of a refused drop.
    {"cannotDropHere", 1682, message, folders},
    {"copyFailed", 1684, message, folders},
    {"moveFailed", 1685, message, folders},
    {"folderNotOpened", 1688, message, folders},
    {"lifecycleFailed", 1689, message, folders},
    {"noNotebook", 1690, message, folders},
    {"folderNotRefreshed", 1695, message, folders},
    {"nothingFound", 1696, message, folders},
};

consteval bool rowsAreOnce() {
  for (const ZK5_TextRow& row : kRows) {
    if (row.name.empty() || row.number == 0) return false;
    int sameName = 0;
    int sameNumber = 0;
    for (const ZK5_TextRow& other : kRows) {
      sameName += other.name == row.name ? 1 : 0;
      sameNumber += other.number == row.number ? 1 : 0;
    }
    if (sameName != 1 || sameNumber != 1) return false;
  }
  return true;
}
static_assert(rowsAreOnce(), "each row has a name and a number of its own, and no number is 0");

// A name that no row has, or a row of the other kind, stops the build here.
consteval uint16_t numberOf(std::string_view name, ZK5_TextKind kind) {
  for (const ZK5_TextRow& row : kRows) {
    if (row.name != name) continue;
    if (row.kind != kind) throw "the row of this name is of the other kind";
    return row.number;
  }
  throw "no row of the text table has this name";
}

}  // namespace ZK5_TextTable

// The number of the label or message row of this name, found when the code is compiled.
consteval uint16_t ZK5_label(std::string_view name) { return ZK5_TextTable::numberOf(name, ZK5_TextKind::label); }
consteval uint16_t ZK5_message(std::string_view name) {
  return ZK5_TextTable::numberOf(name, ZK5_TextKind::message);
}
