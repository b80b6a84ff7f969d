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
};

// The work area while it exists, else null.
extern ZK5_QELWorkAreaFolder* ZK5_workArea;
