#include "ZK5SHWAF.hpp"

#include "ZK5SHRTC.hpp"

ZK5_QELWorkAreaFolder* ZK5_workArea = nullptr;

ZK5_QELWorkAreaFolder::ZK5_QELWorkAreaFolder() { ZK5_workArea = this; }

ZK5_QELWorkAreaFolder::~ZK5_QELWorkAreaFolder() {
  if (ZK5_workArea == this) ZK5_workArea = nullptr;
}

// The work-area folder window comes with the folders; until then there is nothing to open.
ZK5_ReturnCode ZK5_QELWorkAreaFolder::show() { return ZK5_ReturnCode(); }
