// Folder element: the shell's object for one record of a folder window's container. It stands for
// one object (a resource, a node entity, a folder) and answers what the record shows and what a
// drop onto the record means. The folder window derives from it, so a folder can be a record too.
#pragma once

#include <cstdint>

#include "ZK5SHGPH.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ContainerRecordList;
class ZK5_IncludeCriteria;
class ZK5_Resource;

class ZK5_FolderElement : public ZK5_Window {
 public:
  explicit ZK5_FolderElement(ZK5_Model* object);
  ~ZK5_FolderElement() override;
  // The model's record element; what a model makes that is no folder element is deleted again,
  // and null answered: no record, nothing kept.
  static ZK5_FolderElement* madeFor(ZK5_Model& model);

  uint16_t panelNumber() override { return 0; }
  ZK5_String className() const override;

  virtual uint16_t typeNumber();
  virtual uint16_t iconId();
  virtual ZK5_String title();
  virtual void selectView();
  // Takes ownership of the drop and ends it with `complete`.
  virtual ZK5_ReturnCode dropObjects(ZK5_ContainerRecordList* drop);
  // Zero-terminated command ids that apply to the element; one static array, refilled per call.
  virtual const uint16_t* menuItems();
  // Zero-terminated icon ids; one static array, refilled per call.
  virtual const uint16_t* iconList();
  virtual void includeCriteriaChanged();
  virtual uint16_t isLoaded() const { return loaded_; }
  virtual void setLoaded() { loaded_ = 1; }
  virtual void clearLoaded() { loaded_ = 0; }
  virtual ZK5_IncludeCriteria* includeCriteria();
  virtual const ZK5_String* column9220Text();
  virtual const ZK5_String* column9230Text();
  virtual const ZK5_String* column9250Text();
  virtual const ZK5_String* column9240Text();
  virtual uint16_t column9260Value();
  virtual uint16_t column9270Value();
  virtual const ZK5_String* column9300Text();
  virtual const ZK5_String* column9280Text();

  using ZK5_Window::setStatusText;
  uint16_t recordId() const { return recordId_; }
  void setRecordId(uint16_t id) { recordId_ = id; }
  void setStatusText(const ZK5_String& text) { statusText_ = text; }
  const ZK5_String& statusText() const { return statusText_; }
  void setDetailText(const ZK5_String& text) { detailText_ = text; }
  ZK5_Model* object() const { return object_; }
  uint16_t isObjectInUse();
  uint16_t hasMenuItem(uint16_t id);
  // The object as a resource. An element of any other object prints its class name and title,
  // records an internal error and raises 1, the error left pending.
  ZK5_Resource& resource();
  bool showsResource() const;
  // Opens the object's notebook, listed with the object; an object without one is said so in an
  // information message over the window.
  void openSettings(ZK5_Window& over);

  // A start, stop or halt of the resource has failed: every pending event without a message number
  // gets message 1689 with the resource's name.
  static void labelOperationFailures(ZK5_Resource& resource);
  // The label of a state index (active + 2 stateBit1 + 4 stateBit2 + 8 stateBit3).
  static uint16_t stateLabel(uint16_t index);

 private:
  uint16_t recordId_ = 0;
  ZK5_Model* object_;
  ZK5_String statusText_;
  ZK5_String detailText_;
  uint16_t loaded_ = 0;
  ZK5_String columnText_;
  // The element's place in the list of the window that holds it (one window at most).
  friend class ZK5_FolderWindow;
  uint32_t windowSlot_ = UINT32_MAX;
};
