// Work-area folder: the root of what the operator sees. It records itself as the process-wide work
// area while it exists; showing it opens the work-area folder window.
#pragma once

#include "ZK5SHMOD.hpp"

class ZK5_QELWorkAreaFolder : public ZK5_Model {
 public:
  ZK5_QELWorkAreaFolder();
  ~ZK5_QELWorkAreaFolder() override;
  ZK5_QELWorkAreaFolder(const ZK5_QELWorkAreaFolder&) = delete;
  ZK5_QELWorkAreaFolder& operator=(const ZK5_QELWorkAreaFolder&) = delete;

  ZK5_ReturnCode show() override;

  // Operator settings, in memory only: every run starts from these values.
  uint16_t openAction() const { return openAction_; }  // 1 nothing, 2 open the window, 3 start
  void setOpenAction(uint16_t value) { openAction_ = value; }
  uint16_t refreshOnLoad() const { return refreshOnLoad_; }
  void setRefreshOnLoad(uint16_t value) { refreshOnLoad_ = value; }

 private:
  uint16_t openAction_ = 2;
  uint16_t refreshOnLoad_ = 0;
};

// The settings of the work area, or their first values while there is none.
uint16_t ZK5_openAction();
uint16_t ZK5_refreshOnLoad();
void ZK5_setRefreshOnLoad(uint16_t value);

// The work area while it exists, else null.
extern ZK5_QELWorkAreaFolder* ZK5_workArea;
