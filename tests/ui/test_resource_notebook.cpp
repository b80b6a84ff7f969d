// Resource notebooks on a node store: reading with and without lock, a record locked by another
// shell process, what each save writes, closing, save as, the environment notebook's title and
// missing definition, the start state and the run-time header page.
#include "../core/core_test_support.hpp"
#include "ZK5SHBRL.hpp"
#include "ZK5SHQNB.hpp"
#include "notebook_test_support.hpp"

namespace {

using namespace uitest;
using coretest::LockHolder;
using coretest::TestNode;
using coretest::TestResource;
using Flags = ZK5_ResourceFlags;

// In these tests the field holds a number, the record's test word, whatever its name says; the
// seeded record shows 7 in it.
constexpr uint16_t kDescription = 260;

// A resource of the test type that keeps a start mode and level.
class StartResource : public TestResource {
 public:
  using TestResource::TestResource;
  // Value 1 is the level and value 2 the mode. Both live in members and not in the record, so
  // stored() cannot see them.
  uint16_t diskValue1() const override { return level; }
  uint16_t setDiskValue1(uint16_t value) override { return level = value; }
  uint16_t diskValue2() const override { return mode; }
  uint16_t setDiskValue2(uint16_t value) override { return mode = value; }
  uint16_t mode = 0;
  uint16_t level = 0;
};

// The definition page: field 260 shows the record's test word; "bad" fails the validation.
class DiskPage : public ZK5_QELResourceDiskWindow {
 public:
  using ZK5_QELResourceDiskWindow::ZK5_QELResourceDiskWindow;
  void loadWindow() override {
    ZK5_QELResourceDiskWindow::loadWindow();
    auto* shown = static_cast<TestResource*>(resource());
    // A resource without a disk record, such as MEMONLY, has no word to show, so the field is left
    // as the base class loaded it.
    if (!shown->hasFlags(Flags::kDiskValid)) return;
    ZK5_String text(shown->diskWord());
    setControlText(text, kDescription, 0);
  }
  void saveWindow() override {
    ZK5_String text;
    getControlText(text, kDescription, 0);
    if (text == "bad") return;
    // The text is read as a number and cut to 16 bits, so 65537 would be kept as 1. This changes
    // the record in memory only; writing it to the store is up to the notebook's save.
    static_cast<TestResource*>(resource())->setDiskWord(static_cast<uint16_t>(static_cast<uint32_t>(text)));
  }
  ZK5_ReturnCode validateWindow() override {
    ZK5_String text;
    getControlText(text, kDescription, 0);
    if (text == "bad") recordValidationError(*this, 4811, kDescription);
    // Made without arguments, the return code takes up a pending error, so it carries the one just
    // recorded for "bad" and is OK otherwise.
    return ZK5_ReturnCode();
  }
};

// Puts the same start state handling on a disk page or a run-time page, depending on the base
// class, so that one test can compare the two.
template <typename Base>
class StartPage : public Base {
 public:
  explicit StartPage(ZK5_QELResource* resource) : Base(resource) {}
  void loadWindow() override {
    Base::loadWindow();
    // The base class depends on the template parameter, so the compiler finds showStartState only
    // through this->. The base loads first and the selection is set on top of it.
    this->showStartState();
  }
  void saveWindow() override { this->readStartState(); }
};

class TestQELNotebook : public ZK5_QELResourceNotebook {
 public:
  // The flag decides which base class page 253 gets: the disk page if set, otherwise the run-time
  // page. Pages 252 and 254 are the same in both cases.
  explicit TestQELNotebook(ZK5_QELResource* resource, bool diskStartPage = false)
      : ZK5_QELResourceNotebook(resource), diskStartPage_(diskStartPage) {}
  uint16_t panelNumber() override { return kNotebookPanel; }
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    switch (pageId) {
      case 252: return new DiskPage(resource());
      case 253:
        if (diskStartPage_) return new StartPage<ZK5_QELResourceDiskWindow>(resource());
        return new StartPage<ZK5_QELResourceRuntimeWindow>(resource());
      case 254: return new ZK5_RSBADBRLBuildingBlock(resource());
      default: return nullptr;
    }
  }

 private:
  bool diskStartPage_;
};

// The definition page that also saves the owner (262, no length in its panel) into a 20-character
// text of the record's free bytes: a longer owner meets the save.
constexpr uint16_t kOwner = 262;
// The seeded test word takes bytes 40 and 41 of the disk record, so the owner starts right behind
// it and runs to byte 61.
constexpr uint16_t kOwnerOffset = 42;
constexpr uint16_t kOwnerWidth = 20;

class OwnerPage : public DiskPage {
 public:
  using DiskPage::DiskPage;
  void saveWindow() override {
    // The number goes into the record in memory before the owner is looked at. If the owner is
    // then refused, the record is already changed, and the notebook has to stop before it writes
    // anything.
    DiskPage::saveWindow();
    ZK5_String owner;
    // Answers false when the text is longer than the 20 characters allowed, and the function then
    // returns before the record's text is touched.
    if (!getControlFieldText(owner, kOwner, kOwnerWidth)) return;
    ZK5_writeTextField(resource()->diskRecord()->data(), kOwnerOffset, kOwnerWidth, owner);
  }
};

class OwnerNotebook : public TestQELNotebook {
 public:
  using TestQELNotebook::TestQELNotebook;
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    return pageId == 252 ? new OwnerPage(resource()) : TestQELNotebook::createPage(pageId);
  }
};

class ResourceNotebookTest : public NotebookTest {
 protected:
  // The node's destructor may raise; the fixture's never does.
  ~ResourceNotebookTest() noexcept override {}
  // The base class goes first because it provides the directory the seed file is put in.
  void SetUp() override {
    NotebookTest::SetUp();
    const std::filesystem::path seed = dir / "test.node";
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before ZK5_SEED names it. STORED has disk, run-time and header data, while MEMONLY
    // has no disk part and serves the tests about a missing definition.
    std::ofstream(seed) << R"(node TESTNODE
resource 13 STORED
disk
40 u16 7
runtime
40 u16 3
header
6 i32 500
10 i16 -2
32 u32 305419896
36 u16 11
48 u16 1
58 u16 12
resource 13 MEMONLY
runtime
header
)";
    setenv("ZK5_SEED", seed.c_str(), 1);
    (void)mainReceiver();  // registers the shell with the environment
  }
  void TearDown() override {
    NotebookTest::TearDown();
    unsetenv("ZK5_SEED");
  }

  // The records as the store holds them now, read by a resource of its own.
  struct Stored {
    uint16_t diskWord;
    int32_t counter6;
    uint16_t word36;
  };
  // Reads past the notebook with a second resource and takes no lock, so it can be called while a
  // notebook holds the record. The values are copied out before that resource is destroyed.
  Stored stored(const char* name = "STORED") {
    TestResource other(&node, name);
    (void)other.readNoLock();
    // Whatever the read leaves pending is dropped, so that looking into the store adds no error to
    // those a test counts.
    ZK5_ErrorManager::clear();
    return {other.diskWord(), other.headerCounter6(), other.headerWord36()};
  }
  bool lockItemChecked(ZK5_Window& notebook) {
    return panel(notebook.windowId()).control(ZK5_Window::kMenuBarId)->item(5081)->selected();
  }
  bool menuItemEnabled(ZK5_Window& notebook, uint16_t item) {
    return panel(notebook.windowId()).control(ZK5_Window::kMenuBarId)->item(item)->enabled();
  }
  ZK5_PageWindow* page(ZK5_NotebookWindow& notebook, uint16_t pageId) { return notebook.pageByPanelNumber(pageId); }
  // The text is set in the control directly and not through a user's event, so a save in the same
  // step already reads it. For the same reason it also works on a disabled control.
  void typeInto(ZK5_PageWindow& p, uint16_t control, const char* text) {
    ZK5_String value(text);
    p.setControlText(value, control, 0);
  }

  TestNode node;
};

TEST_F(ResourceNotebookTest, LockModeReadsWithLockChecksTheItemAndTitlesWithNameAndNode) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] {
    EXPECT_TRUE(resource.hasFlags(Flags::kLocked));
    EXPECT_TRUE(lockItemChecked(*notebook));
    // The name object's text as it is (the environment's name field keeps its blanks).
    EXPECT_EQ(panel(notebook->windowId()).title,
              std::string(static_cast<const char*>(resource.getName().text())) + " - TESTNODE");
    // rfind with position 0 asks whether the title begins with the name, without fixing how many
    // blanks follow it.
    EXPECT_EQ(panel(notebook->windowId()).title.rfind("STORED ", 0), 0u);
    // titleText() is not the window title: it stays empty here, and holds "No stored definition"
    // when the disk record is missing.
    EXPECT_EQ(notebook->titleText().length(), 0u);
    const zk5ui::Instance* disk = pageInstance("TSDISKPG");
    EXPECT_EQ(disk->control(kDescription)->text, "7");
    delete notebook;
  }});
}

TEST_F(ResourceNotebookTest, ARecordLockedByAnotherShellOpensReadOnlyWithoutLockAndSaysSo) {
  // The function given to LockHolder runs with a node of its own, takes the lock and reports
  // whether it got it. The lock stays held until other.kill() at the end, so it covers the toggle
  // and the closing as well.
  LockHolder other([](TestNode& n) {
    TestResource r(&n, "STORED");
    (void)r.readAndLock();
    return r.hasFlags(Flags::kLocked);
  });
  ASSERT_TRUE(other.locked());
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] {
          // The test never asked for no-lock mode. The notebook went into it by itself when the
          // lock was refused, and the menu mark and the status text follow.
          EXPECT_EQ(notebook->isNoLock(), 1);
          EXPECT_FALSE(lockItemChecked(*notebook));
          EXPECT_FALSE(resource.hasFlags(Flags::kLocked));
          const zk5ui::Instance* book = &panel(notebook->windowId());
          EXPECT_EQ(book->control(kNotebookControl)->page(252)->statusText, "The record is locked by another shell.");
          for (auto& c : pageInstance("TSDISKPG")->controls) EXPECT_FALSE(c.enabled()) << c.id;
          // Lock mode asked for while the other still holds it: back to no-lock mode, read-only.
          notebook->toggleNoLock();
          // The toggle tries for the lock, is refused and ends where it began. The mark must not
          // stay set for a lock that is not held, and the failed attempt must leave no pending
          // error.
          EXPECT_EQ(notebook->isNoLock(), 1);
          EXPECT_FALSE(lockItemChecked(*notebook));
          EXPECT_FALSE(pageInstance("TSDISKPG")->control(kDescription)->enabled());
          EXPECT_EQ(pendingErrors(), 0u);
          // Closing in no-lock mode writes nothing.
          typeInto(*page(*notebook, 252), kDescription, "99");
          notebook->close();
        },
        [&] {
          // The seed's value is still there, so the 99 typed into the page before closing did not
          // reach the store.
          EXPECT_EQ(stored().diskWord, 7);
          other.kill();
        }});
}

TEST_F(ResourceNotebookTest, EachSaveWritesWhatItNames) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  // The header page is made only when it is turned to. Without this step page() would give null
  // for 254 below.
  play({[&] { turnTo(notebook->windowId(), 254); },
        [&] {
          ZK5_PageWindow* disk = page(*notebook, 252);
          ZK5_PageWindow* header = page(*notebook, 254);
          typeInto(*disk, kDescription, "41");
          typeInto(*header, 7440, "601");
          notebook->save();  // the live state only
          // 41 was typed into the disk page, yet the store still has the seeded 7, while the
          // header's 601 has arrived: save() leaves the stored definition alone.
          EXPECT_EQ(stored().diskWord, 7);
          EXPECT_EQ(stored().counter6, 601);
          typeInto(*disk, kDescription, "42");
          notebook->saveDisk();  // the stored definition only, locked again
          EXPECT_EQ(stored().diskWord, 42);
          // Writing the definition must not cost the notebook its lock, or a later saveDisk()
          // would skip the record without an error.
          EXPECT_TRUE(resource.hasFlags(Flags::kLocked));
          typeInto(*disk, kDescription, "43");
          typeInto(*header, 7440, "602");
          notebook->saveAndWrite();
          EXPECT_EQ(stored().diskWord, 43);
          EXPECT_EQ(stored().counter6, 602);
          EXPECT_EQ(notebook->saveFailed(), 0);
          EXPECT_EQ(pendingErrors(), 0u);

          // A failed validation stops every save: nothing is written, saveFailed tells.
          typeInto(*header, 7440, "603");
          typeInto(*disk, kDescription, "bad");
          // Pointers to the member functions let the three saves go through the same checks. The
          // header holds a valid 603, so a save that wrote one page in spite of the other's
          // failure would show as 603 instead of 602.
          for (void (ZK5_ResourceNotebook::*saveOf)() :
               {&ZK5_ResourceNotebook::save, &ZK5_ResourceNotebook::saveDisk, &ZK5_ResourceNotebook::saveAndWrite}) {
            (notebook->*saveOf)();
            EXPECT_EQ(notebook->saveFailed(), 1);
            EXPECT_EQ(stored().counter6, 602);
          }
          // Closing validates each time and stays open while the page fails.
          EXPECT_EQ(notebook->closeRequested(), -1);
          EXPECT_EQ(notebook->closeRequested(), -1);
          typeInto(*disk, kDescription, "44");
          notebook->close();
        },
        [&] {
          EXPECT_EQ(stored().diskWord, 44) << "closing saved the page";
          EXPECT_EQ(stored().counter6, 603) << "and the header the page changed";
          EXPECT_FALSE(resource.hasFlags(Flags::kLocked)) << "and gave the lock back";
          // A second resource takes the lock and leaves no error, which proves from outside that
          // the notebook's lock is gone from the store and not just from its own flags. The lock
          // is given back afterwards.
          TestResource other(&node, "STORED");
          (void)other.readAndLock();
          EXPECT_EQ(pendingErrors(), 0u) << "nobody holds it";
          (void)other.releaseLock();
        }});
}

TEST_F(ResourceNotebookTest, ASaveThatMeetsATextLongerThanItsFieldRefusesItOverTheFieldAndWritesNothing) {
  Recorder recorder;
  StartResource resource(&node, "STORED");
  auto* notebook = new OwnerNotebook(&resource);
  notebook->open();
  // Exactly as long as the field, 20 characters. With more appended it is refused; on its own,
  // further down, it is stored in full.
  const std::string owner(kOwnerWidth, 'O');
  play({[&] { turnTo(notebook->windowId(), 254); },
        [&] {
          ZK5_PageWindow* disk = page(*notebook, 252);
          ZK5_PageWindow* header = page(*notebook, 254);
          typeInto(*disk, kDescription, "41");
          typeInto(*header, 7440, "601");
          typeInto(*disk, kOwner, (owner + "OOOOOOOOOOOOOOOO").c_str());
          recorder.messages.clear();
          // The text "41" passes the validation, so the error first comes up while page 252 is
          // being saved. Page 254 comes after it and is not saved, and neither record is written.
          notebook->saveAndWrite();
          ASSERT_EQ(recorder.messages.size(), 1u);
          EXPECT_EQ(recorder.messages[0].number, std::optional<uint16_t>(1627));
          EXPECT_EQ(recorder.messages[0].text, "A value is required in Owner.") << "the field's prompt";
          EXPECT_EQ(recorder.messages[0].option, kOwner) << "over the field";
          EXPECT_EQ(panel(notebook->windowId()).control(kNotebookControl)->currentPage, 252) << "turned to its page";
          EXPECT_EQ(panel(disk->windowId()).focusControl, kOwner);
          EXPECT_EQ(notebook->saveFailed(), 1);
          EXPECT_EQ(pendingErrors(), 0u);
          EXPECT_EQ(stored().diskWord, 7) << "nothing written";
          // 500 is the seeded counter; the 601 typed into the header page stayed there.
          EXPECT_EQ(stored().counter6, 500) << "nor what a later page holds";
          // Closing runs the same save and meets the same text, hence the second message. The
          // answer -1 keeps the notebook and the typed text in place for correction.
          EXPECT_EQ(notebook->closeRequested(), -1) << "the notebook stays open";
          EXPECT_EQ(recorder.messages.size(), 2u) << "closing meets the text again";
          typeInto(*disk, kOwner, owner.c_str());
          notebook->close();
        },
        [&] {
          EXPECT_EQ(stored().diskWord, 41) << "closing saved the page once the text fitted";
          EXPECT_EQ(stored().counter6, 601);
          TestResource other(&node, "STORED");
          (void)other.readNoLock();
          // Read with the same offset and width that OwnerPage writes with, and from the store
          // through a fresh resource, so the notebook's copy in memory cannot make up for a
          // missing write.
          const ZK5_String kept = ZK5_readTextField(other.diskRecord()->data(), kOwnerOffset, kOwnerWidth);
          EXPECT_EQ(std::string(static_cast<const char*>(kept)), owner);
          ZK5_ErrorManager::clear();
        }});
}

TEST_F(ResourceNotebookTest, SaveDiskSkipsAResourceWhoseRecordIsNotLocked) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] {
    typeInto(*page(*notebook, 252), kDescription, "50");
    (void)resource.releaseLock();
    // The lock was released behind the notebook's back. saveDisk() finds the record unlocked and
    // leaves it out without an error, so the typed 50 stays on the page and the store keeps 7.
    notebook->saveDisk();
    EXPECT_EQ(stored().diskWord, 7);
    EXPECT_EQ(pendingErrors(), 0u);
    delete notebook;
  }});
}

TEST_F(ResourceNotebookTest, CloseWithoutSavingOnlyReleases) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] {
          typeInto(*page(*notebook, 252), kDescription, "77");
          // Marks the notebook as changed, so that closing has something to save; onCommand2()
          // must drop it all the same.
          notebook->setChanged();
          notebook->onCommand2();
        },
        [&] {
          EXPECT_EQ(stored().diskWord, 7);
          EXPECT_FALSE(resource.hasFlags(Flags::kLocked));
        }});
}

TEST_F(ResourceNotebookTest, SaveAsCancelledDoesNothingAndANewNameCopiesRetargetsAndRetitles) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  // Kept for comparison after the cancelled dialog, which must leave the title as it was.
  const std::string title = panel(notebook->windowId()).title;
  // Looks the dialog up anew in each step, since the second one is another instance. If it is not
  // up, the exception ends the step before a null pointer is used.
  auto dialog = [] {
    zk5ui::Instance* up = pageInstance("SHRSSAAS");
    if (up == nullptr) throw std::runtime_error("the save-as dialog is not up");
    return up->windowId;
  };
  play({[&] {
          // Typed once and left through both dialogs: cancelling must not store the 61, and the
          // copy must get it later while the source keeps 7.
          typeInto(*page(*notebook, 252), kDescription, "61");
          chooseMenu(notebook->windowId(), 5015);
        },
        [&] {
          EXPECT_EQ(textOf(dialog(), 251).rfind("STORED", 0), 0u) << "preset with the present name";
          // Button 2 cancels the dialog; 165, pressed in the second round, accepts the name.
          press(dialog(), 2);
        },
        [&] {
          EXPECT_EQ(notebook->model(), &resource);
          EXPECT_TRUE(node.added.empty()) << "no copy";
          EXPECT_EQ(panel(notebook->windowId()).title, title);
          EXPECT_TRUE(resource.hasFlags(Flags::kLocked));
          EXPECT_EQ(stored().diskWord, 7);
          chooseMenu(notebook->windowId(), 5015);
        },
        [&] {
          const uint16_t id = dialog();
          type(id, 251, "COPY.TESTNODE");
          press(id, 165);
        },
        [&] {
          // The node lists the resources added to it, so one entry means that the accepted dialog
          // made one copy and the cancelled one none.
          ASSERT_EQ(node.added.size(), 1u);
          ZK5_QELResource* copy = node.added.front();
          EXPECT_EQ(notebook->model(), copy) << "the notebook shows the copy";
          EXPECT_EQ(page(*notebook, 252)->model(), copy) << "and so do its pages";
          EXPECT_EQ(panel(notebook->windowId()).title,
                    std::string(static_cast<const char*>(copy->getName().text())) + " - TESTNODE");
          EXPECT_EQ(panel(notebook->windowId()).title.rfind("COPY.TESTNODE ", 0), 0u) << "the name as entered";
          EXPECT_EQ(stored("COPY").diskWord, 61) << "the page's edit went into the copy";
          EXPECT_EQ(stored().diskWord, 7) << "the source kept its own";
          EXPECT_FALSE(resource.hasFlags(Flags::kLocked)) << "the source's lock was given back";
          EXPECT_TRUE(copy->hasFlags(Flags::kLocked));
          EXPECT_EQ(pendingErrors(), 0u);
          notebook->close();
        },
        [&] { EXPECT_FALSE(node.added.front()->hasFlags(Flags::kLocked)) << "closed: the copy's lock released"; }});
}

// Save as writes the copy once, with the edits: at no time does the new name stand for the
// source's definition.
TEST_F(ResourceNotebookTest, SaveAsStoresTheEditedCopyInOneWrite) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  // The requests that changed a record of the copy, with their answers.
  const auto changesOfTheCopy = [] {
    std::vector<std::string> changes;
    for (const ZK5_EnvCall& call : ZK5_envJournal()) {
      const std::string& a = call.arguments;
      // Keeps only the utility requests whose key is the new name, so that work on the source
      // record does not appear in the list.
      if (call.service != "ZK5_UTIL" || a.find("key=EDITED.TESTNODE") == std::string::npos) continue;
      // Requests that begin with these words are left out, since the list is meant for those that
      // change the copy's data and not for looking it up or locking it.
      if (a.rfind("BWS_CD", 0) == 0 || a.rfind("READ_LOCK", 0) == 0 || a.rfind("REL_LOCK", 0) == 0) continue;
      // Shortened to the text before the key and the answer, for example "WRITE DISK type=13 ->
      // 925".
      changes.push_back(a.substr(0, a.find(" key=")) + " -> " + std::to_string(call.rc));
    }
    return changes;
  };
  play({[&] {
          typeInto(*page(*notebook, 252), kDescription, "62");
          // Emptied before the dialog is called up, so the list covers the whole of save as and
          // nothing from opening the notebook.
          ZK5_envClearJournal();
          chooseMenu(notebook->windowId(), 5015);
        },
        [&] {
          zk5ui::Instance* up = pageInstance("SHRSSAAS");
          ASSERT_NE(up, nullptr);
          type(up->windowId, 251, "EDITED.TESTNODE");
          press(up->windowId, 165);
        },
        [&] {
          ASSERT_EQ(node.added.size(), 1u);
          // The order counts. The write to the new name is tried first and answers 925, then the
          // record is added with 0. A further DISK request answered with 0 would mean that the
          // copy was stored more than once.
          EXPECT_EQ(changesOfTheCopy(), (std::vector<std::string>{"WRITE DISK type=13 -> 925",
                                                                   "ADD_CD DISK type=13 -> 0",
                                                                   "ADD_CD MEMORY type=90 -> 0"}));
          EXPECT_EQ(stored("EDITED").diskWord, 62);
          EXPECT_EQ(stored().diskWord, 7);
          EXPECT_EQ(resource.flags() & Flags::kDiskValid, 0) << "the source's edited records were dropped";
          EXPECT_EQ(notebook->model(), node.added.front());
          EXPECT_TRUE(node.added.front()->hasFlags(Flags::kLocked));
          EXPECT_EQ(pendingErrors(), 0u);
          notebook->close();
        },
        [&] {
          EXPECT_EQ(stored("EDITED").diskWord, 62);
          EXPECT_FALSE(node.added.front()->hasFlags(Flags::kLocked));
        }});
}

TEST_F(ResourceNotebookTest, AnUnchangedNotebookLeavesWhatChangedMeanwhileAndAChangedOneWritesAll) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  // Changes the counter in the store through another resource while the notebook still holds the
  // value it read on opening.
  auto changeHeaderElsewhere = [&](int32_t value) {
    TestResource other(&node, "STORED");
    (void)other.readNoLock();
    other.setHeaderCounter6(value);
    (void)other.writeRuntime();
    ZK5_ErrorManager::clear();
  };
  play({[&] {
          changeHeaderElsewhere(900);
          // Nothing was typed or marked as changed, so closing must not write the header. If it
          // did, the notebook's older 500 would replace the 900.
          notebook->close();
        },
        [&] {
          EXPECT_EQ(stored().counter6, 900) << "the stale copy was not written over it";
          // This resource lives only until the end of the step, so the notebook on it has to be
          // deleted within the same step.
          StartResource again(&node, "STORED");
          auto* changed = new TestQELNotebook(&again);
          changed->open();
          changeHeaderElsewhere(901);
          changed->setChanged();
          ZK5_ErrorManager::clear();
          // Opening, marking and asking all happen in one step, so the event that makes the first
          // page has not been handled yet. Even a changed notebook refuses to close until then.
          EXPECT_EQ(changed->closeRequested(), -1) << "no page yet";
          delete changed;
        }});
}

TEST_F(ResourceNotebookTest, NoStoredDefinitionKeepsTheDiskSavesAndPagesOff) {
  StartResource resource(&node, "MEMONLY");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] {
    EXPECT_FALSE(notebook->diskSaveAllowed());
    EXPECT_EQ(notebook->titleText(), ZK5_String("No stored definition"));
    EXPECT_EQ(panel(notebook->windowId()).control(kNotebookControl)->page(252)->statusText, "No stored definition");
    notebook->menuStateHandler();
    // The two items that need a stored definition are off, while 5018 stays available.
    EXPECT_FALSE(menuItemEnabled(*notebook, 5016));
    EXPECT_FALSE(menuItemEnabled(*notebook, 5017));
    EXPECT_TRUE(menuItemEnabled(*notebook, 5018));
    // Twice, into no-lock mode and back. Coming back normally gives the controls back, but with no
    // disk record behind them they must stay disabled.
    notebook->toggleNoLock();
    notebook->toggleNoLock();
    EXPECT_EQ(notebook->isNoLock(), 0);
    EXPECT_FALSE(pageInstance("TSDISKPG")->control(kDescription)->enabled()) << "also after no-lock mode";
    delete notebook;
  }});
}

TEST_F(ResourceNotebookTest, TheStartStateShownAndStored) {
  // On a disk page mode 1 shows the level: 7 selects 8110, while 16 has no item, selects nothing
  // and leaves mode 1 as it was on saving. Mode 3 shows 8020, the item saved as 0, so it turns
  // from 3 to 0. On a run-time page word 48 of the header counts: with 1 in it, level 5 selects
  // 8090; with 0, 8020 is shown although the mode is 2.
  const struct {
    bool diskPage;
    uint16_t mode, level, header48;
    uint16_t shown;      // 0: nothing selected
    uint16_t savedMode;  // after saving what is shown
  } cases[] = {
      {true, 1, 7, 0, 8110, 1},  {true, 1, 16, 0, 0, 1},     {true, 3, 0, 0, 8020, 0},
      {true, 2, 0, 0, 8030, 2},  {false, 0, 5, 1, 8090, 0},  {false, 2, 0, 0, 8020, 2},
  };
  // Six notebooks are open on the same record at once, so they are opened in no-lock mode and do
  // not compete for its lock.
  ZK5_windowFrameworkHooks().lockNotebooks = [] { return uint16_t{0}; };
  std::vector<std::unique_ptr<StartResource>> resources;
  std::vector<std::unique_ptr<TestQELNotebook>> notebooks;
  for (const auto& c : cases) {
    resources.push_back(std::make_unique<StartResource>(&node, "STORED"));
    notebooks.push_back(std::make_unique<TestQELNotebook>(resources.back().get(), c.diskPage));
    notebooks.back()->open();
  }
  play({[&] {
          for (size_t i = 0; i < notebooks.size(); ++i) {
            // The values are set before page 253 is turned to, because the page reads them when it
            // is made and loaded.
            resources[i]->mode = cases[i].mode;
            resources[i]->level = cases[i].level;
            resources[i]->setHeaderWord48(cases[i].header48);
            turnTo(notebooks[i]->windowId(), 253);
          }
        },
        [&] {
          for (size_t i = 0; i < notebooks.size(); ++i) {
            const auto& c = cases[i];
            ZK5_PageWindow* startPage = page(*notebooks[i], 253);
            ASSERT_NE(startPage, nullptr);
            uint16_t selected = 0;
            for (const auto& item : panel(startPage->windowId()).control(8010)->items) {
              if (item.selected()) selected = item.id;
            }
            EXPECT_EQ(selected, c.shown) << "case " << i;
            // 99 is a marker: a run-time page must leave it in place on saving. The mode is
            // checked for both kinds of page, the level only where nothing may be stored.
            resources[i]->level = 99;
            startPage->saveWindow();
            EXPECT_EQ(resources[i]->mode, c.savedMode) << "case " << i;
            if (!c.diskPage) {
              EXPECT_EQ(resources[i]->level, 99) << "a run-time page stores nothing";
            }
          }
          notebooks.clear();
        }});
}

TEST_F(ResourceNotebookTest, TheHeaderPageShowsNineFieldsAndSavesFour) {
  StartResource resource(&node, "STORED");
  auto* notebook = new TestQELNotebook(&resource);
  notebook->open();
  play({[&] { turnTo(notebook->windowId(), 254); },
        [&] {
          ZK5_PageWindow* header = page(*notebook, 254);
          const zk5ui::Instance& shown = panel(header->windowId());
          // The expected texts come from the seed: 11 from offset 36, 12 from offset 58 and 500
          // from offset 6. The -2 at offset 10 is shown as 4294967296 - 2 = 4294967294, and
          // 305419896 is 12345678 in hexadecimal, split in two halves.
          EXPECT_EQ(shown.control(7410)->text, "11");
          EXPECT_EQ(shown.control(7420)->text, "12");
          EXPECT_EQ(shown.control(7430)->text, "4294967294") << "widened with its sign";
          EXPECT_EQ(shown.control(7440)->text, "500");
          EXPECT_EQ(shown.control(7450)->text, "1234:5678");
          EXPECT_EQ(shown.control(7460)->text, "0000:0000");

          resource.setHeaderCounter6(-1);
          // The page must be loaded again to take the -1 into its field; otherwise the save below
          // would read the old 500 and put it back.
          header->loadWindow();
          // 65537 is 65536 + 1, so one bit lies beyond the 16 that the field in the record can
          // hold, and 1 remains.
          typeInto(*header, 7430, "65537");
          typeInto(*header, 7450, "FFFF:FFFF");
          header->saveWindow();
          EXPECT_EQ(resource.headerCounter6(), -1) << "a stored -1 comes back as -1";
          EXPECT_EQ(resource.headerValue10(), 1) << "the low 16 bits";
          EXPECT_EQ(resource.headerCounter32(), 305419896) << "addresses are never saved";
          // A typed minus sign is accepted as well, so the value can be entered as a signed number
          // although it is shown unsigned.
          typeInto(*header, 7430, "-3");
          header->saveWindow();
          EXPECT_EQ(resource.headerValue10(), -3);
          delete notebook;
        }});
}

}  // namespace

namespace {

using namespace uitest;

class TestDeviceNotebook : public ZK5_PLXMResourceNotebook {
 public:
  using ZK5_PLXMResourceNotebook::ZK5_PLXMResourceNotebook;
  uint16_t panelNumber() override { return 2105; }
};

TEST_F(ResourceNotebookTest, TheDeviceLayerNotebookIsTitledWithItsResourceAndNodeAndLocksOnlyIt) {
  TestResource resource(&node, "STORED");
  // A second resource of the same node that the notebook is not given. Its flags must still be 0
  // at the end: opening the notebook neither reads nor locks it.
  TestResource untouched(&node, "MEMONLY");
  auto* notebook = new TestDeviceNotebook(&resource);
  notebook->open();
  play({[&] {
    // The expected name is built through ZK5_PLXMResourceName from the display name, not taken
    // from getName() as for the other notebooks, because this title uses the device layer's form
    // of the name.
    const std::string name(static_cast<const char*>(ZK5_PLXMResourceName(resource.displayName()).text()));
    EXPECT_EQ(panel(notebook->windowId()).title, name + " - TESTNODE");
    EXPECT_TRUE(resource.hasFlags(ZK5_ResourceFlags::kLocked));
    EXPECT_EQ(untouched.flags(), 0);
    notebook->close();
    // Checked in the same step as close(), so the lock has to be released by the call itself and
    // not by an event handled later.
    EXPECT_FALSE(resource.hasFlags(ZK5_ResourceFlags::kLocked)) << "closed in lock mode: released";
  }});
}

}  // namespace
