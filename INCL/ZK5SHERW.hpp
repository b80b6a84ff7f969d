// Error-event windows: the list of the pending error events, from which the operator opens the
// events' notebooks or discards them all, and the notebook of one event with a page for its message
// and return codes and a page for its origin. The error events reach them through their hooks.
#pragma once

#include <cstdint>

#include "ZK5SHNBW.hpp"
#include "ZK5SHPGW.hpp"

class ZK5_ErrorEvent;

class ZK5_ErrorListWindow : public ZK5_Window {
 public:
  static constexpr uint16_t kPanel = 1015;
  static constexpr uint16_t kList = 250;
  static constexpr uint16_t kOpen = 260;
  static constexpr uint16_t kDiscard = 261;

  ZK5_ErrorListWindow() = default;
  ~ZK5_ErrorListWindow() override;

  ZK5_String className() const override;
  int16_t closeRequested() override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;

  void openSelected();
  void discardAll();
};

class ZK5_ErrorEventWindow : public ZK5_NotebookWindow {
 public:
  static constexpr uint16_t kPanel = 1013;
  static constexpr uint16_t kCodesPage = 251;
  static constexpr uint16_t kOriginPage = 252;

  explicit ZK5_ErrorEventWindow(ZK5_ErrorEvent* event);
  ~ZK5_ErrorEventWindow() override;

  ZK5_String className() const override;
  int16_t closeRequested() override;
  uint16_t panelNumber() override { return kPanel; }
  void loadWindow() override;
  ZK5_PageWindow* createPage(uint16_t pageId) override;

  ZK5_ErrorEvent* event() const;
};

// Page 251: the message, both return codes and their help texts.
class ZK5_ErrorEventCodesPage : public ZK5_PageWindow {
 public:
  static constexpr uint16_t kPanel = 1014;
  explicit ZK5_ErrorEventCodesPage(ZK5_Model* event) : ZK5_PageWindow(event) {}
  ~ZK5_ErrorEventCodesPage() override;
  ZK5_String className() const override;
  void initWindow() override;
  void loadWindow() override;
};

// Page 252: the origin, the module and line that recorded the event, its kind and whether it was
// logged.
class ZK5_ErrorEventOriginPage : public ZK5_PageWindow {
 public:
  static constexpr uint16_t kPanel = 1012;
  explicit ZK5_ErrorEventOriginPage(ZK5_Model* event) : ZK5_PageWindow(event) {}
  ~ZK5_ErrorEventOriginPage() override;
  ZK5_String className() const override;
  void initWindow() override;
  void loadWindow() override;
};

// Sets the error events' hooks to these windows; the removal takes back only what was set here.
void ZK5_installErrorWindows();
void ZK5_removeErrorWindows();
