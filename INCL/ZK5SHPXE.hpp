// What the folders and notebooks show of device-layer resources: each kind's folder element (class
// name, type number, icon, pop-up menu) and its notebook (class name, panel).
#pragma once

#include <cstdint>

#include "ZK5SHFLE.hpp"
#include "ZK5SHRNB.hpp"

class ZK5_Resource;

// How a kind's element looks; a null menu keeps the folder element's standard one.
struct ZK5_PLXMElementLook {
  const char* elementClass;
  uint16_t typeNumber;
  uint16_t iconId;
  const uint16_t* menu;
};

class ZK5_PLXMResourceFolderElement : public ZK5_FolderElement {
 public:
  ZK5_PLXMResourceFolderElement(ZK5_Resource& resource, const ZK5_PLXMElementLook& look);
  ~ZK5_PLXMResourceFolderElement() override;

  ZK5_String className() const override;
  uint16_t typeNumber() override;
  uint16_t iconId() override;
  const uint16_t* menuItems() override;

 protected:
  // The look of the moment (a variable's follows its scope).
  virtual const ZK5_PLXMElementLook& look() const { return look_; }

 private:
  const ZK5_PLXMElementLook& look_;
};

// A kind's notebook; its pages come with the kind's editor.
class ZK5_PLXMKindNotebook : public ZK5_PLXMResourceNotebook {
 public:
  ZK5_PLXMKindNotebook(ZK5_Resource& resource, const char* notebookClass, uint16_t panel);
  ~ZK5_PLXMKindNotebook() override;

  ZK5_String className() const override;
  uint16_t panelNumber() override { return panel_; }

 private:
  const char* notebookClass_;
  uint16_t panel_;
};
