// The text table against the window libraries and the shell's sources: the product's library holds
// every row with its kind, the test library gives no number the other kind, the connect check takes
// its texts from the table, and no text call of the shell is given a number of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ZK5SHTXN.hpp"
#include "ZK5UILIB.h"
#include "ui_test_support.hpp"

namespace {

using namespace uitest;
namespace fs = std::filesystem;

// Holds the text table to two window libraries and to the source code that uses it. The first
// tests load both libraries and compare the kind of each text, by table row or by shared number.
// The connect tests then spoil one line in a copy of the test library and look at whether a
// connection is still made. The last part is a small scanner: it blanks comments and literals,
// finds the listed calls, splits their arguments and reports number literals where a text number
// belongs. It is tried on short snippets before it runs over the source folders.
constexpr const char* kProductLibrary = ZK5_TEST_SOURCE_DIR "/platform/ui/library";
constexpr const char* kTestLibrary = ZK5_TEST_SOURCE_DIR "/tests/ui/library";

std::shared_ptr<const zk5ui::Library> loadLibrary(const std::string& directory) {
  zk5ui::LibraryError error;
  auto library = zk5ui::loadLibraryDirectory(directory, error);
  // Only records the failure, because a fatal assertion cannot be used in a function that returns
  // a value. The null pointer goes back to the caller, which has to assert on it before use.
  EXPECT_NE(library, nullptr) << error.text();
  return library;
}

const char* kindName(bool message) { return message ? "message" : "label"; }

TEST(TextTable, TheProductsLibraryHoldsEveryRowWithItsKind) {
  const auto library = loadLibrary(kProductLibrary);
  ASSERT_NE(library, nullptr);
  for (const ZK5_TextRow& row : ZK5_TextTable::kRows) {
    const bool message = row.kind == ZK5_TextKind::message;
    const zk5ui::LibraryText* text = library->text(row.number);
    // Goes on with the next row, so one run names all the missing texts and the null pointer is
    // not followed below.
    if (text == nullptr) {
      ADD_FAILURE() << "the product's library lacks " << kindName(message) << " " << row.number << " (" << row.name
                    << ")";
      continue;
    }
    EXPECT_EQ(text->message, message) << zk5ui::placeText(text->place, "") << " holds " << row.number << " ("
                                      << row.name << ") as a " << kindName(text->message) << ", the table as a "
                                      << kindName(message);
  }
}

TEST(TextTable, ANumberThatBothLibrariesHoldIsOfOneKindInBoth) {
  const auto product = loadLibrary(kProductLibrary);
  const auto test = loadLibrary(kTestLibrary);
  ASSERT_NE(product, nullptr);
  ASSERT_NE(test, nullptr);
  // Numbers found in one library only are passed over, so without this count the test would
  // succeed on two libraries that have nothing in common.
  size_t shared = 0;
  for (const auto& [number, text] : product->texts) {
    const zk5ui::LibraryText* other = test->text(number);
    if (other == nullptr) continue;
    ++shared;
    EXPECT_EQ(other->message, text.message)
        << number << ": a " << kindName(text.message) << " at " << zk5ui::placeText(text.place, "") << " but a "
        << kindName(other->message) << " at " << zk5ui::placeText(other->place, "");
  }
  EXPECT_GT(shared, 0u) << "the test library stands in for the product's texts";
}

// ---- The connect check -------------------------------------------------------------------------

using TextCheck = UiTest;

// The test library with the lines that begin with `line` replaced by `by` (left out when empty).
fs::path testLibraryWith(const fs::path& to, const std::string& line, const std::string& by) {
  fs::create_directories(to);
  for (const auto& file : fs::directory_iterator(kTestLibrary)) {
    std::ifstream in(file.path());
    std::ofstream out(to / file.path().filename());
    for (std::string text; std::getline(in, text);) {
      // True for lines that do not begin with `line`. The blank that ends a pattern such as
      // "message 1694 " keeps it from also matching a longer number that starts with the same
      // digits.
      if (text.rfind(line, 0) != 0)
        out << text << "\n";
      else if (!by.empty())
        out << by << "\n";
    }
  }
  return to;
}

TEST_F(TextCheck, TheConnectCheckTakesTheFrameworksRowsAlwaysAndAPartsWhenAsked) {
  // Asks for nothing itself, so a refusal in its cases comes from what connecting checks on its
  // own.
  const std::function<void()> framework = [] {};
  const std::function<void()> folders = [] { ZK5_UIConnection::requireTexts(ZK5_TextPart::folders); };
  const std::function<void()> all = [] { ZK5_UIConnection::requireAllTexts(); };
  struct Case {
    const char* line;
    // Replacing message 1642 by a label keeps the number present; the refusal then shows that the
    // kind is checked as well as the number.
    const char* by;
    const std::function<void()>& require;
    const char* lacking;  // empty: connected
  } cases[] = {
      {"message 1694 ", "", framework, "message 1694"},  // a row of the core: the framework's
      {"message 1642 ", "label 1642 \"No control %1.\"", framework, "message 1642"},  // the other kind
      {"label 1710 ", "", framework, ""},                                             // a folders' row, not asked
      {"label 1710 ", "", folders, "label 1710"},
      {"message 1631 ", "", all, "message 1631"},
      {"# none", "", all, ""},  // the test library holds every row
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " -> " + c.lacking);
    // A numbered directory for each case keeps a line removed for one case from being missing, or
    // left over, in the next.
    const fs::path library = testLibraryWith(dir / ("library" + std::to_string(n++)), c.line, c.by);
    const Connect made = connectOn(library.string(), c.require);
    const bool taken = *c.lacking == '\0';
    EXPECT_EQ(made.connected, taken ? 1 : 0) << made.refusal;
    EXPECT_EQ(made.raised, taken ? 0 : 2);
    if (!taken) {
      EXPECT_NE(made.refusal.find("the window library lacks " + std::string(c.lacking) + ", which the program requires"),
                std::string::npos)
          << made.refusal;
    }
  }
}

// ---- No number of its own in a text call -------------------------------------------------------

// The calls that take a label or message number, and which of their arguments holds it (a message
// window's or label text's name may stand between the class and its arguments).
struct TextCall {
  const char* name;
  // Counted from 0 at the call's own bracket level: in recordError(*this, 533, 1634, kAlias) the
  // text number 1634 is argument 2.
  size_t argument;
};
// One row stands for one argument, so requireFromLibrary has two rows. Names are matched as whole
// words, which lets addInsert and addInsertLabel stand side by side without one call being found
// twice.
constexpr TextCall kTextCalls[] = {
    {"setMessageNumber", 0},
    {"setDefaultMessage", 0},
    {"addInsertLabel", 0},
    {"ZK5_MessageInsert", 1},
    {"addInsert", 1},
    {"ZK5_labelText", 0},
    {"ZK5_LabelText", 0},
    {"load", 0},
    {"ZK5_MessageWindow", 0},
    {"ZK5_ErrorMessageWindow", 0},
    {"ZK5_InformationMessageWindow", 0},
    {"ZK5_ConfirmMessageWindow", 0},
    {"ZK5_showErrorMessageWindow", 1},
    {"showErrorMessage", 1},
    {"setTitleLabel", 0},
    {"setLabelNumber", 0},
    {"reportPending", 0},
    {"recordError", 2},
    {"requireFromLibrary", 1},
    {"requireFromLibrary", 2},
};

struct Finding {
  // Counted from 1, and the line of the call's name even when the number stands on a later one.
  size_t line;
  std::string call;
  // Spelled as in the source, with prefix and suffix, such as 0x669 or 1681u.
  std::string number;
};

// The cast is needed because isalnum is undefined for negative values, which a plain char can have
// for bytes outside ASCII.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The source with comments, string and character literals blanked, line breaks kept.
std::string codeOnly(const std::string& source) {
  // Works on a copy of the same length and overwrites characters instead of removing them, so
  // offsets and line numbers found in the result also hold for the source.
  std::string code = source;
  size_t i = 0;
  const auto blank = [&](size_t from, size_t to) {
    // The bound on the size matters: for a literal left open at the end of the text, the caller
    // passes a `to` beyond it.
    for (size_t k = from; k < to && k < code.size(); ++k)
      if (code[k] != '\n') code[k] = ' ';
  };
  while (i < code.size()) {
    if (code.compare(i, 2, "//") == 0) {
      const size_t end = code.find('\n', i);
      blank(i, end == std::string::npos ? code.size() : end);
      i = end == std::string::npos ? code.size() : end;
    } else if (code.compare(i, 2, "/*") == 0) {
      const size_t end = code.find("*/", i + 2);
      const size_t to = end == std::string::npos ? code.size() : end + 2;
      blank(i, to);
      i = to;
    } else if ((code[i] == '"' || code[i] == '\'') && (i == 0 || !isWordChar(code[i - 1]) || code[i] == '"')) {
      // A single quote directly after a word character is not taken as an opening one, since it
      // may separate digits as in 1'000. A double quote opens a literal even there, as after the
      // prefix in L"x".
      const char quote = code[i];
      // The scan steps over a backslash together with the character after it, so an escaped quote
      // does not end the literal. It also stops at a line break, which keeps an unpaired quote
      // from swallowing the lines below.
      size_t k = i + 1;
      while (k < code.size() && code[k] != quote && code[k] != '\n') k += code[k] == '\\' ? 2 : 1;
      blank(i, k + 1);
      i = k + 1;
    } else {
      ++i;
    }
  }
  return code;
}

// The arguments of the call whose opening bracket is at `open`, split at the commas of its level.
std::vector<std::string> argumentsAt(const std::string& code, size_t open) {
  // Starts with one empty argument, so a call with empty brackets yields one empty string and not
  // an empty list.
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') {
      // The outermost bracket is dropped, while inner ones stay part of the argument's text.
      if (depth++ == 0) continue;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return arguments;
    } else if (c == ',' && depth == 1) {
      // Only commas at depth 1 split: ({1004, 1005}, {1681}, {}) gives three arguments, the first
      // with its own comma still inside.
      arguments.emplace_back();
      continue;
    }
    arguments.back() += c;
  }
  // The bracket is not closed before the text ends; the empty list makes the caller pass over the
  // call.
  return {};
}

// The number literals of an argument, 0 (no text) left out.
std::vector<std::string> numbersIn(const std::string& argument) {
  std::vector<std::string> numbers;
  for (size_t i = 0; i < argument.size();) {
    // A name is skipped as a whole, so the 2 in kBase2 is not mistaken for a number.
    if (isWordChar(argument[i]) && !std::isdigit(static_cast<unsigned char>(argument[i]))) {
      while (i < argument.size() && isWordChar(argument[i])) ++i;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(argument[i])) || (i > 0 && argument[i - 1] == '.')) {
      ++i;
      continue;
    }
    // Collects letters and digit separators too, which keeps hexadecimal digits and suffixes in
    // one piece.
    std::string number;
    while (i < argument.size() && (isWordChar(argument[i]) || argument[i] == '\'')) number += argument[i++];
    // A number made up of zeros and suffix letters, such as 0 or 0u, is dropped. From "many ?
    // 1681u : 0" only 1681u remains.
    if (number.find_first_not_of("0uUlL") != std::string::npos) numbers.push_back(number);
  }
  return numbers;
}

// Whether the word before `at` makes the name there a class being declared or derived from.
bool namesAClass(const std::string& code, size_t at) {
  // Steps back over blanks and then over one word. Without this test, "public ZK5_MessageWindow {"
  // would pass for a construction with braces, and the whole class body, with any number in it,
  // for its first argument.
  size_t end = at;
  while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) --end;
  size_t begin = end;
  while (begin > 0 && isWordChar(code[begin - 1])) --begin;
  const std::string word = code.substr(begin, end - begin);
  return word == "class" || word == "struct" || word == "public" || word == "protected" || word == "private" ||
         word == "virtual";
}

std::vector<Finding> numbersGivenToTextCalls(const std::string& source) {
  const std::string code = codeOnly(source);
  std::vector<Finding> findings;
  for (const TextCall& call : kTextCalls) {
    const std::string name = call.name;
    // Each name is searched through the whole text in turn, so findings come out in the order of
    // the call table and only within one name in the order of the source.
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      // Word characters on either side mean a longer name: showErrorMessage also occurs inside
      // ZK5_showErrorMessageWindow, which has its own row and another meaning of position.
      if ((at > 0 && isWordChar(code[at - 1])) ||
          (at + name.size() < code.size() && isWordChar(code[at + name.size()])))
        continue;
      if (namesAClass(code, at)) continue;
      // The bracket, after blanks and at most one name (a declared message window or label text).
      size_t i = at + name.size();
      while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
      // Skips the variable in a declaration such as "ZK5_ErrorMessageWindow message(1700, this)",
      // so that its bracket is reached. A digit cannot begin a name and is left to fail the
      // bracket test.
      if (i < code.size() && isWordChar(code[i]) && !std::isdigit(static_cast<unsigned char>(code[i]))) {
        while (i < code.size() && isWordChar(code[i])) ++i;
        while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
      }
      if (i >= code.size() || (code[i] != '(' && code[i] != '{')) continue;
      const std::vector<std::string> arguments = argumentsAt(code, i);
      // Covers calls with fewer arguments as well as the empty list of an unclosed bracket, and
      // has to come before the argument is indexed below.
      if (arguments.size() <= call.argument) continue;
      // Line breaks before the name plus one; this agrees with the source because blanking left
      // them in place.
      const size_t line = static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n')) + 1;
      for (const std::string& number : numbersIn(arguments[call.argument])) findings.push_back({line, name, number});
    }
  }
  return findings;
}

TEST(TextCalls, ANumberGivenToATextCallIsFoundWithItsLine) {
  struct Case {
    // The empty lists matter as much as the findings: they pin down what must not be reported,
    // such as commented calls, longer names, digits inside identifiers and label 0.
    const char* source;
    std::vector<Finding> found;
  } cases[] = {
      {"rc.setMessageNumber(1642);", {{1, "setMessageNumber", "1642"}}},
      {"x;\n  ZK5_ErrorMessageWindow message(1700, this);", {{2, "ZK5_ErrorMessageWindow", "1700"}}},
      {"ZK5_showErrorMessageWindow(*this, 1627, 250, prompt);", {{1, "ZK5_showErrorMessageWindow", "1627"}}},
      {"recordError(*this, 533, 1634, kAlias);", {{1, "recordError", "1634"}}},
      {"setTitle(ZK5_LabelText(0x669));", {{1, "ZK5_LabelText", "0x669"}}},
      {"drop->setLabelNumber(many ? 1681u : 0);", {{1, "setLabelNumber", "1681u"}}},
      {"rc.setDefaultMessage(\n    1688, nullptr);", {{1, "setDefaultMessage", "1688"}}},
      {"ZK5_ConfirmMessageWindow{1631, this};", {{1, "ZK5_ConfirmMessageWindow", "1631"}}},
      {"requireFromLibrary({1004, 1005}, {1681}, {});", {{1, "requireFromLibrary", "1681"}}},
      {"rc.setMessageNumber(ZK5_message(\"noSuchControl\"));", {}},
      {"// rc.setMessageNumber(1642);\n/* setLabelNumber(1681) */", {}},
      {"std::printf(\"setMessageNumber(1642)\");", {}},
      {"ZK5_LabelText text(0);", {}},                    // label 0: no text at all
      {"recordError(dialog, 533, kMessage, 250);", {}},  // a line and a control are no texts
      {"mySetMessageNumber(1642); setMessageNumbers(1642);", {}},
      {"rc.setMessageNumber(table[kBase2].number);", {}},
      {"class ZK5_ErrorMessageWindow : public ZK5_MessageWindow {\n  int p() { return 1001; }\n};", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::vector<Finding> found = numbersGivenToTextCalls(c.source);
    // Fatal, because the loop indexes both lists by the same position and would run past the
    // shorter one.
    ASSERT_EQ(found.size(), c.found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.found[i].line);
      EXPECT_EQ(found[i].call, c.found[i].call);
      EXPECT_EQ(found[i].number, c.found[i].number);
    }
  }
}

TEST(TextCalls, NoTextCallOfTheShellIsGivenANumberOfItsOwn) {
  size_t files = 0;
  for (const char* folder : {"foundation", "core", "ui", "folders", "resources", "nodeinfo", "program", "INCL"}) {
    const fs::path root = fs::path(ZK5_TEST_SOURCE_DIR) / folder;
    // A folder that does not exist is passed over quietly; the file count at the end guards
    // against too little having been read.
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".cpp" && extension != ".hpp" && extension != ".inl" && extension != ".h"))
        continue;
      ++files;
      std::ifstream in(entry.path());
      std::stringstream source;
      source << in.rdbuf();
      for (const Finding& f : numbersGivenToTextCalls(source.str()))
        ADD_FAILURE() << fs::relative(entry.path(), ZK5_TEST_SOURCE_DIR).string() << ":" << f.line << ": " << f.call
                      << " is given " << f.number << "; name the text by its row of the text table (ZK5SHTXN)";
    }
  }
  // With a wrong source directory no file would be opened and no finding made, and the test would
  // pass without having looked at anything.
  EXPECT_GT(files, 100u) << "the shell's sources were read";
}

}  // namespace
