// Include criteria: the filter of a folder window. A folder makes one of its own kind; each of its
// windows works on a clone and tests every resource the folder announces with `matches`. The node
// entities are not the criteria's own: a clone shares them.
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHNOD.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_Resource;
class ZK5_Window;
class ZK5_FolderElement;

// The shell's current node, for criteria that name no node. Filled by the work area; null answers
// leave the node list empty.
using ZK5_CurrentNodeSource = ZK5_ResourceOwner* (*)();
void ZK5_setCurrentNodeSource(ZK5_CurrentNodeSource source);
ZK5_ResourceOwner* ZK5_currentNode();

class ZK5_IncludeCriteria : public ZK5_Model, public ZK5_ResourceCriteria {
 public:
  ZK5_IncludeCriteria();
  explicit ZK5_IncludeCriteria(ZK5_ResourceOwner* node);
  ZK5_IncludeCriteria(const ZK5_IncludeCriteria& other);
  ZK5_IncludeCriteria& operator=(const ZK5_IncludeCriteria&) = delete;
  ~ZK5_IncludeCriteria() override;

  ZK5_ReturnCode show() override;

  virtual uint16_t acceptsQELResource(ZK5_Resource& resource);
  virtual uint16_t acceptsAnyObject(ZK5_Object* object);
  virtual uint16_t acceptsPLXMResource(ZK5_Resource& resource);
  virtual uint16_t matchesNodeName(ZK5_ResourceOwner& node);
  virtual ZK5_IncludeCriteria* clone() = 0;
  // The include window of the kind; none in the base.
  virtual ZK5_Window* createIncludeWindow();

  bool matches(ZK5_Resource& resource) override;
  // The kind test alone.
  bool acceptsKind(ZK5_Resource& resource) override;
  // The processor a read for the criteria addresses.
  uint16_t stateChoice() const override { return processorChoice(); }
  uint16_t valueChoice() const override { return cardNumber_; }

  // The node list; an empty one first gets the current node.
  ZK5_List<ZK5_ResourceOwner>& nodes();
  ZK5_ReturnCode setNodes(ZK5_List<ZK5_ResourceOwner>& nodes);
  // The list as it stands, without the current node added.
  ZK5_List<ZK5_ResourceOwner>& nodeList() { return nodes_; }

  const ZK5_String& namePattern() const { return namePattern_; }
  void setNamePattern(const ZK5_String& pattern) { namePattern_ = pattern; }
  uint16_t includeSystemNames() const { return includeSystemNames_; }
  void setIncludeSystemNames(uint16_t value) { includeSystemNames_ = value; }
  uint16_t includeOtherNames() const { return includeOtherNames_; }
  void setIncludeOtherNames(uint16_t value) { includeOtherNames_ = value; }
  ZK5_FolderElement* owner() const { return owner_; }
  void setOwner(ZK5_FolderElement* owner) { owner_ = owner; }
  uint16_t processorChoice() const;
  void setProcessorChoice(uint16_t choice);
  uint16_t acceptsProcessorType(uint16_t type) const { return type < 3 ? acceptedProcessorTypes_[type] : 1; }
  uint16_t cardNumber() const { return cardNumber_; }
  void setCardNumber(uint16_t card) { cardNumber_ = card; }
  void includeAllProcessorTypes();
  void notifyOwner();

 private:
  ZK5_List<ZK5_ResourceOwner> nodes_;
  ZK5_String namePattern_{"*"};
  uint16_t includeSystemNames_ = 1;
  uint16_t includeOtherNames_ = 1;
  ZK5_FolderElement* owner_ = nullptr;
  uint16_t acceptedProcessorTypes_[3] = {1, 0, 1};
  uint16_t cardNumber_ = 0;
};

// The work area shows folders: it accepts any object and no resource, and every window works on
// the folder's own criteria. It has no include window: showing it does nothing.
class ZK5_WorkAreaIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  uint16_t acceptsAnyObject(ZK5_Object* object) override;
  uint16_t matchesNodeName(ZK5_ResourceOwner& node) override;
  ZK5_IncludeCriteria* clone() override { return this; }
  ZK5_ReturnCode show() override;
};

class ZK5_ApplicationIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  using ZK5_IncludeCriteria::ZK5_IncludeCriteria;
  uint16_t acceptsQELResource(ZK5_Resource& resource) override;
  ZK5_IncludeCriteria* clone() override { return new ZK5_ApplicationIncludeCriteria(*this); }
  ZK5_Window* createIncludeWindow() override;
};

class ZK5_DataIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  uint16_t acceptsQELResource(ZK5_Resource& resource) override;
  ZK5_IncludeCriteria* clone() override { return new ZK5_DataIncludeCriteria(*this); }
  ZK5_Window* createIncludeWindow() override;
  uint16_t includeDatabases = 1;
  uint16_t includeTables = 1;
  uint16_t includeQueues = 1;
};

class ZK5_DeviceIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  uint16_t acceptsQELResource(ZK5_Resource& resource) override;
  uint16_t acceptsPLXMResource(ZK5_Resource& resource) override;
  ZK5_IncludeCriteria* clone() override { return new ZK5_DeviceIncludeCriteria(*this); }
  ZK5_Window* createIncludeWindow() override;
  uint16_t includePrinters = 1;
  uint16_t includeDevices = 1;
  uint16_t includePLXMResources = 1;
  uint16_t includeLines = 1;
};

class ZK5_QELResourceEditorIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  uint16_t acceptsQELResource(ZK5_Resource& resource) override;
  ZK5_IncludeCriteria* clone() override { return new ZK5_QELResourceEditorIncludeCriteria(*this); }
  ZK5_Window* createIncludeWindow() override;
  uint16_t includeAliasNames = 1;
  uint16_t includeCommunications = 1;
  uint16_t includeCommunicationAccesses = 1;
  uint16_t includeGroups = 1;
  uint16_t includeMessages = 1;
  uint16_t includeRemotes = 1;
  uint16_t includeUserInterfaces = 1;
};

class ZK5_NodeIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  ZK5_IncludeCriteria* clone() override { return new ZK5_NodeIncludeCriteria(*this); }
  ZK5_Window* createIncludeWindow() override;
};

// Alias-name resources whose target is exactly `targetName`. The alias type is told by its class
// identity and its target read through the given reader, both set by the alias kind.
class ZK5_NameIncludeCriteria : public ZK5_IncludeCriteria {
 public:
  using TargetReader = ZK5_String (*)(ZK5_Resource& alias);
  static void setAliasKind(const void* classId, TargetReader reader);

  ZK5_NameIncludeCriteria() = default;
  ZK5_NameIncludeCriteria(const ZK5_NameIncludeCriteria& other);
  uint16_t acceptsQELResource(ZK5_Resource& resource) override;
  ZK5_IncludeCriteria* clone() override { return new ZK5_NameIncludeCriteria(*this); }
  ZK5_String targetName;
};
