// Include criteria: which resources a folder window shows, their clones and their node list.
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;
using coretest::TestNode;

// One row of the table below. An empty setUp leaves the criteria and the resource as they were
// built, so such a row tests the defaults.
struct MatchCase {
  const char* what;
  const char* name;
  std::function<void(ZK5_IncludeCriteria&, KindResource&)> setUp;
  bool accepted;
};

// Criteria are tested without a window or a shell: two nodes are enough, one for the criteria's
// own node and one that must not match.
class Criteria : public ::testing::Test {
 protected:
  ~Criteria() noexcept override = default;  // members may raise as they end
  // The error list and the node source are static, so they outlive the fixture. Left-over errors
  // would spoil the counts of the next test, and a source still set could answer a node that has
  // ended with its fixture.
  void TearDown() override {
    ZK5_ErrorManager::clear();
    ZK5_setCurrentNodeSource(nullptr);
  }
  TestNode node{"TESTNODE"};
  TestNode other{"OTHER"};
};

TEST_F(Criteria, MatchesTheNamePatternScopeProcessorCardAndFirstNode) {
  // Refusing SPAYROLL for PA* shows that the pattern starts at the first letter of the name. P*L
  // accepts PXQ.TESTNODE, which has no L, so what follows the star is not compared. A?C needs the
  // same length: ABC passes, ABCD does not. With card 4 chosen, a type 1 resource passes on card 4
  // and fails on card 5, while type 3 passes even on card 9.
  const std::vector<MatchCase> cases = {
      {"a new criteria", "PAYROLL.TESTNODE", nullptr, true},
      {"processor type 1 under choice 0", "PAYROLL.TESTNODE", [](auto&, auto& r) { r.processor = 1; }, false},
      {"processor type 2 under choice 0", "PAYROLL.TESTNODE", [](auto&, auto& r) { r.processor = 2; }, true},
      {"processor type 3 passes any flags", "PAYROLL.TESTNODE",
       [](auto& c, auto& r) { c.setProcessorChoice(1); c.setCardNumber(4); r.processor = 3; r.card = 9; }, true},
      {"card chosen, resource on it", "PAYROLL.TESTNODE",
       [](auto& c, auto& r) { c.setProcessorChoice(1); c.setCardNumber(4); r.processor = 1; r.card = 4; }, true},
      {"card chosen, resource on another card", "PAYROLL.TESTNODE",
       [](auto& c, auto& r) { c.setProcessorChoice(1); c.setCardNumber(4); r.processor = 1; r.card = 5; }, false},
      {"card chosen, resource on the node", "PAYROLL.TESTNODE", [](auto& c, auto&) { c.setProcessorChoice(1); }, false},
      {"two letters and star", "PAYROLL.TESTNODE", [](auto& c, auto&) { c.setNamePattern(ZK5_String("PA*")); }, true},
      {"two letters further on", "SPAYROLL.TESTNODE", [](auto& c, auto&) { c.setNamePattern(ZK5_String("PA*")); }, false},
      {"question mark, same length", "ABC", [](auto& c, auto&) { c.setNamePattern(ZK5_String("A?C")); }, true},
      {"question mark, longer name", "ABCD", [](auto& c, auto&) { c.setNamePattern(ZK5_String("A?C")); }, false},
      {"letter star letter", "PXQ.TESTNODE", [](auto& c, auto&) { c.setNamePattern(ZK5_String("P*L")); }, true},
      {"blank pattern", "ANY.TESTNODE", [](auto& c, auto&) { c.setNamePattern(ZK5_String("   ")); }, true},
      {"system names only: the shell's own", "ZK5SHELL.ZK5NODE", [](auto& c, auto&) { c.setIncludeOtherNames(0); }, true},
      {"system names only: another name", "PAYROLL.TESTNODE", [](auto& c, auto&) { c.setIncludeOtherNames(0); }, false},
      {"neither scope", "ZK5SHELL.ZK5NODE",
       [](auto& c, auto&) { c.setIncludeOtherNames(0); c.setIncludeSystemNames(0); }, false},
  };
  for (const MatchCase& each : cases) {
    // Criteria and resource are new for each row, so the flags set by one row cannot carry over
    // into the next.
    ZK5_ApplicationIncludeCriteria criteria(&node);
    KindResource resource(&node, each.name);
    if (each.setUp) each.setUp(criteria, resource);
    EXPECT_EQ(criteria.matches(resource), each.accepted) << each.what;
  }
}

TEST_F(Criteria, OnlyTheFirstNodeCountsAndEachKindAdmitsItsTypes) {
  ZK5_ApplicationIncludeCriteria two(&node);
  // Goes to the end first so that the second node lands behind the first one. The two checks below
  // depend on that order, since the first entry decides.
  two.nodeList().toLast();
  (void)two.nodeList().append(&other);
  KindResource onFirst(&node, "A.TESTNODE"), onSecond(&other, "A.OTHER");
  EXPECT_TRUE(two.matches(onFirst));
  EXPECT_FALSE(two.matches(onSecond)) << "a resource of the second node is refused";

  // plxm other than 0 turns the resource into a device-layer one before matching. The pointer
  // answered by make belongs to the caller.
  struct KindCase {
    const char* what;
    std::function<ZK5_IncludeCriteria*()> make;
    uint16_t type;
    uint16_t plxm;
    bool accepted;
  };
  // The default constructor has no current node source to ask in this test, so the node is
  // appended by hand. Without it the resource's node could not match and the type check would
  // prove nothing.
  auto data = [this](uint16_t tables) {
    auto* c = new ZK5_DataIncludeCriteria();
    (void)c->nodeList().append(&node);
    c->includeTables = tables;
    return c;
  };
  auto device = [this](uint16_t plxm) {
    auto* c = new ZK5_DeviceIncludeCriteria();
    (void)c->nodeList().append(&node);
    c->includePLXMResources = plxm;
    return c;
  };
  auto editor = [this] {
    auto* c = new ZK5_QELResourceEditorIncludeCriteria();
    (void)c->nodeList().append(&node);
    return c;
  };
  // Rows come in pairs where a flag matters. Without tables, type 5 is refused while types 14 and
  // 6 still pass. The device-layer resource has type 0 in both of its rows, so only
  // includePLXMResources, 1 or 0, decides between them.
  const std::vector<KindCase> kinds = {
      {"application: application", [this] { return new ZK5_ApplicationIncludeCriteria(&node); }, 3, 0, true},
      {"application: table", [this] { return new ZK5_ApplicationIncludeCriteria(&node); }, 5, 0, false},
      {"data without tables: table", [&] { return data(0); }, 5, 0, false},
      {"data without tables: database", [&] { return data(0); }, 14, 0, true},
      {"data without tables: queue", [&] { return data(0); }, 6, 0, true},
      {"device: printer", [&] { return device(1); }, 7, 0, true},
      {"device: line", [&] { return device(1); }, 1, 0, true},
      {"device: device-layer resource", [&] { return device(1); }, 0, 1, true},
      {"device without device layer: device-layer resource", [&] { return device(0); }, 0, 1, false},
      {"editor: alias", editor, 9, 0, true},
      {"editor: user interface", editor, 15, 0, true},
      {"editor: application", editor, 3, 0, false},
      {"node: anything", [] { return new ZK5_NodeIncludeCriteria(); }, 3, 0, false},
  };
  for (const KindCase& each : kinds) {
    std::unique_ptr<ZK5_IncludeCriteria> criteria(each.make());
    KindResource resource(&node, "R.TESTNODE", each.type);
    if (each.plxm != 0) {
      // Clearing qel makes the resource device-layer only; with both set, the row would not show
      // which of the two let it in.
      resource.qel = 0;
      resource.plxm = 1;
    }
    EXPECT_EQ(criteria->matches(resource), each.accepted) << each.what;
  }
}

TEST_F(Criteria, AResourceOfNeitherKindIsRefusedWithAnInternalError) {
  ZK5_ApplicationIncludeCriteria criteria(&node);
  KindResource odd(&node, "ODD.TESTNODE");
  // With qel cleared and plxm left as built, the resource belongs to neither kind. matches()
  // answers false and also leaves an error, so a caller can tell this from an ordinary refusal.
  odd.qel = 0;
  EXPECT_FALSE(criteria.matches(odd));
  // Asserted, because the next lines use the first error without a null check.
  ASSERT_EQ(ZK5_ErrorManager::list().count(), 1u);
  EXPECT_EQ(ZK5_ErrorManager::list().first()->messageNumber(), 40000);
  EXPECT_STREQ(static_cast<const char*>(ZK5_ErrorManager::list().first()->fileName()), "ZK5SHINC");
}

ZK5_String targetOf(ZK5_Resource& alias) { return ZK5_String(alias.auxText3()); }
// Its address is what counts: Alias answers it as its class id and the test registers the same
// address with setAliasKind.
ZK5_ClassIdentity aliasIdentity{"alias for the name kind"};

// A type 9 resource whose target is handed out by reference, so the text is kept in the object
// itself.
class Alias : public KindResource {
 public:
  Alias(ZK5_ResourceOwner* node, const char* name, const char* target) : KindResource(node, name, 9), target_(target) {}
  ZK5_ClassId classId() const override { return &aliasIdentity; }
  const ZK5_String& auxText3() override { return target_; }

 private:
  ZK5_String target_;
};

TEST_F(Criteria, TheNameKindTakesAliasesOfExactlyItsTarget) {
  // The registration is static and must be undone at the end of the test, or later tests would
  // still find this alias kind.
  ZK5_NameIncludeCriteria::setAliasKind(&aliasIdentity, &targetOf);
  ZK5_NameIncludeCriteria criteria;
  criteria.targetName = ZK5_String("PAYROLL.TESTNODE");
  Alias exact(&node, "AL1.TESTNODE", "PAYROLL.TESTNODE"), caseOnly(&node, "AL2.TESTNODE", "payroll.TESTNODE");
  // Bears exactly the target's name, so its refusal shows that the resource's target is compared,
  // and not its own name.
  KindResource table(&node, "PAYROLL.TESTNODE", 5);
  EXPECT_TRUE(criteria.matches(exact));
  EXPECT_FALSE(criteria.matches(caseOnly)) << "letter case counts";
  EXPECT_FALSE(criteria.matches(table)) << "a resource that is no alias";
  // Set just before cloning: the copy must come out with the default * although the original now
  // has X*.
  criteria.setNamePattern(ZK5_String("X*"));
  std::unique_ptr<ZK5_IncludeCriteria> copy(criteria.clone());
  EXPECT_EQ(static_cast<ZK5_NameIncludeCriteria&>(*copy).targetName, ZK5_String("PAYROLL.TESTNODE"));
  EXPECT_EQ(copy->namePattern(), ZK5_String("*")) << "the name kind's copy carries only its target";
  ZK5_NameIncludeCriteria::setAliasKind(nullptr, nullptr);
}

TEST_F(Criteria, ClonesCopyTheSettingsAndTheWorkAreaKindIsItsOwnClone) {
  ZK5_DataIncludeCriteria data;
  (void)data.nodeList().append(&node);
  data.setNamePattern(ZK5_String("PA*"));
  data.includeQueues = 0;
  // This opens the flags for the processor types but leaves the choice at 0. The clone is set up
  // from the choice, so it goes back to the flags of choice 0: type 1 refused, type 2 accepted.
  data.includeAllProcessorTypes();
  EXPECT_EQ(data.processorChoice(), 0);
  std::unique_ptr<ZK5_IncludeCriteria> copy(data.clone());
  auto& dataCopy = static_cast<ZK5_DataIncludeCriteria&>(*copy);
  EXPECT_EQ(dataCopy.namePattern(), ZK5_String("PA*"));
  EXPECT_EQ(dataCopy.includeQueues, 0);
  EXPECT_EQ(dataCopy.nodeList().first(), &node);
  EXPECT_EQ(dataCopy.acceptsProcessorType(1), 0) << "a clone takes the processor choice, not all three flags";
  EXPECT_EQ(dataCopy.acceptsProcessorType(2), 1);

  ZK5_WorkAreaIncludeCriteria workArea;
  // The work area's clone is the object itself. It must not be put into a unique_ptr like the
  // other clones, which would delete an object on the stack.
  EXPECT_EQ(workArea.clone(), &workArea);
  EXPECT_EQ(workArea.acceptsAnyObject(&node), 1);
  EXPECT_EQ(data.acceptsAnyObject(&node), 0);
  EXPECT_TRUE(workArea.show().isOK()) << "the work area has no include window to show";
  EXPECT_EQ(workArea.windowCount(), 0u);
  EXPECT_EQ(ZK5_ErrorManager::list().count(), 0u);
}

TEST_F(Criteria, ProcessorChoicesAndTheCurrentNode) {
  ZK5_ApplicationIncludeCriteria criteria(&node);
  criteria.setProcessorChoice(2);
  EXPECT_EQ(criteria.processorChoice(), 0) << "choice 2 sets the flags of choice 0";
  EXPECT_EQ(criteria.stateChoice(), 0);
  criteria.setProcessorChoice(1);
  criteria.setCardNumber(7);
  EXPECT_EQ(criteria.stateChoice(), 1);
  EXPECT_EQ(criteria.valueChoice(), 7);
  // A choice of 3 raises code 2 and leaves one error, which is cleared so that the rest of the
  // test starts with an empty list.
  EXPECT_EQ(excp_handle([&] { criteria.setProcessorChoice(3); }), 2);
  EXPECT_EQ(ZK5_ErrorManager::list().count(), 1u);
  ZK5_ErrorManager::clear();

  // Static because the source is a lambda without captures, which can reach a static variable but
  // not a local one or the fixture's node.
  static TestNode* current = nullptr;
  current = &node;
  ZK5_setCurrentNodeSource([]() -> ZK5_ResourceOwner* { return current; });
  ZK5_ApplicationIncludeCriteria fresh;
  EXPECT_EQ(fresh.nodeList().count(), 1u) << "the default constructor puts the current node in";
  (void)fresh.nodes();
  EXPECT_EQ(fresh.nodes().count(), 1u) << "a second call finds it there";
  EXPECT_EQ(fresh.nodes().first(), &node);
  // After an empty list is set, nodes() still answers one node while a current node source is in
  // place. Use nodeList() to see the list as it is stored.
  ZK5_NodeList none;
  (void)fresh.setNodes(none);
  EXPECT_EQ(fresh.nodes().count(), 1u);
}

}  // namespace
