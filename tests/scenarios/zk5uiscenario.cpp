// zk5uiscenario: a program made of the shell's own libraries (receiver, connection, windows,
// controls and the user-interface server with its script front-end) that opens test windows of its
// own, since the work area opens nothing yet. Scenario files drive it end to end.
//
//   zk5uiscenario [--no-front-end] [--folder] [anything [Debug]]
//
// With --folder the program's window is instead an application folder window (panel 1004) on a
// node TESTNODE of three applications, APP1 to APP3, the second of them running.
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
//   system menu 250         text 260 "System item 250"
//   button 300 Dialog       the dialog TSDLG, modally (menu 6006 too); once accepted its field 250
//                           into 260
//   button 301 Fail         as menu 6003
// The dialog binds button 258 Apply (its field 250 becomes its title). Button 1 accepts it, and
// refuses an empty field 250 (message 1702 over the dialog, which stays); button 2 cancels it.
#include <cstdio>
#include <cstring>
#include <memory>

#include "ZK5SHEXC.hpp"
#include "ZK5SHFLE.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHFOL.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHMDW.hpp"
#include "ZK5SHPRI.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHWLS.hpp"
#include "ZK5UITRM.h"

namespace {

constexpr uint16_t kEmptyValue = 1702;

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
    ZK5_String value;
    getControlText(value, 250, 0);
    if (value.length() != 0) return rc;
    rc.newError(0, ZK5_String("ZK5UISCN"), __LINE__);
    rc.setMessageNumber(kEmptyValue);
    rc.setControlId(250);
    rc.setWindowId(windowId());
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
  bool frontEnd = true;
  if (argc > 1 && std::strcmp(argv[1], "--no-front-end") == 0) {
    frontEnd = false;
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

  const uint16_t code = excp_handle([folder] {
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
    auto* window = new ScenarioWindow(&model);
    model.addWindow(window);
    WindowCleanup cleanup{window};
    (void)window->open();
    receiver->run();
  });
  if (code == 2 || code == 4) {
    ZK5_ReturnCode().report();
    std::fflush(stdout);
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
