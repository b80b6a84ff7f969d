// Program entry of ZK5SHELL. It builds the main receiver and the work area, opens the work area,
// runs the receive loop and tears both down; it is the last place a raise ends up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "ZK5SHENT.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHQRG.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHUIC.hpp"
#include "ZK5SHWAF.hpp"
#include "ZK5SHWAW.hpp"
#include "ZK5SHACB.hpp"
#include "ZK5SHNOD.hpp"

namespace {

ZK5_Resource* makeApplication(ZK5_NodeEntity& node, const char* name) { return new ZK5_ApplicationResource(&node, name); }

// Storage of the two objects that live for the whole run. On the raise path the receiver's guard
// has ended the receiver already. The work area goes on an orderly end (codes 1 and 3: the root
// window's close ends the run so); after a failure it is left as it is, static storage keeping
// what it holds reachable to the end.
alignas(ZK5_Receiver) unsigned char receiverStorage[sizeof(ZK5_Receiver)];
alignas(ZK5_QELWorkAreaFolder) unsigned char workAreaStorage[sizeof(ZK5_QELWorkAreaFolder)];
// A work area a failed run left; a later run in the same process ends it before making its own.
ZK5_QELWorkAreaFolder* leftWorkArea = nullptr;

void endWorkArea(ZK5_QELWorkAreaFolder*& workArea) {
  ZK5_QELWorkAreaFolder* ending = workArea;
  workArea = nullptr;
  if (ending != nullptr) ending->~ZK5_QELWorkAreaFolder();
}

// After an orderly end by a raise: the work area goes in a context of its own, since its end may
// raise too; such a raise ends nothing more.
void endOrderly(ZK5_QELWorkAreaFolder*& workArea) {
  excp_context ending;
  excp_try(&ending);
  try {
    endWorkArea(workArea);
    excp_leave();
  } catch (const excp_raised& raised) {
    if (raised.target != &ending) throw;
    excp_leave();
  }
}

}  // namespace

int ZK5_main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[2], "Debug") == 0) ZK5_debugFlag = 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)) & 0xFFFFu);
  // Before the first list: its control blocks become resources of these types.
  ZK5_registerQELResourceTypes();
  // Node entities make their data managers through it.
  ZK5_registerDataManagers();
  ZK5_QELWorkAreaFolderWindow::setApplicationMaker(&makeApplication);
  // Before the first connect: the window library must hold the folders' panels and every text the
  // shell shows.
  ZK5_FolderWindow::requireLibraryItems();
  ZK5_UIConnection::requireAllTexts();

  excp_context outermost;
  excp_try(&outermost);
  ZK5_Receiver* receiver = nullptr;
  ZK5_QELWorkAreaFolder* workArea = nullptr;
  try {
    receiver = new (receiverStorage) ZK5_Receiver(5000);
    endWorkArea(leftWorkArea);
    workArea = new (workAreaStorage) ZK5_QELWorkAreaFolder();
    if (argc >= 2) {
      std::printf("Shell driver - 94160\n");
      std::fflush(stdout);
    }
    if (ZK5_debugFlag != 0) ZK5_setTraceOn();
    (void)workArea->show();
    receiver->run();
    // The innermost context now is the receiver's guard; the program entry's own context stays
    // current while the two objects go, and receives any raise from their destructors (the root
    // destructor may raise).
    excp_leave();
    endWorkArea(workArea);
    receiver->~ZK5_Receiver();
    receiver = nullptr;
    // Nothing raises after this point; the context goes with this activation.
    excp_leave();
  } catch (const excp_raised& raised) {
    if (raised.target != &outermost) throw;
    excp_leave();
    if (raised.code == 1 || raised.code == 3) {
      endOrderly(workArea);
    } else {
      leftWorkArea = workArea;
      ZK5_ReturnCode().report();
      // A recorded error or exhausted memory ends the run as a failure.
      std::fflush(stdout);
      return raised.code;
    }
  }
  std::fflush(stdout);
  return 0;
}
