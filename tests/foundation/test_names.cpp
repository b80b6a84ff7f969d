/*
 * Tests two kinds of resource name behind one base class, and a sorted tree keyed by such names.
 * Environment names are held as exactly 17 characters and split at a dot, while device-layer names
 * keep their text at any length and add an identifier and a qualifier. The first tests cover
 * building, assigning and splitting, the middle ones the ordering across both kinds, and the last
 * ones the tree that depends on that ordering. Helper functions turn names into standard strings,
 * so zero bytes and trailing blanks take part in the comparisons.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZK5SHNAM.hpp"
#include "ZK5SHRTR.hpp"

namespace {

// Copies by length instead of up to the first zero byte, so a zero byte left in a name makes an
// expectation fail instead of hiding the rest.
std::string text(const ZK5_String& s) { return std::string(static_cast<const char*>(s), s.length()); }

// The 17-character form of an environment name text.
std::string stored(const std::string& s) { return (s + std::string(17, ' ')).substr(0, 17); }

// Passes the length along, so zero bytes inside the text reach the name. The length is narrowed to
// 16 bits, so texts must stay below 65536 bytes.
ZK5_String bytes(const std::string& s) {
  return ZK5_String(s.data(), static_cast<uint16_t>(s.size()), ' ');
}

// One text with the answers expected from its name. validBase asks for a dot in a usable place,
// while valid only asks for some text, so a name without a dot is valid and still has no base
// name.
struct EnvironmentCase {
  const char* given;
  const char* base;
  const char* node;
  bool validBase;
  bool productPrefix;
  bool valid;
};

TEST(QELResourceName, StoresSeventeenCharactersAndSplitsAtTheFirstDot) {
  const EnvironmentCase cases[] = {
      {"ZK5SHELL.ZK5NODE", "ZK5SHELL", "ZK5NODE", true, true, true},
      {"A.B", "A", "B", true, false, true},
      {"ABCDEFGH.NODE1234", "ABCDEFGH", "NODE1234", true, false, true},
      {"PAYROLL1.NODE12345XYZ", "PAYROLL1", "NODE1234", true, false, true},  // cut to 17
      {"APPL.N.X", "APPL", "N.X", true, false, true},                       // first dot counts
      {".ZK5NODE", "", "", false, false, true},                             // dot at 1
      {"ABCDEFGHI.NODE", "", "", false, false, true},                       // dot at 10
      {"ZK5NODOT", "", "", false, false, true},                             // no dot, prefix alone
      {"ZK5ABCDEFG.NODE", "", "", false, false, true},                      // dot at 11
      {"", "", "", false, false, false},                                    // 17 blanks
  };
  // Counted from 1, the dot must be at 2 to 9, which leaves a base name of one to eight
  // characters: "A.B" has it at 2, "ABCDEFGH.NODE1234" at 9, and 1, 10 and 11 are refused. Without
  // a valid base name both parts read empty, and the product prefix is not recognised either, as
  // "ZK5NODOT" shows.
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.given);
    const ZK5_QELResourceName name{ZK5_String(c.given)};
    EXPECT_EQ(text(name.text()), stored(c.given));
    // Holds for the empty text too, since the blanks that fill it up count as length.
    EXPECT_EQ(name.textLength(), 17);
    EXPECT_EQ(name.hasValidBaseName(), c.validBase);
    EXPECT_EQ(text(name.baseName()), c.base);
    EXPECT_EQ(text(name.nodeName()), c.node);
    EXPECT_EQ(name.hasProductPrefix(), c.productPrefix);
    EXPECT_EQ(name.isValid(), c.valid);
    EXPECT_EQ(name.identifier(), 0u);
    EXPECT_EQ(name.qualifier().length(), 0);
  }
}

TEST(QELResourceName, DefaultNameIsTheOnlyEmptyOne) {
  // A name that was never given a text has length 0. Assigning an empty or null text is different:
  // it stores 17 blanks, and the name is still not valid.
  const ZK5_QELResourceName name;
  EXPECT_EQ(name.textLength(), 0);
  EXPECT_FALSE(name.isValid());
  EXPECT_FALSE(name.hasText());
  const char* characters = name;
  ASSERT_NE(characters, nullptr);
  EXPECT_STREQ(characters, "");

  ZK5_QELResourceName assigned;
  assigned.assign("");
  EXPECT_EQ(text(assigned.text()), std::string(17, ' '));
  // The cast selects the overload for character pointers, as a bare nullptr does not say which one
  // is meant.
  assigned.assign(static_cast<const char*>(nullptr));
  EXPECT_EQ(text(assigned.text()), std::string(17, ' '));
  EXPECT_FALSE(assigned.isValid());
}

TEST(QELResourceName, EveryWayInGivesTheSeventeenCharacterForm) {
  // Twenty characters, so each route has to drop the last three: 8 for the base name, 1 for the
  // dot and 8 left for the node name.
  const std::string twenty = "PAYROLL1.NODE12345XY";
  ZK5_QELResourceName viaString;
  viaString.assign(ZK5_String(twenty.c_str()));
  ZK5_QELResourceName viaText;
  viaText.assign(twenty.c_str());
  const ZK5_QELResourceName fromText(twenty.c_str());
  const ZK5_QELResourceName fromParts(ZK5_String("PAYROLL1"), ZK5_String("NODE12345XY"));
  ZK5_QELResourceName copyAssigned;
  copyAssigned = fromText;
  ZK5_QELResourceName fromDevice;
  // The device-layer name holds all twenty characters; the cut happens when the environment name
  // takes the text over.
  fromDevice = ZK5_PLXMResourceName(twenty.c_str(), 5, "Q");
  // The braces copy each name into the list, so the copy constructor has to keep the stored form
  // as well.
  for (const ZK5_QELResourceName& name : {viaString, viaText, fromText, fromParts, copyAssigned, fromDevice}) {
    EXPECT_EQ(text(name.text()), "PAYROLL1.NODE1234");
  }
  // The parts are joined unchanged, blanks included.
  EXPECT_EQ(text(ZK5_QELResourceName(ZK5_String("AB "), ZK5_String(" N")).text()), stored("AB . N"));
}

// A name that already holds a text takes another in place: whatever either held before, the result
// is the new text's seventeen-character form, and the source is left as it was.
TEST(QELResourceName, ANamedNameTakesEveryKindOfTextInItsStoredForm) {
  struct Source {
    const char* what;
    std::function<void(ZK5_QELResourceName&)> assign;
    std::string expected;
  };
  // The sources are built once and used in all three rounds below. A source changed by an
  // assignment would spoil later rounds and fail the checks after the loops.
  const ZK5_QELResourceName empty;
  const ZK5_QELResourceName full("ABCDEFGH.IJKLMNOP");
  const ZK5_PLXMResourceName device("A DEVICE NAME OF TWENTY SIX", 1, "Q");
  const std::vector<Source> sources = {
      {"the empty name", [&](ZK5_QELResourceName& n) { n = empty; }, std::string(17, ' ')},
      {"a full name", [&](ZK5_QELResourceName& n) { n = full; }, "ABCDEFGH.IJKLMNOP"},
      {"a device name", [&](ZK5_QELResourceName& n) { n = static_cast<const ZK5_ResourceName&>(device); },
       "A DEVICE NAME OF "},
      {"a short string", [](ZK5_QELResourceName& n) { n.assign(ZK5_String("AB.C")); }, stored("AB.C")},
      {"a string of 17", [](ZK5_QELResourceName& n) { n.assign(ZK5_String("QRSTUVWX.YZ012345")); },
       "QRSTUVWX.YZ012345"},
      {"a long string", [](ZK5_QELResourceName& n) { n.assign(ZK5_String("LONGNAME.NODE67890")); },
       "LONGNAME.NODE6789"},
      {"a short text", [](ZK5_QELResourceName& n) { n.assign("X.Y"); }, stored("X.Y")},
      {"a text of 17", [](ZK5_QELResourceName& n) { n.assign("ZYXWVUTS.RQPONMLK"); }, "ZYXWVUTS.RQPONMLK"},
  };
  for (const char* before : {"", "OLD.NODE", "OLDNAMES.OLDNODES"}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(source.what) + " into \"" + before + "\"");
      ZK5_QELResourceName name;
      // Skipped for the empty entry so that the name stays in its default state of length 0;
      // assigning "" would already have given it 17 blanks.
      if (*before != 0) name.assign(before);
      source.assign(name);
      EXPECT_EQ(text(name.text()), source.expected);
    }
  }
  EXPECT_EQ(empty.textLength(), 0);
  EXPECT_EQ(text(full.text()), "ABCDEFGH.IJKLMNOP");
  // A name given itself keeps its text.
  ZK5_QELResourceName self("SELF.NODE");
  const ZK5_QELResourceName& same = self;
  self = same;
  EXPECT_EQ(text(self.text()), stored("SELF.NODE"));
}

TEST(QELResourceName, ReadsNoFurtherThanSeventeenCharactersOfAText) {
  // No zero byte anywhere: only the 17 characters that are kept may be read.
  char unterminated[17];
  // The array is exactly as long as the stored form, so looking for an end mark at an eighteenth
  // character would read past it.
  std::memset(unterminated, 'A', sizeof unterminated);
  unterminated[4] = '.';
  ZK5_QELResourceName name;
  name.assign(unterminated);
  EXPECT_EQ(text(name.text()), "AAAA.AAAAAAAAAAAA");
  // The constructor is checked apart from assign, as it could measure the text in its own way.
  const ZK5_QELResourceName built(unterminated);
  EXPECT_EQ(text(built.text()), "AAAA.AAAAAAAAAAAA");
}

TEST(QELResourceName, SetBaseNameAndSetNodeNameRebuildTheText) {
  struct Case {
    const char* before;
    bool setBase;
    const char* part;
    const char* after;
  };
  const Case cases[] = {
      {"APPL.NODE1", false, "NODE2", "APPL.NODE2"},
      {"APPL.NODE1", true, "XY", "XY.NODE1"},
      {"APPL.NODE1", true, "LONGBASE", "LONGBASE.NODE1"},
      {"APPL.NODE1", false, "NODE123456789", "APPL.NODE12345678"},  // cut to 17
      {"NODOT", false, "N", ".N"},                                 // no base name reads empty
      {"NODOT", true, "B", "B."},                                  // nor does the node name
  };
  // Changing one part reads the other from the current text, joins both with a dot and stores the
  // result in 17 characters. "APPL." plus the 13 characters of "NODE123456789" makes 18, so the
  // final 9 is lost. "NODOT" has no readable parts, so its old text vanishes altogether and only
  // the new part and the dot remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + (c.setBase ? " base " : " node ") + c.part);
    ZK5_QELResourceName name(c.before);
    if (c.setBase) {
      name.setBaseName(ZK5_String(c.part));
    } else {
      name.setNodeName(ZK5_String(c.part));
    }
    EXPECT_EQ(text(name.text()), stored(c.after));
  }
}

TEST(QELResourceName, BuiltFromTheBaseNameAndNodeNameFieldsOfARecord) {
  // A record with the 8-byte base-name field at 4 and the 64-byte node-name field at 16, padded
  // with zero bytes and blanks the way stored records are.
  unsigned char record[4 + 8 + 4 + 64 + 4];
  // The filler lies between and behind the fields, so a read past a field's width brings 0xEE
  // bytes into the name.
  std::memset(record, 0xEE, sizeof record);
  // Fills the whole field with the pad byte first and then lays the value over its start. The
  // value must not be longer than the width, or it runs into the bytes behind the field.
  auto put = [&record](std::size_t offset, std::size_t width, const std::string& value, char pad) {
    std::memset(record + offset, pad, width);
    std::memcpy(record + offset, value.data(), value.size());
  };

  put(4, 8, "PAYROLL", '\0');
  put(16, 64, "ZK5NODE", ' ');
  // The zero byte after PAYROLL is stripped before the parts are joined: 7 + 1 + 7 = 15
  // characters, then two blanks up to 17.
  EXPECT_EQ(text(ZK5_QELResourceName(record, 4, 16).text()), "PAYROLL.ZK5NODE  ");

  put(4, 8, "ABCDEFGH", '\0');  // the whole field, no pad
  put(16, 64, "N  ", '\0');     // blanks, then zero bytes
  const ZK5_QELResourceName full(record, 4, 16);
  EXPECT_EQ(text(full.text()), stored("ABCDEFGH.N"));
  EXPECT_EQ(text(full.nodeName()), "N");

  put(16, 64, std::string(64, 'X'), ' ');  // a full node field is cut with the name
  // Base name and dot take 9 of the 17 characters, so 8 of the 64 X remain.
  EXPECT_EQ(text(ZK5_QELResourceName(record, 4, 16).text()), "ABCDEFGH.XXXXXXXX");

  put(4, 8, "", '\0');
  put(16, 64, "", '\0');
  const ZK5_QELResourceName blank(record, 4, 16);
  // Two blank fields still produce the dot. It stands at position 1, so the name has text but no
  // valid base name.
  EXPECT_EQ(text(blank.text()), stored("."));
  EXPECT_FALSE(blank.hasValidBaseName());
}

TEST(QELResourceName, NodeNameStripsZeroBytesAndBlanks) {
  // The 11 bytes are filled up to 17 with blanks, so the node name ends in zero bytes followed by
  // blanks, and the stripping has to take off both.
  const ZK5_QELResourceName name(bytes(std::string("APPL.NOD\0\0 ", 11)));
  EXPECT_EQ(text(name.nodeName()), "NOD");
}

TEST(PLXMResourceName, KeepsItsTextIdentifierAndQualifier) {
  const std::string twenty = "ZK5CONNECTION.DEVICE";
  const ZK5_PLXMResourceName name(twenty.c_str(), 0x12345678u, "QUAL");
  EXPECT_EQ(text(name.text()), twenty);
  EXPECT_EQ(name.textLength(), 20);
  EXPECT_EQ(name.identifier(), 0x12345678u);
  EXPECT_EQ(text(name.qualifier()), "QUAL");
  EXPECT_EQ(text(name.nameText()), twenty);
  // The dot is at position 14, which an environment name would refuse. Here the base name counts
  // as valid in spite of that, although both parts read empty, and the prefix is recognised from
  // the text alone.
  EXPECT_TRUE(name.hasValidBaseName());
  EXPECT_EQ(name.baseName().length(), 0);
  EXPECT_EQ(name.nodeName().length(), 0);
  EXPECT_TRUE(name.hasProductPrefix());
  EXPECT_TRUE(name.isPLXMName());
  EXPECT_FALSE(name.isQELName());

  // Null is accepted for the text and for the qualifier, and each reads back as empty.
  const ZK5_PLXMResourceName empty(static_cast<const char*>(nullptr), 0, nullptr);
  EXPECT_EQ(empty.textLength(), 0);
  EXPECT_EQ(empty.qualifier().length(), 0);
  EXPECT_FALSE(empty.hasText());
  EXPECT_TRUE(empty.isValid());  // a device-layer name always has a valid base name

  // The prefix needs all three characters at the very start: two are too few, and a leading blank
  // shifts them out of place.
  EXPECT_FALSE(ZK5_PLXMResourceName("ZK", 0, "").hasProductPrefix());
  EXPECT_FALSE(ZK5_PLXMResourceName(" ZK5", 0, "").hasProductPrefix());
  // Blanks and zero bytes alone do not count as text, whatever their number.
  EXPECT_FALSE(ZK5_PLXMResourceName(bytes(std::string("  \0\0", 4))).hasText());
}

// What an assignment carries over depends on the classes of both sides: a name of the same class
// brings everything, other routes leave the qualifier alone. The targets start with the qualifier
// KEEP so that the difference shows.
TEST(PLXMResourceName, SettersAndAssignmentFromEitherKind) {
  ZK5_PLXMResourceName name("DEV1", 7, "Q1");
  name.setText("DEV2");
  name.setQualifier(ZK5_String("Q2"));
  name.setIdentifier(9);
  EXPECT_EQ(text(name.text()), "DEV2");
  EXPECT_EQ(text(name.qualifier()), "Q2");
  EXPECT_EQ(name.identifier(), 9u);

  // Of the same class: all three.
  ZK5_PLXMResourceName copy("X", 1, "KEEP");
  copy = name;
  EXPECT_EQ(text(copy.text()), "DEV2");
  EXPECT_EQ(copy.identifier(), 9u);
  EXPECT_EQ(text(copy.qualifier()), "Q2");

  // Of an environment name: its 17-character text, identifier 0, the qualifier stays.
  ZK5_PLXMResourceName fromEnvironment("X", 1, "KEEP");
  fromEnvironment = ZK5_QELResourceName("A.N");
  EXPECT_EQ(text(fromEnvironment.text()), stored("A.N"));
  EXPECT_EQ(fromEnvironment.identifier(), 0u);
  EXPECT_EQ(text(fromEnvironment.qualifier()), "KEEP");

  // Through the base: text and identifier, the qualifier stays.
  ZK5_PLXMResourceName target("X", 1, "KEEP");
  ZK5_ResourceName& asBase = target;
  const ZK5_ResourceName& source = name;
  asBase = source;
  EXPECT_EQ(text(target.text()), "DEV2");
  EXPECT_EQ(target.identifier(), 9u);
  EXPECT_EQ(text(target.qualifier()), "KEEP");

  // assign keeps the text as it is, however long.
  ZK5_ResourceName& assigned = target;
  // All 28 characters stay, where an environment name would keep 17.
  assigned.assign("A TEXT LONGER THAN SEVENTEEN");
  EXPECT_EQ(text(target.text()), "A TEXT LONGER THAN SEVENTEEN");
  assigned.assign(ZK5_String("B"));
  EXPECT_EQ(text(target.text()), "B");
}

TEST(ResourceName, OwnerDeletesANameThroughTheBase) {
  // Resources own their name through the base; the strings of either kind must go with it.
  std::vector<std::unique_ptr<ZK5_ResourceName>> owned;
  owned.push_back(std::make_unique<ZK5_PLXMResourceName>("CONNECTION1", 3, "QUALIFIER TEXT"));
  owned.push_back(std::make_unique<ZK5_QELResourceName>("PAYROLL.ZK5NODE"));
  EXPECT_TRUE(owned[0]->isPLXMName());
  EXPECT_TRUE(owned[1]->isQELName());
  // Deletes both kinds through base pointers, so the base needs a virtual destructor for the
  // derived strings to be released. No expectation follows, as a leak only shows in a run with a
  // memory checker.
  owned.clear();
}

TEST(ResourceName, EmptyNamesOfBothKinds) {
  EXPECT_EQ(ZK5_emptyQELResourceName().textLength(), 0);
  EXPECT_TRUE(ZK5_emptyQELResourceName().isQELName());
  EXPECT_EQ(ZK5_emptyPLXMResourceName().textLength(), 0);
  EXPECT_EQ(ZK5_emptyPLXMResourceName().identifier(), 0u);
  // Each call returns the same shared object, so callers may hold on to the reference.
  EXPECT_EQ(&ZK5_emptyQELResourceName(), &ZK5_emptyQELResourceName());
}

enum class Relation { Equal, Less, Greater };

// Holds its names by pointer because either side can be of either kind. That makes a case movable
// but not copyable, which is why the table is filled with push_back and not from a braced list.
struct ComparisonCase {
  const char* what;
  std::unique_ptr<ZK5_ResourceName> a;
  std::unique_ptr<ZK5_ResourceName> b;
  Relation relation;
};

std::unique_ptr<ZK5_ResourceName> qel(const char* t) { return std::make_unique<ZK5_QELResourceName>(t); }
// Goes through bytes, so a text with zero bytes inside arrives whole; the default identifier and
// qualifier suit cases where they play no part.
std::unique_ptr<ZK5_ResourceName> plxm(const std::string& t, uint32_t id = 0, const char* q = "") {
  return std::make_unique<ZK5_PLXMResourceName>(bytes(t), id, ZK5_String(q));
}

TEST(ResourceName, ComparisonTable) {
  std::vector<ComparisonCase> cases;
  cases.push_back({"same environment name", qel("A.N"), qel("A.N"), Relation::Equal});
  // Fourteen blanks bring the second text to 17 characters, so XYZ is cut off and both stored
  // forms match.
  cases.push_back({"stored forms are equal", qel("A.N"), qel("A.N              XYZ"), Relation::Equal});
  cases.push_back({"environment first on equal text", qel("A.N"), plxm(stored("A.N")), Relation::Less});
  cases.push_back({"device layer after on equal text", plxm(stored("A.N")), qel("A.N"), Relation::Greater});
  cases.push_back({"identifier and qualifier ignored", plxm("DEV", 1, "Q1"), plxm("DEV", 2, "Q2"), Relation::Equal});
  cases.push_back({"text decides before kind", plxm("AAA"), qel("B.N"), Relation::Less});
  cases.push_back({"text decides before kind", qel("A.N"), plxm("B"), Relation::Less});
  // The device text has 3 characters and the environment text has the same 3 followed by 14
  // blanks; the shorter run sorts first.
  cases.push_back({"unblanked device text is shorter", plxm("A.N"), qel("A.N"), Relation::Less});
  // As unsigned bytes z is 122 and 0xE9 is 233. Signed characters would make the second one -23
  // and turn the order round.
  cases.push_back({"bytes compare unsigned", plxm("z"), plxm("\xE9"), Relation::Less});
  cases.push_back({"zero bytes count", plxm(std::string("A\0B", 3)), plxm("A"), Relation::Greater});
  cases.push_back({"empty before all", plxm(""), qel(""), Relation::Less});
  cases.push_back({"empty device names", plxm(""), plxm("", 4, "Q"), Relation::Equal});
  // Both texts are empty, so the kind decides and the environment name comes first.
  cases.push_back({"default environment name", std::make_unique<ZK5_QELResourceName>(), plxm(""), Relation::Less});
  for (const ComparisonCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ZK5_ResourceName& a = *c.a;
    const ZK5_ResourceName& b = *c.b;
    // All three operators are asked in every case, so the two relations that do not hold are
    // checked to be false as well.
    EXPECT_EQ(a == b, c.relation == Relation::Equal);
    EXPECT_EQ(a < b, c.relation == Relation::Less);
    EXPECT_EQ(a > b, c.relation == Relation::Greater);
  }
}

// Over a set of names of both kinds, with equal texts across kinds and equal device-layer texts
// with different identifiers: exactly one relation holds for each pair, < and > mirror each
// other, and the order is the one of (text, environment before device layer).
TEST(ResourceName, ExactlyOneRelationHoldsForEveryPair) {
  std::vector<std::unique_ptr<ZK5_ResourceName>> names;
  names.push_back(std::make_unique<ZK5_QELResourceName>());
  // Each text appears once as an environment name and three times in the device layer: twice
  // blank-filled with different identifiers, once as written. ABCDEFGH.NODE1234 already has 17
  // characters, so there the three device names are equal.
  for (const char* t : {"A.N", "A.M", "B.N", "ZK5SHELL.ZK5NODE", "NODOT", ".X", "ABCDEFGH.NODE1234"}) {
    names.push_back(qel(t));
    names.push_back(plxm(stored(t), 1, "Q1"));
    names.push_back(plxm(stored(t), 2, "Q2"));
    names.push_back(plxm(t));
  }
  names.push_back(plxm(""));
  names.push_back(plxm("\xFF"));

  // std::string compares its characters as unsigned bytes, the shorter of two equal runs first.
  auto rank = [](const ZK5_ResourceName& n) { return std::make_pair(text(n.text()), n.isQELName() ? 0 : 1); };
  for (const auto& x : names) {
    for (const auto& y : names) {
      const ZK5_ResourceName& a = *x;
      const ZK5_ResourceName& b = *y;
      SCOPED_TRACE(text(a.text()) + (a.isQELName() ? " (env) vs " : " (dev) vs ") + text(b.text()) +
                   (b.isQELName() ? " (env)" : " (dev)"));
      // A sum of 0 would mean a pair without an order, 2 or 3 a contradiction; either would break
      // a sorted tree. Each name also meets itself, where equality has to be the one that holds.
      const int holding = (a == b ? 1 : 0) + (a < b ? 1 : 0) + (a > b ? 1 : 0);
      ASSERT_EQ(holding, 1);
      ASSERT_EQ(a < b, b > a);
      ASSERT_EQ(a == b, b == a);
      ASSERT_EQ(a < b, rank(a) < rank(b));
      ASSERT_EQ(a == b, rank(a) == rank(b));
    }
  }
}


// --- Resource tree ---

// An element as the trees see a resource: it owns its name through the base and is equal to
// another when their names are.
struct Named {
  explicit Named(std::unique_ptr<ZK5_ResourceName> n) : name(std::move(n)) {}
  ZK5_ResourceName& getName() { return *name; }
  friend bool operator==(const Named& a, const Named& b) { return *a.name == *b.name; }
  std::unique_ptr<ZK5_ResourceName> name;
};

using Tree = ZK5_NamedTree<Named>;

// Puts the kind in front, so names with equal text but different kinds get different labels.
// Sorting labels would place dev before env, which is not the order of the names.
std::string label(const ZK5_ResourceName& n) { return (n.isQELName() ? "env:" : "dev:") + text(n.text()); }

std::vector<std::string> walk(Tree& tree) {
  std::vector<std::string> labels;
  // An empty tree has no current element to read, hence the early return. Otherwise first has
  // already placed the cursor, so the loop reads before it moves on. The walk leaves the tree's
  // cursor in another place.
  if (!tree.first()) return labels;
  do {
    Named* element = nullptr;
    tree.current(element);
    labels.push_back(label(element->getName()));
  } while (tree.next());
  return labels;
}

TEST(ResourceTree, HoldsNamesOfBothKindsInOneOrder) {
  Named b{qel("B.N")}, bDevice{plxm(stored("B.N"), 7, "Q")}, a{plxm("A")}, aEnv{qel("A.N")}, z{plxm("ZZZ")},
      shell{qel("ZK5SHELL.ZK5NODE")}, empty{plxm("")};
  Tree tree;
  // The elements are declared before the tree and so outlive it, as the tree is given only their
  // addresses.
  for (Named* element : {&b, &bDevice, &a, &aEnv, &z, &shell, &empty}) ASSERT_TRUE(tree.insert(element));
  // "A" precedes the blank-filled "A.N" because it is shorter, the two B.N entries are split by
  // kind, and ZK5SHELL precedes ZZZ because K is below Z.
  EXPECT_EQ(walk(tree), (std::vector<std::string>{"dev:", "dev:A", "env:" + stored("A.N"), "env:" + stored("B.N"),
                                                  "dev:" + stored("B.N"), "env:" + stored("ZK5SHELL.ZK5NODE"),
                                                  "dev:ZZZ"}));

  // A device-layer name that differs only in identifier and qualifier is the same key.
  Named again{plxm(stored("B.N"), 8, "OTHER")};
  // A refused insertion must leave the tree as it was, which the count of 7 confirms after both
  // attempts.
  EXPECT_FALSE(tree.insert(&again));
  EXPECT_EQ(tree.status(), Tree::kDuplicate);
  Named sameEnv{qel("A.N")};
  EXPECT_FALSE(tree.insert(&sameEnv));
  EXPECT_EQ(tree.count(), 7u);
}

TEST(ResourceTree, FindsAndRemovesByNameAndKind) {
  Named env{qel("PAYROLL.NODE1")}, device{plxm(stored("PAYROLL.NODE1"), 1, "Q")}, other{qel("OTHER.NODE1")};
  Tree tree;
  for (Named* element : {&env, &device, &other}) tree.insert(element);

  Named* found = nullptr;
  ASSERT_TRUE(tree.findKey(ZK5_QELResourceName("PAYROLL.NODE1")));
  tree.current(found);
  EXPECT_EQ(found, &env);
  // Identifier 99 and qualifier X match no element, yet the search succeeds because only text and
  // kind form the key.
  ASSERT_TRUE(tree.findKey(ZK5_PLXMResourceName(ZK5_String(stored("PAYROLL.NODE1").c_str()), 99, ZK5_String("X"))));
  tree.current(found);
  EXPECT_EQ(found, &device);
  EXPECT_FALSE(tree.findKey(ZK5_PLXMResourceName("PAYROLL.NODE1")));  // not blank-filled: another text
  EXPECT_EQ(tree.status(), Tree::kNotFound);

  // The device-layer element with the same text has to survive this removal, so the kind must
  // count when removing too.
  ASSERT_TRUE(tree.remove(&env));
  EXPECT_FALSE(tree.findKey(ZK5_QELResourceName("PAYROLL.NODE1")));
  EXPECT_TRUE(tree.findKey(device.getName()));
  EXPECT_EQ(walk(tree), (std::vector<std::string>{"env:" + stored("OTHER.NODE1"), "dev:" + stored("PAYROLL.NODE1")}));
  ASSERT_TRUE(tree.remove(&device));
  ASSERT_TRUE(tree.remove(&other));
  EXPECT_TRUE(tree.isEmpty());
}

// Random insertions and removals of names of both kinds, beside a std::set of the same keys.
TEST(ResourceTree, AgreesWithAStandardSetUnderRandomOperations) {
  // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
  std::mt19937 random(1234);
  std::vector<std::unique_ptr<Named>> pool;
  for (int i = 0; i < 300; ++i) {
    // There are 120 * 3 = 360 possible texts, few enough for several pool entries to share a key.
    // Those entries exercise the refusal of duplicates.
    const std::string t = "R" + std::to_string(random() % 120) + ".N" + std::to_string(random() % 3);
    if (random() % 2 == 0) {
      pool.push_back(std::make_unique<Named>(qel(t.c_str())));
    } else {
      pool.push_back(std::make_unique<Named>(plxm(random() % 2 == 0 ? stored(t) : t, static_cast<uint32_t>(i))));
    }
  }
  Tree tree;
  std::set<std::string> keys;  // label order is not name order; the set only tells membership
  for (int round = 0; round < 2000; ++round) {
    Named* element = pool[random() % pool.size()].get();
    const std::string key = label(element->getName());
    // About two rounds in three insert and the rest remove, so the tree grows while removals keep
    // reshaping it.
    if (random() % 3 != 0) {
      // Both containers get the same request and must agree on whether the key was new.
      EXPECT_EQ(tree.insert(element), keys.insert(key).second) << key;
    } else if (keys.erase(key) != 0) {
      Named* present = element;  // the tree may hold another element of the same name
      ASSERT_TRUE(tree.find(present)) << key;
      EXPECT_TRUE(tree.remove(present)) << key;
    } else {
      // The set did not hold the key, so the tree must refuse as well.
      EXPECT_FALSE(tree.remove(element)) << key;
    }
  }
  // Every key once, in the order of the names.
  std::vector<std::string> order = walk(tree);
  // The sizes are compared first because the set built on the next line would swallow a key that
  // the walk returned twice.
  EXPECT_EQ(order.size(), keys.size());
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), keys);
  std::vector<Named*> elements;
  tree.forEach([&elements](Named** slot) {
    elements.push_back(*slot);
    return true;
  });
  // Strictly rising neighbours are enough to prove the whole sequence sorted and free of
  // duplicates. The names themselves are compared here, not their labels.
  for (std::size_t i = 1; i < elements.size(); ++i) EXPECT_TRUE(elements[i - 1]->getName() < elements[i]->getName());
}

}  // namespace
