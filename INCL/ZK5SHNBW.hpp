// Notebook window: the base of every notebook. Its panel holds one notebook control whose pages are
// made when first shown; the notebook keeps no page list of its own and works on the pages the
// control has made, in tab order. It decides lock and no-lock mode (no-lock makes every page
// read-only), validates every page before anything is saved, saves the pages, and refuses to close
// until its first page exists.
#pragma once

#include <cstdint>
#include <vector>

#include "ZK5SHGPH.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_NotebookControl;
class ZK5_PageWindow;

class ZK5_NotebookWindow : public ZK5_Window {
 public:
  // Bits of stateFlags.
  static constexpr uint16_t kDiskSaveAllowed = 0x0001;     // items 5016 and 5017
  static constexpr uint16_t kRuntimeSaveAllowed = 0x0002;  // item 5018
  static constexpr uint16_t kChanged = 0x0004;
  // The pull-down of the save items, and the notebook's lock item.
  static constexpr uint16_t kSaveMenu = 156;
  static constexpr uint16_t kLockItem = 5081;
  static constexpr uint16_t kSubmenuEntry = 0x28;

  explicit ZK5_NotebookWindow(ZK5_Model* model = nullptr);
  ~ZK5_NotebookWindow() override;

  int16_t closeRequested() override;
  void afterDisplay() override;
  uint16_t isChanged() override;
  void setChanged() override;
  void clearChanged() override;
  ZK5_ReturnCode validateWindow() override;

  // The page window of a page id, or null when the notebook has none of that id.
  virtual ZK5_PageWindow* createPage(uint16_t pageId);
  virtual void pageHook(ZK5_PageWindow& page);
  // A page was made (its controls exist; initWindow and loadWindow come next).
  virtual void updatePages(ZK5_PageWindow& page);
  // The notebook control made no page for the page event: a notebook without any page is ready
  // all the same, or it could never close.
  void pageNotMade();

  uint16_t isNoLock() const { return isNoLock_; }
  void setNoLock() { isNoLock_ = 1; }
  void clearNoLock() { isNoLock_ = 0; }
  uint16_t stateFlags() const { return stateFlags_; }
  bool diskSaveAllowed() const { return (stateFlags_ & kDiskSaveAllowed) != 0; }
  void disableDiskSave() { stateFlags_ = static_cast<uint16_t>(stateFlags_ & ~kDiskSaveAllowed); }
  bool runtimeSaveAllowed() const { return (stateFlags_ & kRuntimeSaveAllowed) != 0; }
  void disableRuntimeSave() { stateFlags_ = static_cast<uint16_t>(stateFlags_ & ~kRuntimeSaveAllowed); }
  uint16_t notReady() const { return notReady_; }
  void setTitleText(const ZK5_String& text) { titleText_ = text; }
  const ZK5_String& titleText() const { return titleText_; }
  uint16_t saveFailed() const { return saveFailed_; }
  void setSaveFailed() { saveFailed_ = 1; }
  void clearSaveFailed() { saveFailed_ = 0; }
  ZK5_NotebookControl* notebookControl() const { return notebookControl_; }
  void setNotebookControl(ZK5_NotebookControl* control) { notebookControl_ = control; }

  // The pages made so far, in tab order.
  std::vector<ZK5_PageWindow*> pages();
  void setPageStatusText(const ZK5_String& text, ZK5_PageWindow& page);
  ZK5_PageWindow* findPageByPanel(uint16_t windowId);
  ZK5_PageWindow* pageByPanelNumber(uint16_t pageId);
  ZK5_ReturnCode turnToPage(uint16_t windowId);
  ZK5_ReturnCode fillAllPages();
  // False after the first page that failed: its message was shown, the pending events are gone.
  bool validateAllPages();
  // Nothing is saved when a page fails validation (saveFailed tells). A page whose save refuses
  // a field (a text longer than its record field) ends the save the same way: its message over the
  // field, saveFailed set, the later pages not saved.
  ZK5_ReturnCode saveAllPages();
  // The notebook and its pages go over to a model of the owning model's class; another class
  // changes nothing.
  ZK5_ReturnCode retarget(ZK5_Model* newModel);
  // Enables and disables the save items under pull-down 156 by the mode and stateFlags.
  void menuStateHandler();

 private:
  // The error message of a page's refused field: the page turned to, the field focused, its
  // prompt as the insert; the save has failed and the pending events are gone.
  void showRefusedField(const ZK5_ReturnCode& rc);

  uint16_t isNoLock_;
  uint16_t stateFlags_;
  uint16_t notReady_ = 1;
  ZK5_NotebookControl* notebookControl_ = nullptr;
  ZK5_String titleText_;
  uint16_t saveFailed_ = 1;
};
