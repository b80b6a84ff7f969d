/*
 * Lets the user choose a folder's sort order. A criteria object holds the choice and opens a
 * window on itself; the window shows the choice in two button groups and writes it back when it is
 * applied. One window class serves every kind here, and a kind differs only in the number, name
 * and button list it passes. Applying has a fixed order: store the choice, refresh what depends on
 * it, close the window.
 */
#include "ZK5SHSOR.hpp"

#include <cstdio>


namespace {

constexpr uint32_t kLineNoSortWindow = 40;

// These list the buttons of a window's own group. saveWindow() walks them up to the 0, so a button
// missing here could be chosen but wouldn't be stored.
constexpr uint16_t kApplicationButtons[] = {251, 252, 253, 254, 0};
constexpr uint16_t kResourceEditorButtons[] = {251, 252, 0};
constexpr uint16_t kSingleButton[] = {251, 0};

void writeLine(const char* line) {
  std::printf("%s\n", line);
  // Flushing makes the line appear at once, even when the output goes to a file or a pipe.
  std::fflush(stdout);
}

}  // namespace

ZK5_SortCriteria::ZK5_SortCriteria() { writeLine("ZK5_SortCriteria (constructor)"); }

ZK5_SortCriteria::~ZK5_SortCriteria() = default;

ZK5_ReturnCode ZK5_SortCriteria::show() { return listAndOpen(createSortWindow(), "ZK5SHSOR", kLineNoSortWindow); }

ZK5_ReturnCode ZK5_SortCriteria::compare(void*, void*) { return ZK5_ReturnCode(); }

void ZK5_SortCriteria::refreshAfterApply() {
  // Without an object to refresh, the new choice is simply kept in the criteria.
  if (refreshed_ != nullptr) refreshed_->refresh();
}

// ---- Sort windows ---------------------------------------------------------------------------------

ZK5_SortWindow::~ZK5_SortWindow() = default;

// The cast gives null for a model of another class, which is why callers test the result before
// they use it.
ZK5_SortCriteria* ZK5_SortWindow::criteria() const { return dynamic_cast<ZK5_SortCriteria*>(model()); }

void ZK5_SortWindow::loadSortKey() {
  if (ZK5_SortCriteria* shown = criteria()) selectControlItem(ZK5_SortCriteria::kKeyGroup, shown->sortKey(), 0);
}

void ZK5_SortWindow::saveSortKey() {
  ZK5_SortCriteria* edited = criteria();
  if (edited == nullptr) return;
  // Each button is asked in turn. If neither is on, the criteria keeps its former key.
  for (uint16_t key : {ZK5_SortCriteria::kFirstKey, ZK5_SortCriteria::kSecondKey}) {
    uint16_t state = 0;
    getControlState(state, ZK5_SortCriteria::kKeyGroup, key);
    if (state != 0) edited->setSortKey(key);
  }
}

void ZK5_SortWindow::loadWindow() {
  loadSortKey();
  if (ZK5_SortCriteria* shown = criteria()) selectControlItem(ZK5_SortCriteria::kOwnGroup, shown->ownChoice(), 0);
}

void ZK5_SortWindow::saveWindow() {
  ZK5_SortCriteria* edited = criteria();
  if (edited == nullptr) return;
  // Only the kind's own buttons are asked. With 251 and 252 in the list and 252 on, 252 is stored;
  // with none on, the old choice stays.
  for (const uint16_t* button = ownButtons_; *button != 0; ++button) {
    uint16_t state = 0;
    getControlState(state, ZK5_SortCriteria::kOwnGroup, *button);
    if (state != 0) edited->setOwnChoice(*button);
  }
  saveSortKey();
}

// The refresh needs the new choice, so saving comes first. Closing comes last because saving still
// reads the window's controls.
void ZK5_SortWindow::apply() {
  saveWindow();
  if (ZK5_SortCriteria* applied = criteria()) applied->refreshAfterApply();
  close();
}

// ---- Kinds ----------------------------------------------------------------------------------------

ZK5_SortWindow* ZK5_ApplicationSortCriteria::createSortWindow() {
  return new ZK5_SortWindow(this, 1042, "ZK5_ApplicationSortWindowFSAPSO01", kApplicationButtons);
}

ZK5_SortWindow* ZK5_DataSortCriteria::createSortWindow() {
  return new ZK5_SortWindow(this, 1047, "ZK5_DataSortWindowFSDASO01", kSingleButton);
}

ZK5_SortWindow* ZK5_DeviceSortCriteria::createSortWindow() {
  return new ZK5_SortWindow(this, 1052, "ZK5_DeviceSortWindowFSDVSO01", kSingleButton);
}

ZK5_QELResourceEditorSortCriteria::ZK5_QELResourceEditorSortCriteria() {
  // The base constructor has already written its own line, so creating this kind produces two.
  writeLine("ZK5_QELResourceEditorSortCriteria (constructor)");
}

ZK5_SortWindow* ZK5_QELResourceEditorSortCriteria::createSortWindow() {
  return new ZK5_SortWindow(this, 1057, "ZK5_QELResourceEditorSortWindowFSRESO01", kResourceEditorButtons);
}

ZK5_SortWindow* ZK5_NodeSortCriteria::createSortWindow() {
  return new ZK5_SortWindow(this, 1062, "ZK5_NodeSortWindowFSNOSO01", kSingleButton);
}
