// The node description: parsing it line by line into records, and seeding a new store with it.
#include "ZK5ENVSEED.h"

#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "ZK5CLS02.h"
#include "ZK5ENVDML.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVFMT.h"
#include "ZK5ENVINT.h"
#include "ZK5ENVNAM.h"
#include "ZK5ENVPOST.h"
#include "ZK5ENVREC.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5env::RecordKind;

// Highest card number, inclusive: cards run from 0 to 15 on card lines, in a resource's card
// option and in directory lines alike.
constexpr uint16_t kLastCard = 15;
constexpr uint16_t kLastProcessorType = 2;
// The one processor type that ties a resource to a card. resource() refuses a card with other
// types and, for this one, demands a card that the node has.
constexpr uint16_t kCardProcessorType = 1;
// Far above a node of 50 000 resources with every field given; a bound, so that a device or an
// endless file named as the description is refused instead of read without end.
constexpr size_t kLargestDescription = size_t{64} << 20;

// One word of a line, with its quotes and escapes already taken out. The quoted flag outlives them
// because it changes the meaning: number() and hexBytes() refuse a quoted text, and a line may not
// begin with one.
struct Token {
  std::string text;
  bool quoted = false;
};

// What the record lines that follow belong to: a resource (or template) or a node-information kind.
struct Subject {
  uint16_t type = 0;
  std::string name;  // as given, resolved for the node's own name; empty for a node-information kind
  uint16_t processorType = 0;
  // Stays 0 when the line gives no card, so a resource of processor type 1 without a card option
  // is on card 0, which the node must then have.
  uint16_t card = 0;
  std::set<uint16_t> locations;  // records made so far (ZK5_LOC_*, and the header as 90)
};

// A line either opens something (a node, resource, record, store or definition) or fills what is
// open. At most one of record_, store_ and definition_ is set at a time, and field lines go to
// that one. Open things are remembered as indexes into result_, because the vectors grow and move
// their elements while the description is read.
class Parser {
 public:
  // The text is held as a view, so the caller's bytes must outlive the parser; the file name is
  // kept as the parser's own string, for error messages.
  Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

  // Runs once per parser, as the result is moved out at the end. The checks on the whole
  // description come after the last line: at least one node, no file block left open, and then the
  // naming of resources, which needs every record.
  ZK5_EnvNodeDescription run() {
    size_t start = 0;
    while (start <= text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      std::string_view lineText = text_.substr(start, end - start);
      // Takes off the carriage return of a CRLF line end, which would otherwise stick to the last
      // word of the line.
      if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
      take(tokenize(lineText));
      start = end + 1;
    }
    if (result_.nodes.empty()) throw ZK5_EnvDescriptionError(file_, 0, "describes no node");
    if (definitionFile_) fail("definition file " + *definitionFile_ + " has no 'end'");
    nameResources();
    return std::move(result_);
  }

 private:
  // Reports the line being read, so it fits only while run() walks the text; nameResources()
  // throws with the stored line of the resource instead. Being noreturn, it also lets the digit
  // loops leave their variable unset in the failing branch.
  [[noreturn]] void fail(const std::string& reason) const { throw ZK5_EnvDescriptionError(file_, line_, reason); }

  // Splits at blanks and tabs. A '#' or a quote counts only where a token starts: a#b is one word,
  // while "a"b gives the quoted text a and then the word b. An empty or comment line gives no
  // tokens, which take() skips.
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
    // The sign goes first, then the 0x, so -0x10 is -16. Where low is not negative the '-' stays
    // in the text and fails as a digit. A leading zero means nothing special: 010 is ten.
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
    // At most ten digits after sign and prefix: the largest values, 9999999999 and 0xFFFFFFFFFF,
    // fit easily in 64 bits, so the loop below cannot overflow before the range is checked.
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
    // The callers cast the result to narrower types without another check, so their low and high
    // must fit the type they cast to.
    if (value < low || value > high) {
      fail(std::string(what) + " " + token.text + " is out of " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
  }

  // The node that the current line belongs to is the last one added. The reference holds until the
  // next node line, which may move the vector's elements.
  ZK5_EnvDescribedNode& currentNode(const char* word) {
    if (result_.nodes.empty()) fail(std::string("'") + word + "' before any node");
    return result_.nodes.back();
  }

  // The first token decides. A bare token that begins with a digit makes a field line, its offset,
  // so no keyword may begin with a digit.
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
    } else if (word == "store") {
      openStore(tokens);
    } else if (word == "directory") {
      directory(tokens);
    } else if (word == "disk" || word == "runtime" || word == "header") {
      openRecord(tokens);
    } else if (isDeviceLayerWord(word)) {
      deviceLayer(tokens);
    } else {
      fail("unknown word '" + word + "'");
    }
  }

  // The counts include the keyword itself: 'card NUMBER' is 2 tokens.
  void expectCount(const std::vector<Token>& tokens, size_t low, size_t high, const char* usage) const {
    if (tokens.size() < low || tokens.size() > high) fail(std::string("expected ") + usage);
  }

  // The first node described is the local one: localNode() reads it from the front of the list,
  // and seedRecordStore() marks it so. Every later node is a neighbour.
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
      // The count check above lets three tokens through, which would be 'processor' without its
      // type; that case ends here.
      if (tokens.size() != 4 || tokens[2].text != "processor") fail("expected 'node NAME [processor TYPE]'");
      n.processorType = static_cast<uint16_t>(number(tokens[3], 0, kLastProcessorType, "processor type"));
    }
    result_.nodes.push_back(std::move(n));
    // Closes what belonged to the node before, so that a field or record line cannot reach back to
    // it. An open file block is not closed by this; it waits for its own 'end'.
    subject_.reset();
    record_.reset();
    store_.reset();
    closeDeviceLayerSubject();
  }

  // Card lines must stand before the resources that use them, since resource() looks the card up
  // at once in the node's list as read so far.
  void card(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'card NUMBER'");
    ZK5_EnvDescribedNode& n = currentNode("card");
    const auto card = static_cast<uint16_t>(number(tokens[1], 0, kLastCard, "card"));
    for (const uint16_t c : n.cards) {
      if (c == card) fail("card " + std::to_string(card) + " is given twice");
    }
    n.cards.push_back(card);
  }

  // Opens a resource as the subject of the lines that follow. The options come in pairs, so the
  // token count is odd: 3 with none, 5 with one, 7 with both. A template takes no options.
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
    // Checked before anything is stored, so that each subject with a name has a control-block
    // type, on which the record lengths and name offsets depend.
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
    // Tested after the loop, not inside it, so that the card option may stand before the processor
    // option.
    if (cardGiven && s.processorType != kCardProcessorType) fail("a card is given only with processor type 1");
    if (s.processorType == kCardProcessorType) {
      bool known = false;
      for (const uint16_t c : n.cards) known = known || c == s.card;
      if (!known) fail("card " + std::to_string(s.card) + " is no card of node " + n.name);
    }
    // Catches a name repeated in the same resolved spelling. Two spellings that turn out to be one
    // resource are found later, in nameResources(), when the node's texts are known.
    if (!names_.insert({n.name, s.name}).second) fail("resource " + s.name + " is described twice");
    // Must come before the subject is set, which moves the name out of s. The entry is then the
    // last of described_, where makeRecord() and openStore() add their indexes. The line number is
    // kept for errors found after the last line.
    described_.push_back(Described{n.name, s.name, s.processorType, line_, {}, std::nullopt});
    subject_ = std::move(s);
    record_.reset();
    store_.reset();
    closeDeviceLayerSubject();
    // A template's disk record is opened at once, so field lines may follow directly; a 'disk'
    // line of its own would then count as a second one and be refused.
    if (isTemplate) makeRecord(ZK5_LOC_DISK, "disk");
  }

  // Names the records of every resource after the whole description is read, with the node texts
  // of its node: keys resolved, name fields that the environment wrote in their stored form
  // (headers: the key). A name field that a field line changed stays as written.
  void nameResources() {
    std::map<std::string, zk5env::NodeTexts> texts;
    // Every node first gets texts made from its name alone, so that one without a configuration
    // record still resolves its names; the loop below replaces them where such a record exists.
    for (const ZK5_EnvDescribedNode& n : result_.nodes) texts[n.name] = zk5env::nodeTextsFrom(n.name, {});
    for (const ZK5_EnvDescribedRecord& r : result_.records) {
      // The node's texts come from the finished bytes of this disk record. Its field lines may
      // stand after resources that depend on them, which is why no resource is named while
      // reading.
      if (r.type == kConfigurationNib && r.location == ZK5_LOC_DISK) texts[r.node] = zk5env::nodeTextsFrom(r.node, r.data);
    }
    std::set<std::pair<std::string, std::string>> keys;
    for (const Described& d : described_) {
      const zk5env::NodeTexts& t = texts[d.node];
      const std::string key = zk5env::keyFor(d.given, t);
      // Two lines whose given names differ may lead to the same key on one node. The error carries
      // the line of the later one, because line_ already points at the end of the text.
      if (!keys.insert({d.node, key}).second) {
        throw ZK5_EnvDescriptionError(file_, d.line, "resource " + d.given + " is described twice (as " + key + ")");
      }
      const std::string stored = zk5env::storedForm(key, t, d.processorType);
      // A store got the given name as a provisional key in openStore(); it has to follow its
      // resource to the final key.
      if (d.store) result_.stores[*d.store].key = key;
      for (const size_t index : d.records) {
        ZK5_EnvDescribedRecord& r = result_.records[index];
        r.key = key;
        const bool header = r.type == ZK5_TYPE_HEADER;
        uint8_t* field = r.data.data() + zk5env::nameOffset(r.type, r.location);
        // makeRecord() wrote the given name here, so a difference means that a field line changed
        // it, and that text is kept. A field line that wrote the very same bytes cannot be told
        // apart and is renamed like the rest.
        if (std::memcmp(field, nameFieldOf(d.given).data(), zk5env::kNameWidth) != 0) continue;
        std::memcpy(field, nameFieldOf(header ? key : stored).data(), zk5env::kNameWidth);
      }
    }
  }

  // Blank-pads a name to the full field width and cuts a longer one, so the result has exactly
  // kNameWidth bytes. The copies and the comparison that use it rely on that length.
  static std::string nameFieldOf(const std::string& name) {
    std::string field(zk5env::kNameWidth, ' ');
    field.replace(0, std::min(name.size(), field.size()), name.substr(0, field.size()));
    return field;
  }

  // A line of the local node's resource directory: a resource and the neighbour it lives on.
  void directory(const std::vector<Token>& tokens) {
    if (tokens.size() < 3 || tokens.size() % 2 == 0 || tokens.size() > 7) {
      fail("expected 'directory NAME NODE [card C] [state S]'");
    }
    const ZK5_EnvDescribedNode& n = currentNode("directory");
    // Accepted while the first node is still the only one, so directory lines must stand before
    // the second node line.
    if (result_.nodes.size() != 1) fail("a directory line belongs to the local node " + result_.nodes.front().name);
    zk5env::DirectoryLine line;
    line.name = tokens[1].text;
    line.node = tokens[2].text;
    if (tokens[1].quoted || !zk5env::isNodeName(line.name)) fail("'" + line.name + "' is no directory name");
    if (tokens[2].quoted || !zk5env::isNodeName(line.node)) fail("'" + line.node + "' is no node name");
    // This compares with the names in the description. seedDirectory() compares again with the
    // store's own node name, which can be another.
    if (line.node == n.name || line.node == ZK5_ENV_NODE_ALIAS) {
      fail("directory " + line.name + " names the local node; it lists neighbours");
    }
    for (const zk5env::DirectoryLine& other : result_.directory) {
      if (other.name == line.name) fail("directory " + line.name + " is given twice");
    }
    for (size_t i = 3; i + 1 < tokens.size(); i += 2) {
      if (tokens[i].text == "card") {
        line.card = static_cast<uint16_t>(number(tokens[i + 1], 0, kLastCard, "card"));
      } else if (tokens[i].text == "state") {
        line.state = static_cast<uint16_t>(number(tokens[i + 1], 0, 0xFFFF, "state"));
      } else {
        fail("unknown word '" + tokens[i].text + "' (expected card or state)");
      }
    }
    result_.directory.push_back(std::move(line));
    // Ends the resource or information before it: a disk, runtime, header or store line needs a
    // new one after a directory line.
    subject_.reset();
    record_.reset();
  }

  void information(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'information NIB'");
    ZK5_EnvDescribedNode& n = currentNode("information");
    // The name stays empty, and that marks the subject as a node-information kind: it gets no
    // header record, store or start delay, and no name is written into its records.
    Subject s;
    s.type = static_cast<uint16_t>(number(tokens[1], 0, 0xFFFF, "NIB id"));
    if (zk5env::recordKind(s.type) != RecordKind::information) {
      fail("NIB id " + tokens[1].text + " is none of 32 to 36 and 38 to 44");
    }
    // Compares the numeric id, so 32 and 0x20 count as the same information. Each node has its own
    // set of ids.
    if (!informations_.insert({n.name, s.type}).second) fail("information " + tokens[1].text + " is described twice");
    subject_ = std::move(s);
    record_.reset();
    store_.reset();
    closeDeviceLayerSubject();
  }

  void openRecord(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    // The usage text is a temporary that lasts until the call returns, which is long enough
    // because expectCount() copies it into the message.
    expectCount(tokens, 1, 1, ("'" + word + "' alone").c_str());
    // Node, directory and datamanager lines clear the subject, so a record line directly after one
    // of them ends here.
    if (!subject_) fail("'" + word + "' without a resource or information before it");
    if (word == "header") {
      if (subject_->name.empty()) fail("node-information kinds have no header record");
      makeRecord(ZK5_TYPE_HEADER, word);
    } else {
      makeRecord(word == "disk" ? ZK5_LOC_DISK : ZK5_LOC_MEMORY, word);
    }
  }

  // `store [entries N] [interval M] [archive LOCATION]` under a table or queue resource or template:
  // its store, whose description the field lines that follow give at type-part offsets.
  void openStore(const std::vector<Token>& tokens) {
    // Type 5 is a table and 6 a queue. The subject must have a name, which leaves out the
    // node-information kinds.
    if (!subject_ || subject_->name.empty() || (subject_->type != 5 && subject_->type != 6)) {
      fail("'store' without a table or queue resource before it");
    }
    if (tokens.size() % 2 == 0 || tokens.size() > 7) fail("expected 'store [entries N] [interval M] [archive LOCATION]'");
    // The last described resource is the subject's own: a subject with a name is set in
    // resource(), right after its entry is added. One store for each resource.
    Described& d = described_.back();
    if (d.store) fail("the store of " + subject_->name + " is described twice");
    ZK5_EnvDescribedStore st;
    st.node = result_.nodes.back().name;
    st.type = subject_->type;
    // Provisional, as given on the resource line; nameResources() puts the final key in its place.
    st.key = subject_->name;
    // Holds the type part from ZK5_TQ_DESCRIPTION to its end, and not the bytes before. Offsets in
    // field lines still count from the start of the type part, so field() subtracts that constant.
    st.description.assign((st.type == 5 ? ZK5_TABLE_PART_SIZE : ZK5_QUEUE_PART_SIZE) - ZK5_TQ_DESCRIPTION, 0);
    std::set<std::string> seen;
    for (size_t i = 1; i + 1 < tokens.size(); i += 2) {
      const std::string& word = tokens[i].text;
      if (!seen.insert(word).second) fail("'" + word + "' is given twice");
      if (word == "entries") {
        st.entries = static_cast<uint32_t>(number(tokens[i + 1], 0, 0xFFFF, "entries"));
      } else if (word == "interval") {
        st.interval = static_cast<uint16_t>(number(tokens[i + 1], 0, 0xFFFE, "interval"));
      } else if (word == "archive") {
        const std::string location = latin1(tokens[i + 1].text);
        // The limit counts the converted bytes, one for each character: 32 letters with umlauts
        // are 64 bytes in UTF-8, yet they fit.
        if (location.empty() || location.size() > ZK5_TQ_RES_TEXT_SIZE) {
          fail("archive location '" + tokens[i + 1].text + "' is not 1 to 32 characters");
        }
        st.archive = location;
      } else {
        fail("unknown word '" + word + "' (expected entries, interval or archive)");
      }
    }
    // The index is taken before the store is added, so it is the place the store is about to get.
    d.store = result_.stores.size();
    result_.stores.push_back(std::move(st));
    // With the record closed and the store open, the field lines that follow fill the description
    // until a record, resource, information, node or datamanager line comes.
    record_.reset();
    store_ = d.store;
  }

  // locationOrHeader: ZK5_LOC_DISK, ZK5_LOC_MEMORY, or ZK5_TYPE_HEADER for the header record.
  void makeRecord(uint16_t locationOrHeader, const std::string& word) {
    // Needs a subject, and for one with a name also its entry at the end of described_. The set of
    // locations allows one disk, one runtime and one header record for each subject.
    Subject& s = *subject_;
    if (!s.locations.insert(locationOrHeader).second) {
      fail("the " + word + " record of " + (s.name.empty() ? "information " + std::to_string(s.type) : s.name) +
           " is described twice");
    }
    const bool header = locationOrHeader == ZK5_TYPE_HEADER;
    ZK5_EnvDescribedRecord r;
    r.node = result_.nodes.back().name;
    r.type = header ? ZK5_TYPE_HEADER : s.type;
    // A header record has its own type and is filed under the memory location. The type of its
    // resource is kept in its first word instead, written below.
    r.location = header ? ZK5_LOC_MEMORY : locationOrHeader;
    r.key = s.name;
    // The record has its full length from the start, filled with zeros. Field lines overwrite
    // bytes in it and cannot make it longer, and bytes that no line gives stay zero.
    r.data.assign(zk5env::recordLength(r.type, r.location), 0);
    if (!s.name.empty()) {
      // The environment's own fields: the type word and the blank-padded name field.
      zk5env::put16(r.data.data(), 0, s.type);
      const uint16_t nameAt = zk5env::nameOffset(r.type, r.location);
      std::memcpy(r.data.data() + nameAt, nameFieldOf(s.name).data(), zk5env::kNameWidth);
      // The index of the record about to be added, so this has to run before the push below.
      // nameResources() finds the record through it.
      described_.back().records.push_back(result_.records.size());
      if (header) {
        zk5env::put16(r.data.data(), ZK5_HEADER_CARD, s.card);
        zk5env::put16(r.data.data(), ZK5_HEADER_PROCESSOR_TYPE, s.processorType);
      }
    }
    result_.records.push_back(std::move(r));
    record_ = result_.records.size() - 1;
    store_.reset();
  }

  // ISO 8859-1 bytes of a UTF-8 text. Control characters are refused: a shown text holds none,
  // and a record that needs such bytes gives them as hex.
  std::string latin1(const std::string& text) const {
    // Example: é arrives as C3 A9, and (0x03 << 6) | 0x29 gives the single byte E9. Plain ASCII
    // passes as it is. A tab or DEL is refused, as are the codes 80 to 9F after decoding.
    const auto refuseControl = [&] { fail("text '" + text + "' holds a control character; give such bytes as hex"); };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == 0x7F) refuseControl();
      if (byte < 0x80) {
        out += static_cast<char>(byte);
        continue;
      }
      // Accepts a two-byte sequence and nothing else: a lead byte 110xxxxx followed by 10xxxxxx.
      // The three bytes of a euro sign fail here, as does a sequence cut off at the end of the
      // text.
      if ((byte & 0xE0) != 0xC0 || i + 1 >= text.size() ||
          (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
        fail("text '" + text + "' holds a character outside ISO 8859-1 (or is no UTF-8); give such bytes as hex");
      }
      const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      // Two bytes can also spell codes below 80, an overlong form that is not valid UTF-8, and
      // codes above FF: C4 80 is 0x100, which has no single-byte form.
      if (code < 0x80 || code > 0xFF) {
        fail("text '" + text + "' holds a character outside ISO 8859-1 (or is no UTF-8); give such bytes as hex");
      }
      if (code < 0xA0) refuseControl();
      out += static_cast<char>(code);
      // Steps over the second byte of the pair; the loop itself steps over the first.
      ++i;
    }
    return out;
  }

  std::vector<uint8_t> hexBytes(const Token& token) const {
    const std::string& text = token.text;
    // The even length is checked first because the loop reads two digits at a time. Digits stand
    // in pairs without a prefix: 0aFF gives the bytes 0A and FF, while 0x12 fails at the x.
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

  // Turns the value into bytes first and then puts them into the open definition, store or record,
  // each with its own bounds. Later fields overwrite earlier ones where they overlap.
  void field(const std::vector<Token>& tokens) {
    if (!record_ && !definition_ && !store_) fail("a field outside any record (open one with disk, runtime or header)");
    if (tokens.size() < 3 || tokens.size() > 4) fail("expected 'OFFSET KIND VALUE' (text may add a WIDTH)");
    const int64_t offset = number(tokens[0], 0, 0xFFFF, "offset");
    const std::string& kind = tokens[1].text;
    std::vector<uint8_t> bytes;
    if (kind == "text") {
      const std::string text = latin1(tokens[2].text);
      bytes.assign(text.begin(), text.end());
      if (tokens.size() == 4) {
        // The width counts converted bytes: AB with width 4 becomes 41 42 20 20. Without a width
        // just the text's own bytes are written, and what follows them in the record stays as it
        // was.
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
        // Masking gives a negative number its two's complement form: -1 becomes FFFF. The order of
        // the bytes is left to put16 and put32, whereas a hex value is stored in the order
        // written.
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
    if (definition_) {
      // The callee must know whether this was a text: a text may land on a pointer slot, the same
      // bytes given as hex may not.
      definitionField(offset, kind == "text", bytes);
      return;
    }
    if (store_) {
      std::vector<uint8_t>& description = result_.stores[*store_].description;
      const size_t end = ZK5_TQ_DESCRIPTION + description.size();
      // The lower bound is tested first; it keeps the subtraction below from going negative. An
      // offset equal to ZK5_TQ_DESCRIPTION lands on byte 0 of the stored description.
      if (offset < ZK5_TQ_DESCRIPTION || static_cast<size_t>(offset) + bytes.size() > end) {
        fail("a field of " + std::to_string(bytes.size()) + " bytes at offset " + std::to_string(offset) +
             " lies outside the store's description (offsets 18 to " + std::to_string(end - 1) + ")");
      }
      std::memcpy(description.data() + (offset - ZK5_TQ_DESCRIPTION), bytes.data(), bytes.size());
      return;
    }
    std::vector<uint8_t>& data = result_.records[*record_].data;
    const size_t length = data.size();
    // The whole field must fit, not just its start: in a record of 100 bytes a u32 may stand at
    // 96, but at 97 it would end at 101 and is refused.
    if (static_cast<size_t>(offset) + bytes.size() > length) {
      fail("a field of " + std::to_string(bytes.size()) + " bytes at offset " + std::to_string(offset) +
           " lies outside the record of " + std::to_string(length) + " bytes");
    }
    std::memcpy(data.data() + offset, bytes.data(), bytes.size());
  }


  // ---------------------------------------------------------------------------------------------
  // The device layer. Its lines describe the local node's data managers wherever they stand:
  // neighbours have no device layer.

  static bool isDeviceLayerWord(const std::string& word) {
    // Words that take() hands to deviceLayer(). A word added here also needs its branch there or
    // in definitionState(), where words without their own case count as device words.
    static const std::set<std::string, std::less<>> words = {
        "datamanager", "connection", "device", "variable", "connected", "behaviour", "status",
        "status-text", "program", "value", "file", "end", "starts-after"};
    return words.count(word) != 0;
  }

  // Needs at least one node; deviceLayer() checks that before it calls the functions that use
  // this.
  const std::string& localNode() const { return result_.nodes.front().name; }

  // Ends the datamanager block and its open definition, but not a file block: that one stays open
  // until 'end', and run() refuses a description that finishes without it.
  void closeDeviceLayerSubject() {
    dataManager_.reset();
    definition_.reset();
  }

  // 'starts-after' and 'end' come before the test for an open data manager, because the first may
  // follow a resource line, and the second must still close a file block after a resource line has
  // ended the data manager.
  void deviceLayer(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    if (result_.nodes.empty()) fail("'" + word + "' before any node");
    if (word == "datamanager") return dataManager(tokens);
    if (word == "starts-after") return startsAfter(tokens);
    if (word == "end") return endFile(tokens);
    if (!dataManager_) fail("'" + word + "' before any datamanager");
    if (word == "file") return openFile(tokens);
    if (word == "connection" || word == "device" || word == "variable") return openDefinition(tokens);
    definitionState(tokens);
  }

  // The data manager's own form of a data-manager name of the local node ("ZK5DMR00",
  // "ZK5DMR00.ZK5NODE" or "ZK5DMR00.<node>"): "ZK5DMR00".
  std::string dataManagerNamed(const Token& token) const {
    // Accepts the name with no node part, with the alias or with the node's own name, and returns
    // the short form for all three. The callers add the node's name where they need the full one.
    const auto prefixed = zk5dml::dataManagerPrefix(token.text);
    if (!prefixed || !localNodeText(prefixed->node)) {
      fail("'" + token.text + "' is no data manager of node " + localNode() + " (ZK5DMR00, ZK5DMR10 to ZK5DMR1F)");
    }
    return prefixed->dataManager;
  }

  bool localNodeText(const std::string& node) const {
    return node.empty() || node == ZK5_ENV_NODE_ALIAS || node == localNode();
  }

  void dataManager(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'datamanager NAME'");
    if (definitionFile_) fail("'datamanager' inside definition file " + *definitionFile_ + " (close it with 'end')");
    const std::string name = dataManagerNamed(tokens[1]);
    // Resource names are stored already resolved for their node, so this finds the resource
    // whether its line gave the node's name, the alias or no node part.
    if (names_.count({localNode(), name + "." + localNode()}) == 0) {
      fail("data manager " + name + " needs its application resource " + name + "." + localNode() + " described first");
    }
    // Field lines must not reach the record or store of a resource described earlier, so
    // everything open is closed before the block begins.
    subject_.reset();
    record_.reset();
    store_.reset();
    definition_.reset();
    dataManager_ = name;
  }

  void startsAfter(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'starts-after MS'");
    std::string key;
    // The delay belongs to the open resource, or else to the open data manager's application
    // resource. Both ways give the same form of key, so one delay given in each way is found as a
    // duplicate below.
    if (subject_ && !subject_->name.empty()) {
      // A node line clears the subject, so while there is a single node an open resource is a
      // local one.
      if (result_.nodes.size() != 1) fail("'starts-after' for a resource of a neighbour");
      // After a definition has been opened directly in the datamanager block, 'starts-after' is no
      // longer accepted there; the line belongs before the first of them.
      key = subject_->name;
    } else if (dataManager_ && !definition_ && !definitionFile_) {
      key = *dataManager_ + "." + localNode();
    } else {
      fail("'starts-after' without a resource or datamanager before it");
    }
    for (const ZK5_EnvDescribedStartDelay& d : result_.startDelays) {
      if (d.key == key) fail("'starts-after' of " + key + " is given twice");
    }
    // The upper bound is 24 hours: 24 * 60 * 60 * 1000 = 86400000 milliseconds.
    const auto ms = static_cast<uint32_t>(number(tokens[1], 0, 86400000, "starts-after"));
    result_.startDelays.push_back({key, ms});
  }

  void openFile(const std::vector<Token>& tokens) {
    expectCount(tokens, 2, 2, "'file NAME'");
    if (definitionFile_) fail("'file' inside definition file " + *definitionFile_);
    const std::string name = latin1(tokens[1].text);
    if (name.empty() || name.size() > zk5dml::kTextLimit)
      fail("file name '" + tokens[1].text + "' is empty or longer than 255");
    // File names are unique across all data managers of the node, since the list keeps no owner.
    for (const std::string& f : result_.files) {
      if (f == name) fail("definition file " + name + " is described twice");
    }
    result_.files.push_back(name);
    definitionFile_ = name;
    definition_.reset();
  }

  void endFile(const std::vector<Token>& tokens) {
    expectCount(tokens, 1, 1, "'end' alone");
    if (!definitionFile_) fail("'end' without a 'file' before it");
    // The data manager stays open: definitions after 'end' belong to it directly again. The open
    // definition is closed, so that a later field line does not change the file's last one.
    definitionFile_.reset();
    definition_.reset();
  }

  // A definition's name as the layer keeps it: a name with a data manager's prefix takes the
  // local node's own name as its node part. The data manager it belongs to goes to *owner.
  std::string definitionName(const Token& token, std::string* owner) const {
    // With data manager ZK5DMR00 open, a name without a prefix is kept and its owner is ZK5DMR00.
    // The name ZK5DMR10.ZK5NODE gets the owner ZK5DMR10, whatever block is open, and the alias is
    // replaced by the local node's name. Needs an open data manager and a valid owner pointer.
    const std::string name = latin1(token.text);
    if (name.empty() || name.size() > zk5dml::kNameLimit) fail("name '" + token.text + "' is empty or longer than 99");
    for (const char c : name) {
      // The cast keeps letters above 7F from turning into negative numbers and being taken for
      // control characters where char is signed.
      if (static_cast<unsigned char>(c) < 0x20 || c == ' ')
        fail("name '" + token.text + "' holds a blank or control character");
    }
    const auto prefixed = zk5dml::dataManagerPrefix(name);
    if (!prefixed) {
      *owner = *dataManager_;
      return name;
    }
    if (!localNodeText(prefixed->node)) fail("name " + name + " names a data manager of another node");
    *owner = prefixed->dataManager;
    return prefixed->dataManager + "." + localNode();
  }

  const ZK5_EnvDescribedDefinition* findDefinition(const std::string& file, const std::string& dm, uint16_t kind,
                                                   const std::string& connection, const std::string& name) const {
    // An empty file name means a definition outside any file, where the owner is part of its
    // identity. Inside a file the owner is not compared. The pointer goes stale when the next
    // definition is added.
    for (const ZK5_EnvDescribedDefinition& d : result_.definitions) {
      if (d.file == file && (!file.empty() || d.dataManager == dm) && d.kind == kind && d.connection == connection &&
          d.name == name) {
        return &d;
      }
    }
    return nullptr;
  }

  void openDefinition(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    ZK5_EnvDescribedDefinition d;
    // An empty file name marks a definition of the layer itself. The checks below and
    // seedDeviceLayer() branch on it.
    d.file = definitionFile_.value_or("");
    std::string owner;
    if (word == "connection") {
      expectCount(tokens, 2, 2, "'connection NAME'");
      d.kind = zk5dml::kConnection;
      d.name = definitionName(tokens[1], &owner);
      // Connection names are unique in the node: requests name them as their destination.
      for (const ZK5_EnvDescribedDefinition& other : result_.definitions) {
        // Compared without regard to the data manager, which findDefinition() below would tell
        // apart. Connections inside files are left out, so a file may repeat the name of one that
        // stands outside.
        if (d.file.empty() && other.file.empty() && other.kind == zk5dml::kConnection && other.name == d.name) {
          fail("connection " + d.name + " is described twice");
        }
      }
    } else if (word == "device") {
      expectCount(tokens, 3, 3, "'device NAME KIND'");
      d.kind = zk5dml::kDevice;
      d.name = definitionName(tokens[1], &owner);
    } else {
      expectCount(tokens, 3, 3, "'variable CONNECTION NAME'");
      d.kind = zk5dml::kVariable;
      // A variable belongs to the data manager of its connection. The owner found in its own name
      // is dropped, so a prefix there does not move it.
      d.connection = definitionName(tokens[1], &owner);
      std::string ignored;
      d.name = definitionName(tokens[2], &ignored);
      // The connection must already stand above the variable, under the same data manager. Inside
      // a file this is not asked.
      if (d.file.empty() && !findDefinition("", owner, zk5dml::kConnection, "", d.connection)) {
        fail("variable " + d.name + ": connection " + d.connection + " of " + owner + " is not described before it");
      }
    }
    d.dataManager = owner;
    if (findDefinition(d.file, d.dataManager, d.kind, d.connection, d.name)) {
      fail(std::string(word) + " " + d.name + " is described twice");
    }
    const zk5dml::Kind& kind = *zk5dml::kindOf(d.kind);
    // The record starts as zeros at the full length of its kind, with one empty text for each
    // pointer slot, so definitionField() can write to either without making room.
    d.record.assign(kind.length, 0);
    d.texts.assign(kind.textCount, std::string());
    if (d.kind == zk5dml::kDevice) {
      // The range still lets 2 through, the one gap in the list; the next line refuses it with its
      // own message.
      const auto type = number(tokens[2], 0, 6, "device kind");
      if (!zk5dml::isDeviceKind(static_cast<int32_t>(type))) fail("device kind 2 is none (0, 1, 3, 4, 5, 6)");
      zk5env::put16(d.record.data(), zk5dml::kDeviceType, static_cast<uint16_t>(type));
    }
    result_.definitions.push_back(std::move(d));
    definition_ = result_.definitions.size() - 1;
  }

  // A field of the open definition: a text at a pointer slot sets that text; anything else lies
  // beside the slots, which the layer fills with the shell's own buffers.
  void definitionField(int64_t offset, bool isText, const std::vector<uint8_t>& bytes) {
    ZK5_EnvDescribedDefinition& d = result_.definitions[*definition_];
    const zk5dml::Kind& kind = *zk5dml::kindOf(d.kind);
    // The position of a slot in textSlots is also the position of its text in texts. Each slot is
    // compared with the field before any byte is copied.
    for (uint8_t i = 0; i < kind.textCount; ++i) {
      const int64_t slot = kind.textSlots[i];
      if (isText && offset == slot) {
        if (bytes.size() > zk5dml::kTextLimit) fail("a text of a definition is longer than 255");
        d.texts[i].assign(bytes.begin(), bytes.end());
        return;
      }
      // A slot takes four bytes, and two ranges overlap when each begins before the other ends.
      // With a slot at 8, two bytes at 6 end just before it and pass; three bytes at 6 would reach
      // into it and are refused.
      if (offset < slot + 4 && slot < offset + static_cast<int64_t>(bytes.size())) {
        fail("a field covers the text slot at " + std::to_string(slot) + " (give its text as '" + std::to_string(slot) +
             " text ...')");
      }
    }
    if (static_cast<size_t>(offset) + bytes.size() > d.record.size()) {
      fail("a field of " + std::to_string(bytes.size()) + " bytes at offset " + std::to_string(offset) +
           " lies outside the " + kind.word + " definition of " + std::to_string(d.record.size()) + " bytes");
    }
    std::memcpy(d.record.data() + offset, bytes.data(), bytes.size());
  }

  void definitionState(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    if (!definition_) fail("'" + word + "' without a connection, device or variable before it");
    // State lines set values beside the record, not bytes in it. A repeated line replaces what the
    // earlier one gave.
    ZK5_EnvDescribedDefinition& d = result_.definitions[*definition_];
    // The words not named here (behaviour, status, status-text and program) all belong to a
    // device.
    const uint16_t wanted = word == "connected" ? zk5dml::kConnection
                            : word == "value"   ? zk5dml::kVariable
                                                : zk5dml::kDevice;
    if (d.kind != wanted) fail("'" + word + "' belongs to a " + zk5dml::kindOf(wanted)->word);
    // Inside a file a variable may still have its value; the other state words are refused there.
    if (!d.file.empty() && word != "value") fail("'" + word + "' in a definition file, which keeps definitions only");
    if (word == "connected") {
      expectCount(tokens, 1, 2, "'connected [PARAMETER]'");
      d.connected = true;
      d.parameter = tokens.size() == 2 ? latin1(tokens[1].text) : std::string();
      if (d.parameter.size() > zk5dml::kTextLimit) fail("a parameter is longer than 255");
    } else if (word == "behaviour") {
      expectCount(tokens, 2, 3, "'behaviour answers', 'behaviour late MS', 'behaviour silent' or 'behaviour garbage'");
      // The words are joined by one blank, whatever spacing the line had, and checked by
      // parseBehaviour(). What is kept is the text, not the parsed form.
      std::string text = tokens[1].text;
      if (tokens.size() == 3) text += " " + tokens[2].text;
      if (!zk5dml::parseBehaviour(text)) fail("behaviour '" + text + "' is none of answers, late MS, silent, garbage");
      d.behaviour = text;
    } else if (word == "status") {
      expectCount(tokens, 2, 2, "'status N'");
      d.status = static_cast<uint16_t>(number(tokens[1], 0, 0xFFFF, "status"));
    } else {
      expectCount(tokens, 2, 2, ("'" + word + " HEX'").c_str());
      std::vector<uint8_t> bytes = hexBytes(tokens[1]);
      if (word == "status-text") {
        if (bytes.size() > zk5dml::kTextLimit) fail("a status text is longer than 255 bytes");
        d.statusText = std::move(bytes);
      } else if (word == "program") {
        d.program = std::move(bytes);
      } else {
        d.value = std::move(bytes);
      }
    }
  }

  std::string_view text_;
  std::string file_;
  // Counts from 1, as run() raises it before each line; 0 is left to mean no line at all.
  int line_ = 0;
  ZK5_EnvNodeDescription result_;
  std::optional<Subject> subject_;
  std::optional<size_t> record_;  // the open record: the last of result_.records
  std::optional<size_t> store_;   // the open store description, in result_.stores
  // Filled by resource lines with resolved names, and also searched by dataManager() to see that
  // the application resource exists.
  std::set<std::pair<std::string, std::string>> names_;   // node, resource name
  std::set<std::pair<std::string, uint16_t>> informations_;  // node, NIB id
  std::optional<std::string> dataManager_;     // the open datamanager block
  std::optional<std::string> definitionFile_;  // the open file block
  std::optional<size_t> definition_;           // the open device-layer definition
  // Every resource line: its node, its name as given (resolved for the node's own name), its
  // processor type, its line and its records.
  struct Described {
    std::string node;
    std::string given;
    uint16_t processorType;
    int line;
    std::vector<size_t> records;
    std::optional<size_t> store;  // in result_.stores
  };
  // In the order of the lines. While a resource is open its entry is the last one, and
  // makeRecord() and openStore() depend on that.
  std::vector<Described> described_;
  // The information kind whose disk record supplies a node's texts in nameResources().
  static constexpr uint16_t kConfigurationNib = 32;
};

std::string describe(const std::string& file, int line, const std::string& reason) {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + reason : file + ": " + reason;
}

}  // namespace

// The reason quotes the description's words: their control bytes are escaped, so that the text
// neither ends at a NUL nor moves the terminal's cursor.
ZK5_EnvDescriptionError::ZK5_EnvDescriptionError(std::string file, int line, std::string reason)
    : std::runtime_error(describe(file, line, ZK5_envPrintable(reason))),
      file_(std::move(file)),
      line_(line),
      reason_(ZK5_envPrintable(reason)) {}

// The parser lives for this one call, so the text has to stay valid no longer than that. An error
// in the description arrives as ZK5_EnvDescriptionError; the file name serves for its messages and
// nothing is read from it here.
ZK5_EnvNodeDescription ZK5_envParseNodeDescription(std::string_view text, const std::string& file) {
  return Parser(text, file).run();
}

ZK5_EnvNodeDescription ZK5_envReadNodeDescription(const std::string& path) {
  std::string content;
  if (std::string refusal = ZK5_envReadSettingFile(path, kLargestDescription, content); !refusal.empty()) {
    throw ZK5_EnvDescriptionError(path, 0, refusal);
  }
  return ZK5_envParseNodeDescription(content, path);
}

namespace {

void seedRecordStore(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description) {
  ZK5_EnvStatement node = store.prepare("INSERT INTO zk5_node (name, processor_type, is_local) VALUES (?1, ?2, ?3)");
  ZK5_EnvStatement card = store.prepare("INSERT INTO zk5_card (node, card) VALUES (?1, ?2)");
  // True for the first node alone, so exactly one row is marked local. This matches the parser,
  // which treats the first node as the local one.
  bool local = true;
  for (const ZK5_EnvDescribedNode& n : description.nodes) {
    // One prepared statement serves all rows; it is reset before each new set of values, the first
    // included.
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

// Keeps bytes that were not given apart from bytes that were: the former become NULL, the latter a
// blob of their length.
void bindOptionalBlob(ZK5_EnvStatement& statement, int index, const std::optional<std::vector<uint8_t>>& bytes) {
  if (bytes) {
    statement.bindBlob(index, bytes->data(), bytes->size());
  } else {
    statement.bindNull(index);
  }
}

// A name on the described local node as the store's local node has it: a store brought up keeps
// the node it has, whose name the description may give otherwise.
std::string onNode(const std::string& name, const std::string& described, const std::string& node) {
  // The part after the first dot must equal the described name in full. With A described and B in
  // the store, X.A becomes X.B, while X.AB and X stay as they are.
  const size_t dot = name.find('.');
  if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, described) != 0) return name;
  return name.substr(0, dot + 1) + node;
}

// Only the names with a data manager's prefix carry the node's name.
std::string dataManagerNamed(const std::string& name, const std::string& described, const std::string& node) {
  // A plain connection or device name may hold a dot by chance: LINE.A keeps its ending even when
  // the described node is called A.
  return zk5dml::dataManagerPrefix(name) ? onNode(name, described, node) : name;
}

// The device layer of the store's local node.
void seedDeviceLayer(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description) {
  // Relies on there being at least one node, which the parser guarantees for each description it
  // returns.
  const std::string described = description.nodes.front().name;
  ZK5_EnvStatement local = store.prepare("SELECT name FROM zk5_node WHERE is_local = 1");
  // A store that already has a local node keeps its name, and all rows below are written under it.
  // The described name serves when the store has none yet.
  const std::string node = local.step() ? local.columnText(0) : described;
  ZK5_EnvStatement file = store.prepare("INSERT INTO zk5_dm_file (node, name) VALUES (?1, ?2)");
  for (const std::string& name : description.files) {
    file.reset();
    file.bind(1, node).bind(2, name).run();
  }
  ZK5_EnvStatement inFile = store.prepare(
      "INSERT INTO zk5_dm_file_definition (node, file, kind, connection, name, record, texts, value) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (const ZK5_EnvDescribedDefinition& d : description.definitions) {
    const std::vector<uint8_t> texts = zk5dml::encodeTexts(d.texts);
    // Definitions of a file go to a table of their own, with their value but without state such as
    // connected or status. Those outside a file go through insertDefinition() further down.
    if (!d.file.empty()) {
      inFile.reset();
      inFile.bind(1, node)
          .bind(2, d.file)
          .bind(3, int64_t{d.kind})
          .bind(4, dataManagerNamed(d.connection, described, node));
      inFile.bind(5, dataManagerNamed(d.name, described, node));
      inFile.bindBlob(6, d.record.data(), d.record.size()).bindBlob(7, texts.data(), texts.size());
      bindOptionalBlob(inFile, 8, d.value);
      inFile.run();
      continue;
    }
    // Works on a copy, because the description is const and the names have to change to the
    // store's node.
    zk5dml::Definition row = d;
    row.connection = dataManagerNamed(d.connection, described, node);
    row.name = dataManagerNamed(d.name, described, node);
    row.cache = row.value;  // the layer's copy starts as the device's value
    zk5dml::insertDefinition(store, node, row);
  }
  ZK5_EnvStatement delay = store.prepare("INSERT INTO zk5_start_delay (node, key, delay_ms) VALUES (?1, ?2, ?3)");
  for (const ZK5_EnvDescribedStartDelay& d : description.startDelays) {
    delay.reset();
    // The key is a resource name, not a definition's name, so its node part is replaced without
    // asking for a data manager's prefix.
    delay.bind(1, node).bind(2, onNode(d.key, described, node)).bind(3, int64_t{d.milliseconds}).run();
  }
}

// The table and queue stores; those of the described local node go to the store's local node.
void seedTablesAndQueues(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description) {
  const std::string described = description.nodes.front().name;
  const std::string node = zk5env::localNode(store);
  ZK5_EnvStatement insert = store.prepare(
      "INSERT INTO zk5_tq_store (node, type, key, description, entries, archived, interval) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  ZK5_EnvStatement archive =
      store.prepare("INSERT INTO zk5_tq_archive (node, type, key, location) VALUES (?1, ?2, ?3, ?4)");
  for (const ZK5_EnvDescribedStore& st : description.stores) {
    // Only stores of the described local node move to the store's own node name; a neighbour's
    // keep both node and key.
    const bool isLocal = st.node == described;
    const std::string owner = isLocal ? node : st.node;
    const std::string key = isLocal ? onNode(st.key, described, node) : st.key;
    insert.reset();
    insert.bind(1, owner).bind(2, int64_t{st.type}).bind(3, key);
    insert.bindBlob(4, st.description.data(), st.description.size()).bind(5, int64_t{st.entries});
    if (st.archive) {
      // With an archive, all entries count as archived: entries 10 gives archived 10. Without one
      // the column is NULL, which differs from an archive of 0 entries.
      insert.bind(6, int64_t{st.entries});
    } else {
      insert.bindNull(6);
    }
    // An interval of 0 that was given is stored as 0; NULL means that the line gave none.
    if (st.interval) {
      insert.bind(7, int64_t{*st.interval});
    } else {
      insert.bindNull(7);
    }
    insert.run();
    if (!st.archive) continue;
    // Uses the same owner and key as the store row just written, so that the two belong together.
    archive.reset();
    archive.bind(1, owner).bind(2, int64_t{st.type}).bind(3, key).bind(4, *st.archive).run();
  }
}

// The resource directory of the store's local node; a line that names that node itself is no
// neighbour's.
void seedDirectory(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description) {
  const std::string node = zk5env::localNode(store);
  std::vector<zk5env::DirectoryLine> lines;
  for (const zk5env::DirectoryLine& line : description.directory) {
    // The parser refused lines that name the described local node, but the store's node may have
    // another name. If N2 was listed as a neighbour and the store itself is N2, that line is
    // dropped.
    if (line.node != node) lines.push_back(line);
  }
  zk5env::writeDirectoryLines(store, node, lines);
}

}  // namespace

// The record store comes first because it writes the node rows from which the other parts read the
// local node's name. Without it, the tables, queues and directory go to the local node the store
// already has.
void ZK5_envSeedStore(ZK5_EnvStore& store, const ZK5_EnvNodeDescription& description, ZK5_EnvSeedParts parts) {
  if (parts.recordStore) seedRecordStore(store, description);
  if (parts.deviceLayer) seedDeviceLayer(store, description);
  if (parts.tablesAndQueues) seedTablesAndQueues(store, description);
  if (parts.directory) seedDirectory(store, description);
}
