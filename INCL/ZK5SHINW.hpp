// Include windows: one include criteria shown in a panel and written back, as page 252 of its
// folder's settings notebook (on the folder's own criteria) or alone (on a folder window's clone,
// where command 165 saves, tells the folder window and closes). The base holds the controls that
// several kinds share: the name pattern, the known nodes, the name scope and the processor list.
// The criteria are the window's model and are never the window's own.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ZK5SHINC.hpp"
#include "ZK5SHPGW.hpp"

class ZK5_Folder;

class ZK5_IncludeWindow : public ZK5_PageWindow {
 public:
  static constexpr uint16_t kPageId = 252;
  static constexpr uint16_t kPattern = 8620;
  static constexpr uint16_t kNodes = 8600;
  static constexpr uint16_t kScope = 8610;
  static constexpr uint16_t kSystemNamesOnly = 8630;
  static constexpr uint16_t kOtherNamesOnly = 8640;
  static constexpr uint16_t kAllNames = 8650;
  static constexpr uint16_t kProcessors = 8010;
  static constexpr uint16_t kOwnProcessor = 8020;
  static constexpr uint16_t kRemovedItem = 8030;
  static constexpr uint16_t kFirstCard = 8040;
  static constexpr uint16_t kCardStep = 10;
  static constexpr uint16_t kLastCard = 15;

  ZK5_IncludeWindow(ZK5_IncludeCriteria* criteria, uint16_t pagePanel, uint16_t alonePanel, const char* className)
      : ZK5_PageWindow(criteria), pagePanel_(pagePanel), alonePanel_(alonePanel), className_(className) {}
  ~ZK5_IncludeWindow() override;

  ZK5_String className() const override { return ZK5_String(className_); }
  // The page panel in a notebook, the other one alone.
  uint16_t panelNumber() override { return inNotebook() != 0 ? pagePanel_ : alonePanel_; }
  void initWindow() override {}
  void onCommand165() override;
  ZK5_ReturnCode validateWindow() override { return validateNamePattern(); }

  // The criteria while they exist: their end takes them from the window.
  ZK5_IncludeCriteria* criteria() const;

  void fillNamePattern();
  void saveNamePattern();
  ZK5_ReturnCode validateNamePattern();
  void fillNodeList();
  void saveNode();
  void fillValueList();
  void saveValueList();
  void fillScope();
  void saveScope();

 protected:
  // Check box ids with the criteria flags they show.
  using CheckBoxes = std::vector<std::pair<uint16_t, uint16_t*>>;
  // Each box, in the order given, set from its flag or read into it.
  void fillCheckBoxes(const CheckBoxes& boxes);
  void saveCheckBoxes(const CheckBoxes& boxes);

 private:
  uint16_t pagePanel_;
  uint16_t alonePanel_;
  const char* className_;
};

class ZK5_ApplicationIncludeWindowFSAPIN01 : public ZK5_IncludeWindow {
 public:
  explicit ZK5_ApplicationIncludeWindowFSAPIN01(ZK5_IncludeCriteria* criteria)
      : ZK5_IncludeWindow(criteria, 1038, 1039, "ZK5_ApplicationIncludeWindowFSAPIN01") {}
  void loadWindow() override;
  void saveWindow() override;
};

// No processor list: the processor choice and card stay as they are.
class ZK5_DataIncludeWindowFSDAIN01 : public ZK5_IncludeWindow {
 public:
  explicit ZK5_DataIncludeWindowFSDAIN01(ZK5_DataIncludeCriteria* criteria)
      : ZK5_IncludeWindow(criteria, 1043, 1044, "ZK5_DataIncludeWindowFSDAIN01") {}
  void loadWindow() override;
  void saveWindow() override;
};

class ZK5_DeviceIncludeWindowFSDVIN01 : public ZK5_IncludeWindow {
 public:
  explicit ZK5_DeviceIncludeWindowFSDVIN01(ZK5_DeviceIncludeCriteria* criteria)
      : ZK5_IncludeWindow(criteria, 1048, 1049, "ZK5_DeviceIncludeWindowFSDVIN01") {}
  void loadWindow() override;
  void saveWindow() override;
};

class ZK5_QELResourceEditorIncludeWindowFSREIN01 : public ZK5_IncludeWindow {
 public:
  explicit ZK5_QELResourceEditorIncludeWindowFSREIN01(ZK5_QELResourceEditorIncludeCriteria* criteria)
      : ZK5_IncludeWindow(criteria, 1053, 1054, "ZK5_QELResourceEditorIncludeWindowFSREIN01") {}
  void loadWindow() override;
  void saveWindow() override;
};

// Nodes are filtered by name only: the window edits the pattern alone.
class ZK5_NodeIncludeWindowFSNOIN01 : public ZK5_IncludeWindow {
 public:
  explicit ZK5_NodeIncludeWindowFSNOIN01(ZK5_NodeIncludeCriteria* criteria)
      : ZK5_IncludeWindow(criteria, 1059, 1060, "ZK5_NodeIncludeWindowFSNOIN01") {}
  void loadWindow() override { fillNamePattern(); }
  void saveWindow() override { saveNamePattern(); }
};

// Page 252 of a kind folder's settings notebook: the kind's include window on the folder's own
// criteria (made on first use). Any other page id, or a folder without an include window, gives
// no page.
ZK5_PageWindow* ZK5_createIncludePage(ZK5_Folder& folder, uint16_t pageId);
