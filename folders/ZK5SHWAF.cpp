#include "ZK5SHWAF.hpp"

#include "ZK5SHRTC.hpp"
#include "ZK5SHPRI.hpp"
#include "ZK5SHWLS.hpp"

ZK5_QELWorkAreaFolder* ZK5_workArea = nullptr;

// Every window that opens reaches the window-list manager of the run from now on (the work area
// will hold the manager itself), and command 5075 the product information.
ZK5_QELWorkAreaFolder::ZK5_QELWorkAreaFolder() {
  ZK5_workArea = this;
  ZK5_WindowListManager::install();
  ZK5_ShellProductInformationSHPRINFO::install();
}

ZK5_QELWorkAreaFolder::~ZK5_QELWorkAreaFolder() {
  if (ZK5_workArea == this) ZK5_workArea = nullptr;
}

// The work-area folder window comes with the folders; until then there is nothing to open.
ZK5_ReturnCode ZK5_QELWorkAreaFolder::show() { return ZK5_ReturnCode(); }

uint16_t ZK5_openAction() { return ZK5_workArea != nullptr ? ZK5_workArea->openAction() : 2; }
namespace {
uint16_t refreshWithoutWorkArea = 0;
}
uint16_t ZK5_refreshOnLoad() { return ZK5_workArea != nullptr ? ZK5_workArea->refreshOnLoad() : refreshWithoutWorkArea; }
void ZK5_setRefreshOnLoad(uint16_t value) {
  if (ZK5_workArea != nullptr)
    ZK5_workArea->setRefreshOnLoad(value);
  else
    refreshWithoutWorkArea = value;
}
