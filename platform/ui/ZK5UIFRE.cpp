// Starting the front-ends from the settings: the transcript (ZK5_TRANSCRIPT), the script player
// (ZK5_SCRIPT), else the terminal front-end where one is registered and the program runs on a
// terminal (ZK5_FRONT_END=none keeps it off). Without either the model runs on its own: message
// windows take their panel's default answer.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ZK5CLS05.h"
#include "ZK5CLS06.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVPOST.h"
#include "ZK5UIFRE.h"
#include "ZK5UIMDL.h"
#include "ZK5UISCR.h"
#include "ZK5UITRN.h"

namespace {

using namespace zk5ui;

constexpr size_t kMaxScriptSize = size_t{16} << 20;

// One line on standard error, its control bytes escaped.
void say(const std::string& line) { std::fprintf(stderr, "%s\n", ZK5_envPrintable(line).c_str()); }

struct FrontEnds {
  std::optional<bool> started;
  std::unique_ptr<Transcript> transcript;
  std::unique_ptr<OutputCapture> capture;
  std::unique_ptr<ScriptPlayer> player;
  std::unique_ptr<FrontEnd> terminal;

  // At the end of the run the server (never destroyed) forgets what goes now; the environment is
  // not called from here, its statics may be gone already.
  ~FrontEnds() {
    terminal.reset();
    Server::instance().removeObserver(transcript.get());
    Server::instance().setAnswerer(nullptr);
    player.reset();
    capture.reset();
    transcript.reset();
  }
};

FrontEnds& frontEnds() {
  static FrontEnds instance;
  return instance;
}

FrontEndStarter& terminalStarter() {
  static FrontEndStarter starter = nullptr;
  return starter;
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool start() {
  FrontEnds& f = frontEnds();
  Server& server = Server::instance();
  std::string error;
  // Before anything is opened for writing: a transcript that is the node store would wipe it.
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"ZK5_SCRIPT", "ZK5_TRANSCRIPT"}) {
    if (const char* path = setting(name)) files.emplace_back(name, path);
  }
  if (const std::string refusal = ZK5_envRefuseSharedFiles(files); !refusal.empty()) {
    say(refusal);
    return false;
  }
  if (!server.ensureLibrary(error)) {
    say(error);
    return false;
  }
  if (const char* path = setting("ZK5_TRANSCRIPT")) {
    f.transcript = Transcript::open(path, error);
    if (!f.transcript) {
      say(error);
      return false;
    }
    server.addObserver(f.transcript.get());
  }
  const char* scriptPath = setting("ZK5_SCRIPT");
  if (!scriptPath) {
    const char* choice = setting("ZK5_FRONT_END");
    const bool wanted = choice == nullptr || std::strcmp(choice, "none") != 0;
    if (!terminalStarter() || !wanted || !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return true;
    f.terminal = terminalStarter()(server, f.transcript.get(), error);
    if (!f.terminal) {
      say(error);
      return false;
    }
    return true;
  }

  std::string contents;
  if (const std::string refusal = ZK5_envReadSettingFile(scriptPath, kMaxScriptSize, contents); !refusal.empty()) {
    say(placeText({scriptPath, 0}, refusal));
    return false;
  }
  std::vector<ScriptStep> steps;
  LibraryError failure;
  if (!parseScript(scriptPath, contents, *server.library(), steps, failure)) {
    say(failure.text());
    return false;
  }
  bool wantsOutput = false;
  for (const auto& step : steps)
    if (step.verb == ScriptStep::Verb::expectOutput) wantsOutput = true;

  f.player = std::make_unique<ScriptPlayer>(server, std::move(steps));
  f.player->setTranscript(f.transcript.get());
  if (wantsOutput) {
    f.capture = std::make_unique<OutputCapture>();
    if (!f.capture->start(error)) {
      say(error);
      return false;
    }
    f.player->setOutputCapture(f.capture.get());
  }
  // A scripted run is reproducible: time moves only when the script lets waits expire.
  if (!ZK5_clockIsSimulated()) {
    unsigned char now[12] = {};
    ZK5_FTIME(now);
    ZK5_clockUseSimulated(static_cast<uint32_t>(now[0] | (now[1] << 8) | (now[2] << 16)) |
                          (static_cast<uint32_t>(now[3]) << 24));
  }
  ScriptPlayer* player = f.player.get();
  server.setAnswerer([player](const ShownMessage& message) { return player->answer(message); });
  ZK5_envSetIdleHook(&ScriptPlayer::idleHook, player);
  return true;
}

}  // namespace

bool ZK5_uiStartFrontEnd() {
  FrontEnds& f = frontEnds();
  if (!f.started) f.started = start();
  return *f.started;
}

namespace zk5ui {

void setTerminalStarter(FrontEndStarter starter) { terminalStarter() = starter; }

void stopFrontEnds() {
  FrontEnds& f = frontEnds();
  if (f.terminal) f.terminal->detach();
  f.terminal.reset();
  if (f.player) ZK5_envSetIdleHook(nullptr, nullptr);
  Server::instance().removeObserver(f.transcript.get());
  Server::instance().setAnswerer(nullptr);
  f.player.reset();
  f.capture.reset();
  f.transcript.reset();
  f.started.reset();
}

}  // namespace zk5ui
