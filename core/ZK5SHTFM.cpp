#include "ZK5SHTFM.hpp"

#include "ZK5SHEEV.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

namespace {

constexpr uint32_t kLineNotRead = 297;
constexpr uint32_t kLineNoTemplate = 312;
constexpr uint16_t kTableType = 5;
constexpr uint16_t kQueueType = 6;

// Template names by type code; the order of the lookup is this table's.
struct TemplateName {
  uint16_t typeCode;
  const char* name;
};
constexpr TemplateName kEnvironmentTemplates[] = {
    {3, "ZKAPP.TEMPLATE"},   {5, "ZKTABLE.TEMPLATE"},  {6, "ZKQUEUE.TEMPLATE"}, {14, "ZKDATAB.TEMPLATE"},
    {7, "ZKPRINT.TEMPLATE"}, {1, "ZKLINE.TEMPLATE"},   {2, "ZKDEVICE.TEMPLATE"}, {4, "ZKMSG.TEMPLATE"},
    {9, "ZKALIAS.TEMPLATE"}, {12, "ZKCOMMAC.TEMPLATE"}, {11, "ZKCOMM.TEMPLATE"}, {13, "ZKGROUP.TEMPLATE"},
    {10, "ZKREMOTE.TEMPLATE"}, {15, "ZKUI.TEMPLATE"},
};

constexpr const char* kDeviceLayerTemplates[ZK5_TemplateManager::kDeviceLayerTemplateCount] = {
    "ZK5CONN.TEMPLATE", "ZK5LOG.TEMPLATE", "ZK5PHY.TEMPLATE",  "ZK5SET.TEMPLATE",
    "ZK5DIR.TEMPLATE",  "ZK5KVRT.TEMPLATE", "ZK5MMS.TEMPLATE", "ZK5VAR.TEMPLATE",
};

// The registered environment type of the identity and its template's entry, tried in the table's
// order; null when the identity is none of theirs.
ZK5_ResourceType* environmentType(ZK5_ClassId identity, const TemplateName*& entry) {
  for (const TemplateName& t : kEnvironmentTemplates) {
    ZK5_ResourceType* type = ZK5_NodeEntity::typeObject(t.typeCode);
    if (type == nullptr || type->classId() != identity) continue;
    entry = &t;
    return type;
  }
  return nullptr;
}

// Gives the first pending event (a new one when none is pending) the message of a missing
// template with the insert, and shows it.
void reportNoTemplate(uint32_t line, const ZK5_String& insert) {
  ZK5_ReturnCode rc;
  if (rc.errorCount() == 0) rc.newError(0, ZK5_String("ZK5SHTFM"), line);
  (void)rc.isOK();  // the first pending event becomes current
  rc.setMessageNumber(ZK5_message("noTemplate"));
  rc.addInsertText(insert);
  (void)rc.show();
}

}  // namespace

ZK5_TemplateManager::ZK5_TemplateManager() = default;

ZK5_TemplateManager::~ZK5_TemplateManager() { cache_.clear(); }

void ZK5_TemplateManager::setNodeEntity(const ZK5_WeakLink<ZK5_NodeEntity>& node) {
  if (node.get() != node_.get()) {
    if (node_.get() != nullptr)
      dropTemplates();
    else
      cache_.clear();  // their node has gone with its data manager: nothing left to free them safely
  }
  node_ = node;
}

void ZK5_TemplateManager::dropTemplates() {
  for (ZK5_Resource* made = cache_.first(); made != nullptr; made = cache_.next()) delete made;
  cache_.clear();
}

ZK5_String ZK5_TemplateManager::className() const { return ZK5_String("ZK5_TemplateManager"); }
ZK5_Object* ZK5_TemplateManager::createFolderElement() { return nullptr; }
ZK5_WindowBase* ZK5_TemplateManager::createNotebook() { return nullptr; }
int16_t ZK5_TemplateManager::isInUse() { return 0; }
void ZK5_TemplateManager::lastWindowClosed() {}
ZK5_Object* ZK5_TemplateManager::createIncludeCriteria() { return nullptr; }
ZK5_Object* ZK5_TemplateManager::createSortCriteria() { return nullptr; }

const char* ZK5_TemplateManager::templateNameOf(uint16_t typeCode) {
  for (const TemplateName& t : kEnvironmentTemplates) {
    if (t.typeCode == typeCode) return t.name;
  }
  return nullptr;
}

const char* ZK5_TemplateManager::deviceLayerTemplateName(uint16_t index) {
  return index < kDeviceLayerTemplateCount ? kDeviceLayerTemplates[index] : nullptr;
}

bool ZK5_TemplateManager::servesRequest(ZK5_Resource& cached, uint16_t kind, ZK5_ClassId identity) const {
  if (cached.classId() != identity) return false;
  if (identity != classes_.devices) return true;
  return classes_.deviceKind != nullptr && classes_.deviceKind(cached) == static_cast<int16_t>(kind);
}

ZK5_Resource* ZK5_TemplateManager::environmentTemplate(ZK5_ResourceType& type, const char* name, ZK5_NodeEntity& node) {
  ZK5_QELResource* made = type.createByName(&node, ZK5_String(name));
  if (made == nullptr) return nullptr;
  (void)made->readNoLock();
  // A table or queue template without a store of its own has only warned.
  const uint16_t code = type.typeCode();
  if ((code == kTableType || code == kQueueType) && ZK5_ReturnCode().errorCount() != 0) {
    ZK5_ErrorManager::removeWarnings();
  }
  return made;
}

bool ZK5_TemplateManager::loadDeviceLayerTemplates(ZK5_NodeEntity& node) {
  // Neither connection nor owner: the load goes to the node's default data manager.
  ZK5_RequestInterface rqi(&node, 0, 0);
  const uint32_t before = ZK5_ReturnCode().errorCount();
  (void)rqi.serviceE(kDefinitionFile, kLoadOptions);
  if (rqi.cnRetCode() == kLoadKept && ZK5_newEventCode(before) == kLoadKept) ZK5_removeNewestEvent();
  if (ZK5_ReturnCode().errorCount() > before) return false;
  if (before != 0) return true;
  for (uint16_t i = 0; i < kDeviceLayerTemplateCount; ++i) {
    ZK5_Resource* made = classes_.make != nullptr ? classes_.make(i, ZK5_String(kDeviceLayerTemplates[i]), node) : nullptr;
    if (made == nullptr) continue;
    // Failures stay pending as events; the template is kept all the same.
    (void)made->readNoLock();
    cache_.append(made);
    if (classes_.deleteDefinition != nullptr) classes_.deleteDefinition(*made);
  }
  return true;
}

ZK5_Resource* ZK5_TemplateManager::deviceLayerTemplate(uint16_t kind, ZK5_ClassId identity, ZK5_NodeEntity& node,
                                                       bool& fileFailed) {
  if (cache_.count() == 0) fileFailed = !loadDeviceLayerTemplates(node);
  if (ZK5_ReturnCode().errorCount() != 0) return nullptr;
  for (ZK5_Resource* cached = cache_.first(); cached != nullptr; cached = cache_.next()) {
    if (servesRequest(*cached, kind, identity)) return cached;
  }
  return nullptr;
}

ZK5_Resource* ZK5_TemplateManager::createFromTemplate(uint16_t kind, ZK5_ClassId identity) {
  ZK5_NodeEntity* node = nodeEntity();
  if (node == nullptr) {
    reportNoTemplate(kLineNoTemplate, ZK5_String("NULL Pointer"));
    return nullptr;
  }
  bool fileFailed = false;
  const TemplateName* entry = nullptr;
  ZK5_ResourceType* type = environmentType(identity, entry);
  // Every identity that is no registered environment type's is the device layer's.
  ZK5_Resource* made = type != nullptr ? environmentTemplate(*type, entry->name, *node)
                                       : deviceLayerTemplate(kind, identity, *node, fileFailed);
  if (made == nullptr) {
    reportNoTemplate(kLineNoTemplate, ZK5_String(fileFailed ? "NULL Pointer" : kDefinitionFile));
    return nullptr;
  }
  constexpr uint16_t kRead = ZK5_ResourceFlags::kDiskValid | ZK5_ResourceFlags::kRuntimeValid;
  if (made->isQELResource() != 0 && (made->flags() & kRead) == 0) {
    reportNoTemplate(kLineNotRead, ZK5_String(made->getName().text()).strip(1));
    delete made;
    return nullptr;
  }
  return made;
}

ZK5_TemplateManager* ZK5_templateManager() {
  static ZK5_TemplateManager* const manager = new ZK5_TemplateManager();
  return manager;
}
