#include "ZK5SHCPM.hpp"

#include <memory>

#include "ZK5SHCNR.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLW.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHPOP.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"
#include "ZK5SHWHD.hpp"

namespace {

constexpr const char* kModule = "ZK5SHCPM";
constexpr uint32_t kLineNoCopy = 212;
constexpr uint32_t kLineSourceInUse = 301;
constexpr uint32_t kLineSourceLockedElsewhere = 302;
// The environment's codes for why a source cannot leave its node: it runs (or a window is open on
// it), or another shell holds its stored definition locked.
constexpr uint16_t kSourceInUse = 1004;
constexpr uint16_t kSourceLockedElsewhere = 946;
// The rename dialog's result word after a cancel; an accepted one leaves it as it was.
constexpr uint16_t kRenameCancelled = 2;

ZK5_NodeEntity* nodeOf(const ZK5_Resource& resource) { return dynamic_cast<ZK5_NodeEntity*>(resource.owner()); }

ZK5_String nameText(const ZK5_Resource& resource) { return resource.displayName().strip(1); }

// A name whose node part is one of the source node's texts names the copy by the target node's text
// for the copy's processor type (the copy keeps the source's), so that the same name is the same
// resource on either node. Any other name stays as it is.
ZK5_String nameOnTarget(const ZK5_String& text, const ZK5_Resource& source, ZK5_NodeEntity& target) {
  const uint16_t processorType = source.processorType();
  ZK5_NodeEntity* from = nodeOf(source);
  if (from == nullptr || source.isQELResource() == 0 || processorType >= 3) return text;
  const ZK5_QELResourceName own = from->canonicalName(text, 0);
  if (!(own.nodeName().strip(1) == from->nodeAlias(0))) return text;
  return ZK5_QELResourceName(own.baseName(), target.nodeAlias(processorType)).text().strip(1);
}

// Why a move's source cannot leave its node, asked before any question or write: 0 when it can.
// An environment resource is read afresh with its lock, which the move holds from then on until it
// removes the source or ends; its fresh header tells whether it runs. A read that fails says
// nothing against the move: the removal meets whatever it is.
uint16_t whyNotMovable(ZK5_Resource& source) {
  if (source.isInUse() != 0) return kSourceInUse;
  auto* qel = dynamic_cast<ZK5_QELResource*>(&source);
  if (qel == nullptr) return 0;
  const ZK5_ReturnCodeScope reading;
  (void)qel->readAndLock();
  while (reading.newEventCount() != 0) ZK5_removeNewestEvent();
  using Flags = ZK5_ResourceFlags;
  if (qel->hasFlags(Flags::kDiskValid) && !qel->hasFlags(Flags::kLocked)) return kSourceLockedElsewhere;
  if (qel->isActive() != 0) return kSourceInUse;
  return 0;
}

// A source that stays on its node gives its lock back, and its records read for the move.
void letGo(ZK5_Resource& source) {
  const ZK5_ReturnCodeScope releasing;
  if (source.hasFlags(ZK5_ResourceFlags::kLocked)) (void)source.releaseLock();
  while (releasing.newEventCount() != 0) ZK5_removeNewestEvent();
  source.lastWindowClosed();
}

void transfer(ZK5_Model*, ZK5_List<ZK5_Resource>& resources, ZK5_List<ZK5_NodeEntity>& nodes, ZK5_Window& dialog,
              bool move) {
  auto* manager = new ZK5_ResourceCopyManager(&dialog);
  manager->addResources(resources);
  manager->addTargetNodes(nodes);
  manager->setDialog(&dialog);
  (void)(move ? manager->moveResources() : manager->copyResources());
}

}  // namespace

ZK5_CopyRequest::ZK5_CopyRequest(ZK5_NodeEntity* targetNode, ZK5_Resource* source, ZK5_Resource* replaceTarget)
    : hadReplaceTarget_(replaceTarget != nullptr) {
  if (targetNode != nullptr) targetNode_ = targetNode->link();
  if (source != nullptr) source_ = source->link();
  if (replaceTarget != nullptr) replaceTarget_ = replaceTarget->link();
}

ZK5_ResourceCopyManager::ZK5_ResourceCopyManager(ZK5_Object*) {}

ZK5_ResourceCopyManager::ZK5_ResourceCopyManager(ZK5_Object*, ZK5_NodeEntity* targetNode, ZK5_Resource* source,
                                                 ZK5_Resource* replaceTarget) {
  requests_.push_back(std::make_unique<ZK5_CopyRequest>(targetNode, source, replaceTarget));
  if (source != nullptr) resources_.push_back(source->link());
  if (targetNode != nullptr) (void)targetNodes_.append(targetNode);
}

ZK5_ResourceCopyManager::~ZK5_ResourceCopyManager() {
  // Events still held here belong to nobody else.
  for (ZK5_ErrorEvent* event : elementsOf(collectedErrors_)) delete event;
  collectedErrors_.clear();
  // A drop never left open: the server waits for its answer.
  if (dropList_ != nullptr) completeDrop();
}

void ZK5_ResourceCopyManager::addResources(ZK5_List<ZK5_Resource>& resources) {
  for (ZK5_Resource* resource : elementsOf(resources))
    if (resource != nullptr) resources_.push_back(resource->link());
}
void ZK5_ResourceCopyManager::addTargetNodes(ZK5_List<ZK5_NodeEntity>& nodes) { nodes.appendAllTo(targetNodes_); }

void ZK5_ResourceCopyManager::setDialog(ZK5_Window* dialog) {
  dialog_ = dialog;
  dialogSerial_ = ZK5_windowSerial(dialog);
}

void ZK5_ResourceCopyManager::setCriteriaWindow(ZK5_FolderWindow* window) {
  criteriaWindow_ = window;
  criteriaSerial_ = ZK5_windowSerial(window);
}

void ZK5_ResourceCopyManager::setDropList(ZK5_ContainerRecordList* drop) { dropList_ = drop; }
void ZK5_ResourceCopyManager::adoptTemplate(ZK5_Resource* made) { ownedTemplate_.reset(made); }

// A window closed meanwhile may still wait for its deletion: closed counts as gone.
ZK5_Window* ZK5_ResourceCopyManager::dialog() const {
  return ZK5_isLiveWindow(dialog_, dialogSerial_) && dialog_->windowId() != 0 ? dialog_ : nullptr;
}

ZK5_FolderWindow* ZK5_ResourceCopyManager::criteriaWindow() const {
  if (!ZK5_isLiveWindow(criteriaWindow_, criteriaSerial_) || criteriaWindow_->windowId() == 0) return nullptr;
  return static_cast<ZK5_FolderWindow*>(criteriaWindow_);
}

ZK5_ReturnCode ZK5_ResourceCopyManager::copyResources() { return start(1); }
ZK5_ReturnCode ZK5_ResourceCopyManager::moveResources() { return start(0); }

ZK5_ReturnCode ZK5_ResourceCopyManager::start(uint16_t mode) {
  mode_ = mode;
  if (requests_.empty()) {
    for (ZK5_NodeEntity* node : elementsOf(targetNodes_))
      for (const auto& resource : resources_)
        requests_.push_back(std::make_unique<ZK5_CopyRequest>(node, resource.get(), nullptr));
  }
  // An entry counts only once a request for it was done.
  if (dropList_ != nullptr) dropList_->rejectAll();
  cursor_ = 0;
  if (mode_ == 0 && !sourcesMovable()) {
    finish();
    return ZK5_ReturnCode();
  }
  run();
  return ZK5_ReturnCode();
}

bool ZK5_ResourceCopyManager::sourcesMovable() {
  bool movable = true;
  for (const auto& link : resources_) {
    ZK5_Resource* source = link.get();
    if (source == nullptr) continue;
    const uint16_t code = whyNotMovable(*source);
    if (code == 0) continue;
    movable = false;
    const ZK5_String name = nameText(*source);
    ZK5_ReturnCode rc;
    rc.newError(static_cast<int16_t>(code), ZK5_String(kModule),
                code == kSourceLockedElsewhere ? kLineSourceLockedElsewhere : kLineSourceInUse);
    rc.setDefaultMessage(ZK5_message("moveFailed"), &name);
  }
  if (movable) return true;
  // Nothing is asked and nothing written: every request ends undone, with the refusals shown.
  for (const auto& request : requests_) {
    request->setFailed();
    request->setCarriedOut();
  }
  if (ZK5_errorListWindow == nullptr) {
    collectedErrors_.toLast();
    ZK5_ErrorManager::takeEvents(collectedErrors_);
  }
  return false;
}

void ZK5_ResourceCopyManager::resume() {
  ++cursor_;
  run();
}

void ZK5_ResourceCopyManager::run() {
  Step step = Step::Next;
  try {
    for (; cursor_ < requests_.size(); ++cursor_) {
      step = process(*requests_[cursor_]);
      if (step != Step::Next) break;
    }
  } catch (...) {
    // A raise ends the transfer as a cancel would, and goes on outward.
    cancel();
    throw;
  }
  switch (step) {
    case Step::Wait: return;
    case Step::Cancel: cancel(); return;
    case Step::Next:
    case Step::Finish: finish(); return;
  }
}

ZK5_ResourceCopyManager::Step ZK5_ResourceCopyManager::process(ZK5_CopyRequest& request) {
  if (request.lost()) return dropped(request);
  ZK5_NodeEntity* target = request.targetNode();
  ZK5_Resource* source = request.source();
  if (target == nullptr) {
    // The node went while the transfer ran: nothing was done for it.
    request.setFailed();
    request.setCarriedOut();
    if (dropList_ != nullptr) dropList_->markNotDone(source);
    return Step::Next;
  }

  if (renameFirst_ != 0) {
    ZK5_ResourceRenameWindowSHRSRNAM rename(source, target);
    rename.setCurrentName(nameText(*source));
    rename.setNewName(nameText(*source));
    (void)rename.open();
    if (rename.result() == kRenameCancelled) return Step::Cancel;
    // The dialog's loop may have run a refresh that dropped what the request names.
    if (request.lost() || request.targetNode() == nullptr) return dropped(request);
    source->setName(rename.newName());
  }

  uint16_t processor = 0;
  uint16_t card = 0;
  if (ZK5_FolderWindow* window = criteriaWindow()) {
    if (ZK5_IncludeCriteria* criteria = window->includeCriteria()) {
      processor = criteria->processorChoice();
      card = criteria->cardNumber();
    }
  }
  // The target is asked for the name only once it has listed the kind: a namesake it has not
  // listed yet would be written over unasked. A node that cannot list (one the environment does
  // not know) answers the copy's own requests as before: their failure is the one shown.
  if (source->isQELResource() != 0) {
    const ZK5_ReturnCodeScope listing;
    (void)target->refreshKindIfNecessary(source->typeCode());
    while (listing.newEventCount() != 0) ZK5_removeNewestEvent();
    if (request.lost() || request.targetNode() == nullptr) return dropped(request);
  }
  ZK5_Resource* replace = request.replaceTarget();
  ZK5_String name = replace != nullptr ? nameText(*replace) : nameOnTarget(nameText(*source), *source, *target);
  bool replacing = false;
  // The source's name as the target would hold it.
  std::unique_ptr<ZK5_ResourceName> onTarget(source->makeName());
  if (onTarget) onTarget->assign(name);
  const bool held = replace != nullptr ? target->findResourceOf(*replace)
                    : onTarget          ? target->findResource(*onTarget)
                                        : target->findResourceOf(*source);
  if (held) {
    ZK5_SameTitleSHRSSMTI sameTitle(this, target, source, replace);
    (void)sameTitle.open();
    if (sameTitle.result() != ZK5_SameTitleSHRSSMTI::kAccept) return Step::Cancel;
    if (request.lost() || request.targetNode() == nullptr) return dropped(request);
    if (sameTitle.choice()) {
      replacing = true;
      // Without a replace target the node's resource of that name is the one replaced.
      if (replace == nullptr) replace = onTarget ? target->resourceNamed(*onTarget) : nullptr;
    } else {
      name = nameOnTarget(sameTitle.newName(), *source, *target);
    }
  }

  if (replacing && (replace == nullptr || replace == source || replace->sameSerial(*source) != 0)) {
    // Replacing a resource by itself would lose nothing but must not remove it as a move's source.
    request.setFailed();
    request.setCarriedOut();
    if (dropList_ != nullptr) dropList_->markNotDone(source);
    return Step::Next;
  }

  ZK5_ReturnCodeScope scope;
  ZK5_Resource* result = nullptr;
  if (replacing) {
    (void)replace->copyDefinitionFrom(source);
    result = replace;
  } else {
    result = source->saveAsCopy(target, name, processor, card);
    if (result == nullptr && scope.newEventCount() == 0) {
      // A copy that made nothing must not count as done.
      ZK5_ReturnCode rc;
      rc.newError(0, ZK5_String(kModule), kLineNoCopy);
    }
  }
  if (scope.errorCount() != 0) return failed(request, name);

  request.setCarriedOut();
  if (dropList_ != nullptr) dropList_->markDone(source, replacing || result == source ? nullptr : result);
  if (renameFirst_ != 0 && result != nullptr) return opened(*result);
  return Step::Next;
}

ZK5_ResourceCopyManager::Step ZK5_ResourceCopyManager::failed(ZK5_CopyRequest& request, const ZK5_String& name) {
  ZK5_ReturnCode rc;
  rc.setDefaultMessage(mode_ != 0 ? ZK5_message("copyFailed") : ZK5_message("moveFailed"), &name);
  if (dropList_ != nullptr) dropList_->markNotDone(request.source());
  request.setFailed();
  request.setCarriedOut();
  // An open error window keeps the events: they stay pending for the caller.
  if (ZK5_errorListWindow != nullptr) return Step::Finish;
  collectedErrors_.toLast();
  ZK5_ErrorManager::takeEvents(collectedErrors_);
  return Step::Next;
}

ZK5_ResourceCopyManager::Step ZK5_ResourceCopyManager::dropped(ZK5_CopyRequest& request) {
  // Its drop entry stays refused from the start; a gone source is not even looked up.
  if (dropList_ != nullptr && request.source() != nullptr) dropList_->markNotDone(request.source());
  request.setFailed();
  request.setCarriedOut();
  return Step::Next;
}

ZK5_ResourceCopyManager::Step ZK5_ResourceCopyManager::opened(ZK5_Resource& result) {
  // A type without a notebook has nothing to wait for.
  ZK5_WindowBase* made = result.createNotebook();
  if (made == nullptr) return Step::Next;
  result.addWindow(made);
  (void)made->open();
  auto* notebook = dynamic_cast<ZK5_Window*>(made);
  if (notebook == nullptr || !ZK5_isLiveWindow(notebook)) return Step::Next;
  notebook->setChanged();
  if (!resumeHandler_)
    resumeHandler_ =
        std::make_unique<ZK5_CloseHandlerOf<ZK5_ResourceCopyManager>>(this, &ZK5_ResourceCopyManager::resume, 0);
  notebook->setCloseExit(*resumeHandler_);
  return Step::Wait;
}

void ZK5_ResourceCopyManager::completeDrop() {
  ZK5_ContainerRecordList* drop = dropList_;
  dropList_ = nullptr;
  for (const auto& request : requests_)
    if (!request->carriedOut() && request->source() != nullptr) drop->markNotDone(request->source());
  drop->complete();
}

void ZK5_ResourceCopyManager::finish() {
  std::unique_ptr<ZK5_ResourceCopyManager> self(this);
  const bool errors = collectedErrors_.count() != 0;
  if (dropList_ != nullptr) completeDrop();
  bool shown = errors;
  if (errors) {
    ZK5_ErrorManager::adoptEvents(collectedErrors_);
  } else if (mode_ == 0) {
    const ZK5_ReturnCodeScope removing;
    removeSources();
    shown = removing.newEventCount() != 0;
  }
  letSourcesGo();
  // The failures of the requests, or of the removals, in the one error window.
  ZK5_ReturnCode rc;
  if (shown) (void)rc.show();
  if (ZK5_Window* asking = dialog()) asking->close();
}

void ZK5_ResourceCopyManager::removeSources() {
  for (const auto& link : resources_) {
    ZK5_Resource* resource = link.get();
    if (resource == nullptr) continue;
    bool done = true;
    for (const auto& request : requests_)
      if (request->source() == resource && (!request->carriedOut() || request->failed() != 0)) done = false;
    ZK5_NodeEntity* node = nodeOf(*resource);
    if (!done || node == nullptr) continue;
    // A removal that fails leaves the source where it was, beside its copies: the operator hears it.
    const ZK5_String name = nameText(*resource);
    const ZK5_ReturnCodeScope removing;
    (void)node->deleteResource(resource);
    if (removing.newEventCount() != 0) removing.setDefaultMessage(ZK5_message("moveFailed"), &name);
  }
}

void ZK5_ResourceCopyManager::letSourcesGo() {
  if (mode_ != 0) return;
  for (const auto& link : resources_)
    if (ZK5_Resource* resource = link.get()) letGo(*resource);
}

void ZK5_ResourceCopyManager::cancel() {
  std::unique_ptr<ZK5_ResourceCopyManager> self(this);
  // What failed before stays pending: nothing is shown, and nothing is lost.
  if (collectedErrors_.count() != 0) ZK5_ErrorManager::adoptEvents(collectedErrors_);
  if (dropList_ != nullptr) completeDrop();
  letSourcesGo();
}

void ZK5_ResourceCopyManager::install() { ZK5_windowFrameworkHooks().transferResources = &transfer; }

void ZK5_ResourceCopyManager::uninstall() {
  if (ZK5_windowFrameworkHooks().transferResources == &transfer) ZK5_windowFrameworkHooks().transferResources = nullptr;
}
