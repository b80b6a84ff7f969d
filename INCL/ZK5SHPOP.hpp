// The small dialogs of the shell: save as (with its base, the exit-with-changes dialog), find,
// same title, alias add and the location of tables and queues. Each asks one question; the ones that
// take a name check it against the node that would hold it and stay open, the failing field
// focused, until the name is sound or the operator cancels.
#pragma once

#include <cstdint>

#include "ZK5SHMDW.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_NodeEntity;
class ZK5_Resource;

// A dialog whose command operations keep the ending command in a result word of its own (the
// modal window's stays 0).
class ZK5_CommandResultWindow : public ZK5_ModalWindow {
 public:
  using ZK5_ModalWindow::ZK5_ModalWindow;
  ~ZK5_CommandResultWindow() override;

  void onCommand1() override;
  void onCommand162() override;
  void onCommand2() override;
  void onCommand153() override;
  void onCommand165() override;

  // The last command button pressed: 1, 2, 153, 162 or 165; 0 before any.
  uint16_t result() const { return result_; }

 private:
  uint16_t result_ = 0;
};

// The exit-with-changes dialog; the save-as dialog inherits its result word.
class ZK5_ExitChangedWindow : public ZK5_CommandResultWindow {
 public:
  static constexpr uint16_t kPanel = 1025;

  ZK5_ExitChangedWindow(ZK5_Model* model, ZK5_Window* owner);
  ~ZK5_ExitChangedWindow() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
};

// Save as: the new name of a resource, preset with its present name (field 251). Button 165 accepts
// a name that is well formed for the resource's kind, fits its field and is free on the resource's
// node.
class ZK5_SaveAsWindow : public ZK5_ExitChangedWindow {
 public:
  static constexpr uint16_t kPanel = 1024;
  static constexpr uint16_t kName = 251;
  static constexpr uint16_t kAccept = 165;

  ZK5_SaveAsWindow(ZK5_Model* model, ZK5_Window* owner);
  ~ZK5_SaveAsWindow() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;
  ZK5_ReturnCode validateWindow() override;

  void setResource(ZK5_Resource* resource) { resource_ = resource; }
  ZK5_Resource* resource() const { return resource_; }
  ZK5_String enteredName();

 private:
  ZK5_Resource* resource_ = nullptr;
};

// Find: the pattern of element titles (field 250); button 257 asks for the search.
class ZK5_FolderWindowFindElementSHRSFIND : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1022;
  static constexpr uint16_t kPattern = 250;
  static constexpr uint16_t kFind = 257;

  explicit ZK5_FolderWindowFindElementSHRSFIND(ZK5_Model* model = nullptr, ZK5_Window* owner = nullptr);
  ~ZK5_FolderWindowFindElementSHRSFIND() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;

  ZK5_String pattern();
  void onFind() { findChoice_ = kFind; }
  // 257 once button 257 was pressed, else 0.
  uint16_t findChoice() const { return findChoice_; }

 private:
  uint16_t findChoice_ = 0;
};

// Same title: a copied or moved resource meets a resource of its name on the target node. The
// operator keeps the title (item 260 of group 251) or gives a new one (item 252, field 253), which is
// checked against the target node.
class ZK5_SameTitleSHRSSMTI : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1023;
  static constexpr uint16_t kChoice = 251;
  static constexpr uint16_t kNewTitle = 252;
  static constexpr uint16_t kSameTitle = 260;
  static constexpr uint16_t kNewName = 253;
  static constexpr uint16_t kAccept = 1;

  ZK5_SameTitleSHRSSMTI(ZK5_Model* model, ZK5_NodeEntity* targetNode, ZK5_Resource* resource, ZK5_Resource* existing);
  ~ZK5_SameTitleSHRSSMTI() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;
  ZK5_ReturnCode validateWindow() override;

  // Item 260 (the same title) is chosen.
  bool choice();
  // Item 252 (a new title) is chosen.
  bool renameChosen();
  ZK5_String newName();
  ZK5_NodeEntity* targetNode() const { return targetNode_; }
  ZK5_Resource* resource() const { return resource_; }
  ZK5_Resource* existing() const { return existing_; }

  void disableNewName();
  void enableNewName();

 private:
  ZK5_NodeEntity* targetNode_;
  ZK5_Resource* resource_;
  ZK5_Resource* existing_;
};

// Alias add: the name of a new alias of a resource (field 7910), which must not be blank and, with a
// node set, not be taken on it. Button 162 adds.
class ZK5_AliasAddWindowSHRSALIS : public ZK5_CommandResultWindow {
 public:
  static constexpr uint16_t kPanel = 1017;
  static constexpr uint16_t kAlias = 7910;
  static constexpr uint16_t kAccept = 162;

  ZK5_AliasAddWindowSHRSALIS(ZK5_Model* model, ZK5_Window* owner);
  ~ZK5_AliasAddWindowSHRSALIS() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;
  ZK5_ReturnCode validateWindow() override;

  void setTitleText(ZK5_String title) { title_ = title; }
  void setNode(ZK5_NodeEntity* node) { node_ = node; }
  ZK5_NodeEntity* node() const { return node_; }
  ZK5_String aliasText();

 private:
  ZK5_String title_;
  ZK5_NodeEntity* node_ = nullptr;
};

// The location of a table or queue (field 250), under the title of the label the data-folder command
// chooses.
class ZK5_TQLocationPopupSHFWLCPU : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1216;
  static constexpr uint16_t kLocation = 250;

  explicit ZK5_TQLocationPopupSHFWLCPU(ZK5_Model* model = nullptr);
  ~ZK5_TQLocationPopupSHFWLCPU() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void loadWindow() override;

  void setTitleLabel(uint16_t label) { titleLabel_ = label; }
  uint16_t titleLabel() const { return titleLabel_; }
  ZK5_String location();

 private:
  uint16_t titleLabel_ = 0;
};
