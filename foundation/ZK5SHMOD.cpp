/*
 * Keeps the list of windows that belong to a model, along with neutral defaults for the model's
 * other operations. A window enters the list through addWindow, which leaves the window's own
 * model pointer alone; moving, closing and destroying update that pointer as well. Lookups work
 * through the list's single cursor, so a search and the removal that follows it must not have
 * another walk of the list between them.
 */
#include "ZK5SHMOD.hpp"

#include <vector>

#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"
#include "ZK5SHTXN.hpp"

ZK5_Model::~ZK5_Model() {
  if (windows_ == nullptr) return;
  // Windows still in the list forget this model, so none of them points at a deleted model.
  for (ZK5_WindowBase* window = windows_->first(); window != nullptr; window = windows_->next()) {
    if (window->model() == this) window->setModel(nullptr);
  }
  windows_->clear();
  delete windows_;
  windows_ = nullptr;
}

int16_t ZK5_Model::isFolder() { return 0; }
ZK5_ReturnCode ZK5_Model::show() { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Model::open() { return ZK5_ReturnCode(); }
void ZK5_Model::hook18(void*) {}
int16_t ZK5_Model::isResource() { return 0; }
ZK5_Object* ZK5_Model::createFolderElement() { return nullptr; }
ZK5_WindowBase* ZK5_Model::createNotebook() { return nullptr; }
ZK5_ReturnCode ZK5_Model::collectObjectsRefreshed(ZK5_Model*, ZK5_ObjectList&, ZK5_WindowBase*) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_Model::collectObjects(ZK5_Model*, ZK5_ObjectList&, ZK5_WindowBase*) { return ZK5_ReturnCode(); }
ZK5_Model* ZK5_Model::includeCriteria() { return nullptr; }
int16_t ZK5_Model::isInUse() { return 0; }
void ZK5_Model::openFolderWindow(ZK5_NodeList*) {}
void ZK5_Model::openFolderWindow2(ZK5_NodeList*) {}
void ZK5_Model::hook29(void*) {}
void ZK5_Model::lastWindowClosed() {}

// The window is handed out only after it has been listed and opened, and the result of opening is
// dropped. The createNotebook defined here returns null, which ends in the internal error of
// listAndOpen.
void ZK5_Model::openWindow(ZK5_WindowBase** window) {
  ZK5_WindowBase* notebook = createNotebook();
  (void)listAndOpen(notebook, "ZK5SHMOD", __LINE__);
  if (window != nullptr) *window = notebook;
}

ZK5_ReturnCode ZK5_Model::listAndOpen(ZK5_WindowBase* made, const char* module, uint32_t line) {
  if (made == nullptr) ZK5_raiseInternalError(module, line, 1);
  // Listed before it is opened, so the model already knows the window while open runs.
  addWindow(made);
  return made->open();
}

// The list is made on first use, even by a mere count; the destructor therefore accepts a model
// that never had one.
ZK5_List<ZK5_WindowBase>& ZK5_Model::windowList() {
  if (windows_ == nullptr) windows_ = new ZK5_List<ZK5_WindowBase>(false);
  return *windows_;
}

uint32_t ZK5_Model::windowCount() { return windowList().count(); }

void ZK5_Model::addWindow(ZK5_WindowBase* window) {
  ZK5_List<ZK5_WindowBase>& list = windowList();
  // An earlier search can leave the cursor anywhere in the list.
  list.toLast();
  (void)list.append(window);
}

// On success the cursor stays on the match, which removeWindow and windowClosed rely on when they
// call removeCurrent.
bool ZK5_Model::findWindow(ZK5_WindowBase* window) {
  ZK5_List<ZK5_WindowBase>& list = windowList();
  for (ZK5_WindowBase* entry = list.first(); entry != nullptr; entry = list.next()) {
    if (entry == window) return true;
  }
  return false;
}

void ZK5_Model::removeWindow(ZK5_WindowBase* window) {
  if (findWindow(window)) (void)windowList().removeCurrent();
}

void ZK5_Model::moveWindowTo(ZK5_WindowBase* window, ZK5_Model* other) {
  removeWindow(window);
  other->addWindow(window);
  window->setModel(other);
}

// A window that is not listed is left untouched, so reporting the same one twice runs
// lastWindowClosed at most once. The result is 0 either way.
int16_t ZK5_Model::windowClosed(ZK5_WindowBase* window) {
  if (!findWindow(window)) return 0;
  (void)windowList().removeCurrent();
  window->setClosing();
  window->setModel(nullptr);
  if (windowList().isEmpty()) lastWindowClosed();
  return 0;
}

void ZK5_Model::closeAllWindows() {
  // Closing may walk this list (a window reports back), so work on a copy of its entries.
  std::vector<ZK5_WindowBase*> open;
  ZK5_List<ZK5_WindowBase>& list = windowList();
  for (ZK5_WindowBase* window = list.first(); window != nullptr; window = list.next()) open.push_back(window);
  for (ZK5_WindowBase* window : open) {
    window->setClosing();
    window->closeForced();
    // A closed window forgets this model, so nothing points at it once it is gone.
    if (window->model() == this) window->setModel(nullptr);
  }
}

int16_t ZK5_ModelPart::isFolder() { return 0; }
