/*
 * Specializes the resource notebook for one QEL resource: it supplies that resource for the base's
 * reads and writes and completes the title once the base has loaded.
 */
#include "ZK5SHQNB.hpp"

#include "ZK5SHMSW.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHTXN.hpp"

ZK5_QELResourceNotebook::ZK5_QELResourceNotebook(ZK5_QELResource* resource) : ZK5_ResourceNotebook(resource) {}
ZK5_QELResourceNotebook::~ZK5_QELResourceNotebook() = default;

ZK5_QELResource* ZK5_QELResourceNotebook::resource() const { return dynamic_cast<ZK5_QELResource*>(model()); }

void ZK5_QELResourceNotebook::initWindow() { ZK5_ResourceNotebook::initWindow(); }

ZK5_PageWindow* ZK5_QELResourceNotebook::createPage(uint16_t) { return nullptr; }

void ZK5_QELResourceNotebook::collectResources(std::vector<ZK5_Resource*>& resources) {
  if (ZK5_QELResource* shown = resource()) resources.push_back(shown);
}

void ZK5_QELResourceNotebook::loadWindow() {
  ZK5_ResourceNotebook::loadWindow();
  ZK5_QELResource* shown = resource();
  if (shown == nullptr) return;
  // Tested after the base's loadWindow, which reads the records; before that the flag would not
  // reflect this read. Without a stored definition, saving to disk is disabled.
  if (!shown->hasFlags(ZK5_ResourceFlags::kDiskValid)) {
    disableDiskSave();
    setTitleText(ZK5_LabelText(ZK5_label("noStoredDefinition")));
  }
  ZK5_String title = shown->getName().text();
  title += " - ";
  if (ZK5_ResourceOwner* node = shown->nodeOwner()) title += node->name();
  setTitle(title);
}
