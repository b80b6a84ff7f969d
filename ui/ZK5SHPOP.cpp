/*
 * Puts up the dialogs that name, find, locate, copy, move and delete resources of a node. In the
 * naming dialogs validateWindow reads the entered text back from its control, and what is wrong
 * with it is recorded through recordError on the shared error list, where the returned
 * ZK5_ReturnCode finds it. The copy, move and delete windows keep their resources as node and name
 * rather than as pointers, and look them up again at the moment they act. The transfer itself is
 * left to a framework hook, while deletion is done here, one resource at a time.
 */
#include "ZK5SHPOP.hpp"

#include <algorithm>
#include <memory>

#include "ZK5SHLBX.hpp"
#include "ZK5SHMSG.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr const char* kModule = "ZK5SHPOP";

// Where each check records its event.
constexpr uint32_t kSaveAsTakenLine = 145;
// The pairs for save as, same title and rename are handed to the shared checkNewName. The number
// in the event therefore tells which dialog and which check recorded it, which a __LINE__ inside
// checkNewName could not.
constexpr uint32_t kSaveAsMalformedLine = 153;
constexpr uint32_t kSameTitleTakenLine = 533;
constexpr uint32_t kSameTitleMalformedLine = 541;
constexpr uint32_t kAliasBlankLine = 2204;
constexpr uint32_t kAliasTooLongLine = 2209;
constexpr uint32_t kAliasTakenLine = 2215;
constexpr uint32_t kRenameTakenLine = 1792;
constexpr uint32_t kRenameMalformedLine = 1801;

// A halt that finds the resource halted already.
constexpr int16_t kAlreadyHalted = 171;

// Returns nothing: the event stays on the shared error list, and the calling validateWindow
// reports it through its own ZK5_ReturnCode. newError has to come first, so that message, window
// and control are set on the new event and not on an earlier one.
void recordError(ZK5_Window& dialog, uint32_t line, uint16_t message, uint16_t control) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String(kModule), line);
  rc.setMessageNumber(message);
  rc.setWindowId(dialog.windowId());
  rc.setControlId(control);
}

// Null when the resource has no owner or its owner is not a node; callers have to check.
ZK5_NodeEntity* nodeOf(const ZK5_Resource& resource) { return dynamic_cast<ZK5_NodeEntity*>(resource.owner()); }

// An environment name is stored in 17 characters: a longer text would be cut into another name.
bool overlongName(const ZK5_ResourceName& name, const ZK5_String& text) {
  // The limit itself is allowed: with a width of 17, a text of 17 characters passes and one of 18
  // is overlong. Names of other kinds are not limited here.
  return name.isQELName() && text.length() > ZK5_QELResourceName::kTextWidth;
}

// Device-layer resources are held by the node's data managers, not in its resource tree; a name
// is taken there among the resources of the same kind (devices, connections, or the variables of
// the resource's connection).
bool nodeHolds(ZK5_NodeEntity& node, const ZK5_Resource& resource, const ZK5_ResourceName& name) {
  if (name.isPLXMName()) return node.findNamesake(resource, name.text()) != nullptr;
  return node.findResource(name);
}

// Whether the name is well formed for its kind: an environment name also as the environment
// itself checks it (no blank, control character or wildcard, parts of 1 to 8 characters), or its
// records could not be stored under it.
bool wellFormed(const ZK5_ResourceName& name) {
  if (!name.hasValidBaseName()) return false;
  return !name.isQELName() || ZK5_isResourceName(name.text());
}

// The checks of a new name of the resource's kind: taken on the node (1763), not well formed for
// the kind or too long for its field (1634). A name too long is not looked up: the name it would be
// cut to is not the one entered.
void checkNewName(ZK5_Window& dialog, const ZK5_Resource& resource, ZK5_NodeEntity* node, const ZK5_String& text,
                  uint16_t control, uint32_t takenLine, uint32_t malformedLine) {
  // An empty name object of the resource's own kind, owned here; its kind decides which rules
  // below apply. A resource that makes none gets no check, and the entered text passes.
  std::unique_ptr<ZK5_ResourceName> name(resource.makeName());
  if (!name) return;
  // Measured on the entered text, before the assignment below can cut it to the field.
  const bool overlong = overlongName(*name, text);
  // The node lists the name in its own form: "X.ZK5NODE" typed for a card resource is the card's.
  if (name->isQELName() && !overlong && node != nullptr) {
    name->assign(node->canonicalName(text, resource.processorType()).text());
  } else {
    // An overlong text is assigned here as well, but neither check below depends on the cut name:
    // both look at overlong first.
    name->assign(text);
  }
  // The two checks are independent, so a name that is both taken and malformed records two events
  // on the same control. Without a node only the form is checked.
  if (!overlong && node != nullptr && nodeHolds(*node, resource, *name))
    recordError(dialog, takenLine, ZK5_message("nameTaken"), control);
  if (overlong || !wellFormed(*name)) recordError(dialog, malformedLine, ZK5_message("nameNotValid"), control);
}

// An alias name: an environment name without node part whose only form rule is that it is not
// blank.
class AliasName : public ZK5_QELResourceName {
 public:
  explicit AliasName(const ZK5_String& text) : ZK5_QELResourceName(text) {}
  using ZK5_QELResourceName::operator=;
  bool hasValidBaseName() const override { return hasText(); }
  ZK5_String nodeName() const override { return ZK5_String(); }
};

}  // namespace

// ---- Own result word and exit with changes ---------------------------------------------------

ZK5_CommandResultWindow::~ZK5_CommandResultWindow() = default;
// Each of these handlers passes its own command and result_ to ZK5_endingCommand. A caller reads
// the outcome after open() has returned: the resource notebook's saveAs goes on only if result()
// is kAccept.
void ZK5_CommandResultWindow::onCommand1() { ZK5_endingCommand(*this, kCommandOk, result_); }
void ZK5_CommandResultWindow::onCommand162() { ZK5_endingCommand(*this, kCommand162, result_); }
void ZK5_CommandResultWindow::onCommand2() { ZK5_endingCommand(*this, kCommandCancel, result_); }
void ZK5_CommandResultWindow::onCommand153() { ZK5_endingCommand(*this, kCommand153, result_); }
void ZK5_CommandResultWindow::onCommand165() { ZK5_endingCommand(*this, kCommand165, result_); }

ZK5_ExitChangedWindow::ZK5_ExitChangedWindow(ZK5_Model* model, ZK5_Window* owner)
    : ZK5_CommandResultWindow(model, owner) {}
ZK5_ExitChangedWindow::~ZK5_ExitChangedWindow() = default;
ZK5_String ZK5_ExitChangedWindow::className() const { return ZK5_String("ZK5_ExitChangedWindowSHRSEXCH"); }

// ---- Save as ----------------------------------------------------------------------------------

ZK5_SaveAsWindow::ZK5_SaveAsWindow(ZK5_Model* model, ZK5_Window* owner) : ZK5_ExitChangedWindow(model, owner) {}
ZK5_SaveAsWindow::~ZK5_SaveAsWindow() = default;
ZK5_String ZK5_SaveAsWindow::className() const { return ZK5_String("ZK5_SaveAsWindowSHRSSAAS"); }

void ZK5_SaveAsWindow::initWindow() { installHandler(kAccept); }

// The field starts with the source's own name. Without a resource set before the dialog opens it
// starts empty, and validateWindow then skips the name checks.
void ZK5_SaveAsWindow::loadWindow() {
  ZK5_ModalWindow::loadWindow();
  ZK5_String name;
  if (resource_ != nullptr) name = resource_->getName().text();
  setControlText(name, kName, 0);
}

// Reads the control, not a kept member, so a caller has to ask while the dialog object still
// exists.
ZK5_String ZK5_SaveAsWindow::enteredName() {
  ZK5_String name;
  getControlText(name, kName, 0);
  return name;
}

// An error of the base's own validation ends the check at once, so the name is judged only when
// nothing else is wrong. rc is returned although checkNewName never receives it: the events reach
// it through the shared error list.
ZK5_ReturnCode ZK5_SaveAsWindow::validateWindow() {
  ZK5_ReturnCode rc = ZK5_ModalWindow::validateWindow();
  if (rc.errorCount() != 0) return rc;
  const ZK5_String name = enteredName();
  if (resource_ == nullptr) return rc;
  checkNewName(*this, *resource_, nodeOf(*resource_), name, kName, kSaveAsTakenLine, kSaveAsMalformedLine);
  return rc;
}

// ---- Find ---------------------------------------------------------------------------------------

ZK5_FolderWindowFindElementSHRSFIND::ZK5_FolderWindowFindElementSHRSFIND(ZK5_Model* model, ZK5_Window* owner)
    : ZK5_ModalWindow(model, owner) {}
ZK5_FolderWindowFindElementSHRSFIND::~ZK5_FolderWindowFindElementSHRSFIND() = default;
ZK5_String ZK5_FolderWindowFindElementSHRSFIND::className() const {
  return ZK5_String("ZK5_FolderWindowFindElementSHRSFIND");
}

void ZK5_FolderWindowFindElementSHRSFIND::initWindow() {
  ZK5_WindowHandlerOf<ZK5_FolderWindowFindElementSHRSFIND> handler(this, &ZK5_FolderWindowFindElementSHRSFIND::onFind,
                                                                  kFind);
  addHandler(handler);
}

// The text as it stands in the control; blanks are not stripped and an empty pattern is not
// refused here.
ZK5_String ZK5_FolderWindowFindElementSHRSFIND::pattern() {
  ZK5_String text;
  getControlText(text, kPattern, 0);
  return text;
}

// ---- Same title ---------------------------------------------------------------------------------

ZK5_SameTitleSHRSSMTI::ZK5_SameTitleSHRSSMTI(ZK5_Model* model, ZK5_NodeEntity* targetNode, ZK5_Resource* resource,
                                             ZK5_Resource* existing)
    : ZK5_ModalWindow(model, nullptr), targetNode_(targetNode), resource_(resource), existing_(existing) {}
ZK5_SameTitleSHRSSMTI::~ZK5_SameTitleSHRSSMTI() = default;
ZK5_String ZK5_SameTitleSHRSSMTI::className() const { return ZK5_String("ZK5_SameTitleSHRSSMTI"); }

// One handler object serves both switches: it is first set up for kSameTitle with disableNewName,
// then rebound to enableNewName for kNewTitle. Each setEvent has to stand before the registration
// it is meant for.
void ZK5_SameTitleSHRSSMTI::initWindow() {
  installHandler(kAccept);
  // The choice's switches reach field 253, also when the dialog makes them itself.
  ZK5_WindowHandlerOf<ZK5_SameTitleSHRSSMTI> handler(this, &ZK5_SameTitleSHRSSMTI::disableNewName, kChoice);
  handler.setEvent(kSameTitle);
  registerHandlerMask2(handler);
  addHandler(handler);
  handler.rebind(this, &ZK5_SameTitleSHRSSMTI::enableNewName, kChoice);
  handler.setEvent(kNewTitle);
  registerHandlerMask2(handler);
}

// The source's display name serves twice, as the window title and as the proposal in the new-name
// field. The field is filled before the choice is made, so the proposal is there already if the
// operator switches to a new title.
void ZK5_SameTitleSHRSSMTI::loadWindow() {
  ZK5_Window::loadWindow();
  ZK5_String name;
  if (resource_ != nullptr) name = resource_->displayName();
  name.strip(1);
  setTitle(name);
  setControlText(name, kNewName, 0);
  // With an existing resource given, the dialog starts on the same title, and that switch runs
  // disableNewName. The return keeps the focus off the disabled field.
  if (existing_ != nullptr) {
    selectControlItem(kChoice, kSameTitle, 0);
    return;
  }
  focusControl(kNewName, 0);
  // On its own node a copy cannot keep its title.
  if (resource_ != nullptr && targetNode_ != nullptr && resource_->owner() == targetNode_) {
    disableControl(kChoice, kSameTitle, 0);
  }
}

// The name is checked only if a new title is chosen; with the same title selected the field's
// content does not matter. The lookup goes to the target node, not to the node the source lives
// on.
ZK5_ReturnCode ZK5_SameTitleSHRSSMTI::validateWindow() {
  ZK5_ReturnCode rc = ZK5_Window::validateWindow();
  if (rc.errorCount() != 0) return rc;
  const ZK5_String name = newName();
  if (!renameChosen() || resource_ == nullptr) return rc;
  checkNewName(*this, *resource_, targetNode_, name, kNewName, kSameTitleTakenLine, kSameTitleMalformedLine);
  return rc;
}

// Both answers are read from the control at each call. They are asked separately because with
// neither item selected both are false: renameChosen() is not simply the opposite of choice().
bool ZK5_SameTitleSHRSSMTI::choice() { return isControlSelected(kChoice, kSameTitle, 0) != 0; }
bool ZK5_SameTitleSHRSSMTI::renameChosen() { return isControlSelected(kChoice, kNewTitle, 0) != 0; }

ZK5_String ZK5_SameTitleSHRSSMTI::newName() {
  ZK5_String text;
  getControlText(text, kNewName, 0);
  return text;
}

void ZK5_SameTitleSHRSSMTI::disableNewName() { disableControl(kNewName, 0, 0); }
void ZK5_SameTitleSHRSSMTI::enableNewName() { enableControl(kNewName, 0, 0); }

// ---- Alias add ----------------------------------------------------------------------------------

ZK5_AliasAddWindowSHRSALIS::ZK5_AliasAddWindowSHRSALIS(ZK5_Model* model, ZK5_Window* owner)
    : ZK5_CommandResultWindow(model, owner) {}
ZK5_AliasAddWindowSHRSALIS::~ZK5_AliasAddWindowSHRSALIS() = default;
ZK5_String ZK5_AliasAddWindowSHRSALIS::className() const { return ZK5_String("ZK5_AliasAddWindowSHRSALIS"); }

void ZK5_AliasAddWindowSHRSALIS::initWindow() { installHandler(kAccept); }

void ZK5_AliasAddWindowSHRSALIS::loadWindow() {
  ZK5_Window::loadWindow();
  setTitle(title_);
}

ZK5_String ZK5_AliasAddWindowSHRSALIS::aliasText() {
  ZK5_String text;
  getControlText(text, kAlias, 0);
  return text;
}

// The checks run from blank to overlong to taken, and each failure returns, so at most one name
// event is recorded. checkNewName is not used, since an alias has its own, looser form rule.
ZK5_ReturnCode ZK5_AliasAddWindowSHRSALIS::validateWindow() {
  ZK5_ReturnCode rc = ZK5_ModalWindow::validateWindow();
  if (rc.errorCount() != 0) return rc;
  const ZK5_String text = aliasText();
  const AliasName name(text);
  if (!name.hasText()) {
    recordError(*this, kAliasBlankLine, ZK5_message("valueNotValid"), kAlias);
    return rc;
  }
  // The length is taken from text, because name may already hold it cut to the field.
  if (overlongName(name, text)) {
    recordError(*this, kAliasTooLongLine, ZK5_message("nameNotValid"), kAlias);
    return rc;
  }
  // An alias lives on the node itself (processor type 0).
  if (node_ != nullptr && node_->findResource(AliasName(node_->canonicalName(text, 0).text()))) {
    // Reached only with a node set; without one, an alias that passed the form checks is accepted
    // without a lookup.
    recordError(*this, kAliasTakenLine, ZK5_message("nameTaken"), kAlias);
  }
  return rc;
}

// ---- Table and queue location -------------------------------------------------------------------

ZK5_TQLocationPopupSHFWLCPU::ZK5_TQLocationPopupSHFWLCPU(ZK5_Model* model) : ZK5_ModalWindow(model, nullptr) {}
ZK5_TQLocationPopupSHFWLCPU::~ZK5_TQLocationPopupSHFWLCPU() = default;
ZK5_String ZK5_TQLocationPopupSHFWLCPU::className() const { return ZK5_String("ZK5_TQLocationPopupSHFWLCPU"); }

void ZK5_TQLocationPopupSHFWLCPU::loadWindow() {
  ZK5_ModalWindow::loadWindow();
  setTitle(ZK5_LabelText(titleLabel_));
}

// Returned as entered, without a check of its form.
ZK5_String ZK5_TQLocationPopupSHFWLCPU::location() {
  ZK5_String text;
  getControlText(text, kLocation, 0);
  return text;
}

// ---- Rename -------------------------------------------------------------------------------------

ZK5_ResourceRenameWindowSHRSRNAM::ZK5_ResourceRenameWindowSHRSRNAM(ZK5_Model* model, ZK5_NodeEntity* targetNode)
    : ZK5_ModalWindow(model, nullptr), targetNode_(targetNode) {}
ZK5_ResourceRenameWindowSHRSRNAM::~ZK5_ResourceRenameWindowSHRSRNAM() = default;
ZK5_String ZK5_ResourceRenameWindowSHRSRNAM::className() const {
  return ZK5_String("ZK5_ResourceRenameWindowSHRSRNAM");
}

// A node given to the constructor wins; otherwise it is the node owning the resource shown. Null
// if the model is no resource or no node owns it, in which case checkNewName judges only the form
// of the name.
ZK5_NodeEntity* ZK5_ResourceRenameWindowSHRSRNAM::targetNode() const {
  if (targetNode_ != nullptr) return targetNode_;
  const auto* resource = dynamic_cast<const ZK5_Resource*>(model());
  return resource != nullptr ? nodeOf(*resource) : nullptr;
}

void ZK5_ResourceRenameWindowSHRSRNAM::initWindow() { installHandler(kAccept); }

// The field is filled from newName_, into which saveWindow puts each entry, so a later load shows
// the last text entered. The current name appears only in the title.
void ZK5_ResourceRenameWindowSHRSRNAM::loadWindow() {
  ZK5_Window::loadWindow();
  setTitle(currentName_);
  ZK5_String name = newName_;
  setControlText(name, kNewName, 0);
}

void ZK5_ResourceRenameWindowSHRSRNAM::saveWindow() {
  getControlText(newName_, kNewName, 0);
  ZK5_Window::saveWindow();
}

// A base error returns before saveWindow and leaves newName_ as it was; a name error does not.
// After validation newName_ may therefore hold a rejected text, and its content alone does not
// mean the name was accepted.
ZK5_ReturnCode ZK5_ResourceRenameWindowSHRSRNAM::validateWindow() {
  ZK5_ReturnCode rc = ZK5_Window::validateWindow();
  if (rc.errorCount() != 0) return rc;
  ZK5_String text;
  getControlText(text, kNewName, 0);
  if (const auto* resource = dynamic_cast<const ZK5_Resource*>(model())) {
    checkNewName(*this, *resource, targetNode(), text, kNewName, kRenameTakenLine, kRenameMalformedLine);
  }
  // The rejected text too: the copy manager reads what the operator entered last.
  saveWindow();
  return rc;
}

// ---- Resources kept by node and name ------------------------------------------------------------

ZK5_ResourceReference::ZK5_ResourceReference(ZK5_Resource& resource) {
  // A resource no node owns leaves node_ unset, and resolve() then answers null.
  if (ZK5_NodeEntity* node = nodeOf(resource)) node_ = node->link();
  // makeName supplies an object of the resource's own name kind, which the assignment then fills.
  // The reference owns that object, so the name stays readable after the resource is gone.
  name_.reset(resource.makeName());
  if (name_) *name_ = resource.getName();
}

ZK5_ResourceReference::~ZK5_ResourceReference() = default;

// Looks the name up afresh at each call. The answer is null once the node is gone or holds nothing
// under the name, which includes a resource renamed meanwhile. It is whatever the node holds under
// that name now, not necessarily the same object as before, so use it at once and do not keep it.
ZK5_Resource* ZK5_ResourceReference::resolve() const {
  ZK5_NodeEntity* node = node_.get();
  return node != nullptr && name_ ? node->resourceNamed(*name_) : nullptr;
}

// The empty string is allocated once and never freed, so the returned reference stays valid even
// while static objects are destroyed at program end.
const ZK5_String& ZK5_ResourceReference::nameText() const {
  static const ZK5_String* const none = new ZK5_String();
  return name_ ? name_->text() : *none;
}

// Null elements are skipped, but duplicates are not filtered: a resource listed twice gets two
// entries. Each entry is a separate allocation, so its address, which list rows keep as their
// object, does not change when the vector grows.
void ZK5_ResourceReferences::append(ZK5_List<ZK5_Resource>& resources) {
  for (ZK5_Resource* resource : elementsOf(resources)) {
    if (resource != nullptr) entries_.push_back(std::make_unique<ZK5_ResourceReference>(*resource));
  }
}

// Only addresses are compared and object is never dereferenced, so a row whose entry has been
// removed, or a pointer of another kind, may be passed.
ZK5_ResourceReference* ZK5_ResourceReferences::entryOf(const void* object) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [object](const std::unique_ptr<ZK5_ResourceReference>& e) { return e.get() == object; });
  return found != entries_.end() ? found->get() : nullptr;
}

// Resources that no longer resolve are left out, so out may end up shorter than the entries. The
// cursor goes to the end before each append to keep their order.
void ZK5_ResourceReferences::resolveAll(ZK5_List<ZK5_Resource>& out) const {
  for (const auto& entry : entries_) {
    if (ZK5_Resource* resource = entry->resolve()) {
      out.toLast();
      (void)out.append(resource);
    }
  }
}

namespace {

// One row per kept resource that is still there, the entry as the row's object; all selected.
void showReferences(ZK5_Window& window, const ZK5_ResourceReferences& objects, uint16_t control, bool withNode) {
  ZK5_List<ZK5_ListBoxItem> rows;
  for (size_t i = 0; i < objects.size(); ++i) {
    ZK5_ResourceReference& entry = objects[i];
    ZK5_Resource* resource = entry.resolve();
    // A resource that is gone gets no row, so a row's position may differ from its entry's index:
    // with entries A, B, C and B deleted, row 2 is C. That is why the row carries the entry's
    // address.
    if (resource == nullptr) continue;
    auto* row = new ZK5_ListBoxItem();
    row->row.appendColumn(resource->displayName().strip(1));
    // resolve() reached the resource through this node, so node() is not null here.
    if (withNode) row->row.appendColumn(entry.node()->displayName());
    row->object = &entry;
    rows.toLast();
    (void)rows.append(row);
  }
  window.setItems(rows, control, 0);  // the list control owns the rows now
  window.selectControlItem(control, 0, 0);
}

// The kept resources of the selected rows that are still there, in row order.
void chosenResources(ZK5_Window& window, const ZK5_ResourceReferences& objects, uint16_t control,
                     std::vector<ZK5_ResourceReference*>& out) {
  ZK5_List<ZK5_ListBoxItem> rows;
  window.selectedItems(rows, control, 0);
  // Rows are turned back into entries by address. Whether the resource behind an entry still
  // exists is left to the caller's resolve().
  for (ZK5_ListBoxItem* row : elementsOf(rows)) {
    if (ZK5_ResourceReference* entry = objects.entryOf(row->object)) out.push_back(entry);
  }
}

}  // namespace

// ---- Copy and move ------------------------------------------------------------------------------

ZK5_ResourceTransferWindow::ZK5_ResourceTransferWindow(ZK5_Model* model, bool move) : ZK5_Window(model), move_(move) {}
ZK5_ResourceTransferWindow::~ZK5_ResourceTransferWindow() = default;

void ZK5_ResourceTransferWindow::initWindow() {
  ZK5_WindowHandlerOf<ZK5_ResourceTransferWindow> handler(this, &ZK5_ResourceTransferWindow::startTransfer, kStart);
  addHandler(handler);
}

// The node rows keep plain node pointers, which may go stale while the window is open;
// startTransfer compares them with the current list before it uses any.
void ZK5_ResourceTransferWindow::loadWindow() {
  ZK5_Window::loadWindow();
  showReferences(*this, objects_, kObjects, false);
  ZK5_List<ZK5_ResourceOwner> listed;
  ZK5_listedNodes(listed);
  ZK5_List<ZK5_ListBoxItem> rows;
  for (ZK5_ResourceOwner* node : elementsOf(listed)) {
    auto* row = new ZK5_ListBoxItem(node->displayName());
    row->object = node;
    rows.toLast();
    (void)rows.append(row);
  }
  setItems(rows, kNodes, 0);
}

// Gathers the resources and target nodes and passes both lists to the transferResources hook,
// which has to be installed by then. Empty lists are not held back here, so the hook has to cope
// with them.
void ZK5_ResourceTransferWindow::startTransfer() {
  auto* transfer = ZK5_windowFrameworkHooks().transferResources;
  if (transfer == nullptr) ZK5_raiseInternalError("ZK5SHPOP", __LINE__, 1);
  ZK5_List<ZK5_Resource> resources;
  objects_.resolveAll(resources);
  // Only nodes still listed: a row's node may have left with a refresh of the node folder.
  ZK5_List<ZK5_ResourceOwner> listed;
  ZK5_listedNodes(listed);
  ZK5_List<ZK5_NodeEntity> nodes;
  ZK5_List<ZK5_ListBoxItem> rows;
  selectedItems(rows, kNodes, 0);
  // A selected row counts only if its address is among the nodes listed now. With A and B selected
  // and B gone after a refresh, only A is passed on. The listed pointer, not the row's, is the one
  // cast, so a stale one is never followed.
  for (ZK5_ListBoxItem* row : elementsOf(rows)) {
    for (ZK5_ResourceOwner* node : elementsOf(listed)) {
      if (node != row->object) continue;
      if (auto* entity = dynamic_cast<ZK5_NodeEntity*>(node)) {
        nodes.toLast();
        (void)nodes.append(entity);
      }
      break;
    }
  }
  transfer(model(), resources, nodes, *this, move_);
}

ZK5_ResourceCopyWindowSHRSCOPY::~ZK5_ResourceCopyWindowSHRSCOPY() = default;
ZK5_String ZK5_ResourceCopyWindowSHRSCOPY::className() const { return ZK5_String("ZK5_ResourceCopyWindowSHRSCOPY"); }
ZK5_ResourceMoveWindowSHRSMOVE::~ZK5_ResourceMoveWindowSHRSMOVE() = default;
ZK5_String ZK5_ResourceMoveWindowSHRSMOVE::className() const { return ZK5_String("ZK5_ResourceMoveWindowSHRSMOVE"); }

// ---- Delete -------------------------------------------------------------------------------------

ZK5_ResourceDeleteWindowSHRSDELE::ZK5_ResourceDeleteWindowSHRSDELE(ZK5_Model* model) : ZK5_Window(model) {}
ZK5_ResourceDeleteWindowSHRSDELE::~ZK5_ResourceDeleteWindowSHRSDELE() = default;
ZK5_String ZK5_ResourceDeleteWindowSHRSDELE::className() const {
  return ZK5_String("ZK5_ResourceDeleteWindowSHRSDELE");
}

// Replaces the earlier selection. Call it before the window loads, since loadWindow builds the
// rows from these entries.
void ZK5_ResourceDeleteWindowSHRSDELE::setResources(ZK5_List<ZK5_Resource>& resources) {
  objects_.clear();
  objects_.append(resources);
}

void ZK5_ResourceDeleteWindowSHRSDELE::loadWindow() {
  ZK5_Window::loadWindow();
  setControlValue(deleteActive_, kDeleteActive, 0);
  showReferences(*this, objects_, kObjects, true);
  ZK5_String prompt = prompt_;
  setControlText(prompt, kPrompt, 0);
}

// saveWindow does the deleting and reads the selection from the controls, so it has to run before
// close().
void ZK5_ResourceDeleteWindowSHRSDELE::onCommand153() {
  saveWindow();
  close();
}

// Saving this window is what deletes. The check box is read first because deleteOne decides by
// deleteActive_ whether a resource in use may be halted.
void ZK5_ResourceDeleteWindowSHRSDELE::saveWindow() {
  uint16_t state = 0;
  getControlState(state, kDeleteActive, 0);
  deleteActive_ = state != 0 ? 1 : 0;
  std::vector<ZK5_ResourceReference*> chosen;
  chosenResources(*this, objects_, kObjects, chosen);
  for (ZK5_ResourceReference* entry : chosen) {
    // Looked up again: another dialog or a refresh may have deleted it meanwhile.
    if (ZK5_Resource* resource = entry->resolve()) deleteOne(*resource);
  }
  // Made after the loop, it still finds the events deleteOne left on the shared error list, so the
  // failures of several resources are shown together and one failure does not stop the rest.
  ZK5_ReturnCode rc;
  if (rc.errorCount() != 0) (void)rc.show();
  ZK5_Window::saveWindow();
}

void ZK5_ResourceDeleteWindowSHRSDELE::deleteOne(ZK5_Resource& resource) {
  ZK5_ReturnCode rc;
  // A copy, taken while the resource still exists: the message after a failed deletion needs the
  // name, and the resource is not touched again once deleteResource has been called.
  const ZK5_String name = resource.getName().text().strip(1);
  if (resource.isInUse() != 0) {
    // In use and not to be halted: the resource is skipped without an event.
    if (deleteActive_ == 0) return;
    // Earlier resources may have left events on the list, so only a rise counts. With two events
    // already there, before is 2, and a failing halt makes it 3.
    const uint32_t before = rc.errorCount();
    (void)resource.halt();
    if (rc.errorCount() > before) {
      (void)ZK5_ErrorManager::list().last();  // the halt's own event
      // A resource halted already is no obstacle: its event is taken off the list and the deletion
      // goes on. Any other code gets the message with the resource's name, and the resource is
      // kept.
      if (rc.qelReturnCode() != kAlreadyHalted) {
        rc.setDefaultMessage(ZK5_message("haltOrDeleteFailed"), &name);
        return;
      }
      rc.removeCurrent();
    }
  }
  ZK5_NodeEntity* node = nodeOf(resource);
  if (node == nullptr) return;
  // Counted anew, so that only what deleteResource adds is reported as its failure.
  const uint32_t before = rc.errorCount();
  (void)node->deleteResource(&resource);
  if (rc.errorCount() > before) rc.setDefaultMessage(ZK5_message("haltOrDeleteFailed"), &name);
}
