// Window list: the manager keeps every open window in the order it opened (window-list windows and
// the hidden label window excepted) and refreshes each window-list window it has opened when that
// list changes. A window-list window shows one row per open window, headed by its title, and brings
// the chosen window to the front.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"
#include "ZK5SHMOD.hpp"

class ZK5_WindowListManager : public ZK5_Model {
 public:
  static constexpr const char* kListClassName = "ZK5_WindowListSHGEWLST";
  static constexpr const char* kLabelWindowClassName = "__myDummyWindow";

  ZK5_WindowListManager();
  ~ZK5_WindowListManager() override;
  ZK5_WindowListManager(const ZK5_WindowListManager&) = delete;
  ZK5_WindowListManager& operator=(const ZK5_WindowListManager&) = delete;

  // Opens a further window-list window (also when one shows already); answers OK.
  virtual ZK5_ReturnCode showWindowList();
  void addWindow(ZK5_Window* window);
  // Removes the first entry of the window; a window not listed changes nothing.
  void removeWindow(ZK5_Window* window);
  void refreshListWindows();
  ZK5_Window* windowWithId(uint16_t windowId);
  ZK5_List<ZK5_Window>& openWindows() { return openWindows_; }

  // The manager of the run, made on first use. Until the work area holds one, it lives here.
  static ZK5_WindowListManager& ofRun();
  // Points the window framework's hooks at the manager of the run (and the product information).
  static void install();
  // Tests: the manager of the run forgets its windows.
  static void resetForTests();

 private:
  ZK5_List<ZK5_Window> openWindows_;
};

class ZK5_WindowList : public ZK5_Window {
 public:
  static constexpr uint16_t kPanel = 1016;
  static constexpr uint16_t kList = 250;
  static constexpr uint16_t kShow = 258;

  explicit ZK5_WindowList(ZK5_WindowListManager* manager);
  ~ZK5_WindowList() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;

  // Shows the window of the selected row; the list stays open.
  void showSelected();
  void showSelectedAndClose();

 private:
  ZK5_WindowListManager* manager_;
};
