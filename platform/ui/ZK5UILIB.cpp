// Window library loader.
//
// The library is every *.zui file of the library directory, read in name order; definitions may
// refer to definitions of other files. Files are ISO 8859-1 text, one statement per line of at
// most 4096 bytes; '#' outside a text starts a comment; indentation is free.
//
// Tokens: numbers (decimal, or hexadecimal after 0x), words (letters, digits, '_', '-', '$'),
// texts in double quotes (escapes \" \\ \t \n \xHH; at most 3131 characters) and @N, the text of
// label or message N wherever a text may stand.
//
//   label NUMBER TEXT                    a label text
//   message NUMBER TEXT                  a message text; %1 ... %9 mark its inserts
//
//   menu NAME                            a menu, its items until "end":
//     item ID TEXT [disabled] [checked]    a command
//     submenu ID TEXT MENU [disabled]      an item that opens another menu
//   end
//
//   panel NUMBER ID TITLE [at X Y W H]   a panel, its controls until "end":
//     KIND ID [TEXT] [OPTION ...]          a control; KIND is a name below or a type code
//       item ID TEXT [selected] [disabled] an item of the control above (radio, list, drop-down,
//                                          container)
//       page ID PANEL [TEXT]               a page of the notebook above: PANEL (number or id)
//                                          holds the page's controls, TEXT is its tab
//   end
//
// Kinds: check 0x01, dropdown 0x04, combo 0x06, droplist 0x07, container 0x0a, notebook 0x0c,
// entry 0x11, radio 0x14, list 0x17, textvariant 0x1c, button 0x1d, basic 0x1e, static 0x25,
// menu 0x28 (written "menu ID MENUNAME"), mle 0x2c.
// Options: caption TEXT (the field's prompt; it takes no id: the server answers it to a text
// query of ID + 1 that no control holds), at X Y [W [H]], dismiss (buttons: the window closes
// after the press), default (the button Enter presses, one per panel; a message panel's answer
// when the operator gives none), disabled, hidden, checked (check boxes), readonly (lists),
// length N (entry and multi-line fields: the most characters kept, 1 to 3131).
//
// Checked: duplicate panel numbers and ids, duplicate control ids in a panel, duplicate item,
// page and menu command ids, unknown kinds and type codes, menus that are missing, loop or nest
// more than kMaxMenuDepth menus deep, page panels that are missing or hold a notebook, and @N
// without label N. Every error names its file and line.
//
// Each statement, and each option of a control, is read by a small handler that kGrammar finds by
// the statement's word in the context it stands in (top, menu, panel, control); the loader itself
// only splits lines, finds the handler and refuses what the handler leaves unread.
#include "ZK5UILIB.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ZK5ENVFIL.h"

#ifndef ZK5_UI_DEFAULT_LIBRARY
#define ZK5_UI_DEFAULT_LIBRARY "library"
#endif

namespace zk5ui {

std::string placeText(const SourcePlace& place, std::string_view message) {
  std::string text = place.file;
  if (place.line != 0) {  // an error of the whole file names no line
    text += ':';
    text += std::to_string(place.line);
  }
  text += ": ";
  text += message;
  return text;
}

// ---- Type codes ---------------------------------------------------------------------------------

namespace {

struct KindName {
  const char* name;
  uint16_t code;
};

constexpr KindName kKinds[] = {
    {"check", kTypeCheckBox},   {"dropdown", kTypeDropDown},     {"combo", kTypeCombo},
    {"droplist", kTypeDropList}, {"container", kTypeContainer},  {"notebook", kTypeNotebook},
    {"entry", kTypeEntry},       {"radio", kTypeRadio},          {"list", kTypeListBox},
    {"textvariant", kTypeTextVariant}, {"button", kTypeButton},  {"basic", kTypeBasic},
    {"static", kTypeStatic},     {"menu", kTypeMenu},            {"mle", kTypeMultiLine},
};

}  // namespace

const char* typeName(uint16_t code) {
  for (const auto& kind : kKinds)
    if (kind.code == code) return kind.name;
  return nullptr;
}

std::optional<uint16_t> typeOfName(std::string_view name) {
  for (const auto& kind : kKinds)
    if (name == kind.name) return kind.code;
  return std::nullopt;
}

// ---- Library lookups ----------------------------------------------------------------------------

const LibraryControl* LibraryPanel::control(uint16_t controlId) const {
  for (const auto& c : controls)
    if (c.id == controlId) return &c;
  return nullptr;
}

const LibraryPanel* Library::panel(uint16_t number) const {
  auto found = panels.find(number);
  return found == panels.end() ? nullptr : &found->second;
}

const LibraryPanel* Library::panelById(std::string_view id) const {
  auto found = panelIds.find(id);
  return found == panelIds.end() ? nullptr : panel(found->second);
}

namespace {

// A 16-bit number written in decimal or after 0x; nothing for anything else.
std::optional<uint16_t> parseNumber16(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  uint32_t value = 0;
  size_t i = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

const LibraryPanel* Library::panelByRef(std::string_view ref) const {
  if (!ref.empty() && std::isdigit(static_cast<unsigned char>(ref[0]))) {
    auto number = parseNumber16(ref);
    return number ? panel(*number) : nullptr;
  }
  return panelById(ref);
}

const LibraryMenu* Library::menu(std::string_view name) const {
  auto found = menus.find(name);
  return found == menus.end() ? nullptr : &found->second;
}

const LibraryText* Library::text(uint16_t number) const {
  auto found = texts.find(number);
  return found == texts.end() ? nullptr : &found->second;
}

namespace {

// Does the shown text match the template, where a tag (% and its whole run of digits, as the shell
// fills them) stands for any text? `literal` counts the characters of the template that matched as
// themselves.
bool matchesTemplate(std::string_view shown, std::string_view pattern, size_t& literal) {
  // Split the template into literal pieces around the placeholders.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i + 1 < pattern.size();) {
    if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      pieces.push_back(pattern.substr(start, i - start));
      i += 2;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
      start = i;
    } else {
      ++i;
    }
  }
  pieces.push_back(pattern.substr(start));
  literal = 0;
  for (auto piece : pieces) literal += piece.size();
  if (pieces.size() == 1) return shown == pieces[0];
  // First piece anchors the start, last piece the end, the others appear in order between them.
  if (shown.substr(0, pieces.front().size()) != pieces.front()) return false;
  if (shown.size() < pieces.front().size() + pieces.back().size()) return false;
  if (shown.substr(shown.size() - pieces.back().size()) != pieces.back()) return false;
  size_t position = pieces.front().size();
  const size_t end = shown.size() - pieces.back().size();
  for (size_t p = 1; p + 1 < pieces.size(); ++p) {
    const size_t found = shown.substr(0, end).find(pieces[p], position);
    if (found == std::string_view::npos) return false;
    position = found + pieces[p].size();
  }
  return position <= end;
}

constexpr std::string_view kNotFoundPrefix = "Could not find label in window library - ";
constexpr std::string_view kNoMessage = "No shell error message";

}  // namespace

std::optional<uint16_t> Library::numberOfShownText(std::string_view shown) const {
  std::optional<uint16_t> best;
  size_t bestLiteral = 0;
  bool bestIsMessage = false;
  for (const auto& [number, entry] : texts) {
    size_t literal = 0;
    if (!matchesTemplate(shown, entry.text, literal)) continue;
    // The template that explains most of the text itself; among equals a message before a label.
    const bool better = !best || literal > bestLiteral ||
                        (literal == bestLiteral && entry.message && !bestIsMessage);
    if (better) {
      best = number;
      bestLiteral = literal;
      bestIsMessage = entry.message;
    }
  }
  if (best) return best;
  if (shown.substr(0, kNotFoundPrefix.size()) == kNotFoundPrefix) {
    if (auto number = parseNumber16(shown.substr(kNotFoundPrefix.size()))) return number;
  }
  if (shown == kNoMessage) return 0;
  return std::nullopt;
}

// ---- Tokens -------------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxLine = 4096;

// Is the text nothing but tags ("%" and its whole run of digits) and blanks?
bool onlyTags(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (text[at] != '%' || at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 1])))
      return false;
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  return true;
}
constexpr size_t kMaxTextLength = 3131;
constexpr char kLabelMark = '\0';

bool isWordCharacter(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == '$';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number token: decimal or 0x hexadecimal, at most 32 bits.
bool parseNumber32(std::string_view text, uint32_t& value) {
  uint64_t result = 0;
  size_t i = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? hexDigit(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
    if (digit < 0) return false;
    result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (result > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(result);
  return true;
}

}  // namespace

bool tokenizeLine(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  if (line.size() > kMaxLine) {
    error = "line longer than " + std::to_string(kMaxLine) + " bytes";
    return false;
  }
  size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.kind = Token::Kind::text;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char ch = line[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch == '\\') {
          if (i >= line.size()) break;
          const char escape = line[i++];
          switch (escape) {
            case '"': ch = '"'; break;
            case '\\': ch = '\\'; break;
            case 't': ch = '\t'; break;
            case 'n': ch = '\n'; break;
            case 'x': {
              const int high = i < line.size() ? hexDigit(line[i]) : -1;
              const int low = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
              if (high < 0 || low < 0) {
                error = "\\x needs two hexadecimal digits";
                return false;
              }
              ch = static_cast<char>(high * 16 + low);
              i += 2;
              if (ch == '\0') {
                error = "a text cannot hold a zero byte";
                return false;
              }
              break;
            }
            default:
              error = std::string("unknown escape \\") + escape;
              return false;
          }
        }
        token.text.push_back(ch);
        if (token.text.size() > kMaxTextLength) {
          error = "text longer than " + std::to_string(kMaxTextLength) + " characters";
          return false;
        }
      }
      if (!closed) {
        error = "text without closing quote";
        return false;
      }
    } else if (c == '@') {
      token.kind = Token::Kind::label;
      size_t end = i + 1;
      while (end < line.size() && isWordCharacter(static_cast<unsigned char>(line[end]))) ++end;
      token.text = std::string(line.substr(i, end - i));
      if (!parseNumber32(line.substr(i + 1, end - i - 1), token.value) || token.value > 0xFFFF) {
        error = "bad label reference " + token.text;
        return false;
      }
      i = end;
    } else if (isWordCharacter(c)) {
      size_t end = i;
      while (end < line.size() && isWordCharacter(static_cast<unsigned char>(line[end]))) ++end;
      token.text = std::string(line.substr(i, end - i));
      if (std::isdigit(c)) {
        token.kind = Token::Kind::number;
        if (!parseNumber32(token.text, token.value)) {
          error = "bad number " + token.text;
          return false;
        }
      }
      i = end;
    } else {
      error = std::string("unexpected character '") + static_cast<char>(c) + "'";
      return false;
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// ---- Loader -------------------------------------------------------------------------------------

LibraryLoader::LibraryLoader() : library_(std::make_shared<Library>()) {}

bool LibraryLoader::fail(const SourcePlace& place, std::string message) {
  error_.place = place;
  error_.message = std::move(message);
  return false;
}

namespace {

std::string hex(uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

std::string where(const SourcePlace& place) { return place.file + ":" + std::to_string(place.line); }

}  // namespace

// ---- What every handler reads -------------------------------------------------------------------

LibraryControl* LibraryStatement::control() const {
  if (control_) return control_;
  LibraryPanel* panel = loader_.block_.panel;
  if (!panel || panel->controls.empty()) return nullptr;
  return &panel->controls.back();
}

bool LibraryStatement::number16(const char* what, uint16_t& value) {
  if (rest_.atEnd() || rest_.peek().kind != Token::Kind::number) return fail(std::string(what) + " expected");
  const Token& token = rest_.take();
  if (token.value > 0xFFFF) return fail(std::string(what) + " " + token.text + " is above 65535");
  value = static_cast<uint16_t>(token.value);
  return true;
}

bool LibraryStatement::text(const char* what, std::string& value) {
  if (!rest_.atText()) return fail(std::string(what) + " expected");
  const Token& token = rest_.take();
  if (token.kind != Token::Kind::label) {
    value = token.text;
    return true;
  }
  // Marked with a zero byte, which no text can hold, and replaced by the label's text in finish():
  // the label may be defined in a later file.
  loader_.labelUses_.push_back({static_cast<uint16_t>(token.value), place_});
  value = std::string(1, kLabelMark) + std::to_string(token.value);
  return true;
}

bool LibraryStatement::optionalText(std::string& value) {
  return !rest_.atText() || text("text", value);
}

bool LibraryStatement::name(const char* what, std::string& value) {
  if (rest_.atEnd() || rest_.peek().kind != Token::Kind::word) return fail(std::string(what) + " expected");
  value = rest_.take().text;
  return true;
}

bool LibraryStatement::position(uint16_t& x, uint16_t& y, uint16_t& width, uint16_t& height) {
  uint16_t fields[4] = {0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    if (n >= 2 && (rest_.atEnd() || rest_.peek().kind != Token::Kind::number)) break;
    if (!number16("position", fields[n])) return false;
  }
  x = fields[0], y = fields[1], width = fields[2], height = fields[3];
  return true;
}

bool LibraryStatement::end() {
  if (!rest_.atEnd()) return fail("unexpected '" + rest_.peek().text + "'");
  return true;
}

bool LibraryStatement::fail(std::string message) { return loader_.fail(place_, std::move(message)); }

void LibraryStatement::open(LibraryPanel& panel) {
  loader_.block_ = {LibraryContext::panel, &panel, nullptr, "panel " + panel.id, place_};
}

void LibraryStatement::open(LibraryMenu& menu) {
  loader_.block_ = {LibraryContext::menu, nullptr, &menu, "menu " + menu.name, place_};
}

bool LibraryStatement::readOptions(LibraryControl& control) {
  const Token* statementWord = word_;
  control_ = &control;
  const bool read = readEachOption();
  control_ = nullptr;
  word_ = statementWord;
  return read;
}

bool LibraryStatement::readEachOption() {
  while (!rest_.atEnd()) {
    word_ = &rest_.take();
    if (!loader_.handlerOf(LibraryContext::control, *word_)(*this)) return false;
  }
  return true;
}

// ---- Statement handlers -------------------------------------------------------------------------

namespace {

// Words that only set a flag; any other word ends the statement with "unexpected".
struct Flag {
  std::string_view word;
  bool* value;
};

bool takeFlag(TokenReader& reader, std::initializer_list<Flag> flags) {
  for (const Flag& flag : flags) {
    if (!reader.takeWord(flag.word)) continue;
    *flag.value = true;
    return true;
  }
  return false;
}

bool readFlags(LibraryStatement& s, std::initializer_list<Flag> flags) {
  while (!s.rest().atEnd())
    if (!takeFlag(s.rest(), flags)) return s.end();
  return true;
}

// label NUMBER TEXT, message NUMBER TEXT
bool readText(LibraryStatement& s) {
  uint16_t number;
  LibraryText entry;
  entry.message = s.word() == "message";
  entry.place = s.place();
  if (!s.number16("number", number) || !s.text("text", entry.text) || !s.end()) return false;
  if (!entry.text.empty() && entry.text[0] == kLabelMark) return s.fail("a label text cannot refer to another label");
  // Such a message would say nothing itself, and every shown text would read as it.
  if (entry.message && onlyTags(entry.text))
    return s.fail("message " + std::to_string(number) + " is made only of tags");
  if (auto* earlier = s.library().text(number))
    return s.fail("label " + std::to_string(number) + " is defined already at " + where(earlier->place));
  s.library().texts.emplace(number, std::move(entry));
  return true;
}

// menu NAME, its items until "end"
bool readMenu(LibraryStatement& s) {
  std::string name;
  if (!s.name("menu name", name) || !s.end()) return false;
  if (auto* earlier = s.library().menu(name))
    return s.fail("menu " + name + " is defined already at " + where(earlier->place));
  LibraryMenu& menu = s.library().menus.emplace(name, LibraryMenu{}).first->second;
  menu.name = name;
  menu.place = s.place();
  s.open(menu);
  return true;
}

// panel NUMBER ID TITLE [at X Y W H], its controls until "end"
bool readPanel(LibraryStatement& s) {
  LibraryPanel fresh;
  fresh.place = s.place();
  if (!s.number16("panel number", fresh.number) || !s.name("panel id", fresh.id) ||
      !s.text("panel title", fresh.title))
    return false;
  if (s.rest().takeWord("at") && !s.position(fresh.x, fresh.y, fresh.width, fresh.height)) return false;
  if (!s.end()) return false;
  Library& library = s.library();
  if (auto* earlier = library.panel(fresh.number))
    return s.fail("panel " + std::to_string(fresh.number) + " is defined already at " + where(earlier->place));
  if (auto* earlier = library.panelById(fresh.id))
    return s.fail("panel id " + fresh.id + " is defined already at " + where(earlier->place));
  library.panelIds.emplace(fresh.id, fresh.number);
  s.open(library.panels.emplace(fresh.number, std::move(fresh)).first->second);
  return true;
}

bool refuseEnd(LibraryStatement& s) { return s.fail("'end' without 'panel' or 'menu'"); }

// end, closing the panel or menu
bool closeBlock(LibraryStatement& s) {
  if (!s.end()) return false;
  s.close();
  return true;
}

bool addMenuItem(LibraryStatement& s, LibraryMenuItem item) {
  if (item.id == 0) return s.fail("item id 0 is not an item");
  LibraryMenu& menu = *s.menu();
  for (const auto& other : menu.items)
    if (other.id == item.id) return s.fail("item " + std::to_string(item.id) + " twice in menu " + menu.name);
  menu.items.push_back(std::move(item));
  return true;
}

// item ID TEXT [disabled] [checked], in a menu
bool readMenuItem(LibraryStatement& s) {
  LibraryMenuItem item;
  item.place = s.place();
  if (!s.number16("item id", item.id) || !s.text("item text", item.text)) return false;
  if (!readFlags(s, {{"disabled", &item.disabled}, {"checked", &item.checked}})) return false;
  return addMenuItem(s, std::move(item));
}

// submenu ID TEXT MENU [disabled]
bool readSubmenu(LibraryStatement& s) {
  LibraryMenuItem item;
  item.place = s.place();
  if (!s.number16("item id", item.id) || !s.text("item text", item.text) || !s.name("menu name", item.submenu))
    return false;
  if (!readFlags(s, {{"disabled", &item.disabled}})) return false;
  return addMenuItem(s, std::move(item));
}

// A statement of the file in a panel: the panel has lost its "end".
bool refuseInPanel(LibraryStatement& s) {
  return s.fail("panel " + s.panel()->id + " has no 'end' before this statement");
}

bool selectsOne(uint16_t type) { return type == kTypeRadio || isDropDown(type); }

bool anySelected(const std::vector<LibraryItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const LibraryItem& item) { return item.selected; });
}

bool anyDefaultButton(const std::vector<LibraryControl>& controls) {
  return std::any_of(controls.begin(), controls.end(), [](const LibraryControl& c) { return c.defaultButton; });
}

// item ID TEXT [selected] [disabled], of the control above
bool readItem(LibraryStatement& s) {
  LibraryControl* owner = s.control();
  if (!owner || !holdsItems(owner->type))
    return s.fail("'item' must follow a radio, list, drop-down or container control");
  LibraryItem item;
  item.place = s.place();
  if (!s.number16("item id", item.id) || !s.text("item text", item.text)) return false;
  if (!readFlags(s, {{"selected", &item.selected}, {"disabled", &item.disabled}})) return false;
  if (item.id == 0) return s.fail("item id 0 is not an item");
  const std::string ownerId = std::to_string(owner->id);
  for (const auto& other : owner->items) {
    if (other.id == item.id) return s.fail("item " + std::to_string(item.id) + " twice in control " + ownerId);
  }
  if (item.selected && selectsOne(owner->type) && anySelected(owner->items))
    return s.fail("control " + ownerId + " selects one item only");
  owner->items.push_back(std::move(item));
  return true;
}

// page ID PANEL [TEXT], of the notebook above
bool readPage(LibraryStatement& s) {
  LibraryControl* owner = s.control();
  if (!owner || owner->type != kTypeNotebook) return s.fail("'page' must follow a notebook control");
  LibraryPage page;
  page.place = s.place();
  if (!s.number16("page id", page.pageId)) return false;
  TokenReader& rest = s.rest();
  if (rest.atEnd() || (rest.peek().kind != Token::Kind::word && rest.peek().kind != Token::Kind::number))
    return s.fail("page panel expected");
  page.panelRef = rest.take().text;
  if (!s.optionalText(page.tabText) || !s.end()) return false;
  if (page.pageId == 0) return s.fail("page id 0 is not a page");
  for (const auto& other : owner->pages) {
    if (other.pageId == page.pageId)
      return s.fail("page " + std::to_string(page.pageId) + " twice in notebook " + std::to_string(owner->id));
  }
  owner->pages.push_back(std::move(page));
  return true;
}

// The id of the new control is free in the panel.
bool idIsFree(LibraryStatement& s, const LibraryControl& control) {
  const LibraryPanel& panel = *s.panel();
  for (const auto& other : panel.controls) {
    if (other.id == control.id)
      return s.fail("control " + std::to_string(control.id) + " (" + hex(control.id) + ") twice in panel " +
                    panel.id + ", first at " + where(other.place));
  }
  return true;
}

// KIND ID [TEXT] [OPTION ...], or for a menu control KIND ID MENUNAME [OPTION ...]
bool readControl(LibraryStatement& s, uint16_t type) {
  LibraryControl control;
  control.type = type;
  control.place = s.place();
  if (!s.number16("control id", control.id)) return false;
  if (control.id == 0) return s.fail("control id 0 is the panel itself");
  const bool body = type == kTypeMenu ? s.name("menu name", control.menu) : s.optionalText(control.text);
  if (!body || !s.readOptions(control)) return false;
  if (!idIsFree(s, control)) return false;
  LibraryPanel& panel = *s.panel();
  if (control.defaultButton && anyDefaultButton(panel.controls))
    return s.fail("panel " + panel.id + " has a default button already");
  panel.controls.push_back(std::move(control));
  return true;
}

// A control, by kind name (kKinds) or type code: what a panel's other words are.
bool readControlOfKind(LibraryStatement& s) {
  const Token& kind = s.tokens().front();
  if (kind.kind == Token::Kind::word) {
    const auto type = typeOfName(kind.text);
    if (!type) return s.fail("unknown control kind '" + kind.text + "'");
    return readControl(s, *type);
  }
  if (kind.value > 0xFFFF || !typeName(static_cast<uint16_t>(kind.value)))
    return s.fail("unknown type code " + kind.text);
  return readControl(s, static_cast<uint16_t>(kind.value));
}

// "menu NAME" is the file's menu statement (the panel has lost its "end"); "menu ID MENUNAME" a
// menu control.
bool readMenuInPanel(LibraryStatement& s) {
  const auto& tokens = s.tokens();
  if (tokens.size() == 2 && tokens[1].kind == Token::Kind::word) return refuseInPanel(s);
  return readControlOfKind(s);
}

// Options of the control being read.

bool readCaption(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (!s.text("caption text", control.caption)) return false;
  control.hasCaption = true;
  return true;
}

bool readControlPlace(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  return s.position(control.x, control.y, control.width, control.height);
}

bool readDismiss(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (!isButton(control.type)) return s.fail("only buttons dismiss");
  control.dismiss = true;
  return true;
}

bool readDefault(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (!isButton(control.type)) return s.fail("only buttons are default buttons");
  control.defaultButton = true;
  return true;
}

bool readDisabled(LibraryStatement& s) {
  s.control()->disabled = true;
  return true;
}

bool readHidden(LibraryStatement& s) {
  s.control()->hidden = true;
  return true;
}

bool readReadonly(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (control.type != kTypeListBox) return s.fail("only lists are read-only");
  control.readonly = true;
  return true;
}

// length N: the most characters the field keeps, of what the shell sets and the operator types.
bool readLength(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (control.type != kTypeEntry && control.type != kTypeMultiLine)
    return s.fail("only entry and multi-line fields have a length");
  if (!s.number16("length", control.length)) return false;
  if (control.length == 0 || control.length > kMaxTextLength)
    return s.fail("length " + std::to_string(control.length) + " is not from 1 to " + std::to_string(kMaxTextLength));
  return true;
}

bool readChecked(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (control.type != kTypeCheckBox) return s.fail("only check boxes are checked");
  control.checked = true;
  return true;
}

// What a word that no row of its context names is.
bool refuseStatement(LibraryStatement& s) { return s.fail("unknown statement '" + s.word() + "'"); }

bool refuseInMenu(LibraryStatement& s) {
  return s.fail("'item', 'submenu' or 'end' expected in menu " + s.menu()->name);
}

bool refuseOption(LibraryStatement& s) { return s.fail("unexpected '" + s.word() + "'"); }

struct GrammarRow {
  LibraryContext context;
  std::string_view word;
  LibraryStatementHandler handler;
};

// The grammar: a new statement, control kind with a syntax of its own or option is a row here
// and its handler above. Control kinds read as "KIND ID [TEXT]" need no row, only their name in
// kKinds.
constexpr GrammarRow kGrammar[] = {
    {LibraryContext::top, "label", readText},
    {LibraryContext::top, "message", readText},
    {LibraryContext::top, "menu", readMenu},
    {LibraryContext::top, "panel", readPanel},
    {LibraryContext::top, "end", refuseEnd},

    {LibraryContext::menu, "item", readMenuItem},
    {LibraryContext::menu, "submenu", readSubmenu},
    {LibraryContext::menu, "end", closeBlock},

    {LibraryContext::panel, "item", readItem},
    {LibraryContext::panel, "page", readPage},
    {LibraryContext::panel, "menu", readMenuInPanel},
    {LibraryContext::panel, "end", closeBlock},
    {LibraryContext::panel, "panel", refuseInPanel},
    {LibraryContext::panel, "label", refuseInPanel},
    {LibraryContext::panel, "message", refuseInPanel},

    {LibraryContext::control, "caption", readCaption},
    {LibraryContext::control, "at", readControlPlace},
    {LibraryContext::control, "dismiss", readDismiss},
    {LibraryContext::control, "default", readDefault},
    {LibraryContext::control, "disabled", readDisabled},
    {LibraryContext::control, "hidden", readHidden},
    {LibraryContext::control, "readonly", readReadonly},
    {LibraryContext::control, "checked", readChecked},
    {LibraryContext::control, "length", readLength},
};

LibraryStatementHandler otherWords(LibraryContext context) {
  switch (context) {
    case LibraryContext::top: return refuseStatement;
    case LibraryContext::menu: return refuseInMenu;
    case LibraryContext::panel: return readControlOfKind;
    case LibraryContext::control: return refuseOption;
  }
  return refuseStatement;
}

template <typename Rows>
LibraryStatementHandler rowHandler(const Rows& rows, LibraryContext context, std::string_view word) {
  for (const auto& row : rows)
    if (row.context == context && row.word == word) return row.handler;
  return nullptr;
}

}  // namespace

// ---- Reading a file ----------------------------------------------------------------------------

void LibraryLoader::addStatement(LibraryContext context, std::string word, LibraryStatementHandler handler) {
  addedRows_.insert(addedRows_.begin(), {context, std::move(word), handler});
}

LibraryStatementHandler LibraryLoader::handlerOf(LibraryContext context, const Token& word) const {
  if (word.kind != Token::Kind::word) return otherWords(context);
  if (auto handler = rowHandler(addedRows_, context, word.text)) return handler;
  if (auto handler = rowHandler(kGrammar, context, word.text)) return handler;
  return otherWords(context);
}

bool LibraryLoader::readStatement(const SourcePlace& place, const std::vector<Token>& tokens) {
  const Token& word = tokens.front();
  if (word.kind != Token::Kind::word && word.kind != Token::Kind::number) return fail(place, "statement expected");
  LibraryStatement statement(*this, place, tokens);
  // What the handler leaves unread is refused as the built-in statements refuse it.
  return handlerOf(block_.context, word)(statement) && statement.end();
}

bool forEachTokenLine(std::string_view fileName, std::string_view contents, LibraryError& error,
                      const std::function<bool(const SourcePlace& place, std::string_view line,
                                               std::vector<Token>& tokens)>& statement) {
  SourcePlace place{std::string(fileName), 0};
  std::vector<Token> tokens;
  std::string problem;
  for (size_t lineStart = 0; lineStart <= contents.size();) {
    size_t lineEnd = contents.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = contents.size();
    const std::string_view line = contents.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    ++place.line;
    if (!tokenizeLine(line, tokens, problem)) {
      error = {place, problem};
      return false;
    }
    if (!tokens.empty() && !statement(place, line, tokens)) return false;
  }
  return true;
}

bool LibraryLoader::addFile(std::string_view fileName, std::string_view contents) {
  block_ = {};
  const bool read = forEachTokenLine(fileName, contents, error_,
                                     [this](const SourcePlace& place, std::string_view, std::vector<Token>& tokens) {
                                       return readStatement(place, tokens);
                                     });
  if (!read) return false;
  if (block_.context != LibraryContext::top) return fail(block_.place, block_.name + " has no 'end'");
  return true;
}

bool LibraryLoader::finish() {
  Library& lib = *library_;
  // Labels referred to by @N exist; the references become the texts.
  for (const auto& use : labelUses_)
    if (!lib.text(use.number)) return fail(use.place, "label " + std::to_string(use.number) + " is missing");
  auto resolveAt = [&](std::string& value, const SourcePlace&) {
    if (!value.empty() && value[0] == kLabelMark) {
      uint32_t number = 0;
      if (parseNumber32(std::string_view(value).substr(1), number) && number <= 0xFFFF)
        if (auto* entry = lib.text(static_cast<uint16_t>(number))) value = entry->text;
    }
  };

  for (auto& [number, panel] : lib.panels) {
    resolveAt(panel.title, panel.place);
    for (auto& control : panel.controls) {
      resolveAt(control.text, control.place);
      resolveAt(control.caption, control.place);
      if (control.length != 0 && control.text.size() > control.length)
        return fail(control.place, "the text of control " + std::to_string(control.id) + " is longer than its length " +
                                       std::to_string(control.length));
      for (auto& item : control.items) resolveAt(item.text, item.place);
      // A drop-down list counts as chosen the first item that its entry text begins: an item whose
      // whole text begins an earlier item's text could never be chosen.
      if (isDropDown(control.type))
        for (auto later = control.items.begin(); later != control.items.end(); ++later)
          for (auto earlier = control.items.begin(); earlier != later; ++earlier)
            if (earlier->text.compare(0, later->text.size(), later->text) == 0)
              return fail(later->place, "item " + std::to_string(later->id) + " \"" + later->text +
                                            "\" of control " + std::to_string(control.id) +
                                            " begins the text of item " + std::to_string(earlier->id) +
                                            " and could never be chosen");
      for (auto& page : control.pages) {
        resolveAt(page.tabText, page.place);
        const LibraryPanel* pagePanel = lib.panelByRef(page.panelRef);
        if (!pagePanel) return fail(page.place, "page panel " + page.panelRef + " is missing");
        for (const auto& inner : pagePanel->controls)
          if (inner.type == kTypeNotebook)
            return fail(page.place, "page panel " + pagePanel->id + " holds a notebook");
        page.panelNumber = pagePanel->number;
      }
      if (control.type == kTypeMenu && !lib.menu(control.menu))
        return fail(control.place, "menu " + control.menu + " is missing");
    }
  }
  for (auto& [name, menu] : lib.menus)
    for (auto& item : menu.items) {
      resolveAt(item.text, item.place);
      if (!item.submenu.empty() && !lib.menu(item.submenu))
        return fail(item.place, "menu " + item.submenu + " is missing");
    }

  return checkMenuTrees();
}

// Menus form trees: no menu is reached again from itself, no chain of submenus is longer than
// kMaxMenuDepth menus, and the command ids of one menu tree are distinct (the shell addresses
// items by command id alone). The walks keep their path on a stack of at most kMaxMenuDepth
// entries, and each menu's nesting is worked out once: a library of many menus, nested however
// deep, is checked in time linear in its items.
bool LibraryLoader::checkMenuTrees() {
  const Library& lib = *library_;
  struct Nesting {
    bool onPath = false;
    uint16_t levels = 0;  // the longest chain of menus from this one down, itself counted; 0 before
    bool opened = false;  // some item opens it: it is no tree's root
  };
  std::map<std::string_view, Nesting> nesting;
  for (const auto& [name, menu] : lib.menus) nesting[name];
  struct Step {
    const LibraryMenu* menu;
    size_t next = 0;  // the item to look at next
  };
  std::vector<Step> path;
  for (const auto& [rootName, root] : lib.menus) {
    if (nesting[rootName].levels != 0) continue;
    path.assign(1, {&root});
    nesting[rootName].onPath = true;
    while (!path.empty()) {
      Step& step = path.back();
      Nesting& here = nesting[step.menu->name];
      if (step.next == step.menu->items.size()) {
        here.onPath = false;
        if (here.levels == 0) here.levels = 1;
        const uint16_t levels = here.levels;
        path.pop_back();
        if (!path.empty()) {
          Nesting& above = nesting[path.back().menu->name];
          above.levels = std::max<uint16_t>(above.levels, static_cast<uint16_t>(levels + 1));
        }
        continue;
      }
      const LibraryMenuItem& item = step.menu->items[step.next++];
      if (item.submenu.empty()) continue;
      Nesting& inner = nesting[item.submenu];
      inner.opened = true;
      if (inner.onPath) return fail(item.place, "menu " + item.submenu + " contains itself");
      const size_t below = inner.levels != 0 ? inner.levels : 1;
      if (path.size() + below > kMaxMenuDepth)
        return fail(item.place, "menu " + step.menu->name + " opens " + item.submenu + ": submenus nest more than " +
                                    std::to_string(kMaxMenuDepth) + " menus deep");
      if (inner.levels != 0) {
        here.levels = std::max<uint16_t>(here.levels, static_cast<uint16_t>(inner.levels + 1));
        continue;
      }
      inner.onPath = true;
      path.push_back({lib.menu(item.submenu)});
    }
  }

  // Each tree from its root: a menu that some item opens is part of the tree of that item's menu.
  std::map<uint16_t, SourcePlace> seen;
  for (const auto& [rootName, root] : lib.menus) {
    if (nesting[rootName].opened) continue;
    seen.clear();
    path.assign(1, {&root});
    while (!path.empty()) {
      Step& step = path.back();
      if (step.next == step.menu->items.size()) {
        path.pop_back();
        continue;
      }
      const LibraryMenuItem& item = step.menu->items[step.next++];
      auto [it, added] = seen.emplace(item.id, item.place);
      if (!added)
        return fail(item.place, "menu item " + std::to_string(item.id) + " appears twice in one menu tree, first at " +
                                    where(it->second));
      if (!item.submenu.empty()) path.push_back({lib.menu(item.submenu)});
    }
  }
  return true;
}

namespace {
constexpr size_t kLargestFile = size_t{16} << 20;
}  // namespace

std::shared_ptr<const Library> loadLibraryDirectory(const std::string& directory, LibraryError& error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure))
    if (it->path().extension() == ".zui" && it->is_regular_file()) files.push_back(it->path());
  if (failure) {
    error.place = {directory, 0};
    error.message = "cannot read the window library: " + failure.message();
    return nullptr;
  }
  if (files.empty()) {
    error.place = {directory, 0};
    error.message = "the window library holds no .zui file";
    return nullptr;
  }
  std::sort(files.begin(), files.end());
  LibraryLoader loader;
  for (const auto& file : files) {
    std::string contents;
    if (std::string refusal = ZK5_envReadSettingFile(file.string(), kLargestFile, contents); !refusal.empty()) {
      error.place = {file.string(), 0};
      error.message = refusal;
      return nullptr;
    }
    if (!loader.addFile(file.string(), contents)) {
      error = loader.error();
      return nullptr;
    }
  }
  if (!loader.finish()) {
    error = loader.error();
    return nullptr;
  }
  return loader.library();
}

std::string libraryDirectory() {
  const char* setting = std::getenv("ZK5_UI_LIBRARY");
  if (setting != nullptr && *setting != '\0') return setting;
  return ZK5_envDataFolder("library", ZK5_UI_DEFAULT_LIBRARY);
}

}  // namespace zk5ui
