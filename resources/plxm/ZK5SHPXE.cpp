/*
 * Lets PLXM folder elements take their class name, type number, icon and menu from one look
 * record, which a subclass can swap by overriding look(). One notebook class likewise serves
 * different kinds, with its class name and panel number given at construction.
 */
#include "ZK5SHPXE.hpp"

#include "ZK5SHRES.hpp"

ZK5_PLXMResourceFolderElement::ZK5_PLXMResourceFolderElement(ZK5_Resource& resource, const ZK5_PLXMElementLook& look)
    : ZK5_FolderElement(&resource), look_(look) {}

ZK5_PLXMResourceFolderElement::~ZK5_PLXMResourceFolderElement() = default;

ZK5_String ZK5_PLXMResourceFolderElement::className() const { return ZK5_String(look().elementClass); }
uint16_t ZK5_PLXMResourceFolderElement::typeNumber() { return look().typeNumber; }
uint16_t ZK5_PLXMResourceFolderElement::iconId() { return look().iconId; }

// A look with a null menu gets the base folder element's menu.
const uint16_t* ZK5_PLXMResourceFolderElement::menuItems() {
  return look().menu != nullptr ? look().menu : ZK5_FolderElement::menuItems();
}

ZK5_PLXMKindNotebook::ZK5_PLXMKindNotebook(ZK5_Resource& resource, const char* notebookClass, uint16_t panel)
    : ZK5_PLXMResourceNotebook(&resource), notebookClass_(notebookClass), panel_(panel) {}

ZK5_PLXMKindNotebook::~ZK5_PLXMKindNotebook() = default;

ZK5_String ZK5_PLXMKindNotebook::className() const { return ZK5_String(notebookClass_); }
