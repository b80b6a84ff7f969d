// Device resources: the base of the six device kinds with its request object (the 48-byte write
// record and the 40-byte definition), the factory that makes the kind a definition names, the
// kinds themselves and the kind descriptor.
#pragma once

#include <cstdint>

#include "ZK5SHCOR.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHPXE.hpp"
#include "ZK5SHRTR.hpp"

class ZK5_PLXMDeviceRequest final : public ZK5_PLXMFieldRequest {
 public:
  static constexpr uint16_t kRecordSize = ZK5_DM_DEVICE_REQ_SIZE;
  static constexpr uint16_t kDefinitionSize = 40;
  static constexpr uint16_t kNameSlot = ZK5_DM_REQ_NAME;
  enum Field : uint16_t {
    kPhysicalName, kDeviceType, kPhysicalType, kSubsystem, kResidency, kPortNumber, kParity, kReserve2,
    kFrameSize, kStopBits, kProtocol, kStationId, kAttributes, kBaudRate, kMaxUnsolicited,
    kUnsolicitedBufferSize, kFieldCount
  };
  static const ZK5_PLXMField kFields[kFieldCount];
  // Device kinds, as the definition's dev_type numbers them.
  static constexpr int16_t kSetOfDevices = 0;
  static constexpr int16_t kLogical = 1;
  static constexpr int16_t kPhysical = 3;
  static constexpr int16_t kDirect = 4;
  static constexpr int16_t kKVRT = 5;
  static constexpr int16_t kMMS = 6;

  ZK5_PLXMDeviceRequest();
  ZK5_PLXMRequest* clone() const override;
  // The kind of the definition's dev_type; an unknown kind makes nothing (after an internal error).
  ZK5_PLXMResource* createResource() override;
  uint16_t requestKind() const override { return kDevice; }
  int16_t deviceType() const { return static_cast<int16_t>(value(kDeviceType)); }
};

// Base of the six device kinds: reads and writes its definition, finds or defines its connection,
// and runs the device commands over it. The linked connections (its own and those whose definition
// names it) are not owned.
class ZK5_PLXMDeviceResource : public ZK5_PLXMResource {
 public:
  static constexpr uint16_t kTypeCode = 13;

  ZK5_PLXMDeviceResource(ZK5_DataManager* context, ZK5_PLXMRequest* request);
  ZK5_PLXMDeviceResource(ZK5_DataManager* context, const ZK5_String& name);
  ~ZK5_PLXMDeviceResource() override;

  static ZK5_ClassId typeObject();
  uint16_t typeCode() const override { return kTypeCode; }
  ZK5_ClassId classId() const override { return typeObject(); }
  ZK5_ReturnCode start() override;
  ZK5_ReturnCode stop() override;
  ZK5_ReturnCode halt() override;
  // The connection is taken down for the write and, when it was up, brought up again after it.
  ZK5_ReturnCode writeRuntime() override;
  void dumpRequest(uint16_t field) override;
  ZK5_PLXMRequest* createRequest() override;

  ZK5_ReturnCode upload(const ZK5_String& file);
  ZK5_ReturnCode download(const ZK5_String& file, uint16_t option1, uint16_t option2);
  ZK5_ReturnCode compare(const ZK5_String& file);
  // The device's status word (0xFFFF when the request failed) and text.
  uint16_t getStatus(ZK5_String& text);

  // The connection of the device's name: the data manager's when it has one, else read from the
  // device layer, or defined there with the defaults, and put with the data manager.
  ZK5_ConnectionResource* connection();
  ZK5_ConnectionResource* heldConnection() const { return connection_; }
  void linkConnection(ZK5_ConnectionResource& connection);
  void unlinkConnection(ZK5_ConnectionResource& connection);
  ZK5_ResourceTree& linkedConnections() { return linked_; }

  // --- Definition: raises before the request object exists ---
  ZK5_PLXMDeviceRequest& request();
  ZK5_String getDeviceName();
  ZK5_String getPhysicalName() { return request().text(ZK5_PLXMDeviceRequest::kPhysicalName); }
  void setPhysicalName(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kPhysicalName, text); }
  int16_t getDeviceType() { return request().deviceType(); }
  void setDeviceType(int16_t value) {
    request().setValue(ZK5_PLXMDeviceRequest::kDeviceType, static_cast<uint16_t>(value));
  }
  ZK5_String getPhysicalType() { return request().text(ZK5_PLXMDeviceRequest::kPhysicalType); }
  void setPhysicalType(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kPhysicalType, text); }
  ZK5_String getSubsystem() { return request().text(ZK5_PLXMDeviceRequest::kSubsystem); }
  void setSubsystem(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kSubsystem, text); }
  ZK5_String getResidency() { return request().text(ZK5_PLXMDeviceRequest::kResidency); }
  void setResidency(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kResidency, text); }
  int16_t getPortNumber() { return signedWord(ZK5_PLXMDeviceRequest::kPortNumber); }
  void setPortNumber(int16_t value) { setWord(ZK5_PLXMDeviceRequest::kPortNumber, value); }
  uint8_t getParity() { return byte(ZK5_PLXMDeviceRequest::kParity); }
  void setParity(uint8_t value) { request().setValue(ZK5_PLXMDeviceRequest::kParity, value); }
  uint8_t getFrameSize() { return byte(ZK5_PLXMDeviceRequest::kFrameSize); }
  void setFrameSize(uint8_t value) { request().setValue(ZK5_PLXMDeviceRequest::kFrameSize, value); }
  uint8_t getStopBits() { return byte(ZK5_PLXMDeviceRequest::kStopBits); }
  void setStopBits(uint8_t value) { request().setValue(ZK5_PLXMDeviceRequest::kStopBits, value); }
  ZK5_String getProtocol() { return request().text(ZK5_PLXMDeviceRequest::kProtocol); }
  void setProtocol(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kProtocol, text); }
  int16_t getStationId() { return signedWord(ZK5_PLXMDeviceRequest::kStationId); }
  void setStationId(int16_t value) { setWord(ZK5_PLXMDeviceRequest::kStationId, value); }
  ZK5_String getAttributes() { return request().text(ZK5_PLXMDeviceRequest::kAttributes); }
  void setAttributes(const ZK5_String& text) { request().setText(ZK5_PLXMDeviceRequest::kAttributes, text); }
  int16_t getBaudRate() { return signedWord(ZK5_PLXMDeviceRequest::kBaudRate); }
  void setBaudRate(int16_t value) { setWord(ZK5_PLXMDeviceRequest::kBaudRate, value); }
  int16_t getMaxUnsolicited() { return signedWord(ZK5_PLXMDeviceRequest::kMaxUnsolicited); }
  void setMaxUnsolicited(int16_t value) { setWord(ZK5_PLXMDeviceRequest::kMaxUnsolicited, value); }
  int16_t getUnsolicitedBufferSize() { return signedWord(ZK5_PLXMDeviceRequest::kUnsolicitedBufferSize); }
  void setUnsolicitedBufferSize(int16_t value) { setWord(ZK5_PLXMDeviceRequest::kUnsolicitedBufferSize, value); }

 private:
  int16_t signedWord(uint16_t field) { return static_cast<int16_t>(request().value(field)); }
  void setWord(uint16_t field, int16_t value) { request().setValue(field, static_cast<uint16_t>(value)); }
  uint8_t byte(uint16_t field) { return static_cast<uint8_t>(request().value(field)); }
  // The request interface of the device's commands: over its connection.
  template <typename Call>
  ZK5_ReturnCode overConnection(Call&& call);

  ZK5_ConnectionResource* connection_ = nullptr;
  ZK5_ResourceTree linked_;
};

// What tells the six kinds apart: their element and notebook.
struct ZK5_DeviceKindLook {
  ZK5_PLXMElementLook element;
  const char* notebookClass;
  uint16_t panel;
};
// The look of a dev_type (0, 1, 3 to 6).
const ZK5_DeviceKindLook& ZK5_deviceKindLook(int16_t kind);

// The six kinds: each shows its own element and notebook and makes its like by name.
template <int16_t Kind>
class ZK5_DeviceKind final : public ZK5_PLXMDeviceResource {
 public:
  ZK5_DeviceKind(ZK5_DataManager* context, ZK5_PLXMRequest* request) : ZK5_PLXMDeviceResource(context, request) {}
  ZK5_DeviceKind(ZK5_DataManager* context, const ZK5_String& name) : ZK5_PLXMDeviceResource(context, name) {}
  ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) override {
    return new ZK5_DeviceKind(context, name);
  }
  ZK5_Object* createFolderElement() override {
    return new ZK5_PLXMResourceFolderElement(*this, ZK5_deviceKindLook(Kind).element);
  }
  ZK5_WindowBase* createNotebook() override {
    const ZK5_DeviceKindLook& look = ZK5_deviceKindLook(Kind);
    return new ZK5_PLXMKindNotebook(*this, look.notebookClass, look.panel);
  }
  static constexpr int16_t deviceKind() { return Kind; }
};

using ZK5_SetOfDevicesResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kSetOfDevices>;
using ZK5_LogicalDeviceResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kLogical>;
using ZK5_PhysicalDeviceResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kPhysical>;
using ZK5_DirectDeviceResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kDirect>;
using ZK5_KVRTDeviceResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kKVRT>;
using ZK5_MMSDeviceResource = ZK5_DeviceKind<ZK5_PLXMDeviceRequest::kMMS>;

// What the device folder keeps of the device kind.
class ZK5_PLXMDeviceResourceKind {
 public:
  uint16_t serviceKind() const { return ZK5_PLXMRequest::kDevice; }
  ZK5_ClassId classId() const { return ZK5_PLXMDeviceResource::typeObject(); }
  ZK5_PLXMRequest* newRequest() const { return new ZK5_PLXMDeviceRequest; }
};
