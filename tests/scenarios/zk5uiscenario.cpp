// zk5uiscenario: a program made of the shell's own libraries (receiver, connection, windows,
// controls and the user-interface server with its script front-end) that opens test windows of its
// own, since the work area opens nothing yet. Scenario files drive it end to end.
//
//   zk5uiscenario [--no-front-end] [--resources | --folder] [anything [Debug]]
//   zk5uiscenario --hold NAME            (the second shell: locks NAME's record until its input ends)
//   zk5uiscenario --change-header NAME   (the second shell: changes NAME's header, see 6034)
//   zk5uiscenario --hold NAME PROGRAM [ARG ...]     (holds NAME's lock while PROGRAM runs; its status)
//   zk5uiscenario --remnant NAME PROGRAM [ARG ...]  (deletes NAME's stored definition and keeps its
//                                        header, as a stop between the two writes of an older run
//                                        left it, then runs PROGRAM; its status)
//
// With --resources the program opens the resource test window (resource_window.cpp) on the node
// of the store instead of the main window. With --folder the program's window is instead an
// application folder window (panel 1004) on a node TESTNODE of three applications, APP1 to APP3,
// the second of them running.
//
// The main window (panel TSMAIN) binds:
//   menu 6001  Greet        text 260 "Hello", 280 shows 65535, title "Greeted"
//   menu 6002  Copy name    entry 250 into 260
//   menu 6003  Fail         a control the window does not hold (message 1642, code 1)
//   menu 6004  Stop hard    raises code 2: the run ends and logs the pending events
//   menu 6005  Probe        a server call that fails (a trace line in debug mode)
//   menu 6007  Note         opens a further note window (TSNOTE) titled "Note N"
//   menu 6010  Close window
//   menu 5061  Window list  (every action bar) the window list of the open windows
//   menu 5075  Product information (every action bar); its item 9301 shows the team window
//   menu 6020  Gallery      the window TSGALL: one control of every kind (the terminal's tests)
//   menu 6030  Notebook     (6030-6033 under Record) the resource notebook TSRESNB on the demo node's PAYROLL.ZK5NODE: its
//                           definition page shows the program (260; empty fails the validation)
//                           and the short text (262; longer than its 8 characters fails the save)
//   menu 6031  Hold         a second shell (this program with --hold) locks PAYROLL's record;
//                           260 says "held elsewhere" once it holds it
//   menu 6032  Release      the second shell gives the lock back and ends; 260 "released"
//   menu 6033  Stored       260 shows the programs stored for PAYROLL and PAYCOPY, read afresh
//   menu 6034  Change       a second shell (--change-header) sets PAYROLL's header counter at 6
//                           to 777 without lock; 260 "changed elsewhere"
//   menu 6035  Header       260 shows PAYROLL's stored header counter at 6 ("header N")
//   system menu 250         text 260 "System item 250"
//   button 300 Dialog       the dialog TSDLG, modally (menu 6006 too); once accepted its field 250
//                           into 260
//   button 301 Fail         as menu 6003
// The dialog binds button 258 Apply (its field 250 becomes its title). Button 1 accepts it, and
// refuses an empty field 250 (message 4802 over the dialog, which stays); button 2 cancels it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ZK5SHACB.hpp"
#include "ZK5SHBRL.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHMDW.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHQNB.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHRWN.hpp"
#include "ZK5SHPRI.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHWLS.hpp"
#include "ZK5UITRM.h"
#include "resource_window.hpp"

extern char** environ;

namespace {

constexpr uint16_t kEmptyValue = 4802;
constexpr uint16_t kValueRequired = 1627;
constexpr const char* kDemoNode = "DEMO01";
constexpr const char* kEdited = "PAYROLL.ZK5NODE";
constexpr const char* kCopy = "PAYCOPY.ZK5NODE";

// A window's validation error for an empty field: the message over the window, the field focused.
void refuseEmpty(ZK5_Window& window, uint16_t control, uint16_t message) {
  ZK5_String value;
  window.getControlText(value, control, 0);
  if (value.length() != 0) return;
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5UISCN"), __LINE__);
  rc.setMessageNumber(message);
  rc.setControlId(control);
  rc.setWindowId(window.windowId());
}

// The demo node as the resources' owner, and the applications the notebooks were opened on.
struct DemoNode {
  ZK5_NodeEntity* node();
  ZK5_ApplicationResource* application(const char* name);
  // The copies made by save as are the node's; what was opened here is deleted here.
  ~DemoNode();

  std::unique_ptr<ZK5_NodeEntity> entity;
  std::vector<std::unique_ptr<ZK5_ApplicationResource>> opened;
};

ZK5_NodeEntity* DemoNode::node() {
  if (!entity) entity = std::make_unique<ZK5_NodeEntity>(0, 0, ZK5_String(kDemoNode), nullptr);
  return entity.get();
}

ZK5_ApplicationResource* DemoNode::application(const char* name) {
  opened.push_back(std::make_unique<ZK5_ApplicationResource>(node(), name));
  return opened.back().get();
}

DemoNode::~DemoNode() {
  if (!entity) return;
  std::vector<ZK5_Resource*> held;
  entity->resourceTree().forEach([&](ZK5_Resource** slot) {
    held.push_back(*slot);
    return true;
  });
  entity->applicationTree().clear();
  entity->resourceTree().clear();
  for (ZK5_Resource* resource : held) delete resource;
  opened.clear();
  entity.reset();
}

// The run's demo node, made in main so it ends before the environment does.
DemoNode* demo = nullptr;

// The stored program of an application, read afresh without lock ("none" when it has no record).
ZK5_String storedProgram(const char* name) {
  ZK5_ApplicationResource fresh(demo->node(), name);
  (void)fresh.readNoLock();
  ZK5_ErrorManager::clear();
  if (!fresh.hasFlags(ZK5_ResourceFlags::kDiskValid)) return ZK5_String("none");
  return fresh.diskText96().strip(1);
}

// The definition page: the application's program in 260 (an empty one fails the validation) and
// its 8-character short text in 262, whose field the panel gives no length: a save meets what is
// longer and refuses it.
class DefinitionPage : public ZK5_QELResourceDiskWindow {
 public:
  using ZK5_QELResourceDiskWindow::ZK5_QELResourceDiskWindow;
  void loadWindow() override {
    ZK5_QELResourceDiskWindow::loadWindow();
    auto* application = dynamic_cast<ZK5_ApplicationResource*>(resource());
    if (application == nullptr || !application->hasFlags(ZK5_ResourceFlags::kDiskValid)) return;
    ZK5_String program = application->diskText96().strip(1);
    setControlText(program, 260, 0);
    ZK5_String shortText = application->diskText128().strip(1);
    setControlText(shortText, 262, 0);
  }
  void saveWindow() override {
    auto* application = dynamic_cast<ZK5_ApplicationResource*>(resource());
    if (application == nullptr) return;
    ZK5_String program;
    if (!getControlFieldText(program, 260, ZK5_ApplicationResource::diskText96Field.width)) return;
    ZK5_String shortText;
    if (!getControlFieldText(shortText, 262, ZK5_ApplicationResource::diskText128Field.width)) return;
    application->setDiskText96(program);
    application->setDiskText128(shortText);
  }
  ZK5_ReturnCode validateWindow() override {
    ZK5_ReturnCode rc = ZK5_QELResourceDiskWindow::validateWindow();
    if (!rc.isOK()) return rc;
    refuseEmpty(*this, 260, kValueRequired);
    return rc;
  }
};

class ScenarioNotebook : public ZK5_QELResourceNotebook {
 public:
  using ZK5_QELResourceNotebook::ZK5_QELResourceNotebook;
  uint16_t panelNumber() override { return 2100; }
  ZK5_String className() const override { return ZK5_String("ScenarioNotebookTSRESNB"); }
  ZK5_PageWindow* createPage(uint16_t pageId) override {
    switch (pageId) {
      case 252: return new DefinitionPage(resource());
      case 253: return new ZK5_QELResourceRuntimeWindow(resource());
      case 254: return new ZK5_RSBADBRLBuildingBlock(resource());
      default: return nullptr;
    }
  }
};

// The second shell: this program again, holding a record's lock while its input stays open.
// The second shell: this program again, run with an option on a record. It answers 'L' once it has
// done its work (holding the lock, or having changed the header) and ends when its input ends.
class SecondShell {
 public:
  bool start(const char* what, const char* name) {
    if (pid_ > 0) return false;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    char program[] = "zk5uiscenario";
    std::string option = what;
    std::string target = name;
    char* argv[] = {program, option.data(), target.data(), nullptr};
    const int spawned = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(toChild[1]);
      close(fromChild[0]);
      return false;
    }
    input_ = toChild[1];
    char answer = 0;
    const bool done = read(fromChild[0], &answer, 1) == 1 && answer == 'L';
    close(fromChild[0]);
    if (!done) release();
    return done;
  }
  void release() {
    if (pid_ <= 0) return;
    close(input_);
    int status = 0;
    (void)waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~SecondShell() { release(); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

SecondShell secondShell;

constexpr const char* kHold = "--hold";
constexpr const char* kChangeHeader = "--change-header";
constexpr const char* kRemnant = "--remnant";
constexpr int32_t kHeaderChangedElsewhere = 777;

// The program the second shell runs around, to its end: its exit status (a signal's as 128 + it),
// or 2 when it cannot be started.
int runToItsEnd(char** program) {
  pid_t pid = -1;
  if (posix_spawn(&pid, program[0], nullptr, nullptr, program, environ) != 0) {
    std::fprintf(stderr, "zk5uiscenario: cannot start %s\n", program[0]);
    return 2;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What the second shell runs: --hold locks the record, --change-header sets the header's counter at
// 6 to 777 without lock, --remnant deletes the stored definition alone. Without a program it says
// how it went and waits for the end of its input; with one it runs the program to its end (and
// answers its status). Then it lets go.
int secondShellRun(const char* what, const char* name, char** program) {
  int status = 0;
  const uint16_t code = excp_handle([&] {
    DemoNode node;
    demo = &node;
    auto receiver = std::make_unique<ZK5_Receiver>(5000);
    ZK5_ApplicationResource held(demo->node(), name);
    bool done = false;
    if (std::strcmp(what, kHold) == 0) {
      (void)held.readAndLock();
      done = held.hasFlags(ZK5_ResourceFlags::kLocked);
    } else if (std::strcmp(what, kRemnant) == 0) {
      ZK5_RequestInterface rqi(demo->node(), held.processorType(), held.cardNumber());
      done = held.diskRecord() != nullptr &&
             rqi.sendNibRequest(ZK5_DEL_CD, ZK5_DISK, *held.diskRecord()).errorCount() == 0;
    } else {
      (void)held.readNoLock();
      held.setHeaderCounter6(kHeaderChangedElsewhere);
      done = held.writeRuntime().errorCount() == 0;
    }
    ZK5_ErrorManager::clear();
    if (program != nullptr) {
      if (!done) {
        std::fprintf(stderr, "zk5uiscenario: %s %s failed\n", what, name);
        status = 2;
      } else {
        status = runToItsEnd(program);
      }
    } else {
      const char answer = done ? 'L' : 'F';
      if (write(STDOUT_FILENO, &answer, 1) != 1) return;
      char ignored;
      while (read(STDIN_FILENO, &ignored, 1) > 0) {
      }
    }
    (void)held.releaseLock();
    ZK5_ErrorManager::clear();
  });
  return code == 0 ? status : 2;
}

class ScenarioDialog : public ZK5_ModalWindow {
 public:
  using ZK5_ModalWindow::ZK5_ModalWindow;

  uint16_t panelNumber() override { return 2002; }
  ZK5_String className() const override { return ZK5_String("ScenarioDialogTSDLG"); }

  void initWindow() override {
    installHandler(kCommandOk);
    ZK5_WindowHandlerOf<ScenarioDialog> apply(this, &ScenarioDialog::apply, 258);
    addHandler(apply);
  }
  ZK5_ReturnCode validateWindow() override {
    ZK5_ReturnCode rc = ZK5_ModalWindow::validateWindow();
    if (!rc.isOK()) return rc;
    refuseEmpty(*this, 250, kEmptyValue);
    return rc;
  }

  void apply() {
    ZK5_String value;
    getControlText(value, 250, 0);
    setTitle(value);
  }
};

// A note window: closed by its button 2, then deleted with the deferred deletions.
class NoteWindow : public ZK5_Window {
 public:
  NoteWindow(ZK5_Model* model, uint16_t number) : ZK5_Window(model), number_(number) {}
  uint16_t panelNumber() override { return 2015; }
  ZK5_String className() const override { return ZK5_String("NoteWindowTSNOTE"); }
  void loadWindow() override { setTitle(ZK5_String("Note ") + ZK5_String(number_)); }

 private:
  uint16_t number_;
};

class GalleryWindow : public ZK5_Window {
 public:
  using ZK5_Window::ZK5_Window;
  uint16_t panelNumber() override { return 2004; }
  ZK5_String className() const override { return ZK5_String("GalleryWindowTSGALL"); }
};

class ScenarioWindow : public ZK5_Window {
 public:
  using ZK5_Window::ZK5_Window;

  uint16_t panelNumber() override { return 2001; }
  ZK5_String className() const override { return ZK5_String("ScenarioWindowTSMAIN"); }

  void initWindow() override {
    using Handler = ZK5_WindowHandlerOf<ScenarioWindow>;
    const struct {
      uint16_t control, event;
      void (ScenarioWindow::*routine)();
    } bindings[] = {
        {kMenuBarId, 6001, &ScenarioWindow::greet},       {kMenuBarId, 6002, &ScenarioWindow::copyName},
        {kMenuBarId, 6003, &ScenarioWindow::fail},        {kMenuBarId, 6004, &ScenarioWindow::stopHard},
        {kMenuBarId, 6005, &ScenarioWindow::probe},       {kMenuBarId, 6010, &ScenarioWindow::close},
        {kMenuBarId, 6007, &ScenarioWindow::note},
        {kMenuBarId, 6020, &ScenarioWindow::gallery},
        {kMenuBarId, 6030, &ScenarioWindow::notebook},    {kMenuBarId, 6031, &ScenarioWindow::holdElsewhere},
        {kMenuBarId, 6032, &ScenarioWindow::releaseElsewhere}, {kMenuBarId, 6033, &ScenarioWindow::showStored},
        {kMenuBarId, 6034, &ScenarioWindow::changeHeaderElsewhere},
        {kMenuBarId, 6035, &ScenarioWindow::showStoredHeader},
        {kSystemMenuId, 250, &ScenarioWindow::systemItem}, {300, 0, &ScenarioWindow::dialog},
        {301, 0, &ScenarioWindow::fail},
        {kMenuBarId, 6006, &ScenarioWindow::dialog},
    };
    for (const auto& b : bindings) {
      Handler handler(this, b.routine, b.control);
      handler.setEvent(b.event);
      addHandler(handler);
    }
  }

  void greet() {
    setControlTextChars("Hello", 260, 0);
    setControlValue(65535, 280, 0);
    setTitle(ZK5_String("Greeted"));
  }
  void copyName() {
    ZK5_String name;
    getControlText(name, 250, 0);
    setControlText(name, 260, 0);
  }
  void fail() { setControlTextChars("never shown", 999, 0); }
  void stopHard() {
    ZK5_ReturnCode rc;
    rc.newError(1, ZK5_String("ZK5UISCN"), __LINE__);
    excp_raise(2);
  }
  void probe() { setStatusText(ZK5_String("probe"), 999, 0, 0); }
  void note() {
    auto* window = new NoteWindow(model(), ++notes_);
    model()->addWindow(window);
    (void)window->open();
  }
  void gallery() {
    auto* window = new GalleryWindow(model());
    model()->addWindow(window);
    (void)window->open();
  }
  void notebook() {
    ZK5_ApplicationResource* application = demo->application(kEdited);
    auto* window = new ScenarioNotebook(application);
    (void)window->open();
  }
  void holdElsewhere() {
    setControlTextChars(secondShell.start(kHold, kEdited) ? "held elsewhere" : "not held", 260, 0);
  }
  void changeHeaderElsewhere() {
    const bool changed = secondShell.start(kChangeHeader, kEdited);
    secondShell.release();
    setControlTextChars(changed ? "changed elsewhere" : "not changed", 260, 0);
  }
  void showStoredHeader() {
    ZK5_ApplicationResource fresh(demo->node(), kEdited);
    (void)fresh.readNoLock();
    ZK5_ErrorManager::clear();
    ZK5_String text = ZK5_String("header ") + ZK5_String(fresh.headerCounter6());
    setControlText(text, 260, 0);
  }
  void releaseElsewhere() {
    secondShell.release();
    setControlTextChars("released", 260, 0);
  }
  void showStored() {
    ZK5_String text("PAYROLL ");
    text += storedProgram(kEdited);
    text += " PAYCOPY ";
    text += storedProgram(kCopy);
    setControlText(text, 260, 0);
  }
  void systemItem() { setControlTextChars("System item 250", 260, 0); }
  void dialog() {
    ScenarioDialog dialog(nullptr, this);
    (void)dialog.open();
    if (dialog.result() != ZK5_ModalWindow::kCommandOk) return;
    ZK5_String value;
    dialog.getControlText(value, 250, 0);
    setControlText(value, 260, 0);
  }  // the owner closes the dialog as it goes

 private:
  uint16_t notes_ = 0;
};

// --- The test folder ---

class ScenarioNode : public ZK5_ResourceOwner {
 public:
  const ZK5_String& name() const override { return name_; }
  ZK5_String displayName() const override { return name_; }
  uint16_t processorType() const override { return 0; }
  uint16_t cardNumber() const override { return 0; }
  ZK5_ReturnCode addQELResource(ZK5_QELResource*) override { return ZK5_ReturnCode(); }

 private:
  ZK5_String name_{"TESTNODE"};
};

ZK5_ClassIdentity applicationIdentity{"scenario application"};

// An application whose state the program sets; it reads nothing from the environment.
class ScenarioApplication : public ZK5_QELResource {
 public:
  ScenarioApplication(ZK5_ResourceOwner* node, const char* name, bool running) : ZK5_QELResource(node), running_(running) {
    setName(ZK5_String(name));
  }
  uint16_t typeCode() const override { return 3; }
  ZK5_ClassId classId() const override { return &applicationIdentity; }
  uint32_t isActive() const override { return running_ ? 1 : 0; }
  uint32_t stateBit1() const override { return 0; }
  uint32_t stateBit2() const override { return 0; }
  uint32_t stateBit3() const override { return 0; }
  int16_t isInUse() override { return 0; }
  ZK5_Object* createFolderElement() override { return new ZK5_FolderElement(this); }

 private:
  bool running_;
};

class ScenarioFolderWindow : public ZK5_FolderWindow {
 public:
  using ZK5_FolderWindow::ZK5_FolderWindow;
  uint16_t panelNumber() override { return 1004; }
  uint16_t folderKind() override { return 0x101; }
  ZK5_String title() override { return ZK5_String("Applications"); }
};

// The folder collects its node's applications itself: the node is no node entity.
class ScenarioFolder : public ZK5_Folder {
 public:
  ScenarioFolder() {
    const char* names[] = {"APP1.TESTNODE", "APP2.TESTNODE", "APP3.TESTNODE"};
    for (int i = 0; i < 3; ++i) applications_.push_back(std::make_unique<ScenarioApplication>(&node_, names[i], i == 1));
  }
  ZK5_FolderWindow* createFolderWindow() override { return new ScenarioFolderWindow(this); }
  ZK5_IncludeCriteria* createIncludeCriteria() override { return new ZK5_ApplicationIncludeCriteria(&node_); }
  ZK5_ReturnCode collectObjects(ZK5_Model*, ZK5_ObjectList& objects, ZK5_WindowBase*) override {
    for (auto& application : applications_) {
      objects.toLast();
      (void)objects.append(application.get());
    }
    return ZK5_ReturnCode();
  }
  void lastWindowClosed() override {
    std::printf("The folder window has closed\n");
    std::fflush(stdout);
  }

 private:
  ScenarioNode node_;
  std::vector<std::unique_ptr<ScenarioApplication>> applications_;
};

class ScenarioModel : public ZK5_Model {
 public:
  void lastWindowClosed() override {
    std::printf("The last test window has closed\n");
    std::fflush(stdout);
  }
};

// Windows still open at the end close with their objects; closed ones wait in the deletion queue.
struct WindowCleanup {
  ZK5_Window* window;
  ~WindowCleanup() {
    if (ZK5_Window::isLive(window) && window->windowId() != 0) delete window;
    ZK5_deleteQueuedObjects();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ZK5_registerQELResourceTypes();
  if (argc == 3 && (std::strcmp(argv[1], kHold) == 0 || std::strcmp(argv[1], kChangeHeader) == 0))
    return secondShellRun(argv[1], argv[2], nullptr);
  if (argc > 3 && (std::strcmp(argv[1], kHold) == 0 || std::strcmp(argv[1], kRemnant) == 0))
    return secondShellRun(argv[1], argv[2], argv + 3);
  bool frontEnd = true;
  if (argc > 1 && std::strcmp(argv[1], "--no-front-end") == 0) {
    frontEnd = false;
    --argc;
    ++argv;
  }
  bool resources = false;
  if (argc > 1 && std::strcmp(argv[1], "--resources") == 0) {
    resources = true;
    --argc;
    ++argv;
  }
  bool folder = false;
  if (argc > 1 && std::strcmp(argv[1], "--folder") == 0) {
    folder = true;
    --argc;
    ++argv;
    ZK5_FolderWindow::requireLibraryItems();
  }
  if (argc > 2 && std::strcmp(argv[2], "Debug") == 0) {
    ZK5_debugFlag = 1;
    ZK5_setTraceOn();
  }
  ZK5_uiRegisterTerminal();
  if (frontEnd && !ZK5_UIConnection::startFrontEnd()) return 2;
  ZK5_WindowListManager::install();
  ZK5_ShellProductInformationSHPRINFO::install();

  const uint16_t code = excp_handle([resources, folder] {
    DemoNode node;
    demo = &node;
    // On the heap, so the receiver is not guarded: the unwinding of a raise ends it in order.
    auto receiver = std::make_unique<ZK5_Receiver>(5000);
    if (folder) {
      ScenarioFolder applications;
      applications.openFolderWindow(nullptr);
      receiver->run();
      applications.closeAllWindows();
      ZK5_deleteQueuedObjects();
      return;
    }
    ScenarioModel model;
    ZK5_Window* window = nullptr;
    if (resources) window = ZK5_scenarioResourceWindow(&model);
    else window = new ScenarioWindow(&model);
    model.addWindow(window);
    WindowCleanup cleanup{window};
    (void)window->open();
    receiver->run();
  });
  ZK5_scenarioResourcesEnd();
  if (code == 2 || code == 4) {
    ZK5_ReturnCode().report();
    std::fflush(stdout);
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
