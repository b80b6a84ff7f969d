// Front-ends that other libraries provide: the terminal front-end registers its starter here, so
// that the server's own library links no terminal code.
#pragma once

#include <memory>
#include <string>

#include "ZK5UIMDL.h"

namespace zk5ui {

class Transcript;

// A running front-end; destroying it gives the terminal back. Its destructor may run during the
// program's exit, when the environment's statics may be gone: it calls no environment service
// but ZK5_envSetForcedEndSequence (which keeps nothing that is destroyed).
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Before the front-end goes while the program still runs (tests): hooks and watches go.
  virtual void detach() {}
};

// Starts the front-end on the server; null and the reason when it cannot. The transcript, where
// set, takes the scenario line of every act.
using FrontEndStarter = std::unique_ptr<FrontEnd> (*)(Server& server, Transcript* transcript, std::string& error);

// ZK5_uiStartFrontEnd starts it when no script plays, standard input and output are terminals
// and ZK5_FRONT_END is not "none".
void setTerminalStarter(FrontEndStarter starter);

}  // namespace zk5ui
