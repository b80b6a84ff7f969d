// Page window: the base of every window that lives as one page of a notebook, and of the include and
// sort windows. It knows its notebook and its page id, and remembers which of its controls were
// enabled when it was first shown, so that a notebook can make it read-only and later give back
// exactly those controls.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"
#include "ZK5SHLST.hpp"

class ZK5_NotebookWindow;

class ZK5_PageWindow : public ZK5_Window {
 public:
  // Page handles of the server run 1..201; a page with such a window id belongs to its notebook's
  // panel.
  static constexpr uint16_t kLastPageHandle = 201;

  explicit ZK5_PageWindow(ZK5_Model* model = nullptr) : ZK5_Window(model) {}
  ~ZK5_PageWindow() override;

  uint16_t keepsPanelOnClose() override;
  uint16_t panelNumber() override { return pageId_; }
  ZK5_ReturnCode validateWindow() override;

  ZK5_NotebookWindow* notebook() const { return notebook_; }
  void setNotebook(ZK5_NotebookWindow* notebook) { notebook_ = notebook; }
  uint16_t inNotebook() const { return inNotebook_; }
  void setInNotebook() { inNotebook_ = 1; }
  uint16_t pageId() const { return pageId_; }
  void setPageId(uint16_t id) { pageId_ = id; }

  // The text in this page's status line of the notebook; nothing without a notebook.
  void showStatusText(const ZK5_String& text);
  // Appends the ids of the controls that are enabled now (the list is not cleared first).
  void rememberEnabledControls();
  void reenableRememberedControls();
  // Leaving no-lock mode enables nothing on this page afterwards.
  void forgetEnabledControls();
  ZK5_List<uint16_t>& enabledControls() { return enabledControls_; }

 private:
  ZK5_NotebookWindow* notebook_ = nullptr;
  uint16_t inNotebook_ = 0;
  uint16_t pageId_ = 0;
  ZK5_List<uint16_t> enabledControls_{true};
};
