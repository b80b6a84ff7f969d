/*
 * Shows resource objects in notebook pages and writes the start-state choice back to them. The
 * environment-resource page turns a stored mode and level into one item of a control, and
 * readStartState reverses that for the disk page. The disk and runtime pages load through their
 * base class first, then switch the controls off when the resource lacks the flag that page
 * depends on. The device-layer page maps small type numbers to consecutive control items.
 */
#include "ZK5SHRWN.hpp"

#include "ZK5SHINR.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNBW.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTXN.hpp"

// ---- Environment resources --------------------------------------------------------------------

ZK5_QELResourceWindow::ZK5_QELResourceWindow(ZK5_QELResource* resource) : ZK5_PageWindow(resource) {}
ZK5_QELResourceWindow::~ZK5_QELResourceWindow() = default;
ZK5_String ZK5_QELResourceWindow::className() const { return ZK5_String("ZK5_QELResourceWindow"); }
ZK5_ReturnCode ZK5_QELResourceWindow::validateWindow() { return ZK5_PageWindow::validateWindow(); }

// Null when the page has no model or the model is of another class, so callers test the result
// before they use it.
ZK5_QELResource* ZK5_QELResourceWindow::resource() const { return dynamic_cast<ZK5_QELResource*>(model()); }

void ZK5_QELResourceWindow::showStartState() {
  ZK5_QELResource* shown = resource();
  if (shown == nullptr) return;
  const uint16_t mode = isDiskWindow() != 0 ? shown->diskValue2() : shown->headerWord48();
  switch (mode) {
    case 1: {
      // Items of the levels lie ten apart: level 2 selects kStartLevel0 + 20. A level of kLevels
      // or more has no item, so the selection is left alone.
      const uint16_t level = shown->diskValue1();
      if (level >= kLevels) return;
      selectControlItem(kStartState, static_cast<uint16_t>(kStartLevel0 + 10 * level), 0);
      return;
    }
    case 2:
      selectControlItem(kStartState, kStartOnDemand, 0);
      return;
    default:
      selectControlItem(kStartState, kStartNone, 0);
      return;
  }
}

void ZK5_QELResourceWindow::readStartState() {
  uint16_t item = 0;
  readControl(&item, kStartState, 0);
  ZK5_QELResource* edited = resource();
  // The choice is stored from the disk page alone; on another page, or without a resource, the
  // item just read is dropped.
  if (isDiskWindow() == 0 || edited == nullptr) return;
  if (item == kStartNone) {
    (void)edited->setDiskValue2(0);
    return;
  }
  if (item == kStartOnDemand) {
    (void)edited->setDiskValue2(2);
    return;
  }
  // Undoes the mapping of showStartState by trying each level: item kStartLevel0 + 30 matches
  // level 3 and stores mode 1 with level 3.
  for (uint16_t level = 0; level < kLevels; ++level) {
    if (item != kStartLevel0 + 10 * level) continue;
    (void)edited->setDiskValue2(1);
    (void)edited->setDiskValue1(level);
    return;
  }
  // None of the items (nothing selected): the stored start state stays as it was.
}

ZK5_QELResourceDiskWindow::~ZK5_QELResourceDiskWindow() = default;
ZK5_String ZK5_QELResourceDiskWindow::className() const { return ZK5_String("ZK5_QELResourceDiskWindow"); }

void ZK5_QELResourceDiskWindow::loadWindow() {
  ZK5_QELResourceWindow::loadWindow();
  ZK5_QELResource* shown = resource();
  // The base class has already filled the page, so a resource without valid disk data still shows
  // its fields, but with the controls disabled.
  if (shown == nullptr || shown->hasFlags(ZK5_ResourceFlags::kDiskValid)) return;
  disableAllControls();
  forgetEnabledControls();
}

ZK5_QELResourceRuntimeWindow::~ZK5_QELResourceRuntimeWindow() = default;
ZK5_String ZK5_QELResourceRuntimeWindow::className() const { return ZK5_String("ZK5_QELResourceRuntimeWindow"); }

// ---- Node-information resources ---------------------------------------------------------------

ZK5_InformationResourceWindow::ZK5_InformationResourceWindow(ZK5_InformationResource* resource)
    : ZK5_PageWindow(resource) {}
ZK5_InformationResourceWindow::~ZK5_InformationResourceWindow() = default;
ZK5_String ZK5_InformationResourceWindow::className() const { return ZK5_String("ZK5_InformationResourceWindow"); }
ZK5_InformationResource* ZK5_InformationResourceWindow::resource() const {
  return dynamic_cast<ZK5_InformationResource*>(model());
}

ZK5_InformationResourceRuntimeWindow::~ZK5_InformationResourceRuntimeWindow() = default;
ZK5_String ZK5_InformationResourceRuntimeWindow::className() const {
  return ZK5_String("ZK5_InformationResourceRuntimeWindow");
}

void ZK5_InformationResourceRuntimeWindow::loadWindow() {
  ZK5_InformationResourceWindow::loadWindow();
  ZK5_InformationResource* shown = resource();
  if (shown == nullptr || shown->hasFlags(ZK5_ResourceFlags::kRuntimeValid)) return;
  disableAllControls();
  forgetEnabledControls();
}

ZK5_InformationResourceDiskWindow::~ZK5_InformationResourceDiskWindow() = default;
ZK5_String ZK5_InformationResourceDiskWindow::className() const {
  return ZK5_String("ZK5_InformationResourceDiskWindow");
}

void ZK5_InformationResourceDiskWindow::loadWindow() {
  ZK5_InformationResourceWindow::loadWindow();
  // Cleared first, so that a lock message from an earlier load does not stay once the resource can
  // be edited.
  showStatusText(ZK5_String());
  if (notebook() != nullptr && notebook()->isNoLock() != 0) return;
  ZK5_InformationResource* shown = resource();
  // The flag set means the page stays usable; without it the controls go off and the status text
  // says why. A notebook opened without locking never gets this far.
  if (shown == nullptr || shown->hasFlags(ZK5_ResourceFlags::kLocked)) return;
  disableAllControls();
  forgetEnabledControls();
  showStatusText(ZK5_LabelText(ZK5_message("lockedElsewhere")));
}

// ---- Device-layer resources -------------------------------------------------------------------

ZK5_PLXMResourceWindow::~ZK5_PLXMResourceWindow() = default;
ZK5_String ZK5_PLXMResourceWindow::className() const { return ZK5_String("ZK5_PLXMResourceWindow"); }

void ZK5_PLXMResourceWindow::showDataType(uint16_t dataType) {
  // Types 0 to 7 have items in a row, so type 3 selects kFirstDataTypeItem + 3. A larger number
  // leaves the present selection standing.
  if (dataType > 7) return;
  selectControlItem(kDataType, static_cast<uint16_t>(kFirstDataTypeItem + dataType), 0);
}

void ZK5_PLXMResourceWindow::showDisplayType(uint16_t displayFormat) {
  if (displayFormat > 3) return;
  selectControlItem(kDisplayFormat, static_cast<uint16_t>(kFirstDisplayItem + displayFormat), 0);
}
