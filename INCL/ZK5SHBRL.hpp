// The run-time header page that every environment resource notebook shows last: nine fields of the
// resource's header record, four of which the operator may change. What it saves goes into the
// header record in memory; the notebook's run-time write sends it.
#pragma once

#include <cstdint>

#include "ZK5SHRWN.hpp"

class ZK5_RSBADBRLBuildingBlock : public ZK5_QELResourceRuntimeWindow {
 public:
  static constexpr uint16_t kWord36 = 7410;
  static constexpr uint16_t kWord58 = 7420;
  static constexpr uint16_t kValue10 = 7430;
  static constexpr uint16_t kCounter6 = 7440;
  // Shown in the form of far pointers, never saved.
  static constexpr uint16_t kAddresses[5] = {7450, 7460, 7470, 7480, 7490};

  using ZK5_QELResourceRuntimeWindow::ZK5_QELResourceRuntimeWindow;
  ~ZK5_RSBADBRLBuildingBlock() override;

  ZK5_String className() const override;
  void loadWindow() override;
  void saveWindow() override;
  ZK5_ReturnCode validateWindow() override;

 private:
  // A 32-bit field read back as typed, modulo 2^32: the unsigned text a negative value is shown
  // as gives that value again.
  uint32_t read32(uint16_t controlId);
};
