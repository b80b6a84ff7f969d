// The small dialogs of the shell: save as (with its base, the exit-with-changes dialog), find,
// same title, alias add, rename and the location of tables and queues, and the modeless copy, move
// and delete dialogs. Each modal one asks one question; the ones that take a name check it against
// the node that would hold it and stay open, the failing field focused, until the name is sound or
// the operator cancels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZK5SHLRQ.hpp"
#include "ZK5SHMDW.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_NodeEntity;
class ZK5_Resource;
class ZK5_ResourceName;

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

// Rename: the new name of a resource that a copy gives it (field 7900), titled with its present
// name. Button 7920 accepts a name that is well formed for the resource's kind, fits its field and
// is free on the target node. The resource being named is the dialog's model.
class ZK5_ResourceRenameWindowSHRSRNAM : public ZK5_ModalWindow {
 public:
  static constexpr uint16_t kPanel = 1018;
  static constexpr uint16_t kNewName = 7900;
  static constexpr uint16_t kAccept = 7920;

  ZK5_ResourceRenameWindowSHRSRNAM(ZK5_Model* model, ZK5_NodeEntity* targetNode);
  ~ZK5_ResourceRenameWindowSHRSRNAM() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void initWindow() override;
  void loadWindow() override;
  void saveWindow() override;
  ZK5_ReturnCode validateWindow() override;

  void setCurrentName(ZK5_String name) { currentName_ = name; }
  const ZK5_String& currentName() const { return currentName_; }
  void setNewName(ZK5_String name) { newName_ = name; }
  const ZK5_String& newName() const { return newName_; }
  // The node given, else the node of the resource being named, else null.
  ZK5_NodeEntity* targetNode() const;

 private:
  ZK5_String newName_;
  ZK5_String currentName_;
  ZK5_NodeEntity* targetNode_;
};

// A resource as a modeless dialog keeps it: its node and its name, looked up again whenever the
// dialog acts, so that a resource deleted or dropped by a refresh meanwhile is passed by.
class ZK5_ResourceReference {
 public:
  explicit ZK5_ResourceReference(ZK5_Resource& resource);
  ~ZK5_ResourceReference();
  ZK5_ResourceReference(const ZK5_ResourceReference&) = delete;
  ZK5_ResourceReference& operator=(const ZK5_ResourceReference&) = delete;

  // The resource of the name on its node now, or null.
  ZK5_Resource* resolve() const;
  const ZK5_String& nameText() const;
  ZK5_NodeEntity* node() const { return node_.get(); }

 private:
  ZK5_WeakLink<ZK5_NodeEntity> node_;
  std::unique_ptr<ZK5_ResourceName> name_;
};

// The resources a modeless dialog offers, in the order given.
class ZK5_ResourceReferences {
 public:
  void append(ZK5_List<ZK5_Resource>& resources);
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  ZK5_ResourceReference& operator[](size_t index) const { return *entries_[index]; }
  // The entry that a row's object stands for, or null for one that is not of this list.
  ZK5_ResourceReference* entryOf(const void* object) const;
  // The resources that are still there, in order.
  void resolveAll(ZK5_List<ZK5_Resource>& out) const;

 private:
  std::vector<std::unique_ptr<ZK5_ResourceReference>> entries_;
};

// Copy and move: every resource offered (list 250, shown and not chosen: all are transferred) to
// the nodes chosen in list 8600; each press of button 258 hands them to the copy manager anew, and
// the dialog stays open.
class ZK5_ResourceTransferWindow : public ZK5_Window {
 public:
  static constexpr uint16_t kObjects = 250;
  static constexpr uint16_t kNodes = 8600;
  static constexpr uint16_t kStart = 258;

  ZK5_ResourceTransferWindow(ZK5_Model* model, bool move);
  ~ZK5_ResourceTransferWindow() override;

  void initWindow() override;
  void loadWindow() override;

  // Appends the resources to those offered.
  void addObjects(ZK5_List<ZK5_Resource>& resources) { objects_.append(resources); }
  const ZK5_ResourceReferences& objects() const { return objects_; }
  bool isMove() const { return move_; }
  // The action of button 258.
  void startTransfer();

 private:
  ZK5_ResourceReferences objects_;
  bool move_;
};

class ZK5_ResourceCopyWindowSHRSCOPY : public ZK5_ResourceTransferWindow {
 public:
  static constexpr uint16_t kPanel = 1020;
  explicit ZK5_ResourceCopyWindowSHRSCOPY(ZK5_Model* model) : ZK5_ResourceTransferWindow(model, false) {}
  ~ZK5_ResourceCopyWindowSHRSCOPY() override;
  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void startCopy() { startTransfer(); }
};

class ZK5_ResourceMoveWindowSHRSMOVE : public ZK5_ResourceTransferWindow {
 public:
  static constexpr uint16_t kPanel = 1021;
  explicit ZK5_ResourceMoveWindowSHRSMOVE(ZK5_Model* model) : ZK5_ResourceTransferWindow(model, true) {}
  ~ZK5_ResourceMoveWindowSHRSMOVE() override;
  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void startMove() { startTransfer(); }
};

// Delete: the resources offered (list 8810: name and node, all chosen at first) under a prompt
// (8800). Button 153 deletes the chosen ones and closes the dialog; a resource in use is halted
// first when check box 8830 asks for it, else left alone. Failures are shown together at the end.
class ZK5_ResourceDeleteWindowSHRSDELE : public ZK5_Window {
 public:
  static constexpr uint16_t kPanel = 1019;
  static constexpr uint16_t kPrompt = 8800;
  static constexpr uint16_t kObjects = 8810;
  static constexpr uint16_t kDeleteActive = 8830;
  static constexpr uint16_t kDelete = 153;

  explicit ZK5_ResourceDeleteWindowSHRSDELE(ZK5_Model* model);
  ~ZK5_ResourceDeleteWindowSHRSDELE() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return kPanel; }
  void loadWindow() override;
  void saveWindow() override;
  void onCommand153() override;

  void setResources(ZK5_List<ZK5_Resource>& resources);
  const ZK5_ResourceReferences& objects() const { return objects_; }
  void setPrompt(ZK5_String prompt) { prompt_ = prompt; }
  const ZK5_String& prompt() const { return prompt_; }
  uint16_t deleteActive() const { return deleteActive_; }
  void setDeleteActive(uint16_t value) { deleteActive_ = value; }

 private:
  // Halts (when asked) and deletes one resource; its failures stay pending under message 1692.
  void deleteOne(ZK5_Resource& resource);

  ZK5_ResourceReferences objects_;
  ZK5_String prompt_;
  uint16_t deleteActive_ = 0;
};
