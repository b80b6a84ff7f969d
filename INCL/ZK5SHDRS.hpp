// Device-layer request objects: a definition of a connection, device or variable as the device
// layer reads and writes it, behind an 8-byte request header whose second far pointer names the
// definition. The request interface sends any kind of them through this protocol.
#pragma once

#include <cstdint>

#include "ZK5SHNAM.hpp"

class ZK5_PLXMResource;

class ZK5_PLXMRequest {
 public:
  // Kinds of definition, as the device layer numbers them.
  static constexpr uint16_t kConnection = 12;
  static constexpr uint16_t kDevice = 13;
  static constexpr uint16_t kVariable = 0;
  static constexpr uint16_t kHeaderSize = 8;

  ZK5_PLXMRequest();
  // The header points into the object.
  ZK5_PLXMRequest(const ZK5_PLXMRequest&) = delete;
  ZK5_PLXMRequest& operator=(const ZK5_PLXMRequest&) = delete;
  virtual ~ZK5_PLXMRequest();

  // Names the definition: the header's first far pointer null, its second the name's text.
  virtual void setName(const char* text);
  virtual ZK5_PLXMRequest* clone() const = 0;
  // The whole record that a write sends.
  virtual void* requestRecord() = 0;
  // The header and the reply area of a definition read.
  virtual void* readHeader() = 0;
  virtual void* replyArea() = 0;
  virtual ZK5_PLXMResource* createResource() = 0;
  virtual uint16_t requestKind() const = 0;
  // Gives every text buffer `size` bytes (never fewer than they have).
  virtual void resetBuffers(uint16_t size) = 0;
  // Completes the definition after a read that succeeded.
  virtual void fillFromDefinition() = 0;

  unsigned char* header() { return header_; }
  const ZK5_PLXMResourceName& nameObject() const { return name_; }
  // The size of each text buffer until a read asks for more.
  static constexpr uint16_t messageLimit() { return 100; }

 private:
  unsigned char header_[kHeaderSize] = {};
  ZK5_PLXMResourceName name_;
};
