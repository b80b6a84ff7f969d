// The window library: its format, the checks with file and line, the directory and the label texts.
#include <fstream>

#include "test_ui_support.h"

namespace {

using namespace zk5ui;

// Files go to one loader in turn, finish() then ties the references together, and library() hands
// out the result that the lookups below read. Menu MAIN, label 1650 and panel 2002 are named in
// a.zui but defined only in b.zui, so addFile() must accept names it does not know yet.
TEST(UiLibrary, ReadsPanelsMenusAndTextsAcrossFiles) {
  LibraryLoader loader;
  // The first file refers to a menu, a page panel and a label that only the second one defines.
  ASSERT_TRUE(loader.addFile("a.zui", R"(
panel 1107 RSAPNB @1650 at 0 0 78 20   # the title is a label
  menu 0x8005 MAIN
  notebook 250
    page 252 RSAPGED1 "General"
    page 253 2002
  entry 0x101 "x\"y\\z\x41" caption @1650 at 1 2 30 disabled hidden length 17
  button 1 "OK" dismiss
  check 7 "Lock" checked
  radio 8 ""
    item 9 "One" selected
    item 10 "Two" disabled
end
)")) << loader.error().text();
  ASSERT_TRUE(loader.addFile("b.zui", R"(
label 1650 "No stored definition"
message 1653 "Record %1 is locked"
menu MAIN
  submenu 5001 "File" FILE
end
menu FILE
  item 5092 "Open" checked
  item 5093 "Settings" disabled
end
panel 2001 RSAPGED1 "General"
  static 257 ""
end
panel 2002 RSAPGED2 "Details"
  0x25 250 "typed by code"
end
)")) << loader.error().text();
  // References across files can be judged only after the last addFile(), so a missing name would
  // show up here and not while a.zui is read.
  ASSERT_TRUE(loader.finish()) << loader.error().text();
  auto library = loader.library();

  const LibraryPanel* notebook = library->panelByRef("RSAPNB");
  ASSERT_NE(notebook, nullptr);
  // One panel answers to its id, its decimal number and its hexadecimal number: 0x453 is 4*256 +
  // 5*16 + 3 = 1107. Comparing pointers shows that all three find the same object, not equal
  // copies.
  EXPECT_EQ(library->panelByRef("1107"), notebook);
  EXPECT_EQ(library->panelByRef("0x453"), notebook);
  EXPECT_EQ(notebook->title, "No stored definition");
  EXPECT_EQ(notebook->width, 78);
  EXPECT_EQ(notebook->place.file, "a.zui");
  EXPECT_EQ(notebook->place.line, 2u);

  const LibraryControl* pages = notebook->control(250);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->pages.size(), 2u);
  // The first page names its panel by id and the second by number. Both end up as a panel number,
  // so readers of the library need not care how the page was written.
  EXPECT_EQ(pages->pages[0].panelNumber, 2001);
  EXPECT_EQ(pages->pages[1].panelNumber, 2002);
  EXPECT_EQ(pages->pages[0].tabText, "General");

  // Control ids are looked up per panel: 0x101 is 257, and panel 2001 has a control 257 of its own
  // without a clash.
  const LibraryControl* entry = notebook->control(0x101);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->type, kTypeEntry);
  // The source text x\"y\\z\x41 becomes x"y\zA: an escaped quote, an escaped backslash and the
  // character with code 0x41.
  EXPECT_EQ(entry->text, "x\"y\\zA");
  EXPECT_TRUE(entry->hasCaption);
  EXPECT_EQ(entry->caption, "No stored definition");
  EXPECT_TRUE(entry->disabled);
  EXPECT_TRUE(entry->hidden);
  // The third number after 'at' is the width: 'at 1 2 30' gives 30. The length of 17 is a separate
  // limit and does not change it.
  EXPECT_EQ(entry->width, 30);
  EXPECT_EQ(entry->length, 17);
  EXPECT_EQ(notebook->control(7)->length, 0) << "no length: no limit";
  EXPECT_TRUE(notebook->control(1)->dismiss);
  EXPECT_TRUE(notebook->control(7)->checked);
  ASSERT_EQ(notebook->control(8)->items.size(), 2u);
  EXPECT_TRUE(notebook->control(8)->items[0].selected);
  EXPECT_TRUE(notebook->control(8)->items[1].disabled);
  // The statement begins with the bare type code 0x25 instead of a word, and gives the same type
  // as 'static'.
  EXPECT_EQ(library->panel(2002)->control(250)->type, kTypeStatic);

  const LibraryMenu* file = library->menu("FILE");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->items[0].checked);
  EXPECT_TRUE(file->items[1].disabled);
  // A submenu item keeps the name of the menu it opens, not a pointer, so following it takes
  // another menu() lookup.
  EXPECT_EQ(library->menu("MAIN")->items[0].submenu, "FILE");
  // Labels and messages are read through the same text() lookup and share one range of numbers;
  // the flag is what tells them apart.
  EXPECT_TRUE(library->text(1653)->message);
  EXPECT_FALSE(library->text(1650)->message);
}

// A caption is its field's: the ids of the panel stay free for the field's items and for controls.
TEST(UiLibrary, ACaptionTakesNoIdOfItsPanel) {
  // The ids are chosen so that the number after a captioned field is taken or impossible: 251 is
  // an item of radio 250, 261 is a static next to entry 260, and 65535 has no successor in 16
  // bits. A caption that used up an id would collide in each of the three.
  LibraryLoader loader;
  ASSERT_TRUE(loader.addFile("f.zui", R"(
panel 1 A ""
  radio 250 "" caption "Sort by"
    item 251 "Name"
  static 261 "Shown"
  entry 260 "" caption "Pattern"
  entry 65535 "" caption "Last"
end
)")) << loader.error().text();
  ASSERT_TRUE(loader.finish()) << loader.error().text();
  const LibraryPanel* panel = loader.library()->panel(1);
  ASSERT_NE(panel, nullptr);
  // Four controls stand for radio 250, static 261, entry 260 and entry 65535. The item 251 is not
  // counted either, because it belongs to its radio.
  ASSERT_EQ(panel->controls.size(), 4u) << "no control for a caption";
  EXPECT_EQ(panel->control(250)->items.at(0).id, 251);
  // An item's id is found only through its list; asking the panel for it gives null.
  EXPECT_EQ(panel->control(251), nullptr);
  EXPECT_EQ(panel->control(261)->text, "Shown");
  EXPECT_EQ(panel->control(260)->caption, "Pattern");
  EXPECT_EQ(panel->control(65535)->caption, "Last");
}

TEST(UiLibrary, RefusesFaultyDefinitionsNamingFileAndLine) {
  struct Case {
    const char* name;
    // Null in the one row whose text is too long to spell out; the loop below builds that text.
    const char* text;
    const char* where;    // FILE:LINE of the error
    const char* message;  // part of the message
  } cases[] = {
      {"duplicate panel number", "panel 1 A \"\"\nend\npanel 1 B \"\"\nend\n", "f.zui:3", "panel 1 is defined already at f.zui:1"},
      {"duplicate panel id", "panel 1 A \"\"\nend\npanel 2 A \"\"\nend\n", "f.zui:3", "panel id A is defined already"},
      {"duplicate control", "panel 1 A \"\"\n  entry 250\n  static 250\nend\n", "f.zui:3", "control 250 (0xfa) twice in panel A"},
      {"unknown type code", "panel 1 A \"\"\n  0x27 250\nend\n", "f.zui:2", "unknown type code 0x27"},
      {"unknown kind", "panel 1 A \"\"\n  slider 250\nend\n", "f.zui:2", "unknown control kind 'slider'"},
      {"control id 0", "panel 1 A \"\"\n  static 0\nend\n", "f.zui:2", "control id 0 is the panel itself"},
      {"menu loop", "menu A\n  submenu 1 \"a\" B\nend\nmenu B\n  submenu 2 \"b\" A\nend\n", "f.zui:5", "menu A contains itself"},
      {"menu in itself", "menu A\n  submenu 1 \"a\" A\nend\n", "f.zui:2", "menu A contains itself"},
      {"missing menu", "panel 1 A \"\"\n  menu 0x8005 NOPE\nend\n", "f.zui:2", "menu NOPE is missing"},
      {"missing submenu", "menu A\n  submenu 1 \"a\" NOPE\nend\n", "f.zui:2", "menu NOPE is missing"},
      {"command twice in a tree", "menu A\n  item 5 \"a\"\n  submenu 6 \"b\" B\nend\nmenu B\n  item 5 \"c\"\nend\n", "f.zui:6",
       "menu item 5 appears twice in one menu tree"},
      {"missing label", "label 1 \"x\"\npanel 1 A \"\"\n  static 250 @4711\nend\n", "f.zui:3", "label 4711 is missing"},
      {"duplicate label", "label 7 \"x\"\nmessage 7 \"y\"\n", "f.zui:2", "label 7 is defined already at f.zui:1"},
      {"missing page panel", "panel 1 A \"\"\n  notebook 250\n    page 252 NOPE\nend\n", "f.zui:3", "page panel NOPE is missing"},
      {"page panel with a notebook", "panel 1 A \"\"\n  notebook 250\n    page 252 A\nend\n", "f.zui:3", "page panel A holds a notebook"},
      {"page outside a notebook", "panel 1 A \"\"\n  static 250\n    page 252 A\nend\n", "f.zui:3", "'page' must follow a notebook"},
      {"item outside a list", "panel 1 A \"\"\n  entry 250\n    item 1 \"x\"\nend\n", "f.zui:3", "'item' must follow"},
      {"two selected radio buttons", "panel 1 A \"\"\n  radio 250\n    item 1 \"a\" selected\n    item 2 \"b\" selected\nend\n",
       "f.zui:4", "selects one item only"},
      {"drop-down item that begins an earlier one",
       "panel 1 A \"\"\n  dropdown 250\n    item 1 \"Auto start\"\n    item 2 \"Auto\"\nend\n", "f.zui:4",
       "item 2 \"Auto\" of control 250 begins the text of item 1"},
      {"drop-down item equal to an earlier one through a label",
       "label 9 \"Auto\"\npanel 1 A \"\"\n  droplist 250\n    item 1 \"Auto\"\n    item 2 @9\nend\n", "f.zui:5",
       "could never be chosen"},
      {"dismissing non-button", "panel 1 A \"\"\n  entry 250 \"\" dismiss\nend\n", "f.zui:2", "only buttons dismiss"},
      {"read-only non-list", "panel 1 A \"\"\n  droplist 250 \"\" readonly\nend\n", "f.zui:2", "only lists are read-only"},
      {"panel without end", "\npanel 1 A \"\"\n  static 250\n", "f.zui:2", "panel A has no 'end'"},
      {"end without block", "end\n", "f.zui:1", "'end' without"},
      {"panel inside a panel", "panel 1 A \"\"\npanel 2 B \"\"\nend\n", "f.zui:2", "panel A has no 'end' before this statement"},
      {"open text", "panel 1 A \"title\nend\n", "f.zui:1", "text without closing quote"},
      {"bad escape", "label 1 \"a\\qb\"\n", "f.zui:1", "unknown escape \\q"},
      {"zero byte", "label 1 \"a\\x00b\"\n", "f.zui:1", "a text cannot hold a zero byte"},
      {"id above 16 bits", "panel 70000 A \"\"\nend\n", "f.zui:1", "panel number 70000 is above 65535"},
      {"unknown statement", "\n\nwindow 1\n", "f.zui:3", "unknown statement 'window'"},
      {"text too long", nullptr, "f.zui:1", "text longer than 3131 characters"},
      {"message of one tag", "message 1700 \"%1\"\n", "f.zui:1", "message 1700 is made only of tags"},
      {"message of tags and blanks", "\nmessage 1701 \" %12 %3 \"\n", "f.zui:2", "message 1701 is made only of tags"},
      {"default on a non-button", "panel 1 A \"\"\n  entry 250 \"\" default\nend\n", "f.zui:2",
       "only buttons are default buttons"},
      {"two default buttons", "panel 1 A \"\"\n  button 1 \"a\" default\n  button 2 \"b\" default\nend\n", "f.zui:3",
       "panel A has a default button already"},
      {"length of a static text", "panel 1 A \"\"\n  static 250 \"x\" length 8\nend\n", "f.zui:2",
       "only entry and multi-line fields have a length"},
      {"length of a drop-down list", "panel 1 A \"\"\n  combo 250 \"\" length 8\nend\n", "f.zui:2",
       "only entry and multi-line fields have a length"},
      {"length 0", "panel 1 A \"\"\n  entry 250 \"\" length 0\nend\n", "f.zui:2", "length 0 is not from 1 to 3131"},
      {"length above the longest text", "panel 1 A \"\"\n  mle 250 \"\" length 3132\nend\n", "f.zui:2",
       "length 3132 is not from 1 to 3131"},
      {"length without a number", "panel 1 A \"\"\n  entry 250 \"\" length\nend\n", "f.zui:2", "length expected"},
      {"a field's text longer than its length", "\npanel 1 A \"\"\n  entry 250 \"ABCDE\" length 4\nend\n", "f.zui:3",
       "the text of control 250 is longer than its length 4"},
      {"the same through a label", "label 9 \"ABCDE\"\npanel 1 A \"\"\n  mle 250 @9 length 4\nend\n", "f.zui:3",
       "the text of control 250 is longer than its length 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 3132 characters are one more than the longest text allowed, 3131, so this row tests the
    // limit itself.
    const std::string text = c.text ? c.text : "label 1 \"" + std::string(3132, 'x') + "\"\n";
    LibraryLoader loader;
    // Some faults show while a file is read, others only when the whole library is known. The &&
    // accepts a refusal from either step and does not call finish() after addFile() has failed.
    const bool ok = loader.addFile("f.zui", text) && loader.finish();
    ASSERT_FALSE(ok);
    const std::string error = loader.error().text();
    // rfind() with start 0 can match only at the very beginning, so this is a "starts with" test.
    // The ': ' added to the place keeps f.zui:3 from also matching f.zui:30.
    EXPECT_EQ(error.rfind(std::string(c.where) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A chain of submenus: menu 1 opens menu 2 ... each statement of three lines, its submenu item on
// the second. Names run the other way round when `upward` (so the walk meets the deepest menu
// first); `opensAfterwards`, when given, is the menu that the last one opens. Item ids count from
// `firstId`.
std::string submenuChain(const char* prefix, int menus, bool upward, const std::string& opensAfterwards = "",
                         int firstId = 1) {
  auto name = [&](int i) {
    char text[16];
    // Five digits with leading zeros make the order of the names equal to the order of the
    // numbers, up to the 30,000 menus used here. With upward set, menu 1 of 20 is called M00020
    // and the deepest one M00001, while their places in the file stay the same.
    std::snprintf(text, sizeof text, "%s%05d", prefix, upward ? menus + 1 - i : i);
    return std::string(text);
  };
  std::string text;
  for (int i = 1; i <= menus; ++i) {
    // The last menu has no successor. It opens the menu given by the caller, or, when that name is
    // empty, holds a plain item that ends the chain.
    const std::string inner = i < menus ? name(i + 1) : opensAfterwards;
    text += "menu " + name(i) + "\n";
    const std::string id = std::to_string(firstId + i - 1);
    text += inner.empty() ? "  item " + id + " \"x\"\n" : "  submenu " + id + " \"x\" " + inner + "\n";
    text += "end\n";
  }
  return text;
}

TEST(UiLibrary, SubmenusNestedMoreThanSixteenMenusDeepAreRefusedNamingFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t line;  // of the submenu item refused; 0: the library is accepted
  } cases[] = {
      {"16 menus", submenuChain("M", 16, false), 0},
      {"16 menus, the deepest met first", submenuChain("M", 16, true), 0},
      {"17 menus", submenuChain("M", 17, false), 47},
      {"20 menus", submenuChain("M", 20, false), 47},
      {"20 menus, the deepest met first", submenuChain("M", 20, true), 11},  // the 17th from the bottom
      {"30 000 menus", submenuChain("M", 30000, false), 47},
      {"30 000 menus, the deepest met first", submenuChain("M", 30000, true), 3 * (30000 - 17) + 2},
      // A chain checked before joins a longer one: 10 menus below 6 is 16, below 7 is 17.
      {"6 onto 10 menus checked before", submenuChain("A", 10, false) + submenuChain("T", 6, false, "A00001", 100), 0},
      {"7 onto 10 menus checked before", submenuChain("A", 10, false) + submenuChain("T", 7, false, "A00001", 100), 30 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryLoader loader;
    // Reading must succeed even for 30,000 menus; depth is judged in finish(), where a chain can
    // be followed to its end.
    ASSERT_TRUE(loader.addFile("f.zui", c.text)) << loader.error().text();
    const bool accepted = loader.finish();
    EXPECT_EQ(accepted, c.line == 0) << loader.error().text();
    // The message is checked only for a library that was expected to be refused and was refused. A
    // wrong verdict has already been reported above and leaves no error text worth comparing.
    if (accepted || c.line == 0) continue;
    const std::string error = loader.error().text();
    EXPECT_EQ(error.rfind("f.zui:" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("submenus nest more than 16 menus deep"), std::string::npos) << error;
  }
}

// The drop-down rule depends on order. "Auto" before "Auto start" passes, while the reverse is
// refused in the table of faults above. The list box holds exactly that reverse order and is
// accepted. Items 1 and 2 occur in both controls, so item ids need to be unique only within their
// control.
TEST(UiLibrary, ADropDownItemMayBeginALaterOneAndAListBoxHasNoPrefixRule) {
  LibraryLoader loader;
  ASSERT_TRUE(loader.addFile("f.zui",
                             "panel 1 A \"\"\n  combo 250\n    item 1 \"Auto\"\n    item 2 \"Auto start\"\n"
                             "  list 260\n    item 1 \"Auto start\"\n    item 2 \"Auto\"\nend\n") &&
              loader.finish())
      << loader.error().text();
}

// Gives each test an empty directory of its own, so files of one test cannot be picked up by the
// next.
class UiLibraryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk5uilibXXXXXX").string();
    // mkdtemp() replaces the six X in place and creates the directory, so it needs the writable
    // buffer of the string, which afterwards holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // With an error code remove_all() does not throw for a file system error, so a failed cleanup
    // does not turn a passed test into a failed one.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // The stream is a temporary: it is closed at the end of the statement, so the text is on file
  // before the directory is loaded. An existing file of that name is replaced, which lets a test
  // correct a faulty file and load again.
  void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::filesystem::path dir;
};

TEST_F(UiLibraryDirectory, ReadsEveryZuiFileInNameOrder) {
  // b.zui refers to a label of a.zui and redefines a panel of it: the error names the later file.
  write("b.zui", "panel 1 B @5\nend\npanel 2 A \"\"\nend\n");
  // a.zui is written after b.zui, so creation order would blame the wrong file; only reading by
  // name makes b.zui the later one.
  write("a.zui", "label 5 \"Five\"\npanel 2 A \"\"\nend\n");
  // The content is no valid statement. Were files without the .zui ending read too, the load below
  // would fail here with another message.
  write("notes.txt", "this is not a library file");
  LibraryError error;
  EXPECT_EQ(loadLibraryDirectory(dir.string(), error), nullptr);
  EXPECT_EQ(error.text(), (dir / "b.zui").string() + ":3: panel 2 is defined already at " + (dir / "a.zui").string() + ":2");

  write("b.zui", "panel 1 B @5\nend\n");
  auto library = loadLibraryDirectory(dir.string(), error);
  ASSERT_NE(library, nullptr) << error.text();
  EXPECT_EQ(library->panel(1)->title, "Five");
  // One panel from each file: panel 1 of b.zui and panel 2 of a.zui.
  EXPECT_EQ(library->panels.size(), 2u);
}

TEST_F(UiLibraryDirectory, AnEmptyOrMissingDirectoryIsAnError) {
  LibraryError error;
  EXPECT_EQ(loadLibraryDirectory(dir.string(), error), nullptr);
  EXPECT_NE(error.message.find("holds no .zui file"), std::string::npos);
  // An error about the directory as a whole has no line, and its text then leaves out the line
  // number instead of printing a 0.
  EXPECT_EQ(error.text(), dir.string() + ": the window library holds no .zui file") << "no line to blame, none given";
  // A missing directory must be told apart from an empty one, hence the different message.
  EXPECT_EQ(loadLibraryDirectory((dir / "none").string(), error), nullptr);
  EXPECT_NE(error.message.find("cannot read the window library"), std::string::npos);
}

// The server takes the library only when it holds what the connecting program shows of its own.
TEST_F(UiLibraryDirectory, ALibraryThatLacksWhatTheProgramRequiresIsRefusedNamingIt) {
  write("a.zui", "panel 1001 ERR \"Error\"\nend\nlabel 7 \"Seven\"\nmessage 8 \"Eight\"\n");
  // ensureLibrary() takes no path; the server finds the directory through this setting, so it has
  // to be set before the first call.
  setenv("ZK5_UI_LIBRARY", dir.c_str(), 1);
  // The three lists ask for panels, labels and messages. The first row shows that message 8 also
  // satisfies a demand for a label, and the last that label 7 does not satisfy a demand for a
  // message.
  struct Case {
    Server::Requirement requirement;
    const char* lacking;  // empty: taken
  } cases[] = {
      {{{1001}, {7, 8}, {8}}, ""},
      {{{1001, 1010}, {}, {}}, "panel 1010"},
      {{{}, {9}, {}}, "label 9"},
      {{{}, {}, {1653}}, "message 1653"},
      {{{}, {}, {7}}, "message 7"},  // a label where a message is shown
  };
  for (const Case& c : cases) {
    // A new server for each row, so that a library taken in one row cannot answer for the next.
    Server server;
    server.require(c.requirement);
    std::string error;
    EXPECT_EQ(server.ensureLibrary(error), *c.lacking == '\0') << c.lacking;
    if (*c.lacking != '\0') {
      EXPECT_EQ(error, dir.string() + ": the window library lacks " + c.lacking + ", which the program requires");
      EXPECT_FALSE(server.ensureLibrary(error)) << "asked again, still refused";
    }
  }
  // The environment belongs to the whole process. Left set, it would point later tests at a
  // directory that TearDown() removes.
  unsetenv("ZK5_UI_LIBRARY");
}

TEST(UiLibrary, TheLibraryOfTheSourceTreeLoadsAndHoldsTheCommonPanelsAndTexts) {
  LibraryError error;
  auto library = loadLibraryDirectory(std::string(ZK5_TEST_SOURCE_DIR) + "/platform/ui/library", error);
  ASSERT_NE(library, nullptr) << error.text();
  for (uint16_t panel : {1001, 1002, 1003, 1010, 1012, 1013, 1014, 1015}) EXPECT_NE(library->panel(panel), nullptr) << panel;
  for (uint16_t text : {1627, 1642, 1653, 1631, 1177, 1178, 1324, 40000}) EXPECT_NE(library->text(text), nullptr) << text;
  // The window list, product information and the small dialogs, with the controls the shell uses.
  struct Dialog {
    uint16_t panel;
    const char* id;
    std::vector<uint16_t> controls;
    std::vector<uint16_t> dismissing;
  } dialogs[] = {
      {1016, "SHGEWLST", {250, 258, 2}, {2}},
      {1017, "SHRSALIS", {7910, 162, 2}, {162, 2}},
      {1022, "SHRSFIND", {250, 257, 2}, {257, 2}},
      {1023, "SHRSSMTI", {251, 253, 1, 2}, {1, 2}},
      {1024, "SHRSSAAS", {251, 165, 2}, {165, 2}},
      {1025, "SHRSEXCH", {1, 2}, {1, 2}},
      {1213, "SHPRINFO", {0x8005, 1}, {1}},
      {1214, "SHPRTEAM", {250, 257, 264, 271, 278, 285, 292, 299, 1}, {1}},
      {1216, "SHFWLCPU", {250, 1, 2}, {1, 2}},
  };
  for (const Dialog& d : dialogs) {
    const LibraryPanel* panel = library->panel(d.panel);
    ASSERT_NE(panel, nullptr) << d.panel;
    EXPECT_EQ(panel->id, d.id);
    for (uint16_t control : d.controls) EXPECT_NE(panel->control(control), nullptr) << d.id << " " << control;
    for (uint16_t control : d.dismissing) EXPECT_TRUE(panel->control(control)->dismiss) << d.id << " " << control;
  }
  EXPECT_TRUE(library->panel(1024)->control(165)->defaultButton);
  const LibraryControl* radio = library->panel(1023)->control(251);
  ASSERT_EQ(radio->items.size(), 2u);
  EXPECT_EQ(radio->items[0].id, 252);
  EXPECT_EQ(radio->items[1].id, 260);
  // 252 is the first item of radio 251, so the panel itself knows no control of that id.
  EXPECT_EQ(library->panel(1023)->control(252), nullptr) << "no caption at 252";
  for (uint16_t text : {1001, 1045, 1046, 1047, 1634, 1763}) EXPECT_NE(library->text(text), nullptr) << text;
  // The label reader reads control 250 of panel 1010; the question's default answer is "no".
  EXPECT_NE(library->panel(1010)->control(250), nullptr);
  // This default is what an unanswered question falls back to, so a changed button here would
  // change how scripts without an 'answer' run.
  EXPECT_TRUE(library->panel(1003)->control(2)->defaultButton);
  // The error notebook's pages are panels 1014 and 1012, by page ids 251 and 252.
  const LibraryControl* notebook = library->panel(1013)->control(250);
  ASSERT_NE(notebook, nullptr);
  ASSERT_EQ(notebook->pages.size(), 2u);
  EXPECT_EQ(notebook->pages[0].panelNumber, 1014);
  EXPECT_EQ(notebook->pages[1].panelNumber, 1012);
}

// Works backwards from a text on the screen to the number of its definition. The definitions
// overlap on purpose: "Record A is locked by the shell B." fits both 1653 and 1324, and 1324 wins
// because more of the text is its own wording. "%1%" fits anything that ends in a percent sign, so
// it must give way to 1763 and be found only when nothing better fits.
TEST(UiLibrary, FindsTheMessageOfAShownText) {
  LibraryLoader loader;
  ASSERT_TRUE(loader.addFile("m.zui", R"(
message 1653 "Record %1 is locked by %2."
message 1763 "The node holds %1 already."
message 1700 "%1%"
message 1710 "Ten %10 end"
label 1324 "Record %1 is locked by the shell %2."
label 1400 "Plain label"
)"));
  ASSERT_TRUE(loader.finish());
  auto library = loader.library();
  struct Case {
    const char* shown;
    // No value means that no definition fits. That differs from 0, which is a real answer further
    // down.
    std::optional<uint16_t> number;
  } cases[] = {
      {"Record PAYROLL is locked by SHELL2.", 1653},
      {"Record %1 is locked by %2.", 1653},                // placeholders left without inserts
      {"Record A is locked by the shell B.", 1324},         // the label explains more of the text
      {"The node holds LEDGER.NODE1 already.", 1763},       // the specific message beats "%1%"
      {"Plain label", 1400},
      {"anything at all %", 1700},
      {"Ten X end", 1710},                                 // a tag is % and its whole digit run
      {"anything at all", std::nullopt},                    // no message is made of tags alone
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(library->numberOfShownText(c.shown), c.number) << c.shown;

  LibraryLoader plain;
  ASSERT_TRUE(plain.addFile("m.zui", "message 1653 \"Record %1 is locked.\"\nlabel 1400 \"Plain label\"\n"));
  ASSERT_TRUE(plain.finish());
  EXPECT_EQ(plain.library()->numberOfShownText("Plain label"), 1400);
  // No label 4711 exists in this library; the number is taken from the end of the shown text
  // itself.
  EXPECT_EQ(plain.library()->numberOfShownText("Could not find label in window library - 4711"), 4711);
  EXPECT_EQ(plain.library()->numberOfShownText("No shell error message"), 0);
  // The definition needs "Record " and then " is locked.", which is two blanks even around an
  // empty insert. The shown text has only one, and a blank cannot serve both parts.
  EXPECT_EQ(plain.library()->numberOfShownText("Record is locked."), std::nullopt);
}

// Statements a loader is given on top of its grammar, read as the built-in ones are.

// alias ID PANEL: one more id of a panel defined before.
bool readAlias(LibraryStatement& s) {
  std::string id, panel;
  if (!s.name("alias id", id) || !s.name("panel id", panel)) return false;
  const LibraryPanel* target = s.library().panelById(panel);
  if (!target) return s.fail("panel " + panel + " is not defined yet");
  // The map leads from an id to a panel number, so the new id finds the same panel object as the
  // old one.
  s.library().panelIds.emplace(id, target->number);
  return true;
}

// columns N, an option of entry fields: here their width.
bool readColumns(LibraryStatement& s) {
  LibraryControl& control = *s.control();
  if (control.type != kTypeEntry) return s.fail("only entry fields have columns");
  return s.number16("columns", control.width);
}

bool refuseHidden(LibraryStatement& s) { return s.fail("no hidden controls in this library"); }

// Added rows belong to this loader alone; a plain LibraryLoader still refuses 'alias' and
// 'columns'. A row is found by context and word together, so 'hidden' in the control context takes
// the place of the standard option.
LibraryLoader extendedLoader() {
  LibraryLoader loader;
  loader.addStatement(LibraryContext::top, "alias", readAlias);
  loader.addStatement(LibraryContext::control, "columns", readColumns);
  loader.addStatement(LibraryContext::control, "hidden", refuseHidden);  // replaces the grammar's row
  return loader;
}

TEST(UiLibraryGrammar, AnAddedStatementIsReadByItsHandlerInItsContext) {
  LibraryLoader loader = extendedLoader();
  ASSERT_TRUE(loader.addFile("g.zui",
                             "panel 1 A \"\"\n  entry 250 \"\" columns 8 disabled\n  mle 252 \"\" at 1 2 30\nend\n"
                             "alias B A\n") &&
              loader.finish())
      << loader.error().text();
  auto library = loader.library();
  EXPECT_EQ(library->panelById("B"), library->panel(1));
  const LibraryControl* entry = library->panel(1)->control(250);
  EXPECT_EQ(entry->width, 8);
  EXPECT_TRUE(entry->disabled) << "the grammar's options still read after an added one";
  EXPECT_EQ(library->panel(1)->control(252)->width, 30);
}

TEST(UiLibraryGrammar, WordsThatNoRowOfTheirContextNamesAreRefusedAsBefore) {
  // Here the whole error text is compared, not a part of it. The rows cross words and contexts:
  // 'columns' is known after a control but not at the top or in a menu, and 'alias' is known at
  // the top but not inside a panel.
  struct Case {
    const char* name;
    bool extended;  // read by a loader with the statements above
    const char* text;
    const char* error;
  } cases[] = {
      {"unknown statement", true, "\nwindow 1\n", "f.zui:2: unknown statement 'window'"},
      {"unknown control kind", true, "panel 1 A \"\"\n  slider 250\nend\n", "f.zui:2: unknown control kind 'slider'"},
      {"unknown option", true, "panel 1 A \"\"\n  entry 250 \"\" size 8\nend\n", "f.zui:2: unexpected 'size'"},
      {"unknown menu statement", true, "menu M\n  columns 3\nend\n",
       "f.zui:2: 'item', 'submenu' or 'end' expected in menu M"},
      {"option word as a statement", true, "columns 8\n", "f.zui:1: unknown statement 'columns'"},
      {"statement word in a panel", true, "panel 1 A \"\"\n  alias B A\nend\n", "f.zui:2: unknown control kind 'alias'"},
      {"added option's own check", true, "panel 1 A \"\"\n  static 250 \"\" columns 8\nend\n",
       "f.zui:2: only entry fields have columns"},
      {"added statement's own check", true, "alias B A\n", "f.zui:1: panel A is not defined yet"},
      {"what the handler leaves unread", true, "panel 1 A \"\"\nend\nalias B A 7\n", "f.zui:3: unexpected '7'"},
      {"replaced option", true, "panel 1 A \"\"\n  entry 250 \"\" hidden\nend\n",
       "f.zui:2: no hidden controls in this library"},
      {"statement of another loader", false, "panel 1 A \"\"\nend\nalias B A\n", "f.zui:3: unknown statement 'alias'"},
      {"option of another loader", false, "panel 1 A \"\"\n  entry 250 \"\" columns 8\nend\n",
       "f.zui:2: unexpected 'columns'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryLoader loader = c.extended ? extendedLoader() : LibraryLoader();
    ASSERT_FALSE(loader.addFile("f.zui", c.text) && loader.finish());
    EXPECT_EQ(loader.error().text(), c.error);
  }
}

using UiLabelText = uitest::UiTest;

TEST_F(UiLabelText, CopiesTheTextOfALabelCutToTheBuffer) {
  char buffer[8];
  // Eight bytes hold seven characters and the closing zero, so "No stored definition" is cut to
  // "No stor".
  EXPECT_TRUE(ZK5_UI_LABEL_TEXT(1650, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "No stor");
  char large[64];
  EXPECT_TRUE(ZK5_UI_LABEL_TEXT(1653, large, sizeof large));
  EXPECT_STREQ(large, "Record %1 is locked by %2.");
  // Filled with x first, so that the empty string found afterwards must have been written by the
  // failed call and is no leftover.
  std::memset(large, 'x', sizeof large);
  EXPECT_FALSE(ZK5_UI_LABEL_TEXT(4711, large, sizeof large));
  EXPECT_STREQ(large, "");
}

}  // namespace
