// What the node store keeps of the device layer, shared by the environment (which creates the tables
// and fills them from the node description) and the device layer (which serves them): the three
// definition kinds with their record lengths and text slots, the data-manager names, and the form in
// which a definition's texts lie beside its record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZK5_EnvStore;

namespace zk5dml {

// A kind of definition: its code (the browse and request kind), the length of its definition record
// and the offsets of the far-pointer slots that carry its texts, in the order the texts are kept.
struct Kind {
  uint16_t code;
  const char* word;  // as the node description names it
  uint16_t length;
  uint8_t textCount;
  std::array<uint16_t, 6> textSlots;
};

inline constexpr uint16_t kConnection = 12;
inline constexpr uint16_t kDevice = 13;
inline constexpr uint16_t kVariable = 0;

inline constexpr Kind kKinds[] = {
    // dev_nm, dir_name, def_file, diag_file, model_num, detail
    {kConnection, "connection", 44, 6, {0, 4, 8, 12, 36, 40}},
    // phy_nm, phy_type, subs, residency, protocol, attributes
    {kDevice, "device", 40, 6, {0, 6, 10, 14, 24, 30}},
    // the definition's own text, sym_log_addr
    {kVariable, "variable", 46, 2, {4, 14}},
};

inline const Kind* kindOf(uint16_t code) {
  for (const Kind& kind : kKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

// Field offsets of the definition records that the layer itself looks at.
inline constexpr uint16_t kConnectionDeviceName = 0;  // dev_nm slot
inline constexpr uint16_t kDeviceType = 4;            // dev_type, signed 16-bit
inline constexpr uint16_t kDeviceParity = 20;
inline constexpr uint16_t kDeviceFrameSize = 22;
inline constexpr uint16_t kDeviceStopBits = 23;
inline constexpr uint16_t kVariableScope = 2;
inline constexpr uint16_t kVariableDataType = 28;
inline constexpr uint16_t kVariableDisplay = 29;
inline constexpr uint16_t kVariableElementCount = 30;
inline constexpr uint16_t kVariableElementLength = 32;

// Limits of the texts the layer takes: names (of definitions, data managers, connections) and other
// texts (definition texts, parameters, file names).
inline constexpr size_t kNameLimit = 99;
inline constexpr size_t kTextLimit = 255;

// Device kinds (dev_type): 0 set of devices, 1 logical, 3 physical, 4 direct, 5 KVRT, 6 MMS.
inline bool isDeviceKind(int32_t type) { return type == 0 || type == 1 || (type >= 3 && type <= 6); }

// The data managers of a node: ZK5DMR00 for the node, ZK5DMR10 to ZK5DMR1F for cards 0 to 15.
inline constexpr const char* kNodeDataManager = "ZK5DMR00";
inline bool isDataManagerName(std::string_view name) {
  if (name.size() != 8 || name.substr(0, 6) != "ZK5DMR") return false;
  if (name[6] == '0') return name[7] == '0';
  return name[6] == '1' && ((name[7] >= '0' && name[7] <= '9') || (name[7] >= 'A' && name[7] <= 'F'));
}

// The data manager that a name begins with ("ZK5DMR11" or "ZK5DMR11.NODE"), and the node part.
struct Prefixed {
  std::string dataManager;
  std::string node;  // empty when the name has none
};
inline std::optional<Prefixed> dataManagerPrefix(std::string_view name) {
  if (name.size() < 8 || !isDataManagerName(name.substr(0, 8))) return std::nullopt;
  if (name.size() == 8) return Prefixed{std::string(name), {}};
  if (name[8] != '.') return std::nullopt;
  return Prefixed{std::string(name.substr(0, 8)), std::string(name.substr(9))};
}

// Texts of a definition, kept in one block: each text followed by its zero, in slot order.
inline std::vector<uint8_t> encodeTexts(const std::vector<std::string>& texts) {
  std::vector<uint8_t> block;
  for (const std::string& text : texts) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  return block;
}
inline std::vector<std::string> decodeTexts(const std::vector<uint8_t>& block, size_t count) {
  std::vector<std::string> texts(count);
  size_t at = 0;
  for (size_t i = 0; i < count && at < block.size(); ++i) {
    while (at < block.size() && block[at] != 0) texts[i] += static_cast<char>(block[at++]);
    ++at;
  }
  return texts;
}

// A definition as the store keeps it, with the state of its kind: a connection's connected and
// parameter; a device's status, status text, program and behaviour; a variable's value in the
// device and the layer's copy of it.
struct Definition {
  std::string dataManager;  // "ZK5DMR00": the one it belongs to
  uint16_t kind = 0;        // 12 connection, 13 device, 0 variable
  std::string connection;   // a variable's connection
  std::string name;
  std::vector<uint8_t> record;  // the kind's definition record, pointer slots 0
  std::vector<std::string> texts;
  bool connected = false;
  std::string parameter;
  uint16_t status = 0;
  std::vector<uint8_t> statusText;
  std::optional<std::vector<uint8_t>> program;
  std::string behaviour = "answers";
  std::optional<std::vector<uint8_t>> value;
  std::optional<std::vector<uint8_t>> cache;
};

// Rows of the node's definitions (ZK5ENVDML.cpp), inside the caller's transaction. A row whose
// record is not of its kind's length is none.
std::optional<Definition> findDefinition(ZK5_EnvStore& store, const std::string& node, const std::string& dm,
                                         uint16_t kind, const std::string& connection, const std::string& name);
void insertDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d);
// Writes the row of d's key anew (record, texts and state).
void updateDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d);
void deleteDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d);

// Behaviours of a simulated device: "answers", "late MS", "silent", "garbage".
struct Behaviour {
  enum class Way { answers, late, silent, garbage } way = Way::answers;
  uint32_t lateMs = 0;
};
inline std::optional<Behaviour> parseBehaviour(std::string_view text) {
  if (text == "answers") return Behaviour{};
  if (text == "silent") return Behaviour{Behaviour::Way::silent, 0};
  if (text == "garbage") return Behaviour{Behaviour::Way::garbage, 0};
  if (text.substr(0, 5) != "late ") return std::nullopt;
  const std::string_view digits = text.substr(5);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint32_t ms = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + static_cast<uint32_t>(c - '0');
  }
  return Behaviour{Behaviour::Way::late, ms};
}

}  // namespace zk5dml
