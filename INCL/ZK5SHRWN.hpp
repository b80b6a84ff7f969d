// Resource page bases: what the pages of the resource notebooks share. The environment pages stand
// for the stored definition (disk pages) or the live state (run-time pages) and carry the start-state
// control; the node-information pages turn read-only when their record could not be read or locked;
// the device-layer pages show a variable's data type and display format.
#pragma once

#include <cstdint>

#include "ZK5SHPGW.hpp"

class ZK5_InformationResource;
class ZK5_QELResource;

// ---- Environment resources ----

class ZK5_QELResourceWindow : public ZK5_PageWindow {
 public:
  static constexpr uint16_t kStartState = 8010;
  static constexpr uint16_t kStartNone = 8020;      // start mode 0
  static constexpr uint16_t kStartOnDemand = 8030;  // start mode 2
  static constexpr uint16_t kStartLevel0 = 8040;    // start mode 1, level 0; + 10 per level
  static constexpr uint16_t kLevels = 16;

  explicit ZK5_QELResourceWindow(ZK5_QELResource* resource);
  ~ZK5_QELResourceWindow() override;

  ZK5_String className() const override;
  ZK5_ReturnCode validateWindow() override;
  virtual uint16_t isRuntimeWindow() const = 0;
  virtual uint16_t isDiskWindow() const = 0;

  ZK5_QELResource* resource() const;
  void showStartState();
  void readStartState();
};

class ZK5_QELResourceDiskWindow : public ZK5_QELResourceWindow {
 public:
  using ZK5_QELResourceWindow::ZK5_QELResourceWindow;
  ~ZK5_QELResourceDiskWindow() override;
  ZK5_String className() const override;
  // Read-only for good when the resource has no stored definition.
  void loadWindow() override;
  uint16_t isRuntimeWindow() const override { return 0; }
  uint16_t isDiskWindow() const override { return 1; }
};

class ZK5_QELResourceRuntimeWindow : public ZK5_QELResourceWindow {
 public:
  using ZK5_QELResourceWindow::ZK5_QELResourceWindow;
  ~ZK5_QELResourceRuntimeWindow() override;
  ZK5_String className() const override;
  uint16_t isRuntimeWindow() const override { return 1; }
  uint16_t isDiskWindow() const override { return 0; }
};

// ---- Node-information resources ----

class ZK5_InformationResourceWindow : public ZK5_PageWindow {
 public:
  explicit ZK5_InformationResourceWindow(ZK5_InformationResource* resource);
  ~ZK5_InformationResourceWindow() override;
  ZK5_String className() const override;
  ZK5_InformationResource* resource() const;
};

class ZK5_InformationResourceRuntimeWindow : public ZK5_InformationResourceWindow {
 public:
  using ZK5_InformationResourceWindow::ZK5_InformationResourceWindow;
  ~ZK5_InformationResourceRuntimeWindow() override;
  ZK5_String className() const override;
  // Read-only for good when the run-time record was not read.
  void loadWindow() override;
};

class ZK5_InformationResourceDiskWindow : public ZK5_InformationResourceWindow {
 public:
  using ZK5_InformationResourceWindow::ZK5_InformationResourceWindow;
  ~ZK5_InformationResourceDiskWindow() override;
  ZK5_String className() const override;
  // In lock mode without the record's lock: read-only for good, with the reason in the status line.
  void loadWindow() override;
};

// ---- Device-layer resources ----

class ZK5_PLXMResourceWindow : public ZK5_PageWindow {
 public:
  static constexpr uint16_t kDataType = 9800;
  static constexpr uint16_t kFirstDataTypeItem = 9821;  // data types 0..7
  static constexpr uint16_t kDisplayFormat = 9810;
  static constexpr uint16_t kFirstDisplayItem = 9840;  // display formats 0..3

  explicit ZK5_PLXMResourceWindow(ZK5_Model* resource) : ZK5_PageWindow(resource) {}
  ~ZK5_PLXMResourceWindow() override;
  ZK5_String className() const override;

  // Select the item of a variable's data type (0-7) and display format (0-3); other values select
  // nothing.
  void showDataType(uint16_t dataType);
  void showDisplayType(uint16_t displayFormat);
};
