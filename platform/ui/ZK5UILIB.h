// The window library of the user-interface server: panels, menus, labels and messages, read from
// the declarative files of the library directory (format: ZK5UILIB.cpp and library/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk5ui {

// Where a definition was read: file name and line (from 1).
struct SourcePlace {
  std::string file;
  uint32_t line = 0;
};

// "FILE:LINE: message", the form of every library and script error.
std::string placeText(const SourcePlace& place, std::string_view message);

// ---------------------------------------------------------------------------------------------
// Control-type codes: the codes that the shell's control factory knows, and their names in
// library files.

inline constexpr uint16_t kTypeCheckBox = 0x01;
inline constexpr uint16_t kTypeDropDown = 0x04;
inline constexpr uint16_t kTypeCombo = 0x06;
inline constexpr uint16_t kTypeDropList = 0x07;
inline constexpr uint16_t kTypeContainer = 0x0a;
inline constexpr uint16_t kTypeNotebook = 0x0c;
inline constexpr uint16_t kTypeEntry = 0x11;
inline constexpr uint16_t kTypeRadio = 0x14;
inline constexpr uint16_t kTypeListBox = 0x17;
inline constexpr uint16_t kTypeTextVariant = 0x1c;
inline constexpr uint16_t kTypeButton = 0x1d;
inline constexpr uint16_t kTypeBasic = 0x1e;
inline constexpr uint16_t kTypeStatic = 0x25;
inline constexpr uint16_t kTypeMenu = 0x28;
inline constexpr uint16_t kTypeMultiLine = 0x2c;

// The library name of a type code ("entry", "button" ...); null for a code the library does not take.
const char* typeName(uint16_t code);
// The code of a library name; nothing for an unknown name.
std::optional<uint16_t> typeOfName(std::string_view name);

inline bool isDropDown(uint16_t type) {
  return type == kTypeDropDown || type == kTypeCombo || type == kTypeDropList;
}
inline bool isButton(uint16_t type) { return type == kTypeButton || type == kTypeBasic; }
// Controls whose rows, buttons or records are items.
inline bool holdsItems(uint16_t type) {
  return type == kTypeRadio || type == kTypeListBox || type == kTypeContainer || isDropDown(type);
}
// Controls whose text the operator types.
inline bool isEditable(uint16_t type) {
  return type == kTypeEntry || type == kTypeMultiLine || isDropDown(type);
}

// ---------------------------------------------------------------------------------------------
// Definitions.

struct LibraryItem {
  uint16_t id = 0;
  std::string text;
  bool selected = false;
  bool disabled = false;
  SourcePlace place;
};

struct LibraryPage {
  uint16_t pageId = 0;
  std::string panelRef;       // number or id of the page's panel, as written
  uint16_t panelNumber = 0;   // resolved when the library is complete
  std::string tabText;
  SourcePlace place;
};

struct LibraryMenuItem {
  uint16_t id = 0;
  std::string text;
  std::string submenu;  // name of the menu it opens; empty for a command
  bool disabled = false;
  bool checked = false;
  SourcePlace place;
};

// The longest chain of menus, a menu and the submenus nested in it, that a library may hold.
inline constexpr size_t kMaxMenuDepth = 16;

struct LibraryMenu {
  std::string name;
  std::vector<LibraryMenuItem> items;
  SourcePlace place;
};

struct LibraryControl {
  uint16_t type = 0;
  uint16_t id = 0;
  std::string text;
  bool hasCaption = false;
  std::string caption;  // the field's prompt; it takes no id of the panel
  uint16_t x = 0, y = 0, width = 0, height = 0;
  bool dismiss = false;      // buttons: pressing closes the window afterwards
  bool defaultButton = false;// buttons: the one Enter presses; on message panels also the answer
                             // when the operator gives none
  bool disabled = false;
  bool hidden = false;
  bool checked = false;      // check boxes
  bool readonly = false;     // lists: rows shown, never selected by the operator
  uint16_t length = 0;       // entry and multi-line fields: the most characters kept; 0 no limit
  std::string menu;          // menu controls: the name of their menu
  std::vector<LibraryItem> items;
  std::vector<LibraryPage> pages;
  SourcePlace place;
};

struct LibraryPanel {
  uint16_t number = 0;
  std::string id;
  std::string title;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  std::vector<LibraryControl> controls;
  SourcePlace place;

  const LibraryControl* control(uint16_t controlId) const;
};

struct LibraryText {
  std::string text;
  bool message = false;  // a message (shown in message windows) rather than a label
  SourcePlace place;
};

class Library {
 public:
  std::map<uint16_t, LibraryPanel> panels;
  std::map<std::string, uint16_t, std::less<>> panelIds;
  std::map<std::string, LibraryMenu, std::less<>> menus;
  std::map<uint16_t, LibraryText> texts;

  const LibraryPanel* panel(uint16_t number) const;
  const LibraryPanel* panelById(std::string_view id) const;
  // A panel by number ("1009", "0x3f1") or by id ("SHWAFLDR").
  const LibraryPanel* panelByRef(std::string_view ref) const;
  const LibraryMenu* menu(std::string_view name) const;
  const LibraryText* text(uint16_t number) const;

  // The number of the message (or label) whose text, with its %1 ... %9 inserts filled in any
  // way, is the shown text; the library's own texts first, the most specific one winning (among
  // equally specific ones a message before a label). Also
  // answers the number of the shell's "label not found" text and 0 for "No shell error message".
  std::optional<uint16_t> numberOfShownText(std::string_view shown) const;
};

struct LibraryError {
  SourcePlace place;
  std::string message;
  std::string text() const { return placeText(place, message); }
};

// The grammar of library files: each statement is read by a handler, found by the statement's
// first word among the rows of the context it stands in (the table kGrammar of ZK5UILIB.cpp). The
// options of a control are the statements of the control context, read one after the other from
// the rest of the control's line.
enum class LibraryContext {
  top,      // outside any block: label, message, menu, panel
  menu,     // between "menu NAME" and "end": item, submenu
  panel,    // between "panel ..." and "end": controls, and the items and pages of the one above
  control,  // the options after "KIND ID [TEXT]": caption, at, dismiss ...
};

struct Token;
class LibraryStatement;
// Reads one statement; false with the error set (LibraryStatement::fail).
using LibraryStatementHandler = bool (*)(LibraryStatement& statement);

// Reads library files one after the other, then checks the references between them.
class LibraryLoader {
 public:
  LibraryLoader();
  // Adds the definitions of one file; false at the first error.
  bool addFile(std::string_view fileName, std::string_view contents);
  // Checks what spans files (menus, page panels, label references); false at the first error.
  bool finish();
  const LibraryError& error() const { return error_; }
  std::shared_ptr<const Library> library() const { return library_; }

  // Reads `word` in `context` with `handler` in this loader, before the rows of kGrammar (so
  // replacing a word it has): a statement tried out before it becomes a row of the grammar.
  void addStatement(LibraryContext context, std::string word, LibraryStatementHandler handler);

 private:
  friend class LibraryStatement;
  struct LabelUse {
    uint16_t number;
    SourcePlace place;
  };
  struct AddedRow {
    LibraryContext context;
    std::string word;
    LibraryStatementHandler handler;
  };
  // The block being read: a panel or a menu from its statement to its "end".
  struct Block {
    LibraryContext context = LibraryContext::top;
    LibraryPanel* panel = nullptr;
    LibraryMenu* menu = nullptr;
    std::string name;  // "panel ID", "menu NAME"
    SourcePlace place;
  };
  bool fail(const SourcePlace& place, std::string message);
  bool checkMenuTrees();
  bool readStatement(const SourcePlace& place, const std::vector<Token>& tokens);
  LibraryStatementHandler handlerOf(LibraryContext context, const Token& word) const;

  std::shared_ptr<Library> library_;
  std::vector<LabelUse> labelUses_;
  std::vector<AddedRow> addedRows_;
  Block block_;
  LibraryError error_;
};

// Every *.zui file of the directory, in name order. Null and the error when something fails.
std::shared_ptr<const Library> loadLibraryDirectory(const std::string& directory, LibraryError& error);

// The library directory: the setting ZK5_UI_LIBRARY, else share/zk5/library beside an installed
// program, else the library of the source tree.
std::string libraryDirectory();

// ---------------------------------------------------------------------------------------------
// Tokens of library and script lines.

struct Token {
  enum class Kind { word, number, text, label };
  Kind kind = Kind::word;
  std::string text;    // word, or the unescaped text
  uint32_t value = 0;  // number, or the label number of @N
};

// Splits one line into tokens; '#' outside a text starts a comment. False and the reason for a
// malformed line (an open text, a bad escape, a bad number, a text longer than 3131 characters).
bool tokenizeLine(std::string_view line, std::vector<Token>& tokens, std::string& error);

// Reads a file of this token syntax line by line: `statement` gets each line that holds tokens,
// with its place and its text. The first line that cannot be tokenized sets `error` to its place
// and the reason; reading stops there, or where `statement` answers false.
bool forEachTokenLine(std::string_view fileName, std::string_view contents, LibraryError& error,
                      const std::function<bool(const SourcePlace& place, std::string_view line,
                                               std::vector<Token>& tokens)>& statement);

// Reads the tokens of one statement, position by position, from `start` on.
class TokenReader {
 public:
  explicit TokenReader(const std::vector<Token>& tokens, size_t start = 0) : tokens_(tokens), next_(start) {}
  bool atEnd() const { return next_ >= tokens_.size(); }
  const Token& peek() const { return tokens_[next_]; }
  const Token& take() { return tokens_[next_++]; }
  bool takeWord(std::string_view word) {
    if (!atEnd() && peek().kind == Token::Kind::word && peek().text == word) {
      ++next_;
      return true;
    }
    return false;
  }
  bool atText() const {
    return !atEnd() && (peek().kind == Token::Kind::text || peek().kind == Token::Kind::label);
  }

 private:
  const std::vector<Token>& tokens_;
  size_t next_;
};

// ---------------------------------------------------------------------------------------------
// One statement of a library file as its handler sees it: the tokens after its word, its place,
// the library it adds to and the block it stands in. Every read below names `what` in its error
// and fails the statement at its place.
class LibraryStatement {
 public:
  // The word that chose the handler: the statement's first token, or the option being read.
  const std::string& word() const { return word_->text; }
  const std::vector<Token>& tokens() const { return tokens_; }  // the whole line
  TokenReader& rest() { return rest_; }                         // what follows the word, unread
  const SourcePlace& place() const { return place_; }
  Library& library() { return *loader_.library_; }
  LibraryPanel* panel() const { return loader_.block_.panel; }  // null outside a panel
  LibraryMenu* menu() const { return loader_.block_.menu; }     // null outside a menu
  // The control whose options are read, else the last control of the panel (the one that items
  // and pages follow); null when there is none.
  LibraryControl* control() const;

  bool number16(const char* what, uint16_t& value);
  // A text, or @N: its label, looked up when the library is complete.
  bool text(const char* what, std::string& value);
  bool optionalText(std::string& value);
  bool name(const char* what, std::string& value);  // a word: an id, a menu name
  // X Y [W [H]]; the fields not written become 0.
  bool position(uint16_t& x, uint16_t& y, uint16_t& width, uint16_t& height);
  bool end();  // nothing follows
  bool fail(std::string message);

  // The statement opens a block, read in its context until "end"; "end" closes it.
  void open(LibraryPanel& panel);
  void open(LibraryMenu& menu);
  void close() { loader_.block_ = {}; }
  // Reads the rest of the line as options of `control`, each by its row of the control context.
  bool readOptions(LibraryControl& control);

 private:
  friend class LibraryLoader;
  LibraryStatement(LibraryLoader& loader, const SourcePlace& place, const std::vector<Token>& tokens)
      : loader_(loader), place_(place), tokens_(tokens), rest_(tokens, 1), word_(&tokens.front()) {}
  bool readEachOption();

  LibraryLoader& loader_;
  const SourcePlace& place_;
  const std::vector<Token>& tokens_;
  TokenReader rest_;
  const Token* word_;
  LibraryControl* control_ = nullptr;
};

}  // namespace zk5ui
