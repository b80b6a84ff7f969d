// Notebook control: the one control of a notebook's panel that holds its pages. It makes a tab per
// page the server lists and a page window only when the server first reports that page's event, so
// pages that are never turned to never exist. The tabs own their page windows.
#pragma once

#include <cstdint>
#include <vector>

#include "ZK5SHCTL.hpp"
#include "ZK5SHLST.hpp"

class ZK5_PageWindow;

struct ZK5_NotebookTab {
  uint16_t pageId = 0;
  uint16_t pageWindowId = 0;
  ZK5_PageWindow* page = nullptr;

  ZK5_NotebookTab() = default;
  ZK5_NotebookTab(const ZK5_NotebookTab&) = delete;
  ZK5_NotebookTab& operator=(const ZK5_NotebookTab&) = delete;
  ~ZK5_NotebookTab();
};

class ZK5_NotebookControl : public ZK5_Control {
 public:
  static constexpr uint16_t kTypeCode = 0x0c;
  static constexpr uint16_t kPageEntry = 13;

  ZK5_NotebookControl(ZK5_Window* parent, uint16_t controlId);
  ~ZK5_NotebookControl() override;

  ZK5_String className() const override;
  // Registers a tab and a page exit for every page of the control.
  void initWindow() override;
  ZK5_ReturnCode validateWindow() override;

  ZK5_List<ZK5_NotebookTab>& tabs() { return tabs_; }
  // The tab of the page id; none is an internal error (40000, raise 1).
  ZK5_NotebookTab& tabFor(uint16_t pageId);
  // The created pages in tab order.
  void collectPages(std::vector<ZK5_PageWindow*>& pages);
  // Makes the page of the current page event.
  void pageExitRoutine();

 private:
  ZK5_List<ZK5_NotebookTab> tabs_{true};
};
