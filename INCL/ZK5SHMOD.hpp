// Model: an object that windows show. It keeps the list of windows open on it, opens its main
// window on request and learns when the last one has gone.
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHOBJ.hpp"

class ZK5_Model;
class ZK5_ResourceOwner;
class ZK5_ReturnCode;

// A list of objects handed to a folder's collection (folders put their sub-folders into it).
using ZK5_ObjectList = ZK5_List<ZK5_Object>;
// The node entities a folder window is opened on.
using ZK5_NodeList = ZK5_List<ZK5_ResourceOwner>;

// What a model needs of the windows it shows; the window base of the user-interface framework
// derives from it. The model pointer and the closing flag live here.
class ZK5_WindowBase : public ZK5_Object {
 public:
  explicit ZK5_WindowBase(ZK5_Model* model = nullptr) : model_(model) {}

  virtual ZK5_ReturnCode open() = 0;
  // Closes without asking the window whether it may close.
  virtual void closeForced() = 0;
  // Shows an open window again (brings it to the front).
  virtual void displayAgain() = 0;

  void setModel(ZK5_Model* model) { model_ = model; }
  ZK5_Model* model() const { return model_; }
  void setClosing() { closing_ = 1; }
  void clearClosing() { closing_ = 0; }
  uint16_t isClosing() const { return closing_; }

 private:
  ZK5_Model* model_;
  uint16_t closing_ = 0;
};

class ZK5_Model : public ZK5_Object {
 public:
  ZK5_Model() = default;
  ZK5_Model(const ZK5_Model&) : ZK5_Object() {}  // a copy shows no windows
  ZK5_Model& operator=(const ZK5_Model&) { return *this; }
  ~ZK5_Model() override;

  // 1 for folders.
  virtual int16_t isFolder();
  virtual ZK5_ReturnCode show();
  virtual ZK5_ReturnCode open();
  virtual void hook18(void* argument);
  virtual int16_t isResource();
  virtual ZK5_Object* createFolderElement();
  virtual ZK5_WindowBase* createNotebook();
  // A folder's collection for one of its windows: with or without a fresh read of its nodes. The
  // criteria are the window's include criteria (a model of their own).
  virtual ZK5_ReturnCode collectObjectsRefreshed(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window);
  virtual ZK5_ReturnCode collectObjects(ZK5_Model* criteria, ZK5_ObjectList& objects, ZK5_WindowBase* window);
  // A folder's include criteria; null for every other model.
  virtual ZK5_Model* includeCriteria();
  virtual int16_t isInUse();
  // Creates the notebook, adds it to the window list and opens it; stores it through `window` when
  // that is not null. A model that yields no notebook records internal error 40000 and raises 1.
  virtual void openWindow(ZK5_WindowBase** window);
  // Opens a folder window on the nodes (null: the folder's own); the second one in view 8.
  virtual void openFolderWindow(ZK5_NodeList* nodes);
  virtual void openFolderWindow2(ZK5_NodeList* nodes);
  virtual void hook29(void* argument);
  virtual void lastWindowClosed();

  ZK5_List<ZK5_WindowBase>& windowList();
  uint32_t windowCount();
  void addWindow(ZK5_WindowBase* window);
  void removeWindow(ZK5_WindowBase* window);
  void moveWindowTo(ZK5_WindowBase* window, ZK5_Model* other);
  int16_t windowClosed(ZK5_WindowBase* window);
  void closeAllWindows();

  // Is the window in the model's list?
  bool findWindow(ZK5_WindowBase* window);
  // Lists a window made for this model and opens it, answering the open's code; no window made
  // records internal error 40000 of the module and line and raises 1.
  ZK5_ReturnCode listAndOpen(ZK5_WindowBase* made, const char* module, uint32_t line);

 private:

  ZK5_List<ZK5_WindowBase>* windows_ = nullptr;
};

// Between the model and the return codes, error events and resources.
class ZK5_ModelPart : public ZK5_Model {
 public:
  int16_t isFolder() override;
};
