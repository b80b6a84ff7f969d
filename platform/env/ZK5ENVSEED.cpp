// The node description: parsing it line by line into records, and seeding a new store with it.
#include "ZK5ENVSEED.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "ZK5CLS02.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::RecordKind;

constexpr uint16_t kLastCard = 15;
constexpr uint16_t kLastProcessorType = 2;
constexpr uint16_t kCardProcessorType = 1;

struct Token {
  std::string text;
  bool quoted = false;
};

// What the record lines that follow belong to: a resource (or template) or a node-information kind.
struct Subject {
  uint16_t type = 0;
  std::string name;  // as given, resolved for the node's own name; empty for a node-information kind
  uint16_t processorType = 0;
  uint16_t card = 0;
  std::set<uint16_t> locations;  // records made so far (ZK5_LOC_*, and the header as 90)
};

class Parser {
 public:
  Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

  ZK5_EnvNodeDescription run() {
    size_t start = 0;
    while (start <= text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      std::string_view lineText = text_.substr(start, end - start);
      if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
      take(tokenize(lineText));
      start = end + 1;
    }
    if (result_.nodes.empty()) throw ZK5_EnvDescriptionError(file_, 0, "describes no node");
    nameResources();
    return std::move(result_);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw ZK5_EnvDescriptionError(file_, line_, reason); }

  std::vector<Token> tokenize(std::string_view lineText) const {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < lineText.size()) {
      const char c = lineText[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token token{{}, true};
        ++i;
        bool closed = false;
        while (i < lineText.size()) {
          const char d = lineText[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\' && i < lineText.size() && (lineText[i] == '"' || lineText[i] == '\\')) {
            token.text += lineText[i++];
          } else {
            token.text += d;
          }
        }
        if (!closed) fail("quoted text without its closing quote");
        tokens.push_back(std::move(token));
      } else {
        Token token;
        while (i < lineText.size() && lineText[i] != ' ' && lineText[i] != '\t') token.text += lineText[i++];
        tokens.push_back(std::move(token));
      }
    }
    return tokens;
  }

  // Decimal or 0x hexadecimal, with a leading '-' when negatives are allowed, inside [low, high].
  int64_t number(const Token& token, int64_t low, int64_t high, const char* what) const {
    std::string_view text = token.text;
    bool negative = false;
    if (!token.quoted && !text.empty() && text.front() == '-' && low < 0) {
      negative = true;
      text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    if (token.quoted || text.empty() || text.size() > 10) fail(std::string(what) + " '" + token.text + "' is no number");
    int64_t value = 0;
    for (const char c : text) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        fail(std::string(what) + " '" + token.text + "' is no number");
      }
      value = value * base + digit;
    }
    if (negative) value = -value;
    if (value < low || value > high) {
      fail(std::string(what) + " " + token.text + " is out of " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
  }

  ZK5_EnvDescribedNode& currentNode(const char* word) {
    if (result_.nodes.empty()) fail(std::string("'") + word + "' before any node");
    return result_.nodes.back();
  }

  void take(const std::vector<Token>& tokens) {
    if (tokens.empty()) return;
    const Token& first = tokens.front();
    if (!first.quoted && !first.text.empty() && first.text[0] >= '0' && first.text[0] <= '9') {
      field(tokens);
      return;
    }
    const std::string& word = first.text;
    if (first.quoted) fail("a line begins with a word, not with a quoted text");
    if (word == "node") {
      node(tokens);
    } else if (word == "card") {
      card(tokens);
    } else if (word == "resource" || word == "template") {
      resource(tokens, word == "template");
    } else if (word == "information") {
      information(tokens);
    } else if (word == "disk" || word == "runtime" || word == "header") {
      openRecord(tokens);
    } else {
      fail("unknown word '" + word + "'");
    }
  }

  void expectCount(const std::vector<Token>& tokens, size_t low, size_t high, const char* usage) const {
    if (tokens.size() < low || tokens.size() > high) fail(std::string("expected ") + usage);
  }

  void node(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 4, "'node NAME [processor TYPE]'");
    const std::string& name = tokens[1].text;
    // The alias ZK5NODE always means the local node, so only the first node may be called so.
    if (!zk5env::isNodeName(name) || (name == ZK5_ENV_NODE_ALIAS && !result_.nodes.empty())) {
      fail("'" + name + "' is no node name");
    }
    for (const ZK5_EnvDescribedNode& n : result_.nodes) {
      if (n.name == name) fail("node " + name + " is described twice");
    }
    ZK5_EnvDescribedNode n;
    n.name = name;
    if (tokens.size() > 2) {
      if (tokens.size() != 4 || tokens[2].text != "processor") fail("expected 'node NAME [processor TYPE]'");
      n.processorType = static_cast<uint16_t>(number(tokens[3], 0, kLastProcessorType, "processor type"));
    }
    result_.nodes.push_back(std::move(n));
    subject_.reset();
    record_.reset();
  }

  void card(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'card NUMBER'");
    ZK5_EnvDescribedNode& n = currentNode("card");
    const auto card = static_cast<uint16_t>(number(tokens[1], 0, kLastCard, "card"));
    for (const uint16_t c : n.cards) {
      if (c == card) fail("card " + std::to_string(card) + " is given twice");
    }
    n.cards.push_back(card);
  }

  void resource(const std::vector<Token>& tokens, bool isTemplate) {
    const char* word = isTemplate ? "template" : "resource";
    if (isTemplate) {
      expectCount(tokens, 3, 3, "'template TYPE NAME'");
    } else if (tokens.size() < 3 || tokens.size() % 2 == 0 || tokens.size() > 7) {
      fail("expected 'resource TYPE NAME [processor TYPE] [card NUMBER]'");
    }
    ZK5_EnvDescribedNode& n = currentNode(word);
    Subject s;
    s.type = static_cast<uint16_t>(number(tokens[1], 0, 0xFFFF, "resource type"));
    if (zk5env::recordKind(s.type) != RecordKind::controlBlock) {
      fail("resource type " + tokens[1].text + " is none of 1 to 7 and 9 to 15");
    }
    // ZK5NODE (or no node part) means the node the line belongs to; its aliases are known once the
    // whole description is read (nameResources).
    const auto resolved = zk5env::resolveFor(tokens[2].text, n.name);
    if (!resolved) fail("'" + tokens[2].text + "' is no resource name");
    s.name = *resolved;
    bool cardGiven = false;
    for (size_t i = 3; i + 1 < tokens.size(); i += 2) {
      if (tokens[i].text == "processor") {
        s.processorType = static_cast<uint16_t>(number(tokens[i + 1], 0, kLastProcessorType, "processor type"));
      } else if (tokens[i].text == "card") {
        s.card = static_cast<uint16_t>(number(tokens[i + 1], 0, kLastCard, "card"));
        cardGiven = true;
      } else {
        fail("unknown word '" + tokens[i].text + "' (expected processor or card)");
      }
    }
    if (cardGiven && s.processorType != kCardProcessorType) fail("a card is given only with processor type 1");
    if (s.processorType == kCardProcessorType) {
      bool known = false;
      for (const uint16_t c : n.cards) known = known || c == s.card;
      if (!known) fail("card " + std::to_string(s.card) + " is no card of node " + n.name);
    }
    if (!names_.insert({n.name, s.name}).second) fail("resource " + s.name + " is described twice");
    described_.push_back(Described{n.name, s.name, s.processorType, line_, {}});
    subject_ = std::move(s);
    record_.reset();
    if (isTemplate) makeRecord(ZK5_LOC_DISK, "disk");
  }

  // Names the records of every resource after the whole description is read, with the node texts
  // of its node: keys resolved, name fields that the environment wrote in their stored form
  // (headers: the key). A name field that a field line changed stays as written.
  void nameResources() {
    std::map<std::string, zk5env::NodeTexts> texts;
    for (const ZK5_EnvDescribedNode& n : result_.nodes) texts[n.name] = zk5env::nodeTextsFrom(n.name, {});
    for (const ZK5_EnvDescribedRecord& r : result_.records) {
      if (r.type == kConfigurationNib && r.location == ZK5_LOC_DISK) texts[r.node] = zk5env::nodeTextsFrom(r.node, r.data);
    }
    std::set<std::pair<std::string, std::string>> keys;
    for (const Described& d : described_) {
      const zk5env::NodeTexts& t = texts[d.node];
      const std::string key = zk5env::keyFor(d.given, t);
      if (!keys.insert({d.node, key}).second) {
        throw ZK5_EnvDescriptionError(file_, d.line, "resource " + d.given + " is described twice (as " + key + ")");
      }
      const std::string stored = zk5env::storedForm(key, t, d.processorType);
      for (const size_t index : d.records) {
        ZK5_EnvDescribedRecord& r = result_.records[index];
        r.key = key;
        const bool header = r.type == ZK5_TYPE_HEADER;
        uint8_t* field = r.data.data() + zk5env::nameOffset(r.type, r.location);
        if (std::memcmp(field, nameFieldOf(d.given).data(), zk5env::kNameWidth) != 0) continue;
        std::memcpy(field, nameFieldOf(header ? key : stored).data(), zk5env::kNameWidth);
      }
    }
  }

  static std::string nameFieldOf(const std::string& name) {
    std::string field(zk5env::kNameWidth, ' ');
    field.replace(0, std::min(name.size(), field.size()), name.substr(0, field.size()));
    return field;
  }

  void information(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'information NIB'");
    ZK5_EnvDescribedNode& n = currentNode("information");
    Subject s;
    s.type = static_cast<uint16_t>(number(tokens[1], 0, 0xFFFF, "NIB id"));
    if (zk5env::recordKind(s.type) != RecordKind::information) {
      fail("NIB id " + tokens[1].text + " is none of 32 to 36 and 38 to 44");
    }
    if (!informations_.insert({n.name, s.type}).second) fail("information " + tokens[1].text + " is described twice");
    subject_ = std::move(s);
    record_.reset();
  }

  void openRecord(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    expectCount(tokens, 1, 1, ("'" + word + "' alone").c_str());
    if (!subject_) fail("'" + word + "' without a resource or information before it");
    if (word == "header") {
      if (subject_->name.empty()) fail("node-information kinds have no header record");
      makeRecord(ZK5_TYPE_HEADER, word);
    } else {
      makeRecord(word == "disk" ? ZK5_LOC_DISK : ZK5_LOC_MEMORY, word);
    }
  }

  // locationOrHeader: ZK5_LOC_DISK, ZK5_LOC_MEMORY, or ZK5_TYPE_HEADER for the header record.
  void makeRecord(uint16_t locationOrHeader, const std::string& word) {
    Subject& s = *subject_;
    if (!s.locations.insert(locationOrHeader).second) {
      fail("the " + word + " record of " + (s.name.empty() ? "information " + std::to_string(s.type) : s.name) +
           " is described twice");
    }
    const bool header = locationOrHeader == ZK5_TYPE_HEADER;
    ZK5_EnvDescribedRecord r;
    r.node = result_.nodes.back().name;
    r.type = header ? ZK5_TYPE_HEADER : s.type;
    r.location = header ? ZK5_LOC_MEMORY : locationOrHeader;
    r.key = s.name;
    r.data.assign(zk5env::recordLength(r.type, r.location), 0);
    if (!s.name.empty()) {
      // The environment's own fields: the type word and the blank-padded name field.
      zk5env::put16(r.data.data(), 0, s.type);
      const uint16_t nameAt = zk5env::nameOffset(r.type, r.location);
      std::memcpy(r.data.data() + nameAt, nameFieldOf(s.name).data(), zk5env::kNameWidth);
      described_.back().records.push_back(result_.records.size());
      if (header) {
        zk5env::put16(r.data.data(), ZK5_HEADER_CARD, s.card);
        zk5env::put16(r.data.data(), ZK5_HEADER_PROCESSOR_TYPE, s.processorType);
      }
    }
    result_.records.push_back(std::move(r));
    record_ = result_.records.size() - 1;
  }

  // ISO 8859-1 bytes of a UTF-8 text.
  std::string latin1(const std::string& text) const {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        out += static_cast<char>(byte);
        continue;
      }
      if ((byte & 0xE0) != 0xC0 || i + 1 >= text.size() ||
          (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
        fail("text '" + text + "' holds a character outside ISO 8859-1 (or is no UTF-8); give such bytes as hex");
      }
      const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      if (code < 0x80 || code > 0xFF) {
        fail("text '" + text + "' holds a character outside ISO 8859-1 (or is no UTF-8); give such bytes as hex");
      }
      out += static_cast<char>(code);
      ++i;
    }
    return out;
  }

  std::vector<uint8_t> hexBytes(const Token& token) const {
    const std::string& text = token.text;
    if (token.quoted || text.empty() || text.size() % 2 != 0) fail("hex '" + text + "' is no even number of hex digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
      uint8_t byte = 0;
      for (size_t j = i; j < i + 2; ++j) {
        const char c = text[j];
        int digit;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
          digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
          digit = c - 'A' + 10;
        } else {
          fail("hex '" + text + "' is no even number of hex digits");
        }
        byte = static_cast<uint8_t>(byte * 16 + digit);
      }
      bytes.push_back(byte);
    }
    return bytes;
  }

  void field(const std::vector<Token>& tokens) {
    if (!record_) fail("a field outside any record (open one with disk, runtime or header)");
    if (tokens.size() < 3 || tokens.size() > 4) fail("expected 'OFFSET KIND VALUE' (text may add a WIDTH)");
    const int64_t offset = number(tokens[0], 0, 0xFFFF, "offset");
    const std::string& kind = tokens[1].text;
    std::vector<uint8_t> bytes;
    if (kind == "text") {
      const std::string text = latin1(tokens[2].text);
      bytes.assign(text.begin(), text.end());
      if (tokens.size() == 4) {
        const auto width = static_cast<size_t>(number(tokens[3], 1, 0xFFFF, "width"));
        if (bytes.size() > width) fail("text '" + tokens[2].text + "' is longer than its width " + tokens[3].text);
        bytes.resize(width, ' ');
      }
    } else {
      if (tokens.size() == 4) fail("only a text takes a width");
      if (kind == "u16" || kind == "i16") {
        const int64_t value = kind == "u16" ? number(tokens[2], 0, 0xFFFF, "u16 value")
                                            : number(tokens[2], INT16_MIN, INT16_MAX, "i16 value");
        bytes.resize(2);
        zk5env::put16(bytes.data(), 0, static_cast<uint16_t>(value & 0xFFFF));
      } else if (kind == "u32" || kind == "i32") {
        const int64_t value = kind == "u32" ? number(tokens[2], 0, UINT32_MAX, "u32 value")
                                            : number(tokens[2], INT32_MIN, INT32_MAX, "i32 value");
        bytes.resize(4);
        zk5env::put32(bytes.data(), 0, static_cast<uint32_t>(value & 0xFFFFFFFF));
      } else if (kind == "hex") {
        bytes = hexBytes(tokens[2]);
      } else {
        fail("unknown field kind '" + kind + "' (text, u16, i16, u32, i32, hex)");
      }
    }
    std::vector<uint8_t>& data = result_.records[*record_].data;
    const size_t length = data.size();
    if (static_cast<size_t>(offset) + bytes.size() > length) {
      fail("a field of " + std::to_string(bytes.size()) + " bytes at offset " + std::to_string(offset) +
           " lies outside the record of " + std::to_string(length) + " bytes");
    }
    std::memcpy(data.data() + offset, bytes.data(), bytes.size());
  }

  std::string_view text_;
  std::string file_;
  int line_ = 0;
  ZK5_EnvNodeDescription result_;
  std::optional<Subject> subject_;
  std::optional<size_t> record_;  // the open record: the last of result_.records
  std::set<std::pair<std::string, std::string>> names_;   // node, resource name
  std::set<std::pair<std::string, uint16_t>> informations_;  // node, NIB id
  // Every resource line: its node, its name as given (resolved for the node's own name), its
  // processor type, its line and its records.
  struct Described {
    std::string node;
    std::string given;
    uint16_t processorType;
    int line;
    std::vector<size_t> records;
  };
  std::vector<Described> described_;
  static constexpr uint16_t kConfigurationNib = 32;
};

std::string describe(const std::string& file, int line, const std::string& reason) {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + reason : file + ": " + reason;
}

}  // namespace

ZK5_EnvDescriptionError::ZK5_EnvDescriptionError(std::string file, int line, std::string reason)
    : std::runtime_error(describe(file, line, reason)), file_(std::move(file)), line_(line), reason_(std::move(reason)) {}

ZK5_EnvNodeDescription ZK5_envParseNodeDescription(std::string_view text, const std::string& file) {
  return Parser(text, file).run();
}

ZK5_EnvNodeDescription ZK5_envReadNodeDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ZK5_EnvDescriptionError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw ZK5_EnvDescriptionError(path, 0, "cannot be read");
  return ZK5_envParseNodeDescription(content.str(), path);
}

void ZK5_envSeedStore(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description) {
  ZK5_EnvStatement node = store.prepare("INSERT INTO zk5_node (name, processor_type, is_local) VALUES (?1, ?2, ?3)");
  ZK5_EnvStatement card = store.prepare("INSERT INTO zk5_card (node, card) VALUES (?1, ?2)");
  bool local = true;
  for (const ZK5_EnvDescribedNode& n : description.nodes) {
    node.reset();
    node.bind(1, n.name).bind(2, int64_t{n.processorType}).bind(3, int64_t{local ? 1 : 0}).run();
    local = false;
    for (const uint16_t c : n.cards) {
      card.reset();
      card.bind(1, n.name).bind(2, int64_t{c}).run();
    }
  }
  ZK5_EnvStatement record =
      store.prepare("INSERT INTO zk5_record (node, type, location, key, data) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const ZK5_EnvDescribedRecord& r : description.records) {
    record.reset();
    record.bind(1, r.node)
        .bind(2, int64_t{r.type})
        .bind(3, int64_t{r.location})
        .bind(4, r.key)
        .bindBlob(5, r.data.data(), r.data.size())
        .run();
  }
}
