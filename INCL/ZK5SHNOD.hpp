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
#include "ZK5SHNIS.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRES.hpp"
#include "ZK5SHRTR.hpp"

class ZK5_DirectoryCursor;
class ZK5_NodeEntity;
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

// What the node entity asks of include criteria (the folders' include settings). Null criteria
// accept every resource and every kind and select processor (0, 0).
class ZK5_ResourceCriteria {
 public:
  virtual ~ZK5_ResourceCriteria() noexcept(false) = default;  // beside the object root, whose end may raise
  virtual bool matches(ZK5_Resource& resource) = 0;
  virtual bool acceptsKind(ZK5_Resource& resource) = 0;
  // The processor a refresh for the criteria addresses: card = value choice, processor type =
  // state choice.
  virtual uint16_t stateChoice() const = 0;
  virtual uint16_t valueChoice() const = 0;
};

// What the node entity asks of an application resource: its first and second number (30000 for
// none, and for a resource that does not answer them).
class ZK5_ApplicationNumbers {
 public:
  static constexpr uint16_t kNone = 30000;
  virtual ~ZK5_ApplicationNumbers() noexcept(false) = default;  // beside the object root, whose end may raise
  virtual uint16_t number136() const = 0;
  virtual uint16_t number140() const = 0;
};

// What the node entity asks of a communication resource that leads to a neighbour: whether the
// neighbour is on a card (non-zero flag) and its card; (0, 0) for one that does not answer them.
// The neighbour's name is the node part of the resource's name object.
class ZK5_PartnerLink {
 public:
  virtual ~ZK5_PartnerLink() noexcept(false) = default;  // beside the object root, whose end may raise
  virtual uint16_t cachedFlag20() const = 0;
  virtual uint16_t cachedWord82() const = 0;
};

// The node entities of a node and its neighbours that their owner (the node folder) keeps and
// owns, its own node's first.
class ZK5_KnownNodes {
 public:
  virtual ~ZK5_KnownNodes() noexcept(false) = default;  // beside the object root, whose end may raise
  virtual ZK5_List<ZK5_NodeEntity>& knownNodes() = 0;
};

class ZK5_RequestConnection;

// What the node entity and the device-layer resources ask of a data manager of the device layer:
// the node's default one or that of a card. It keeps the devices and connections it reports.
class ZK5_DataManager {
 public:
  // "ZK5DMR00" for the node's own services, "ZK5DMR10" to "ZK5DMR1F" for cards 0 to 15.
  static constexpr uint16_t kCount = 17;
  static const char* nameOf(uint16_t index);
  // 1 when the text begins with a whole data-manager name (case-sensitive), else 0.
  static uint16_t isDataManagerName(const char* text);

  virtual ~ZK5_DataManager() noexcept(false) = default;  // beside the object root, whose end may raise
  // The data manager as a resource of the environment: processor type, card number, owner.
  virtual ZK5_Resource& dataManagerResource() = 0;
  // Its own connection, over which its resources are served; null when it has none.
  virtual ZK5_RequestConnection* requestConnection() = 0;
  // Takes in a device-layer resource without notification; another kind raises.
  virtual void addResource(ZK5_Resource& resource) = 0;
  // Takes out, announces and deletes (queued) a resource the device layer has removed.
  virtual void removeResource(ZK5_Resource& resource) = 0;
  virtual ZK5_Resource* findDevice(const ZK5_String& name) = 0;
  // The resource of `like`'s kind that it holds under that name: a device or a connection of its
  // own, a variable of `like`'s connection. One that keeps only devices looks among them.
  virtual ZK5_Resource* findNamesake(const ZK5_Resource& like, const ZK5_String& name) {
    (void)like;
    return findDevice(name);
  }
  // Brings the data manager up to date and appends its resources that the criteria accept:
  // refresh reloads only what is older than an hour, refreshAll always.
  virtual ZK5_ReturnCode refresh(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) = 0;
  virtual ZK5_ReturnCode refreshAll(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out) = 0;
  virtual ZK5_ReturnCode refreshState() = 0;
};

// Makes the data manager of that name for the node without refreshing it; registered by the
// device-layer resources' module.
using ZK5_DataManagerMaker = ZK5_DataManager* (*)(ZK5_NodeEntity& node, const ZK5_String& name);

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
  // Ends the resources of its trees (`deleteResources`).
  ~ZK5_NodeEntity() override;
  // Frees every resource of the trees, the trees emptied first, so that a resource's own end finds
  // no tree entry pointing at it.
  void deleteResources();

  ZK5_String className() const override;
  ZK5_String displayName() const override;
  // Passed on to every observer, in the order they registered.
  ZK5_ReturnCode objectAdded(ZK5_Object* object) override;
  ZK5_ReturnCode objectChanged(ZK5_Object* object) override;
  ZK5_ReturnCode objectReshown(ZK5_Object* object) override;
  int16_t isInUse() override;
  void lastWindowClosed() override;
  // The node's record in a folder window; the folders, which know the element, set the maker.
  ZK5_Object* createFolderElement() override { return elementMaker_ != nullptr ? elementMaker_(*this) : nullptr; }
  static void setElementMaker(ZK5_Object* (*maker)(ZK5_NodeEntity& node)) { elementMaker_ = maker; }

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
  // "ZK5NODE", and the two aliases of the node's configuration (its own name where an alias is
  // blank or no node name, as the environment keys them).
  const ZK5_String& nodeAlias(uint16_t index);
  // A name typed or made for a resource of this node, in the form the node lists it: a node part
  // that is any of the node's four texts (its own name, "ZK5NODE" and the two aliases) becomes the
  // alias of the processor type. Any other text, and any name for processor type 3 or more, stays.
  ZK5_QELResourceName canonicalName(const ZK5_String& text, uint16_t processorType);
  // The state word the resource directory reported for the node at the last neighbour walk that
  // named it; 0 for a node no walk named (the local node, nodes known only through communications).
  // Labels 1510 to 1514 name states 0 to 4: not reported, active, not active, starting, ending.
  uint16_t nodeState() const { return nodeState_; }
  void setNodeState(uint16_t state) { nodeState_ = state; }
  // Byte 15 of the country block of the national-language services, sign-extended.
  int16_t ZK5_countryInfo();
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
  // The resource of that name that the node holds, or null.
  ZK5_Resource* resourceNamed(const ZK5_ResourceName& name);
  bool listsResourceNamed(const ZK5_ResourceName& name) override { return resourceNamed(name) != nullptr; }
  // A registered observer is not added twice; removing one that is not there is an internal error.
  void addObserver(ZK5_Object* observer);
  void removeObserver(ZK5_Object* observer);
  // Writes a new resource to the environment and lists it.
  ZK5_ReturnCode addQELResource(ZK5_QELResource* resource) override;
  // Takes a resource made for this node into its trees without writing it; false (and not taken)
  // when the name is held already.
  bool adoptResource(ZK5_Resource& resource) { return insertResource(resource); }
  // Removes the resource from the environment and from the node, and deletes it; a device-layer
  // resource from the device layer and from its data manager.
  ZK5_ReturnCode deleteResource(ZK5_Resource* resource);
  // Hands a new device-layer resource to its data manager and shows it.
  ZK5_ReturnCode addPLXMResource(ZK5_Resource* resource);

  // --- Data managers: one per table entry, made on first use and kept ---
  static void registerDataManagerMaker(ZK5_DataManagerMaker maker);
  // Entry 0 for processor types 0 and 2, card + 1 otherwise; null (after an internal error) for a
  // card of 16 or more, and when no maker is registered.
  ZK5_DataManager* dataManagerFor(uint16_t cardNumber, uint16_t processorType);
  // The entry, null when it has not been made.
  ZK5_DataManager* heldDataManager(uint16_t index) const {
    return index < ZK5_DataManager::kCount ? dataManagers_[index].get() : nullptr;
  }
  // The data manager of the criteria's processor, reloaded always (refreshAll) or when due
  // (refresh), appends its resources that the criteria accept.
  ZK5_ReturnCode refreshDataManagerFor(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  ZK5_ReturnCode refreshDataManagerIfNecessaryFor(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  // The device of that name in the data managers made so far, in table order.
  ZK5_Resource* findDevice(const ZK5_String& name);
  // The device-layer resource of `like`'s kind of that name in the data managers made so far.
  ZK5_Resource* findNamesake(const ZK5_Resource& like, const ZK5_String& name);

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
  // refresh / refreshIfNecessary without waiting, for the processor the criteria select.
  ZK5_ReturnCode refreshFor(const ZK5_RequesterLink& requester, ZK5_ResourceCriteria* criteria,
                            ZK5_List<ZK5_ResourceType>& types);
  ZK5_ReturnCode refreshIfNecessaryFor(const ZK5_RequesterLink& requester, ZK5_ResourceCriteria* criteria,
                                       ZK5_List<ZK5_ResourceType>& types);
  static ZK5_ProcessorSelector selectorOf(const ZK5_ResourceCriteria* criteria);
  // The node's resources of one type, listed and waited for when the last list is older than an
  // hour (or there was none): a node no window has listed holds more than its trees show.
  ZK5_ReturnCode refreshKindIfNecessary(uint16_t typeCode) { return refreshKind(typeCode, nullptr, false); }

  // --- Typed listings: the kind's resources that the criteria accept, appended in name order
  // after a refresh of the kind when it is older than an hour (refresh...: always). ---
  ZK5_ReturnCode applicationResources(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  ZK5_ReturnCode aliasNameResources(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  ZK5_ReturnCode communicationResources(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  ZK5_ReturnCode refreshApplications(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  ZK5_ReturnCode refreshCommunications(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);

  // --- Application numbers ---
  // No application has the number as its first number.
  bool isApplicationNumberFree(ZK5_ResourceCriteria* criteria, uint16_t number);
  // No application has the number as its second number. With the search flag, a taken number
  // proposes the first free one above it in *out (among the applications whose kind the criteria
  // accept) and answers true; false when the numbers above it are all taken.
  bool findFreeApplicationNumber(uint16_t* out, uint16_t search, ZK5_ResourceCriteria* criteria, uint16_t number);

  // --- Neighbours ---
  // Appends the nodes this node reaches (through its active communications leading to a node, and
  // through the resource directory) to the list, each once; their node entities are those of the
  // owner's known nodes, made there when new.
  ZK5_ReturnCode collectNeighbourNodes(ZK5_List<ZK5_NodeEntity>& out);
  // The first node entity of the list with exactly that name.
  static ZK5_NodeEntity* findByName(const ZK5_String& name, ZK5_List<ZK5_NodeEntity>& list);

  // --- Information objects: each made on first use with this node as owner, kept, and deleted
  // with the node entity. ---
  ZK5_BaseLoggerInformation* baseLoggerInformation() { return information_.baseLoggerInformation(this); }
  ZK5_ConfigurationInformation* configurationInformation() { return information_.configurationInformation(this); }
  ZK5_NetworkManagementInformation* networkManagementInformation() {
    return information_.networkManagementInformation(this);
  }
  ZK5_SystemTraceInformation* systemTraceInformation() { return information_.systemTraceInformation(this); }
  ZK5_UserInterfaceInformation* userInterfaceInformation() { return information_.userInterfaceInformation(this); }
  ZK5_TablesAndQueuesInformation* tablesAndQueuesInformation() {
    return information_.tablesAndQueuesInformation(this);
  }
  ZK5_DatabaseInformation* databaseInformation() { return information_.databaseInformation(this); }
  ZK5_CommunicationInformation* communicationInformation() { return information_.communicationInformation(this); }
  ZK5_NodeControlInformation* nodeControlInformation() { return information_.nodeControlInformation(this); }
  ZK5_PoolInformation* poolInformation() { return information_.poolInformation(this); }
  ZK5_ResourceDirectoryInformation* resourceDirectoryInformation() {
    return information_.resourceDirectoryInformation(this);
  }
  ZK5_ZEBDispatcherInformation* zebDispatcherInformation() { return information_.zebDispatcherInformation(this); }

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
  // The same into a name that a loop keeps, so that each block's name reuses its text.
  void assignNodeName(ZK5_QELResourceName& name, const char* text, uint16_t processorType);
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
  // The kind tree of an environment resource; null for the others.
  ZK5_ResourceTree* kindTreeOf(const ZK5_Resource& resource);
  // A resource made for a control block or record that cannot be listed goes again.
  void discard(ZK5_QELResource* resource, uint32_t line);
  void notifyMerge(ZK5_ResourceList& gone, ZK5_ResourceList& present, uint32_t typeMask);
  // The observers still registered, in order, each asked once even when the list changes meanwhile.
  template <typename Call>
  void forEachObserver(Call&& call);
  void readAliases();
  // The registered type object of one code as a type list (empty when none is registered).
  static void oneType(uint16_t typeCode, ZK5_List<ZK5_ResourceType>& types);
  // The one kind's refresh for the criteria's processor, waited for: always, or when it is due.
  ZK5_ReturnCode refreshKind(uint16_t typeCode, ZK5_ResourceCriteria* criteria, bool always);
  ZK5_ReturnCode listKind(uint16_t typeCode, ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  // The entity of a neighbour's name among the known nodes, made and kept there when new; listed
  // once in the output list.
  ZK5_NodeEntity* neighbour(const ZK5_String& name, uint16_t cardNumber, uint16_t processorType,
                            ZK5_List<ZK5_NodeEntity>& known, ZK5_List<ZK5_NodeEntity>& out);
  void walkDirectory(ZK5_List<ZK5_NodeEntity>& known, ZK5_List<ZK5_NodeEntity>& out);

  static inline ZK5_Object* (*elementMaker_)(ZK5_NodeEntity& node) = nullptr;
  uint16_t directReadMode_ = 0;
  ZK5_NodeInformationSet information_;
  ZK5_String aliases_[3];
  bool aliasesKnown_ = false;
  ZK5_ResourceTree resources_;
  ZK5_ResourceTree applications_;
  ZK5_ResourceTree communications_;
  ZK5_ResourceTree aliasNames_;
  ZK5_List<ZK5_Object> observers_;
  std::unique_ptr<ZK5_DataManager> dataManagers_[ZK5_DataManager::kCount];
  uint32_t stamps_[ZK5_kTypeCount] = {};
  ZK5_Object* owner_;
  ZK5_String name_;
  uint16_t processorType_;
  uint16_t cardNumber_;
  uint16_t nodeState_ = 0;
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
