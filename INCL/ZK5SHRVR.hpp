// Variable resources: a data item the device layer keeps for one connection, with its request
// object (the 52-byte write record and the 46-byte definition) and its kind descriptor.
#pragma once

#include <cstdint>

#include "ZK5SHDRS.hpp"

class ZK5_ConnectionResource;

class ZK5_VariableRequest final : public ZK5_PLXMFieldRequest {
 public:
  static constexpr uint16_t kRecordSize = ZK5_DM_VARIABLE_REQ_SIZE;
  static constexpr uint16_t kDefinitionSize = 46;
  static constexpr uint16_t kNameSlot = ZK5_DM_VARIABLE_REQ_NAME;
  static constexpr uint16_t kRecordPollRate = 36;
  static constexpr uint16_t kRecordData = ZK5_DM_VARIABLE_REQ_DATA;
  enum Field : uint16_t {
    kWord0, kScope, kText2, kDataRegion, kDeviceDataType, kAddressType, kAddressDisplay, kSymbolicAddress,
    kPhysicalAddress, kOffsetAddress, kBitOffset, kDataType, kDataDisplay, kElementCount, kElementLength,
    kPollRate, kReserved2, kReserved3, kFieldCount
  };
  static const ZK5_PLXMField kFields[kFieldCount];

  ZK5_VariableRequest();
  void setName(const char* text) override;
  void fillFromDefinition() override;
  ZK5_PLXMRequest* clone() const override;
  ZK5_PLXMResource* createResource() override;
  uint16_t requestKind() const override { return kVariable; }
};

// A variable of a connection. Its requests travel over that connection; scope, data type, display
// format and element sizes follow the definition each time the resource is renamed from a request.
class ZK5_VariableResource : public ZK5_PLXMResource {
 public:
  static constexpr uint16_t kTypeCode = 0;

  ZK5_VariableResource(ZK5_DataManager* context, ZK5_PLXMRequest* request);
  ZK5_VariableResource(ZK5_DataManager* context, const ZK5_String& name);
  ~ZK5_VariableResource() override;

  static ZK5_ClassId typeObject();
  static ZK5_VariableResource* create(ZK5_PLXMRequest& request, ZK5_DataManager* context);
  uint16_t typeCode() const override { return kTypeCode; }
  ZK5_ClassId classId() const override { return typeObject(); }
  ZK5_Object* createFolderElement() override;
  ZK5_WindowBase* createNotebook() override;
  // The read leaves name and members as they are.
  ZK5_ReturnCode readNoLock() override;
  void dumpRequest(uint16_t field) override;
  ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) override;
  void setNameFromRequest(ZK5_PLXMRequest& request) override;
  ZK5_PLXMRequest* createRequest() override;

  // Raises without one.
  ZK5_ConnectionResource* connection() const;
  ZK5_ConnectionResource* heldConnection() const { return connection_; }
  // Moves the variable to another connection, deleting its definition at the old one first.
  void setConnection(ZK5_ConnectionResource* connection);
  // The connection goes: the link is cleared without a word to it.
  void forgetConnection() { connection_ = nullptr; }

  uint16_t scope() const { return scope_; }
  uint16_t dataType() const { return dataType_; }
  uint16_t dataDisplay() const { return dataDisplay_; }
  uint16_t elementLength() const { return elementLength_; }
  uint16_t elementCount() const { return elementCount_; }

  // --- Definition: raises before the request object exists ---
  ZK5_VariableRequest& request();
  uint16_t definitionScope() { return word(ZK5_VariableRequest::kScope); }
  void setScope(uint16_t value) { request().setValue(ZK5_VariableRequest::kScope, value); }
  ZK5_String symbolicAddress() { return request().text(ZK5_VariableRequest::kSymbolicAddress); }
  void setSymbolicAddress(const ZK5_String& text) { request().setText(ZK5_VariableRequest::kSymbolicAddress, text); }
  uint32_t physicalAddress() { return request().value(ZK5_VariableRequest::kPhysicalAddress); }
  void setPhysicalAddress(uint32_t value) { request().setValue(ZK5_VariableRequest::kPhysicalAddress, value); }
  uint16_t definitionElementCount() { return word(ZK5_VariableRequest::kElementCount); }
  void setDefinitionElementCount(uint16_t value) { request().setValue(ZK5_VariableRequest::kElementCount, value); }
  // The write record's poll rate: a read takes the definition's.
  uint32_t pollRate();
  void setPollRate(uint32_t value);

 protected:
  ZK5_RequestConnection* directConnection() override;

 private:
  uint16_t word(uint16_t field) { return static_cast<uint16_t>(request().value(field)); }

  uint16_t scope_ = 0;
  uint16_t dataType_ = 0;
  uint16_t dataDisplay_ = 0;
  uint16_t elementLength_ = 0;
  uint16_t elementCount_ = 0;
  ZK5_ConnectionResource* connection_ = nullptr;
  // The connection came through setConnection, not the data manager's provisional one.
  bool connectionSet_ = false;
};

class ZK5_VariableResourceKind {
 public:
  uint16_t serviceKind() const { return ZK5_PLXMRequest::kVariable; }
  ZK5_ClassId classId() const { return ZK5_VariableResource::typeObject(); }
  ZK5_PLXMRequest* newRequest() const { return new ZK5_VariableRequest; }
};
