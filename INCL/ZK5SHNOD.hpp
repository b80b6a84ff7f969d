// Node entity: the shell's picture of one node of the environment. It keeps the node's name and
// the processor type and card number under which its services are reached, the node's resource
// objects in name order (all of them, and the applications, communications and alias names apart),
// and the observers (folder models and windows) that hear when the node's resources change. It
// brings the resources up to date from control-block lists, or, once the list service has gone,
// by reading the records directly.
#pragma once

#include <cstdint>
#include <memory>

#include "ZK5SHLRQ.hpp"
#include "ZK5SHLST.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRTR.hpp"

class ZK5_RecordViewList;

// One environment resource type: its code and class identity, the makers of its record holders,
// and of a resource of the type from a run-time header record.
class ZK5_ResourceType : public ZK5_Object {
 public:
  virtual uint16_t typeCode() const = 0;
  virtual ZK5_ClassId classId() const = 0;
  // New zero-filled holders, owned by the caller.
  virtual ZK5_DiskRecordHolder* newDiskRecord() const = 0;
  virtual ZK5_RecordHolder* newRuntimeRecord() const = 0;
  // A new resource of the type for the owner, loaded from a header record (initFromRecordHolder).
  virtual ZK5_QELResource* createFromHeader(ZK5_ResourceOwner* owner, ZK5_RecordHolder& header) const = 0;
  // A new resource of the type and name for the owner, nothing read yet; by default made from a
  // header record that holds only the type code and the name.
  virtual ZK5_QELResource* createByName(ZK5_ResourceOwner* owner, const ZK5_String& name) const;

  // The folders' name for the class identity.
  ZK5_ClassId typeObject() const { return classId(); }
};

// The lists that observers are handed (objectsChanged, objectsAddedCreating); they do not own
// their elements.
class ZK5_ResourceTypeList : public ZK5_Object, public ZK5_List<ZK5_ResourceType> {};
class ZK5_ResourceList : public ZK5_Object, public ZK5_List<ZK5_Resource> {};

// Which processor's services of a node a refresh addresses.
struct ZK5_ProcessorSelector {
  uint16_t cardNumber = 0;
  uint16_t processorType = 0;
};

class ZK5_NodeEntity : public ZK5_ResourceOwner {
 public:
  static constexpr uint16_t kApplicationType = 3;
  static constexpr uint16_t kAliasNameType = 9;
  static constexpr uint16_t kCommunicationType = 11;
  static constexpr uint16_t kNameWidth = 8;
  // A refresh that is not forced happens at most once in this many seconds per type.
  static constexpr int32_t kRefreshAge = 3600;
  // Marks a refresh in direct-read mode sets.
  static constexpr uint16_t kMarkStored = ZK5_ResourceFlags::kFoundOnDisk;
  static constexpr uint16_t kMarkInMemory = ZK5_ResourceFlags::kSeenInMemory;
  static constexpr uint16_t kMarkNoStored = ZK5_ResourceFlags::kNoDiskDefinition;

  ZK5_NodeEntity(uint16_t cardNumber, uint16_t processorType, const ZK5_String& name, ZK5_Object* owner);
  ZK5_NodeEntity(const ZK5_NodeEntity&) = delete;
  ZK5_NodeEntity& operator=(const ZK5_NodeEntity&) = delete;
  ~ZK5_NodeEntity() override;

  ZK5_String className() const override;
  ZK5_String displayName() const override;
  // Passed on to every observer, in the order they registered.
  ZK5_ReturnCode objectAdded(ZK5_Object* object) override;
  ZK5_ReturnCode objectChanged(ZK5_Object* object) override;
  ZK5_ReturnCode objectReshown(ZK5_Object* object) override;
  int16_t isInUse() override;
  void lastWindowClosed() override;

  // --- Identity ---
  const ZK5_String& name() const override { return name_; }
  // The first eight characters, trailing blanks removed.
  void setName(const ZK5_String& text);
  uint16_t processorType() const override { return processorType_; }
  void setProcessorType(uint16_t processorType) { processorType_ = processorType; }
  uint16_t cardNumber() const override { return cardNumber_; }
  void setCardNumber(uint16_t cardNumber) { cardNumber_ = cardNumber; }
  bool isOnCard() const { return processorType_ == 1; }
  ZK5_Object* owner() const { return owner_; }
  void setOwner(ZK5_Object* owner) { owner_ = owner; }
  // The node text that names of this node carry for resources on processor type 0, 1 or 2:
  // "ZK5NODE", and the two aliases of the node's configuration.
  const ZK5_String& nodeAlias(uint16_t index);
  // Cancelled when the node entity goes.
  const ZK5_WeakLink<ZK5_NodeEntity>& link() const { return link_; }

  // --- Resources ---
  ZK5_ResourceTree& resourceTree() { return resources_; }
  ZK5_ResourceTree& applicationTree() { return applications_; }
  ZK5_ResourceTree& communicationTree() { return communications_; }
  ZK5_ResourceTree& aliasNameTree() { return aliasNames_; }
  ZK5_List<ZK5_Object>& observers() { return observers_; }
  // The resource tree's cursor stands on the resource found.
  bool findResource(const ZK5_ResourceName& name);
  bool findResourceOf(ZK5_Resource& resource) { return findResource(resource.getName()); }
  // A registered observer is not added twice; removing one that is not there is an internal error.
  void addObserver(ZK5_Object* observer);
  void removeObserver(ZK5_Object* observer);
  // Writes a new resource to the environment and lists it.
  ZK5_ReturnCode addQELResource(ZK5_QELResource* resource) override;
  // Removes the resource from the environment and from the node, and deletes it.
  ZK5_ReturnCode deleteResource(ZK5_Resource* resource);

  // --- Direct-read mode: on once the control-block list service has gone ---
  uint16_t isDirectReadMode() const { return directReadMode_; }
  void enterDirectReadMode() { directReadMode_ = 1; }

  // --- Resource types ---
  // The type object of each code (1-7, 9-15), entered by the type's module; a later one replaces it.
  static void registerType(ZK5_ResourceType* type);
  static ZK5_ResourceType* typeObject(uint16_t typeCode);
  static uint32_t typeMaskOf(ZK5_List<ZK5_ResourceType>& types);
  static bool matchesTypeMask(uint32_t mask, const ZK5_Resource& resource);
  // Appends the registered type object of every type of the mask, in type-code order.
  static void typeListOf(uint32_t mask, ZK5_List<ZK5_ResourceType>& types);

  // --- Refresh ---
  // Brings the listed types up to date: a control-block list (waited for when `wait` is set), or
  // in direct-read mode the records read one by one.
  ZK5_ReturnCode refresh(const ZK5_RequesterLink& requester, uint16_t wait, ZK5_ProcessorSelector selector,
                         ZK5_List<ZK5_ResourceType>& types);
  // Only when a listed type was last refreshed more than an hour ago; otherwise, without `wait`,
  // the requester gets the resources the node holds.
  ZK5_ReturnCode refreshIfNecessary(const ZK5_RequesterLink& requester, uint16_t wait, ZK5_ProcessorSelector selector,
                                    ZK5_List<ZK5_ResourceType>& types);
  // The node's resources of the listed types, to the requester or else to every observer.
  void deliverResources(const ZK5_RequesterLink& requester, ZK5_List<ZK5_ResourceType>& types);
  // After a pending list request lost its sender (the node is in direct-read mode by then).
  ZK5_ReturnCode refreshAfterListLoss(const ZK5_RequesterLink& requester, uint32_t typeMask);
  // Direct-read mode: resources of the listed types that neither read found leave the node.
  void purgeResources(ZK5_ProcessorSelector selector, ZK5_List<ZK5_ResourceType>& types);
  // The refresh job's step: re-reads the applications and messages that live on another processor.
  void refreshRunTimeStates(uint32_t typeMask);
  uint32_t refreshStamp(uint16_t typeCode) const { return typeCode < ZK5_kTypeCount ? stamps_[typeCode] : 0; }

  // --- Building from control blocks and records ---
  // Merges one part of a list reply (every part but the last: last 0).
  void buildResourceList(uint16_t last, ZK5_MergePosition& position, uint32_t typeMask, ZK5_RecordViewList& views);
  // The last part: merged, then the requester hears hook14 and a refresh job is queued.
  void listComplete(const ZK5_RequesterLink& requester, ZK5_MergePosition& position, uint32_t typeMask,
                    ZK5_RecordViewList& views);
  // Direct reads: every stored definition of one type (READ_NXT on DISK), every run-time header
  // record of the node (READ_NXT on MEMORY).
  ZK5_ReturnCode loadStoredResources(ZK5_ProcessorSelector selector, ZK5_ResourceType& type);
  ZK5_ReturnCode loadRunTimeResources(ZK5_ProcessorSelector selector);
  // The resource of a header record's type code; null for type 8, a type without a type object, or
  // a code that is no type (then after an error event).
  ZK5_QELResource* createResourceByType(ZK5_RecordHolder& header);

 private:
  // A name of a control block or header record with the node part rule: this node's own name as
  // node part becomes the alias of the processor type; any other node text stays. Names of stored
  // definitions pass no rule, and the node looks every name up as it is.
  ZK5_QELResourceName nodeName(const char* text, uint16_t processorType);
  ZK5_Resource* resourceNamed(const ZK5_ResourceName& name);
  static uint16_t processorTypeOf(const ZK5_RecordView& view);
  // The resource takes over a block of its own type; a block of another type is left out.
  bool takeOver(ZK5_Resource& resource, const ZK5_RecordView& view);
  // The first resource whose name sorts after the given one; the first resource without a name.
  ZK5_Resource* resourceAfter(const ZK5_ResourceName* name);
  ZK5_Resource* successorOf(ZK5_Resource& resource);
  // Inserts into the resource tree and, for its type, the kind tree; false when the name is taken.
  bool insertResource(ZK5_Resource& resource);
  // Takes this very object out of the resource tree and its kind tree; false when it was not in.
  bool removeResource(ZK5_Resource& resource, bool report = false);
  ZK5_ResourceTree* kindTree(uint16_t typeCode);
  // A resource made for a control block or record that cannot be listed goes again.
  void discard(ZK5_QELResource* resource, uint32_t line);
  void notifyMerge(ZK5_ResourceList& gone, ZK5_ResourceList& present, uint32_t typeMask);
  // The observers still registered, in order, each asked once even when the list changes meanwhile.
  template <typename Call>
  void forEachObserver(Call&& call);
  void readAliases();

  uint16_t directReadMode_ = 0;
  ZK5_String aliases_[3];
  bool aliasesKnown_ = false;
  ZK5_ResourceTree resources_;
  ZK5_ResourceTree applications_;
  ZK5_ResourceTree communications_;
  ZK5_ResourceTree aliasNames_;
  ZK5_List<ZK5_Object> observers_;
  uint32_t stamps_[ZK5_kTypeCount] = {};
  ZK5_Object* owner_;
  ZK5_String name_;
  uint16_t processorType_;
  uint16_t cardNumber_;
  ZK5_WeakLink<ZK5_NodeEntity> link_;
};

// The background job that a finished refresh queues: one step re-reads the run-time states of the
// node's applications and messages on other processors; a node that has gone is left alone.
class ZK5_NodeRefreshJob : public ZK5_BackgroundJob {
 public:
  ZK5_NodeRefreshJob(const ZK5_WeakLink<ZK5_NodeEntity>& node, uint32_t typeMask) : node_(node), typeMask_(typeMask) {}
  uint16_t step() override;

 private:
  ZK5_WeakLink<ZK5_NodeEntity> node_;
  uint32_t typeMask_;
};
