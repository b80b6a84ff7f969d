/*
 * Gives the behaviour shared by the elements shown in a folder: menu ids, titles, column texts,
 * opening settings and accepting a drop. An element wraps a model object that may be null or may
 * not be a resource, so showsResource is the test and resource() is the checked way to reach it.
 * Column texts are built on request into members of the element, and a pointer to the member is
 * returned. A dropped resource is passed to a copy manager when its class matches this element's.
 */
#include "ZK5SHFLE.hpp"

#include <cstdio>

#include "ZK5SHCNR.hpp"
#include "ZK5SHCPM.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineNotAResource = 150;
constexpr uint32_t kLineOpenSettings = 160;

}  // namespace

ZK5_FolderElement::ZK5_FolderElement(ZK5_Model* object) : ZK5_Window(object), object_(object) {}

ZK5_FolderElement::~ZK5_FolderElement() = default;

// The model chooses its own element class. Anything made that is not a folder element is deleted
// here and null returned, so callers must test the result; deleting null does nothing.
ZK5_FolderElement* ZK5_FolderElement::madeFor(ZK5_Model& model) {
  ZK5_Object* made = model.createFolderElement();
  auto* element = dynamic_cast<ZK5_FolderElement*>(made);
  if (element == nullptr) delete made;
  return element;
}

ZK5_String ZK5_FolderElement::className() const { return ZK5_String("ZK5_FolderElement"); }

uint16_t ZK5_FolderElement::typeNumber() { return 0; }
uint16_t ZK5_FolderElement::iconId() { return 0; }
ZK5_String ZK5_FolderElement::title() { return object_ != nullptr ? object_->displayName() : ZK5_String(); }
void ZK5_FolderElement::selectView() {}
void ZK5_FolderElement::includeCriteriaChanged() {}
ZK5_IncludeCriteria* ZK5_FolderElement::includeCriteria() { return nullptr; }

// The list ends with 0, which hasMenuItem relies on to stop. It is static, so the pointer stays
// valid after the call.
const uint16_t* ZK5_FolderElement::menuItems() {
  static uint16_t items[9];
  const uint16_t ids[9] = {5091, 5094, 6101, 6102, 6103, 6104, 6105, 6106, 0};
  for (int i = 0; i < 9; ++i) items[i] = ids[i];
  return items;
}

bool ZK5_FolderElement::showsResource() const { return object_ != nullptr && object_->isResource() != 0; }

// The name is passed by address and lives until the end of this function. The message becomes the
// default for pending errors, so callers use this right after a failed operation.
void ZK5_FolderElement::labelOperationFailures(ZK5_Resource& resource) {
  const ZK5_String name = resource.getName().text().strip(1);
  ZK5_ReturnCode().setDefaultMessage(ZK5_message("lifecycleFailed"), &name);
}

const uint16_t* ZK5_FolderElement::iconList() {
  static uint16_t icons[2];
  icons[0] = iconId();
  icons[1] = 0;
  return icons;
}

// A null list counts as empty. Since 0 ends the list, asking for id 0 gives 0.
uint16_t ZK5_FolderElement::hasMenuItem(uint16_t id) {
  for (const uint16_t* item = menuItems(); item != nullptr && *item != 0; ++item)
    if (*item == id) return 1;
  return 0;
}

uint16_t ZK5_FolderElement::isObjectInUse() { return object_ != nullptr && object_->isInUse() != 0 ? 1 : 0; }

// Never returns without a resource: it prints the class and title, records an error and raises 1.
// Callers that must not be interrupted test showsResource first.
ZK5_Resource& ZK5_FolderElement::resource() {
  if (showsResource()) return *static_cast<ZK5_Resource*>(object_);
  std::printf("ClassName is '%s'\n", static_cast<const char*>(className()));
  std::printf("Name is '%s'\n", static_cast<const char*>(title()));
  std::fflush(stdout);
  // Left pending: the user exit that runs the command shows it, and the shell goes on.
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHFLE"), kLineNotAResource);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(1);
}

// An object that creates no notebook gets an information message with its title instead. With no
// object at all, nothing happens.
void ZK5_FolderElement::openSettings(ZK5_Window& over) {
  if (object_ == nullptr) return;
  if (ZK5_WindowBase* notebook = object_->createNotebook()) {
    (void)object_->listAndOpen(notebook, "ZK5SHFLE", kLineOpenSettings);
    return;
  }
  ZK5_InformationMessageWindow message(ZK5_message("noNotebook"), &over);
  message.addInsert(title().strip(1));
  (void)message.open();
}

// The text is stored in columnText_, which column9280Text also fills, so the returned pointer
// shows the new text after either is called again. An owner that is not a ZK5_ResourceOwner gives
// an empty text.
const ZK5_String* ZK5_FolderElement::column9220Text() {
  auto* node = dynamic_cast<ZK5_ResourceOwner*>(resource().owner());
  columnText_ = node != nullptr ? node->name() : ZK5_String();
  return &columnText_;
}

// The index is the sum built in column9230Text. Combinations without a case, such as 3 (active
// plus stateBit1), fall to the unknown label.
uint16_t ZK5_FolderElement::stateLabel(uint16_t index) {
  switch (index) {
    case 0: return ZK5_label("stateInactive");
    case 1: return ZK5_label("stateActive");
    case 2: return ZK5_label("stateStopped");
    case 6: return ZK5_label("statePaused");
    case 8: return ZK5_label("stateStopping");
    case 9: return ZK5_label("stateActiveStopping");
    default: return ZK5_label("stateUnknown");
  }
}

const ZK5_String* ZK5_FolderElement::column9230Text() {
  statusText_ = ZK5_String();
  ZK5_Resource& r = resource();
  const auto bit = [](uint32_t value) { return static_cast<uint16_t>(value != 0 ? 1 : 0); };
  // Each flag is reduced to 0 or 1 before it is weighted, so a flag returned as another nonzero
  // value cannot spill into a neighbour. Active with stateBit3 gives 1 + 8 = 9, and stateBit1 with
  // stateBit2 gives 2 + 4 = 6.
  const auto index = static_cast<uint16_t>(bit(r.isActive()) + 2 * bit(r.stateBit1()) + 4 * bit(r.stateBit2()) +
                                           8 * bit(r.stateBit3()));
  statusText_ = ZK5_LabelText(stateLabel(index));
  return &statusText_;
}

const ZK5_String* ZK5_FolderElement::column9250Text() {
  static const ZK5_String empty;
  return &empty;
}
const ZK5_String* ZK5_FolderElement::column9240Text() { return column9250Text(); }
uint16_t ZK5_FolderElement::column9260Value() { return 0; }
uint16_t ZK5_FolderElement::column9270Value() { return 0; }
const ZK5_String* ZK5_FolderElement::column9300Text() { return &detailText_; }
const ZK5_String* ZK5_FolderElement::column9280Text() {
  columnText_ = resource().auxText3();
  return &columnText_;
}

ZK5_ReturnCode ZK5_FolderElement::dropObjects(ZK5_ContainerRecordList* drop) {
  if (drop == nullptr) return ZK5_ReturnCode();
  // One element can be the target of one resource only, so a larger drop is refused whole, with a
  // label giving the reason.
  if (drop->count() > 1) {
    drop->rejectAll();
    drop->setLabelNumber(ZK5_label("oneDropOnly"));
    drop->complete();
    return ZK5_ReturnCode();
  }
  ZK5_FolderElement* source = drop->firstElement();
  if (source == nullptr || source->object() == nullptr || source->object()->isResource() == 0) {
    // A dropped record that shows no resource is refused like one of another kind.
    drop->rejectAll();
    drop->complete();
    return ZK5_ReturnCode();
  }
  ZK5_Resource& dropped = source->resource();
  ZK5_Resource& own = resource();
  auto* node = dynamic_cast<ZK5_NodeEntity*>(own.owner());
  // Both classes must agree and this resource must belong to a node entity, because the copy
  // manager takes that node as its target.
  if (dropped.classId() != own.classId() || node == nullptr) {
    drop->rejectAll();
    drop->complete();
    return ZK5_ReturnCode();
  }
  // The dropped resource may replace this one's definition; the copy manager completes the drop.
  auto* manager = new ZK5_ResourceCopyManager(nullptr, node, &dropped, &own);
  manager->setDropList(drop);
  return drop->isCopy() != 0 ? manager->copyResources() : manager->moveResources();
}
