/*
 * Checks the name, record and list-box row classes that are built on the library string. Names are
 * cut or blank-filled to a fixed width of 32 or 12, and copying such an object drops that text but
 * carries the drive, path or field along. The combined class both inherits from and holds the two
 * simpler ones, so its tests tell the empty base parts from the members. A list-box row keeps its
 * columns in one tab-separated text. Results are compared by counted length, so blanks and zero
 * bytes matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ZK5SHROW.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTPN.hpp"

namespace {

std::string text(const ZK5_String& s) { return std::string(static_cast<const char*>(s), s.length()); }
// Fills first and cuts afterwards, so one expression serves both cases: "AB" at width 4 gets four
// blanks and then loses two of them.
std::string padded(const std::string& s, std::size_t width) { return (s + std::string(width, ' ')).substr(0, width); }
// The length is passed along, so embedded zero bytes survive; it must fit in 16 bits.
ZK5_String bytes(const std::string& s) { return ZK5_String(s.data(), static_cast<uint16_t>(s.size()), ' '); }

// --- Three-part name ---

TEST(ThreePartName, TextIsCutOrFilledToThirtyTwoAndTheDriveSplitOff) {
  const std::string forty = "C:\\" + std::string(37, 'P');
  struct Case {
    std::string entered;
    std::string drive;
    std::string path;
    bool passes;
  };
  // A drive is split off where the second character is a colon: "X:" has one, "C" and ":X" have
  // none. Without a drive the path stays empty too, as for "FILE.DEF". Losing characters to the
  // cut fails the name check unless they are blanks.
  const Case cases[] = {
      {"C:\\DATA\\FILE.DEF", "C:", "\\DATA\\FILE.DEF", true},
      {"FILE.DEF", "", "", true},
      {"X:", "X:", "", true},
      {"C", "", "", true},
      {":X", "", "", true},
      {"", "", "", true},  // 32 blanks pass the national-language check
      {"C:\\A\tB", "C:", "\\A\tB", false},  // a control character is refused
      {forty, "C:", forty.substr(2), false},  // the path keeps everything; the name is too long
      {"FILE.DEF" + std::string(30, ' '), "", "", true},  // only blanks are cut: still the same name
      {std::string(32, 'N'), "", "", true},
      {std::string(33, 'N'), "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered);
    const ZK5_ThreePartName name(bytes(c.entered));
    EXPECT_EQ(text(name.text()), padded(c.entered, 32));
    EXPECT_EQ(text(name.drive()), c.drive);
    EXPECT_EQ(text(name.path()), c.path);
    EXPECT_EQ(name.passesNameCheck(), c.passes);
  }
}

TEST(ThreePartName, ACopyHasAnEmptyText) {
  const ZK5_ThreePartName original(ZK5_String("C:\\DATA\\FILE.DEF"));
  const ZK5_ThreePartName copy(original);
  EXPECT_EQ(copy.text().length(), 0);
  EXPECT_EQ(text(copy.drive()), "C:");
  EXPECT_EQ(text(copy.path()), "\\DATA\\FILE.DEF");
  EXPECT_EQ(text(original.text()), padded("C:\\DATA\\FILE.DEF", 32));

  // A name built from its parts does not join them into a text either, so a caller has to use
  // drive and path.
  const ZK5_ThreePartName parts(ZK5_String("D:"), ZK5_String("\\X"));
  EXPECT_EQ(parts.text().length(), 0);
  EXPECT_EQ(text(parts.drive()), "D:");
  EXPECT_EQ(text(parts.path()), "\\X");
}

TEST(ThreePartName, SetTextAndSetPathFromARecordField) {
  ZK5_ThreePartName name;
  name.setText(ZK5_String("B.DEF"));
  EXPECT_EQ(text(name.text()), padded("B.DEF", 32));
  EXPECT_TRUE(name.passesNameCheck());
  name.setText(ZK5_String(std::string(40, 'L').c_str()));
  EXPECT_FALSE(name.passesNameCheck());
  name.setText(ZK5_String("SHORT"));
  EXPECT_TRUE(name.passesNameCheck());  // a new text clears the old refusal

  // The 32 bytes of the field, zero bytes and all, and nothing beyond.
  unsigned char record[8 + 32];
  std::memset(record, 'x', 8);
  std::memset(record + 8, 0, 32);
  std::memcpy(record + 8, "\\DIR\\FILE", 9);
  name.setPath(record, 8);
  // Nine copied bytes and 23 zero bytes make the full 32: the field is read by its width, not up
  // to the first zero.
  EXPECT_EQ(text(name.path()), std::string("\\DIR\\FILE") + std::string(23, '\0'));
}

// --- Triple-key record ---

TEST(TripleKeyRecord, NameIsCutOrFilledToTwelve) {
  struct Case {
    const char* entered;
    const char* name;
    bool passes;
  };
  // Cutting is no ground for refusal here, unlike in the three-part name: 15 letters are cut to 12
  // and still pass.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKL", true},
      {"AB", "AB          ", true},
      {"", "            ", true},
      {"AB\x01", "AB\x01         ", false},
      {"ABCDEFGHIJKL\x01", "ABCDEFGHIJKL", true},  // only the 12 kept characters are checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered);
    const ZK5_TripleKeyRecord record{ZK5_String(c.entered)};
    EXPECT_EQ(text(record.name()), c.name);
    EXPECT_EQ(record.passesNameCheck(), c.passes);
    // isValid does not follow the name check; it holds for the refused control character as well.
    EXPECT_TRUE(record.isValid());

    ZK5_TripleKeyRecord parsed;
    parsed.parse(ZK5_String(c.entered));
    EXPECT_EQ(text(parsed.name()), c.name);
  }
  // A record that was given no name has length 0, not the twelve blanks of one given an empty
  // text.
  EXPECT_EQ(ZK5_TripleKeyRecord().name().length(), 0);
}

TEST(TripleKeyRecord, ACopyHasAnEmptyNameButTheField) {
  unsigned char block[4 + 12];
  std::memset(block, 0xEE, 4);
  std::memcpy(block + 4, "FIELD\0\0 ABCD", 12);
  ZK5_TripleKeyRecord record(ZK5_String("NAME"));
  EXPECT_EQ(&record.setField(block, 4), &record);
  EXPECT_EQ(text(record.field()), std::string("FIELD\0\0 ABCD", 12));

  const ZK5_TripleKeyRecord copy(record);
  EXPECT_EQ(copy.name().length(), 0);
  EXPECT_EQ(text(copy.field()), std::string("FIELD\0\0 ABCD", 12));
}

// --- Combined name ---

TEST(CombinedName, TextIsTheEnteredFileNameCutOrFilledToThirtyTwo) {
  struct Case {
    std::string entered;
    uint16_t parseError;
  };
  // The prefix "A:\" has 3 characters, so 29 more fill the 32. Three extra blanks are dropped
  // without loss, while ".DEF" makes 36 and loses four characters that matter, which sets the
  // error.
  const Case cases[] = {
      {"C:\\X", 0},
      {"A:\\" + std::string(29, 'F'), 0},                 // exactly 32
      {"A:\\" + std::string(29, 'F') + "   ", 0},         // trailing blanks only
      {"A:\\" + std::string(29, 'F') + ".DEF", 1},        // would reach the device layer cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered);
    const ZK5_CombinedName combined(bytes(c.entered));
    EXPECT_EQ(text(combined.text()), padded(c.entered, 32));
    EXPECT_EQ(combined.parseError(), c.parseError);
    EXPECT_EQ(text(combined.fileName().drive()), c.entered.substr(0, 2));
    // The base parts stay empty; the members carry the entry.
    EXPECT_EQ(combined.ZK5_ThreePartName::text().length(), 0);
    EXPECT_EQ(combined.ZK5_TripleKeyRecord::name().length(), 0);
    EXPECT_EQ(combined.keyRecord().name().length(), 0);
  }
}

TEST(CombinedName, BuiltFromARecordAndANameTakesCopies) {
  unsigned char block[12];
  std::memcpy(block, "FIELD       ", 12);
  ZK5_TripleKeyRecord record(ZK5_String("KEY"));
  record.setField(block, 0);
  const ZK5_ThreePartName name(ZK5_String("C:\\DIR"));

  // Copying empties the name texts, so of the two arguments the drive, path and field arrive in
  // the members.
  const ZK5_CombinedName combined(record, name);
  EXPECT_EQ(combined.text().length(), 0);  // copies of three-part names have no text
  EXPECT_EQ(text(combined.fileName().drive()), "C:");
  EXPECT_EQ(text(combined.fileName().path()), "\\DIR");
  EXPECT_EQ(combined.keyRecord().name().length(), 0);
  EXPECT_EQ(text(combined.keyRecord().field()), "FIELD       ");
  EXPECT_EQ(combined.parseError(), 0);
}

TEST(CombinedName, BothBasesShareOneHookObjectThatAnswersOK) {
  // A new return code picks up errors that are still pending, so these must go before the zero
  // counts below mean anything.
  ZK5_ErrorManager::clear();
  ZK5_CombinedName combined(ZK5_String("C:\\X"));
  ZK5_HookObject& hook = combined;  // unambiguous only when the part is shared
  // The address reached through each base must be the same, which needs virtual inheritance of the
  // hook class.
  EXPECT_EQ(&hook, static_cast<ZK5_HookObject*>(static_cast<ZK5_TripleKeyRecord*>(&combined)));
  EXPECT_EQ(&hook, static_cast<ZK5_HookObject*>(static_cast<ZK5_ThreePartName*>(&combined)));
  EXPECT_EQ(hook.hook1(1).errorCount(), 0u);
  EXPECT_EQ(hook.hook4(0xFFFFFFFFu).errorCount(), 0u);
  EXPECT_EQ(hook.hook8(0).errorCount(), 0u);
  EXPECT_EQ(hook.className().length(), 0);
  EXPECT_EQ(hook.displayName().length(), 0);
}

// --- List-box rows ---

// A row built by appending the given columns.
ZK5_ListBoxRow rowOf(std::initializer_list<const char*> columns) {
  ZK5_ListBoxRow row;
  for (const char* column : columns) row.appendColumn(ZK5_String(column));
  return row;
}

TEST(ListBoxRow, AppendedColumnsReadBackByNumber) {
  struct Case {
    const char* what;
    ZK5_ListBoxRow row;
    std::string text;
    std::vector<std::string> columns;  // columns 0 on, then one that does not exist
  };
  // The row has to remember that a column was appended, because its text alone cannot tell an
  // empty first column from no columns. After an empty column the next one gets a tab in front; in
  // a row without columns it does not.
  const Case cases[] = {
      {"three columns", rowOf({"A", "B", "C"}), "A\tB\tC", {"A", "B", "C", ""}},
      {"an empty column between", rowOf({"A", "", "C"}), "A\t\tC", {"A", "", "C", ""}},
      {"an empty last column", rowOf({"A", ""}), "A\t", {"A", "", ""}},
      {"an empty first column keeps its place", rowOf({"", "B"}), "\tB", {"", "B", ""}},
      {"no columns", rowOf({}), "", {"", ""}},
      {"one wide column", rowOf({"ONE TWO"}), "ONE TWO", {"ONE TWO", ""}},
      {"from a text", ZK5_ListBoxRow("X\tY"), "X\tY", {"X", "Y", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(c.row.text()), c.text);
    for (uint16_t n = 0; n < c.columns.size(); ++n) EXPECT_EQ(text(c.row.column(n)), c.columns[n]) << "column " << n;
    EXPECT_EQ(c.row.column(40).length(), 0);
  }
}

TEST(ListBoxRow, AppendAfterARowTextContinuesIt) {
  ZK5_ListBoxRow row(ZK5_String("X\tY"));
  row.appendColumn(ZK5_String("Z"));
  EXPECT_EQ(text(row.text()), "X\tY\tZ");

  // Setting an empty text also takes the row back to no columns, so the next append puts no tab in
  // front.
  row.setText(ZK5_String());
  row.appendColumn(ZK5_String("FIRST"));
  EXPECT_EQ(text(row.text()), "FIRST");
  EXPECT_EQ(text(ZK5_ListBoxRow(static_cast<const char*>(nullptr)).text()), "");
}

TEST(ListBoxRow, SetColumnReplacesOneColumn) {
  struct Case {
    const char* what;
    std::string before;
    uint16_t column;
    std::string value;
    std::string after;
  };
  // A column is the text between two tabs, so replacing number 1 of three leaves its neighbours as
  // they are. Numbers past the end change nothing and add no columns, but an empty row still has a
  // column 0 to fill.
  const Case cases[] = {
      {"middle", "A\tB\tC", 1, "XY", "A\tXY\tC"},
      {"last", "A\tB\tC", 2, "XY", "A\tB\tXY"},
      {"first", "A\tB\tC", 0, "XY", "XY\tB\tC"},
      {"into an empty column", "A\t\tC", 1, "XY", "A\tXY\tC"},
      {"into an empty last column", "A\t", 1, "B", "A\tB"},
      {"emptied", "A\tB\tC", 1, "", "A\t\tC"},
      {"longer than before", "A\tB", 0, "LONGER", "LONGER\tB"},
      {"beyond the last column", "A\tB\tC", 5, "XY", "A\tB\tC"},
      {"one beyond", "A\tB\tC", 3, "XY", "A\tB\tC"},
      {"column 0 of an empty row", "", 0, "XY", "XY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZK5_ListBoxRow row(bytes(c.before));
    row.setColumn(c.column, bytes(c.value));
    EXPECT_EQ(text(row.text()), c.after);
  }
}

TEST(ListBoxRow, SetColumnWritesTheDecimalTextOfANumber) {
  ZK5_ListBoxRow row(ZK5_String("A\tB\tC"));
  row.setColumn(5, 7);
  EXPECT_EQ(text(row.text()), "A\tB\tC");
  row.setColumn(1, 42);
  EXPECT_EQ(text(row.text()), "A\t42\tC");
  // The casts pick the overload by type: 4000000000 needs the unsigned 32-bit form, and 65535
  // would read as -1 in the signed 16-bit one.
  row.setColumn(0, static_cast<uint32_t>(4000000000u));
  row.setColumn(1, static_cast<int32_t>(-5));
  row.setColumn(2, static_cast<uint16_t>(65535));
  EXPECT_EQ(text(row.text()), "4000000000\t-5\t65535");
  row.setColumn(2, static_cast<int16_t>(-32768));
  EXPECT_EQ(text(row.column(2)), "-32768");
  row.setColumn(1, "TEXT");
  EXPECT_EQ(text(row.column(1)), "TEXT");
}

}  // namespace
