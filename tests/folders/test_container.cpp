// The container of a folder window: its records as the server receives them, batches, record ids,
// removal, selection and views; the folder window's notifications, load and refresh; drops.
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>

#include "ZK5SHNDF.hpp"
#include "folder_test_support.hpp"

namespace {

using namespace foldertest;
using coretest::TestNode;
using Pairs = zk5ui::Observer::DropPairs;

class Container : public FolderTest {};

// The resource's state 1 comes out as "Active" in the fourth column, and its inUse 1 as bit 0x02
// of the record's state. The first record of a new window gets id 300, and that id leads back
// through elementOfRecord to the element made for the same resource.
TEST_F(Container, ARecordOfTheApplicationPanelCarriesItsEightColumns) {
  KindResource& payroll = add("PAYROLL.TESTNODE");
  payroll.state = 1;
  payroll.inUse = 1;
  ZK5_FolderWindow& window = openWith({&payroll});
  const auto& items = records(window);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 300);
  EXPECT_EQ(items[0].text, "PAYROLL.TESTNODE");
  EXPECT_EQ(items[0].columns, (std::vector<std::string>{"0", "PAYROLL.TESTNODE", "TESTNODE", "Active", "", "", "0", "0"}))
      << "9200 is numeric (the server shows its number), 9260 and 9270 are texts";
  EXPECT_EQ(items[0].stateBits, 0x02);
  EXPECT_EQ(items[0].recordType, 0);
  EXPECT_EQ(window.elementOfRecord(300)->object(), &payroll);
}

// ---- The blocks of a record, byte for byte ---------------------------------------------------------

// The records of the last insert action as the server received them.
class ReceivedRecords : public zk5ui::Observer {
 public:
  // The server knows this observer by its address from here until the destructor takes it off
  // again. A copy would be removed at its end without having been added, so copying is deleted.
  ReceivedRecords() { uitest::server().addObserver(this); }
  ~ReceivedRecords() override { uitest::server().removeObserver(this); }
  ReceivedRecords(const ReceivedRecords&) = delete;
  ReceivedRecords& operator=(const ReceivedRecords&) = delete;
  void recordsReceived(const zk5ui::Instance&, const zk5ui::Control&, const std::vector<zk5ui::RecordData>& r) override {
    // Each call replaces the earlier records, so a test must read last before the next insert
    // action arrives.
    last = r;
  }
  std::vector<zk5ui::RecordData> last;
};

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, whatever the byte order of the host: 0x043C becomes 3C at `at` and 04
// at `at + 1`. Nothing checks the range, so both bytes must already exist in the vector.
void put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Checks that the far pointer at `at` is set (or, with `optional`, may be anything) and clears it,
// so that the rest of the block compares byte for byte.
void clearPointer(Bytes& bytes, size_t at, bool optional = false) {
  // One non-zero byte of the four is enough to count as set, because an address may well contain
  // zero bytes. A missing pointer is reported with EXPECT, so the clearing below still happens and
  // the rest of the block is compared too.
  const bool set = bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 0 || bytes[at + 3] != 0;
  if (!optional) {
    EXPECT_TRUE(set) << "pointer at " << at;
  }
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = 0;
}

// Shows the same resource on three panels, each time with a new folder, window and element, and
// compares the four blocks of the received record: 74 bytes of record, 6 of title cell, 16 of type
// cell and 24 for each column. Pointers differ from run to run, so they are checked for being set
// and then zeroed before the comparison.
TEST_F(Container, ARecordsBlocksAreLaidOutByteForByteOnEachPanel) {
  // The product's library and a panel of no folder kind (with the folders' menu bar, as every folder
  // window has), whose records carry the first two columns.
  const std::filesystem::path library = dir / "library";
  std::filesystem::create_directories(library);
  // The environment variable below points the library at the copy alone, so the product's files
  // must be there beside other.zui for panels 1004 and 1009 to be found.
  for (const auto& file : std::filesystem::directory_iterator(ZK5_TEST_SOURCE_DIR "/platform/ui/library"))
    std::filesystem::copy_file(file.path(), library / file.path().filename());
  std::ofstream(library / "other.zui") << "panel 3100 TSOTFO01 \"Other\"\n  container 0x101 \"\"\n  menu 0x8005 FOLDERBAR\nend\n";
  setenv("ZK5_UI_LIBRARY", library.c_str(), 1);

  struct Case {
    uint16_t panel;
    uint16_t kind;
    // The length is also the expected number of columns: 8, 3 and 2 for the three panels.
    std::vector<bool> numeric;  // per column: the numeric 9200 or a text column
  } cases[] = {
      {1004, 0x101, {true, false, false, false, false, false, false, false}},
      {1009, 0x102, {true, false, false}},
      {3100, 0x101, {true, false}},
  };
  KindResource& payroll = add("PAYROLL.TESTNODE");
  payroll.inUse = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    TestFolder shown(&node, c.panel, c.kind);
    shown.openFolderWindow(nullptr);
    auto* window = static_cast<ZK5_FolderWindow*>(shown.windowList().last());
    ReceivedRecords received;
    ZK5_FolderElement element(&payroll);
    (void)window->containerControl()->insertRecord(&element);
    ASSERT_EQ(received.last.size(), 1u);
    // A copy, because clearPointer overwrites the pointer bytes in the blocks it is given.
    zk5ui::RecordData record = received.last[0];
    const auto columns = static_cast<uint16_t>(c.numeric.size());

    // Starting from zeros makes the comparison strict: every byte not written below must be zero
    // in the received record, the cleared pointers at 8, 14, 26 and 34 included.
    Bytes expected(74, 0);
    // Read after insertRecord, since the element gets its record id when it is inserted.
    put16(expected, 0, element.recordId());
    put16(expected, 2, 0x043C);
    expected[4] = 0x02;  // in use
    put16(expected, 6, 1);
    put16(expected, 12, 1);
    put16(expected, 22, 0x8000);
    put16(expected, 24, columns);
    put16(expected, 30, element.iconId());
    uint16_t icons = 0;
    // The icon list ends with a 0 entry, and a null list counts as empty. The cap of 30 ends the
    // loop should no terminator turn up, and would then be the expected count.
    for (const uint16_t* icon = element.iconList(); icon != nullptr && *icon != 0 && icons < 30; ++icon) ++icons;
    put16(expected, 32, icons);
    // This must be an ASSERT ahead of the clearing: clearPointer indexes without a range check,
    // and a shorter block would be written past its end.
    ASSERT_EQ(record.recordBytes.size(), 74u);
    clearPointer(record.recordBytes, 8);
    clearPointer(record.recordBytes, 14);
    clearPointer(record.recordBytes, 26);
    // Without icons there is no list that must be pointed at, so the pointer may hold anything.
    // With one icon or more it has to be set.
    clearPointer(record.recordBytes, 34, icons == 0);
    EXPECT_EQ(record.recordBytes, expected) << "next-record pointer 0: the action's last record";

    Bytes title(6, 0);
    ASSERT_EQ(record.titleCellBytes.size(), 6u);
    clearPointer(record.titleCellBytes, 2);
    EXPECT_EQ(record.titleCellBytes, title);
    EXPECT_EQ(record.title, "PAYROLL.TESTNODE");

    Bytes type(16, 0);
    put16(type, 4, element.typeNumber());
    put16(type, 6, 1);
    EXPECT_EQ(record.typeCellBytes, type);

    // Column i starts at byte 24 * i, so the two columns of panel 3100 take 48 bytes, with the
    // second at 24. A numeric column carries the element's type number at offset 4 and no cell
    // pointer; a text column has the pointer at offset 0 and zeros after it.
    Bytes entries(24u * columns, 0);
    ASSERT_EQ(record.columnBytes.size(), entries.size());
    for (size_t i = 0; i < columns; ++i) {
      if (c.numeric[i]) {
        put16(entries, 24 * i + 4, element.typeNumber());
        EXPECT_EQ(record.columnBytes[24 * i], 0) << "a numeric column has no cell";
      } else {
        clearPointer(record.columnBytes, 24 * i);
      }
    }
    EXPECT_EQ(record.columnBytes, entries);
    // The window is closed and the queued objects are deleted while the element and the folder,
    // both locals of this round, still exist.
    static_cast<ZK5_Window*>(window)->close();
    ZK5_deleteQueuedObjects();
  }
}

// Goes straight to the container with an element on the stack, so the window's own list of
// elements takes no part. The insert numbers the element 300, and the removal needs nothing but
// that number.
TEST_F(Container, ASingleInsertAndARemovalByRecordId) {
  KindResource& payroll = add("PAYROLL.TESTNODE");
  ZK5_FolderWindow& window = openWith({});
  ZK5_FolderElement element(&payroll);
  auto* container = static_cast<ZK5_ContainerControl*>(window.containerControl());
  // Build one record through a single insert and read it back from the server's model.
  (void)container->insertRecord(&element);
  const auto& items = records(window);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, element.recordId());
  EXPECT_EQ(element.recordId(), 300);
  EXPECT_EQ(items[0].columns.size(), 8u);
  (void)container->removeRecord(element);
  EXPECT_TRUE(records(window).empty()) << "a record of its id alone removes it";
}

TEST_F(Container, AFolderShownAsARecordOfTheWorkAreaPanelListsItsNodes) {
  TestNode a{"A"}, b{"B"};
  TestFolder workArea(&node, 1009, 0x102);
  workArea.openFolderWindow(nullptr);
  auto* window = static_cast<ZK5_FolderWindow*>(workArea.windowList().last());
  TestFolderWindow shown(&folder, 1004, 0x101);  // a folder window object that is only a record
  ZK5_NodeList nodes;
  (void)nodes.append(&a);
  nodes.toLast();
  (void)nodes.append(&b);
  (void)shown.includeCriteria()->setNodes(nodes);
  (void)window->containerControl()->insertRecord(&shown);
  const auto& items = records(*window, 0x102);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].columns, (std::vector<std::string>{"1002", "Applications", "A, B"}));
  EXPECT_EQ(items[0].recordType, 1002);
  window->close();
  ZK5_deleteQueuedObjects();
}

// Covers a full batch, one record more than a batch, and an empty list, which must send no insert
// action at all.
TEST_F(Container, BatchesOfFiftyRecordsAndIdsKeptOnRebuild) {
  struct BatchCase {
    size_t elements;
    std::vector<size_t> batches;
  };
  for (const BatchCase& each : std::vector<BatchCase>{{50, {50}}, {51, {50, 1}}, {0, {}}}) {
    // Safe to do only at this point: the round before has closed its window and deleted the queued
    // objects, so no element still refers to the resources that end here.
    resources.clear();
    std::vector<KindResource*> shown;
    for (size_t i = 0; i < each.elements; ++i) {
      const std::string name = "R" + std::to_string(i) + ".TESTNODE";
      shown.push_back(&add(name.c_str()));
    }
    folder.openFolderWindow(nullptr);
    auto* window = static_cast<ZK5_FolderWindow*>(folder.windowList().last());
    // Created after the window is open, so it logs only the batches that objectsAdded sends.
    ContainerLog log;
    ZK5_ResourceList list;
    for (KindResource* r : shown) (void)list.append(r);
    (void)window->objectsAdded(&list);
    EXPECT_EQ(log.batches, each.batches) << each.elements << " elements";
    EXPECT_EQ(records(*window).size(), each.elements);
    if (each.elements != 0) {
      EXPECT_EQ(records(*window).front().id, 300);
      // Ids run without gaps from 300, and each new window starts there again: with 51 elements
      // the last one is 300 + 51 - 1 = 350.
      EXPECT_EQ(records(*window).back().id, 300 + each.elements - 1);
      // A change of an element's object rebuilds its record under the same id.
      (void)window->objectAdded(shown.front());
      EXPECT_EQ(window->elementCount(), each.elements) << "no second element";
      EXPECT_EQ(records(*window).front().id, 300);
    }
    window->close();
    ZK5_deleteQueuedObjects();
  }
}

// Ids are 16 bits wide, so a long-lived window runs out of them and has to reuse old ones without
// hitting a record that still exists.
TEST_F(Container, IdsPast65535StartAgainAt300SkippingLiveIds) {
  KindResource& a = add("A.TESTNODE");
  KindResource& b = add("B.TESTNODE");
  ZK5_FolderWindow& window = openWith({&a, &b});  // 300 and 301 are held
  auto* container = static_cast<ZK5_ContainerControl*>(window.containerControl());
  // The condition does all the work: it draws ids until 65535 itself has been handed out. The next
  // draw restarts at 300, passes over 300 and 301 because elements hold them, and gives 302.
  while (container->nextRecordId() != 0xFFFF) {
  }
  EXPECT_EQ(container->nextRecordId(), 302) << "300 and 301 are held by the window's elements";
  EXPECT_EQ(container->nextRecordId(), 303);
}

TEST_F(Container, SelectionMapsRecordsToElementsAndSelectAllReachesEveryRecord) {
  std::vector<KindResource*> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(&add(("S" + std::to_string(i) + ".TESTNODE").c_str()));
  ZK5_FolderWindow& window = openWith(shown);
  auto* container = static_cast<ZK5_ContainerControl*>(window.containerControl());
  bool posted = false;
  // An empty text means the server accepted the choice. Ids 300 and 302 are the first and the
  // third record, so they must map to shown[0] and shown[2] below.
  EXPECT_EQ(uitest::server().choose(uitest::panel(window.windowId()), 0x101, {300, 302}, posted), "");
  ZK5_List<ZK5_FolderElement> selected;
  container->selectedObjects(selected);
  ASSERT_EQ(selected.count(), 2u);
  EXPECT_EQ(selected.first()->object(), shown[0]);
  EXPECT_EQ(selected.next()->object(), shown[2]);
  // A record the window no longer knows is skipped.
  (void)window.removeElement(302);
  ZK5_List<ZK5_FolderElement> fewer;
  container->selectedObjects(fewer);
  EXPECT_EQ(fewer.count(), 1u);

  container->deselectAll(nullptr);
  for (const auto& item : records(window)) EXPECT_FALSE(item.selected());
  // Item 0 names no single record here: the call selects every record of the container, as the
  // loop below checks.
  container->selectItem(0x101, 0, 0);
  for (const auto& item : records(window)) EXPECT_TRUE(item.selected()) << item.id;
}

// The 16500 records get ids from 300 to 16799. The selected ones are counted in the server's
// model, so a selection that stops part of the way shows up as a smaller number.
TEST_F(Container, SelectAllReachesRecordsPastSixteenThousand) {
  std::vector<KindResource*> shown;
  for (int i = 0; i < 16500; ++i) shown.push_back(&add(("M" + std::to_string(i) + ".TESTNODE").c_str()));
  ZK5_FolderWindow& window = openWith(shown);
  window.containerControl()->selectAll(nullptr);
  size_t selected = 0;
  for (const auto& item : records(window)) selected += item.selected() ? 1 : 0;
  EXPECT_EQ(selected, 16500u);
}

// The menu item of the view in use is disabled and the other one enabled: view 1 turns off 5051,
// view 8 turns off 5052. Switching there and back proves that the old item is enabled again.
TEST_F(Container, ViewsSwitchTheMenuItems) {
  ZK5_FolderWindow& window = openWith({});
  window.containerControl()->selectView1();
  EXPECT_EQ(uitest::panel(window.windowId()).control(0x101)->view, 1);
  EXPECT_EQ(window.isControlEnabled(0x8005, 5051, 0), 0);
  EXPECT_EQ(window.isControlEnabled(0x8005, 5052, 0), 1);
  window.containerControl()->selectView8();
  EXPECT_EQ(uitest::panel(window.windowId()).control(0x101)->view, 8);
  EXPECT_EQ(window.isControlEnabled(0x8005, 5051, 0), 1);
  EXPECT_EQ(window.isControlEnabled(0x8005, 5052, 0), 0);
}

// Eight records are far below the fifty of a full batch, so here only the size of the texts can
// split them: 8 * 2 * 3000 = 48000 bytes need two batches. The test fixes the number of batches
// and their sum, not where the split falls.
TEST_F(Container, AnOversizedBatchGoesOutBeforeTheRecordThatWouldPassTheTextArea) {
  // Two texts (title and 9210) of about 3000 bytes each: six records fill 32 000 bytes.
  std::vector<KindResource*> shown;
  for (int i = 0; i < 8; ++i) {
    KindResource& r = add(("L" + std::to_string(i) + ".TESTNODE").c_str());
    r.title = std::string(3000, static_cast<char>('A' + i));
    shown.push_back(&r);
  }
  folder.openFolderWindow(nullptr);
  auto* window = static_cast<ZK5_FolderWindow*>(folder.windowList().last());
  ContainerLog log;
  ZK5_ResourceList list;
  for (KindResource* r : shown) (void)list.append(r);
  (void)window->objectsAdded(&list);
  ASSERT_EQ(log.batches.size(), 2u);
  EXPECT_EQ(log.batches[0] + log.batches[1], 8u);
  EXPECT_EQ(records(*window).size(), 8u);
  EXPECT_EQ(records(*window)[7].text, std::string(3000, 'H')) << "every text arrives whole";
}

// ---- Notifications, load, refresh -----------------------------------------------------------------

TEST_F(Container, NotificationsAddRebuildRemoveAndIgnoreWhatTheCriteriaRefuse) {
  KindResource& app = add("APP.TESTNODE");
  KindResource& table = add("TABLE.TESTNODE", 5);
  ZK5_FolderWindow& window = openWith({});
  (void)window.objectAdded(&table);
  EXPECT_TRUE(records(window).empty()) << "an application folder refuses a table";
  (void)window.objectAdded(&app);
  ASSERT_EQ(records(window).size(), 1u);
  app.state = 1;
  (void)window.objectReshown(&app);
  EXPECT_EQ(records(window)[0].columns[3], "Active") << "re-shown: the record is built again";
  window.setBusy();
  // The state has to differ from what the record shows. Otherwise a rebuild during the busy time
  // would give the same text and go unnoticed.
  app.state = 0;
  (void)window.objectReshown(&app);
  EXPECT_EQ(records(window)[0].columns[3], "Active") << "ignored while a drop is handled";
  window.clearBusy();
  (void)window.objectChanged(&table);
  EXPECT_EQ(records(window).size(), 1u);
  (void)window.objectChanged(&app);
  EXPECT_TRUE(records(window).empty());
  EXPECT_EQ(window.elementCount(), 0u);
  EXPECT_EQ(window.elementForResource(app), nullptr);
}

// Removals and additions mixed, far past the point where the window closes the gaps removals leave:
// after every step the elements keep their order and each is found by record id and by resource,
// and nothing removed is found.
TEST_F(Container, ManyRemovalsAndAdditionsKeepOrderAndLookups) {
  std::vector<KindResource*> shown;
  for (int i = 0; i < 300; ++i) shown.push_back(&add(("K" + std::to_string(i) + ".TESTNODE").c_str()));
  ZK5_FolderWindow& window = openWith(shown);
  std::vector<KindResource*> expected = shown;
  std::map<KindResource*, uint16_t> removedIds;
  uint32_t seed = 7;
  const auto random = [&seed](size_t bound) {
    // A fixed seed and the defined wrap-around of unsigned arithmetic give the same sequence on
    // every run, so a failing step can be repeated. The low 8 bits are dropped because they repeat
    // after short periods in such a generator. The first draw turns seed 7 into 3429651764;
    // shifted this is 13397077, and modulo 300 it picks index 277.
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % bound);
  };
  int added = 0;
  for (int step = 0; step < 400; ++step) {
    if (step % 4 == 3) {
      KindResource& fresh = add(("N" + std::to_string(added++) + ".TESTNODE").c_str());
      (void)window.objectAdded(&fresh);
      expected.push_back(&fresh);
    } else if (!expected.empty()) {
      const size_t at = random(expected.size());
      KindResource* gone = expected[at];
      // The id must be taken before objectChanged: afterwards elementForResource returns null for
      // this resource.
      removedIds[gone] = window.elementForResource(*gone)->recordId();
      (void)window.objectChanged(gone);
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(window.elementCount(), expected.size()) << "step " << step;
    ZK5_List<ZK5_Object> listed;
    window.elementList(listed);
    size_t i = 0;
    for (ZK5_Object* object = listed.first(); object != nullptr; object = listed.next(), ++i) {
      auto* element = static_cast<ZK5_FolderElement*>(object);
      // Guards the index into expected in case the window lists more elements than the model
      // holds.
      ASSERT_LT(i, expected.size());
      ASSERT_EQ(element->object(), expected[i]) << "step " << step << ", element " << i;
      ASSERT_EQ(window.elementOfRecord(element->recordId()), element) << "step " << step;
      ASSERT_EQ(window.elementForResource(*expected[i]), element) << "step " << step;
    }
    const auto& items = records(window);
    ASSERT_EQ(items.size(), expected.size()) << "step " << step;
    for (size_t r = 0; r < items.size(); ++r)
      ASSERT_EQ(items[r].id, window.elementForResource(*expected[r])->recordId()) << "records in element order";
  }
  // Works because no id comes back during this test: 300 + 100 elements need only ids 300 to 699,
  // far below the restart after 65535. A removed id must therefore find nothing, rather than a
  // newer element.
  for (const auto& [resource, id] : removedIds) {
    EXPECT_EQ(window.elementForResource(*resource), nullptr);
    EXPECT_EQ(window.elementOfRecord(id), nullptr) << id;
  }
  ZK5_deleteQueuedObjects();
}

// A resource whose element is of another kind than the folder's records; it counts its ends.
class StrangeElement : public ZK5_Object {
 public:
  ~StrangeElement() noexcept override { ++ended; }
  // Shared by the whole program and never set back, so a test has to compare with the value it
  // read beforehand.
  static inline int ended = 0;
};
class StrangeResource : public KindResource {
 public:
  using KindResource::KindResource;
  // The caller takes over the new object and must delete it even when it cannot use it; the
  // counter of ended elements shows whether it did.
  ZK5_Object* createFolderElement() override { return new StrangeElement(); }
};

// The first resource is handed to openWith and the second to objectAdded, so the refusal is
// checked on both ways into the window. Each makes one element that must be deleted, hence a
// difference of 2.
TEST_F(Container, AnElementThatIsNoFolderElementMakesNoRecordAndIsNotKept) {
  StrangeResource first(&node, "FIRST.TESTNODE");
  StrangeResource second(&node, "SECOND.TESTNODE");
  const int before = StrangeElement::ended;
  ZK5_FolderWindow& window = openWith({&first});
  (void)window.objectAdded(&second);
  EXPECT_TRUE(records(window).empty());
  EXPECT_EQ(window.elementCount(), 0u);
  EXPECT_EQ(StrangeElement::ended - before, 2);
}

// A model whose element is not a folder element: it shows no record, and what it made is freed.
TEST_F(Container, AnElementThatIsNoFolderElementShowsNothingAndIsFreed) {
  // A local class cannot have static data members, so the counter is a static of the test body,
  // which the class may use.
  static int live = 0;
  struct Plain : ZK5_Object {
    Plain() { ++live; }
    ~Plain() noexcept override { --live; }
  };
  class PlainElementResource : public KindResource {
   public:
    using KindResource::KindResource;
    ZK5_Object* createFolderElement() override { return new Plain; }
  };
  PlainElementResource plain(&node, "PLAIN.TESTNODE");
  ZK5_FolderWindow& window = openWith({});
  (void)window.objectAdded(&plain);
  EXPECT_TRUE(records(window).empty());
  EXPECT_EQ(window.elementCount(), 0u);
  EXPECT_EQ(live, 0) << "the made object was lost";
}

TEST_F(Container, AWindowWithoutContainerTakesNoNotification) {
  // Constructed but never opened, so it has no container control to insert into. The notification
  // has to return without making an element.
  TestFolderWindow unopened(&folder, 1004, 0x101);
  KindResource& app = add("APP.TESTNODE");
  (void)unopened.objectAdded(&app);
  EXPECT_EQ(unopened.elementCount(), 0u);
  EXPECT_EQ(unopened.isLoaded(), 0) << "a window made as a record is never loaded";
}

TEST_F(Container, TheTitleNamesTheNodesAndAReloadFreesTheElements) {
  TestNode second{"SECOND"};
  KindResource& app = add("APP.TESTNODE");
  ZK5_NodeList nodes;
  (void)nodes.append(&node);
  nodes.toLast();
  (void)nodes.append(&second);
  folder.openFolderWindow(&nodes);
  auto* window = static_cast<ZK5_FolderWindow*>(folder.windowList().last());
  EXPECT_EQ(uitest::panel(window->windowId()).title, "Applications - TESTNODE, SECOND");
  ZK5_ResourceList list;
  (void)list.append(&app);
  (void)window->objectsAdded(&list);
  EXPECT_EQ(window->elementCount(), 1u);
  // Created after the element was added, so the clear and the action 11 it counts come from the
  // refresh alone.
  ContainerLog log;
  window->refresh();  // the test nodes read nothing: the reload leaves no element
  EXPECT_EQ(window->elementCount(), 0u);
  EXPECT_EQ(log.clears, 1);
  EXPECT_EQ(log.actions11, 1) << "refresh sends container action 11";
  window->close();
}

// ---- Opening records --------------------------------------------------------------------------------

class Startable : public KindResource {
 public:
  using KindResource::KindResource;
  // Fails on every call: the code it returns carries error 1, which is what the window has to
  // report.
  ZK5_ReturnCode start() override {
    ZK5_ReturnCode rc;
    rc.newError(1, ZK5_String("TEST"), 1);
    return rc;
  }
};

class StartsWell : public KindResource {
 public:
  using KindResource::KindResource;
  ZK5_ReturnCode start() override { return ZK5_ReturnCode(); }
};

// With open action 3, controlEvent on a record id leads to the resource's start. A failed start
// must leave exactly one entry in the error list, numbered 1689 and naming the resource.
TEST_F(Container, OpeningARecordWithOpenActionThreeStartsItAndShowsAFailureWith1689) {
  ZK5_QELWorkAreaFolder workArea;
  workArea.setOpenAction(3);
  Startable app(&node, "APP.TESTNODE");
  ZK5_FolderWindow& window = openWith({&app});
  window.containerControl()->controlEvent(300);
  ASSERT_EQ(ZK5_ErrorManager::list().count(), 1u);
  const std::string text = static_cast<const char*>(ZK5_ErrorManager::list().first()->messageText());
  EXPECT_EQ(ZK5_ErrorManager::list().first()->messageNumber(), 1689);
  EXPECT_NE(text.find("APP.TESTNODE"), std::string::npos) << text;
  // The list is emptied between the parts, since the counts below would otherwise include the
  // first failure.
  ZK5_ErrorManager::clear();
  window.containerControl()->controlEvent(999);
  EXPECT_EQ(ZK5_ErrorManager::list().count(), 0u) << "a record without element opens nothing";

  // An event pending before a start that succeeds is not the start's failure.
  StartsWell quiet(&node, "QUIET.TESTNODE");
  (void)window.objectAdded(&quiet);
  // The event stays pending in the error manager after this temporary return code is gone. The
  // successful start must leave it as it is, with message number 0.
  ZK5_ReturnCode().newError(1628, ZK5_String("OTHER"), 4);
  window.containerControl()->controlEvent(window.elementForResource(quiet)->recordId());
  ASSERT_EQ(ZK5_ErrorManager::list().count(), 1u);
  EXPECT_EQ(ZK5_ErrorManager::list().first()->messageNumber(), 0) << "no 1689 was given to it";
  ZK5_ErrorManager::clear();
  // The resources and the work area are locals and end before the fixture does, so the windows
  // whose elements refer to them are closed first.
  closeWindows();
}

// ---- Elements -------------------------------------------------------------------------------------

TEST(FolderElement, StateIndexesGiveTheirLabels) {
  // Labels do not follow the order of the indexes, and 3 and 15 share 1715, so the pairs are
  // written out one by one.
  const std::vector<std::pair<uint16_t, uint16_t>> cases = {{0, 1710}, {1, 1709}, {2, 1711}, {3, 1715}, {6, 1714},
                                                            {8, 1713}, {9, 1712}, {15, 1715}};
  for (const auto& [index, label] : cases) EXPECT_EQ(ZK5_FolderElement::stateLabel(index), label) << index;
}

TEST(FolderElement, AnElementOfANonResourceNamesItselfAndRaises) {
  TestNode node{"TESTNODE"};
  ZK5_FolderElement element(&node);
  testing::internal::CaptureStdout();
  // The element stands for a node and not for a resource, so resource() raises, and excp_handle
  // reports this as 1. The details go to standard output, which is why it is captured around the
  // call.
  EXPECT_EQ(excp_handle([&] { (void)element.resource(); }), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ClassName is 'ZK5_FolderElement'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Name is 'TESTNODE'\n"), std::string::npos) << "the element's title: " << out;
  EXPECT_EQ(ZK5_ErrorManager::list().count(), 1u) << "the internal error stays pending";
  EXPECT_EQ(element.menuItems(), element.menuItems()) << "one static array";
  EXPECT_EQ(element.hasMenuItem(6106), 1);
  EXPECT_EQ(element.hasMenuItem(5092), 0);
  ZK5_ErrorManager::clear();
}

TEST(FolderElement, ANodesRecordOffersOnlyTheOpenOfItsWindow) {
  ZK5_NodeEntity node{0, 0, ZK5_String("NODEB"), nullptr};
  ZK5_NodeEntityFolderElement element(node);
  std::vector<uint16_t> listed;
  // The menu list ends with 0, which is not itself an item.
  for (const uint16_t* item = element.menuItems(); *item != 0; ++item) listed.push_back(*item);
  EXPECT_EQ(listed, (std::vector<uint16_t>{5091, 5094})) << "a node is no resource to start, copy or move";
}

// ---- Drops ----------------------------------------------------------------------------------------

class Drops : public FolderTest {
 protected:
  // Drags records onto the target's container and lets the receive loop deliver the drop.
  void drag(ZK5_FolderWindow& from, std::vector<uint16_t> ids, ZK5_FolderWindow& to, uint16_t onto, uint16_t op) {
    uitest::Operator op2;
    // The step is registered before run() because the drop has to happen while the receive loop is
    // running. Capturing by reference is fine, as run() returns before the arguments go out of
    // scope.
    op2.then([&] {
      EXPECT_EQ(uitest::server().drop(uitest::panel(from.windowId()), 0x101, ids, uitest::panel(to.windowId()), 0x101,
                                      onto, op),
                "");
    });
    mainReceiver().run();
  }
};

// One drop and its expected outcome. The value 0 in onto means the container's background, any
// other value is the record under the pointer; operation 2 moves and 1 copies. Each accepted pair
// holds the id of a dragged record and its id in the target, and statuses lists the status texts
// in the order they appear.
struct DropCase {
  const char* what;
  std::vector<uint16_t> dragged;
  bool sameWindow;
  uint16_t onto;
  uint16_t operation;
  Pairs accepted;
  std::vector<std::string> statuses;
};
// A case is listed and reported by what it does: its bytes (pointers among them) change from
// build to build.
void PrintTo(const DropCase& each, std::ostream* out) { *out << each.what; }

class DropCases : public Drops, public ::testing::WithParamInterface<DropCase> {
 protected:
  ~DropCases() noexcept override = default;  // members may raise as they end
};

TEST_P(DropCases, EndsAsItsCaseSays) {
  const DropCase& each = GetParam();
  std::vector<KindResource*> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(&add(("D" + std::to_string(i) + ".TESTNODE").c_str()));
  ZK5_FolderWindow& source = openWith(shown);
  // Both windows show the same three resources but are separate windows, so a drop from one to the
  // other differs from the moves within one window.
  ZK5_FolderWindow& target = each.sameWindow ? source : openWith(shown);
  ContainerLog log;
  drag(source, each.dragged, target, each.onto, each.operation);
  ASSERT_EQ(log.drops.size(), 1u);
  EXPECT_EQ(log.drops[0], each.accepted);
  EXPECT_EQ(log.statuses, each.statuses);
  // The busy mark makes a window ignore notifications, so it has to be gone after a refused drop
  // as well as after an accepted one.
  EXPECT_EQ(target.isBusy(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DropCases,
    ::testing::Values(
        DropCase{"moved onto their own background", {300, 301, 302}, true, 0, 2, {{300, 300}, {301, 301}, {302, 302}}, {""}},
        DropCase{"copied onto their own background", {300, 301, 302}, true, 0, 1, {}, {""}},
        DropCase{"two onto a record", {300, 301}, false, 300, 2, {}, {"Only one object can be dropped on an object."}},
        DropCase{"one onto a record", {300}, false, 300, 2, {}, {""}},
        DropCase{"onto the background of another window", {300}, false, 0, 2, {}, {""}}));

TEST_F(Drops, TraceLinesComeInOrder) {
  std::vector<KindResource*> shown{&add("T0.TESTNODE"), &add("T1.TESTNODE")};
  ZK5_FolderWindow& window = openWith(shown);
  // Switched on only after the window is open and off again before the checks, so the output holds
  // just the drop, and a failing ASSERT cannot leave tracing on for later tests.
  ZK5_setTraceOn();
  testing::internal::CaptureStdout();
  drag(window, {300, 301}, window, 0, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  ZK5_setTraceOff();
  const std::vector<std::string> lines = {"Source client handle is ", "Source panel id is ",
                                          " Found the matching source folder window ", " The number of source objects are 2",
                                          "Object 0 source cnr record object id is 300", "Object 0 dest cnr record object id is 300",
                                          "Object 1 source cnr record object id is 301", "Object 1 dest cnr record object id is 301",
                                          "pexitdata suboid is 0"};
  size_t at = 0;
  for (const std::string& line : lines) {
    // Each search begins behind the previous match, so a line that comes too early is not found.
    // Other output may stand between the lines.
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found + line.size();
  }
}

}  // namespace
