/*
 * Shows the product information window and, from its menu, a window listing the team's roles.
 * install() enters show() into the framework hooks, so the framework can open the window without
 * knowing its class; until then that hook is not set from here. Both windows are local objects
 * that exist only for the call that opens them.
 */
#include "ZK5SHPRI.hpp"

#include "ZK5SHMSW.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr const char* kTeamTitle = "The ZK5SHELL team";
// One line per role: the system names no person.
constexpr const char* kTeamLines[ZK5_ShellDevelopmentTeamSHPRTEAM::kLines] = {
    "Design of the shell and of its window framework",
    "Folders, include and sort criteria",
    "Resources of the QEL environment",
    "Resources of the PLXM device layer",
    "Node information",
    "User-interface server and window library",
    "Environment services on the node",
    "Test and release",
};

}  // namespace

// ---- Product information ------------------------------------------------------------------------

ZK5_ShellProductInformationSHPRINFO::ZK5_ShellProductInformationSHPRINFO(ZK5_Model* model)
    : ZK5_ModalWindow(model, nullptr) {}

ZK5_ShellProductInformationSHPRINFO::~ZK5_ShellProductInformationSHPRINFO() = default;

ZK5_String ZK5_ShellProductInformationSHPRINFO::className() const {
  return ZK5_String("ZK5_ShellProductInformationSHPRINFO");
}

// The handler is bound to the menu bar and narrowed to kTeamItem by setEvent, which therefore has
// to come before addHandler.
void ZK5_ShellProductInformationSHPRINFO::initWindow() {
  ZK5_WindowHandlerOf<ZK5_ShellProductInformationSHPRINFO> handler(
      this, &ZK5_ShellProductInformationSHPRINFO::showTeam, kMenuBarId);
  handler.setEvent(kTeamItem);
  addHandler(handler);
}

void ZK5_ShellProductInformationSHPRINFO::loadWindow() {
  ZK5_ModalWindow::loadWindow();
  setTitle(ZK5_LabelText(ZK5_label("productTitle")));
}

void ZK5_ShellProductInformationSHPRINFO::showTeam() {
  ZK5_ShellDevelopmentTeamSHPRTEAM team(nullptr);
  (void)team.open();
}

void ZK5_ShellProductInformationSHPRINFO::show() {
  ZK5_ShellProductInformationSHPRINFO information(nullptr);
  (void)information.open();
}

void ZK5_ShellProductInformationSHPRINFO::install() {
  ZK5_windowFrameworkHooks().showProductInformation = &ZK5_ShellProductInformationSHPRINFO::show;
}

// ---- Development team ---------------------------------------------------------------------------

ZK5_ShellDevelopmentTeamSHPRTEAM::ZK5_ShellDevelopmentTeamSHPRTEAM(ZK5_Model* model)
    : ZK5_ModalWindow(model, nullptr) {}

ZK5_ShellDevelopmentTeamSHPRTEAM::~ZK5_ShellDevelopmentTeamSHPRTEAM() = default;

ZK5_String ZK5_ShellDevelopmentTeamSHPRTEAM::className() const {
  return ZK5_String("ZK5_ShellDevelopmentTeamSHPRTEAM");
}

void ZK5_ShellDevelopmentTeamSHPRTEAM::loadWindow() {
  ZK5_ModalWindow::loadWindow();
  setTitle(ZK5_String(kTeamTitle));
  for (uint16_t line = 0; line < kLines; ++line) {
    setControlTextChars(kTeamLines[line], static_cast<uint16_t>(kFirstLine + kLineStep * line), 0);
  }
}
