// ZK5SHELL: the operator's management shell of a node.
#include "ZK5SHENT.hpp"
#include "ZK5SHUIC.hpp"  // user-interface front-end, see main
#include "ZK5UITRM.h"

int main(int argc, char** argv) {
  // ---- User-interface front-end (ZK5SHUIC) ----
  // The script or terminal front-end starts before the shell's first receive, so that a scenario
  // plays even while no window is open; one that cannot start (a bad scenario, no window library)
  // has said why on standard error and ends the run. The terminal front-end is this program's.
  ZK5_uiRegisterTerminal();
  if (!ZK5_UIConnection::startFrontEnd()) return 2;
  // ---- end of user-interface front-end ----
  return ZK5_main(argc, argv);
}
