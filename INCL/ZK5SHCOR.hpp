// Connection resources: the device layer's path between a data manager and a device, with its
// request object (the 52-byte write record and the 44-byte definition) and its kind descriptor.
#pragma once

#include <cstdint>

#include "ZK5SHDRS.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHRTR.hpp"

class ZK5_PLXMDeviceResource;
class ZK5_ResourceCriteria;
class ZK5_VariableResource;
template <typename T>
class ZK5_List;

class ZK5_ConnectionRequest final : public ZK5_PLXMFieldRequest {
 public:
  static constexpr uint16_t kRecordSize = ZK5_DM_CONNECTION_REQ_SIZE;
  static constexpr uint16_t kDefinitionSize = 44;
  static constexpr uint16_t kNameSlot = ZK5_DM_REQ_NAME;
  // Field indexes, in the order of the write record.
  enum Field : uint16_t {
    kDeviceName, kDirectoryName, kDefinitionFile, kDiagnosticFile, kReserved1, kReserved2, kOutMessages,
    kMaxMessageSize, kMaxFileBlock, kReserved3, kReserved4, kMaxQueuedRequests, kReserved5, kReserved6,
    kModelNumber, kDetail, kFieldCount
  };
  static const ZK5_PLXMField kFields[kFieldCount];

  ZK5_ConnectionRequest();
  ZK5_PLXMRequest* clone() const override;
  ZK5_PLXMResource* createResource() override;
  uint16_t requestKind() const override { return kConnection; }
};

// A connection of a data manager. It implements what the request interface needs of the
// connection it travels over. `device` is the device its definition names (not owned).
class ZK5_ConnectionResource : public ZK5_PLXMResource, public ZK5_RequestConnection {
 public:
  static constexpr uint16_t kTypeCode = 12;

  ZK5_ConnectionResource(ZK5_DataManager* context, ZK5_PLXMRequest* request);
  ZK5_ConnectionResource(ZK5_DataManager* context, const ZK5_String& name);
  ~ZK5_ConnectionResource() override;

  static ZK5_ClassId typeObject();
  uint16_t typeCode() const override { return kTypeCode; }
  ZK5_ClassId classId() const override { return typeObject(); }
  int16_t isInUse() override;
  ZK5_Object* createFolderElement() override;
  ZK5_WindowBase* createNotebook() override;
  // Disconnects; then the variables of scope 1 go.
  ZK5_ReturnCode halt() override;
  // Reads the variables of both scopes and drops those the layer no longer has.
  ZK5_ReturnCode loadChildren() override;
  void dumpRequest(uint16_t field) override;
  ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) override;
  // The name, then the device its definition names among the data manager's.
  void setNameFromRequest(ZK5_PLXMRequest& request) override;
  ZK5_PLXMRequest* createRequest() override;

  // --- What the request interface asks ---
  uint16_t connectionStatus() override { return connected_; }
  ZK5_ReturnCode connectForRequest() override { return connect(); }
  ZK5_String connectionName() const override { return getName().text(); }

  // --- Commands ---
  ZK5_ReturnCode connect();
  ZK5_ReturnCode connectVariant(const ZK5_String& parameter);
  ZK5_ReturnCode disconnect(uint16_t mode);
  ZK5_ReturnCode saveDefinitionFile(uint32_t options, const ZK5_String& file);
  ZK5_ReturnCode loadDefinitionFile(uint32_t options, const ZK5_String& file);
  uint16_t getStatus() const { return connected_; }

  // --- Definition: raises before the request object exists ---
  ZK5_ConnectionRequest& request();
  ZK5_String logicalName();
  ZK5_String deviceName() { return request().text(ZK5_ConnectionRequest::kDeviceName); }
  void setDeviceName(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kDeviceName, text); }
  ZK5_String directoryName() { return request().text(ZK5_ConnectionRequest::kDirectoryName); }
  void setDirectoryName(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kDirectoryName, text); }
  ZK5_String definitionFile() { return request().text(ZK5_ConnectionRequest::kDefinitionFile); }
  void setDefinitionFile(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kDefinitionFile, text); }
  ZK5_String diagnosticFile() { return request().text(ZK5_ConnectionRequest::kDiagnosticFile); }
  void setDiagnosticFile(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kDiagnosticFile, text); }
  uint16_t outMessages() { return word(ZK5_ConnectionRequest::kOutMessages); }
  void setOutMessages(uint16_t value) { request().setValue(ZK5_ConnectionRequest::kOutMessages, value); }
  uint16_t maxMessageSize() { return word(ZK5_ConnectionRequest::kMaxMessageSize); }
  void setMaxMessageSize(uint16_t value) { request().setValue(ZK5_ConnectionRequest::kMaxMessageSize, value); }
  uint16_t maxFileBlock() { return word(ZK5_ConnectionRequest::kMaxFileBlock); }
  void setMaxFileBlock(uint16_t value) { request().setValue(ZK5_ConnectionRequest::kMaxFileBlock, value); }
  uint16_t maxQueuedRequests() { return word(ZK5_ConnectionRequest::kMaxQueuedRequests); }
  void setMaxQueuedRequests(uint16_t value) { request().setValue(ZK5_ConnectionRequest::kMaxQueuedRequests, value); }
  ZK5_String modelNumber() { return request().text(ZK5_ConnectionRequest::kModelNumber); }
  void setModelNumber(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kModelNumber, text); }
  ZK5_String detail() { return request().text(ZK5_ConnectionRequest::kDetail); }
  void setDetail(const ZK5_String& text) { request().setText(ZK5_ConnectionRequest::kDetail, text); }

  // --- Variables: owned ---
  void addVariable(ZK5_Resource& variable);
  // Takes it out, announces and deletes it.
  void removeVariable(ZK5_Resource& variable);
  // Takes it out without a word.
  void detachVariable(ZK5_VariableResource& variable);
  // Reloads when the last load is more than an hour old, then appends what the criteria accept.
  void listVariables(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  void reloadAndListVariables(ZK5_ResourceCriteria* criteria, ZK5_List<ZK5_Resource>& out);
  // Before the connection goes: the variables of scope 0 move to its device's connection and are
  // written there; the others, and all of a connection without device, are dropped.
  void releaseVariables();
  ZK5_ResourceTree& variables() { return variables_; }

  // --- Device ---
  ZK5_PLXMDeviceResource* device() const { return device_; }
  // Links the connection into the device's connections; a previous device keeps its link.
  void setDevice(ZK5_PLXMDeviceResource* device);
  // The device goes (or unlinks this connection): the link is cleared without a word to it.
  void forgetDevice() { device_ = nullptr; }
  void setMadeByDevice() { madeByDevice_ = 1; }
  uint16_t madeByDevice() const { return madeByDevice_; }

 private:
  uint16_t word(uint16_t field) { return static_cast<uint16_t>(request().value(field)); }
  ZK5_ReturnCode sendConnect(const ZK5_String& parameter);
  // The request interface of a connect or disconnect: a data manager's own connection through
  // the node's default data manager, the others over their data manager's connection.
  ZK5_RequestConnection* commandConnection();
  void announce();
  void dropVariable(ZK5_VariableResource& variable);

  ZK5_PLXMDeviceResource* device_ = nullptr;
  ZK5_ResourceTree variables_;
  int64_t variableLoadMs_ = 0;
  bool variablesLoaded_ = false;
  uint16_t connected_ = 0;
  uint16_t madeByDevice_ = 0;
};

// What the device folder keeps of the connection kind.
class ZK5_ConnectionResourceKind {
 public:
  uint16_t serviceKind() const { return ZK5_PLXMRequest::kConnection; }
  ZK5_ClassId classId() const { return ZK5_ConnectionResource::typeObject(); }
  ZK5_PLXMRequest* newRequest() const { return new ZK5_ConnectionRequest; }
};
