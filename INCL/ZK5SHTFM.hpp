// Template manager: gives out the template resource from which a new resource of a type starts.
// An environment type's template is the node's stored resource ZKxxx.TEMPLATE, made and read
// afresh for each request and owned by the caller. The device layer's templates come from its
// definition file "plxmtemp.def", loaded through the node's default data manager on the first
// request that finds none, and are kept (shared, not owned) for the rest of the run.
#pragma once

#include <cstdint>

#include "ZK5SHLRQ.hpp"
#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHRES.hpp"

class ZK5_NodeEntity;

// What the device layer's resource classes give the template manager for their templates: made by
// name, read, their definitions deleted again, and told apart by device kind. A member left null
// makes (or deletes, or matches) nothing.
struct ZK5_DeviceLayerTemplateClasses {
  // The index-th template (named `name`, see deviceLayerTemplateName) made with its class's by-name
  // constructor and owned by the node's default data manager; null when it cannot be made.
  ZK5_Resource* (*make)(uint16_t index, const ZK5_String& name, ZK5_NodeEntity& node) = nullptr;
  // Deletes a read template's definition from the device layer through its own request object.
  void (*deleteDefinition)(ZK5_Resource& made) = nullptr;
  // The devices' class identity; a template of it serves a request only for its own device kind.
  ZK5_ClassId devices = nullptr;
  int16_t (*deviceKind)(ZK5_Resource& made) = nullptr;
};

class ZK5_TemplateManager : public ZK5_Model {
 public:
  static constexpr const char* kDefinitionFile = "plxmtemp.def";
  static constexpr uint32_t kLoadOptions = 15;  // connections, devices, variables; keep what is there
  static constexpr uint16_t kLoadKept = 2300;   // loaded before: what was there is kept
  static constexpr uint16_t kDeviceLayerTemplateCount = 8;

  ZK5_TemplateManager();
  ZK5_TemplateManager(const ZK5_TemplateManager&) = delete;
  ZK5_TemplateManager& operator=(const ZK5_TemplateManager&) = delete;
  // Empties the cache; the device-layer templates belong to their data manager.
  ~ZK5_TemplateManager() override;

  ZK5_String className() const override;
  // Nothing shows or keeps the manager as a folder.
  ZK5_Object* createFolderElement() override;
  ZK5_WindowBase* createNotebook() override;
  int16_t isInUse() override;
  void lastWindowClosed() override;
  virtual ZK5_Object* createIncludeCriteria();
  virtual ZK5_Object* createSortCriteria();

  // The template of the class identity (the device kind counts for the devices' identity only), or
  // null when there is none; the operator has then seen why.
  ZK5_Resource* createFromTemplate(uint16_t kind, ZK5_ClassId identity);

  // The node whose templates are given out; weak, set by the manager's maker. The device-layer
  // templates of another node still there go first: they belong to that node's data manager.
  void setNodeEntity(const ZK5_WeakLink<ZK5_NodeEntity>& node);
  // Frees the device-layer templates made so far; the node whose data manager they name must still
  // be there (the node folder calls it before its node entities go).
  void dropTemplates();
  ZK5_NodeEntity* nodeEntity() const { return node_.get(); }
  // Set once by the module that has the device layer's resource classes, before the first request.
  void setDeviceLayerClasses(const ZK5_DeviceLayerTemplateClasses& classes) { classes_ = classes; }
  ZK5_List<ZK5_Resource>& templateCache() { return cache_; }

  // The environment types' template names by type code (1-7, 9-15); null for any other code.
  static const char* templateNameOf(uint16_t typeCode);
  // The device-layer template names, in the order they are made.
  static const char* deviceLayerTemplateName(uint16_t index);

 private:
  ZK5_Resource* environmentTemplate(ZK5_ResourceType& type, const char* name, ZK5_NodeEntity& node);
  bool servesRequest(ZK5_Resource& cached, uint16_t kind, ZK5_ClassId identity) const;
  // Loads the definition file and fills the cache; false when the file failed to load.
  bool loadDeviceLayerTemplates(ZK5_NodeEntity& node);
  ZK5_Resource* deviceLayerTemplate(uint16_t kind, ZK5_ClassId identity, ZK5_NodeEntity& node, bool& fileFailed);

  ZK5_WeakLink<ZK5_NodeEntity> node_;
  ZK5_List<ZK5_Resource> cache_;
  ZK5_DeviceLayerTemplateClasses classes_;
};

// The one template manager of the run.
ZK5_TemplateManager* ZK5_templateManager();
