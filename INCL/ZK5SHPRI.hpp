// Product information and the development team: two informational dialogs without model or checks.
// Action-bar command 5075 of any window opens the product information; its own action-bar item 9301
// shows the team window, as often as the operator asks, each time freshly made.
#pragma once

#include <cstdint>

#include "ZK5SHMDW.hpp"

class ZK5_ShellProductInformationSHPRINFO : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1213;
  static constexpr uint16_t kTeamItem = 9301;

  explicit ZK5_ShellProductInformationSHPRINFO(ZK5_Model* model = nullptr);
  ~ZK5_ShellProductInformationSHPRINFO() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;

  // Item 9301: the team window, modally; this window stays open.
  void showTeam();

  // Builds one with no model, shows it until it ends and destroys it (command 5075).
  static void show();
  // Points the window framework's product-information hook at show.
  static void install();
};

class ZK5_ShellDevelopmentTeamSHPRTEAM : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1214;
  static constexpr uint16_t kFirstLine = 250;
  static constexpr uint16_t kLineStep = 7;
  static constexpr uint16_t kLines = 8;

  explicit ZK5_ShellDevelopmentTeamSHPRTEAM(ZK5_Model* model = nullptr);
  ~ZK5_ShellDevelopmentTeamSHPRTEAM() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void loadWindow() override;
};
