#include "ZK5SHPGW.hpp"

#include "ZK5SHNBW.hpp"

ZK5_PageWindow::~ZK5_PageWindow() {
  // A page of a notebook has the notebook's page handle as id and no panel of its own: the window
  // base's destructor would close the handle as a panel (its virtual operations are the base's by
  // then).
  if (windowId() != 0 && windowId() <= kLastPageHandle) setWindowId(0);
}

uint16_t ZK5_PageWindow::keepsPanelOnClose() { return windowId() <= kLastPageHandle ? 1 : 0; }

ZK5_ReturnCode ZK5_PageWindow::validateWindow() { return ZK5_ReturnCode(); }

void ZK5_PageWindow::showStatusText(const ZK5_String& text) {
  if (notebook_ != nullptr) notebook_->setPageStatusText(text, *this);
}

void ZK5_PageWindow::rememberEnabledControls() { enabledControlIds(enabledControls_); }

void ZK5_PageWindow::reenableRememberedControls() {
  std::vector<uint16_t> ids;
  for (uint16_t* id = enabledControls_.first(); id != nullptr; id = enabledControls_.next()) ids.push_back(*id);
  for (uint16_t id : ids) enableControl(id, 0, 0);
}

void ZK5_PageWindow::forgetEnabledControls() { enabledControls_.clear(); }
