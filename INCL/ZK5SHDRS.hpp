// Device-layer resources and their request objects. A request object is a definition of a
// connection, device or variable as the device layer reads and writes it, behind an 8-byte request
// header whose second far pointer names the definition; the request interface sends any kind of
// them through this protocol. A device-layer resource keeps one request object and reads, writes
// and removes itself by sending it to the right destination.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZK5DMCLS.h"
#include "ZK5SHNAM.hpp"
#include "ZK5SHRES.hpp"

class ZK5_DataManager;
class ZK5_PLXMResource;
class ZK5_RequestConnection;
class ZK5_RequestInterface;

class ZK5_PLXMRequest {
 public:
  // Kinds of definition, as the device layer numbers them.
  static constexpr uint16_t kConnection = 12;
  static constexpr uint16_t kDevice = 13;
  static constexpr uint16_t kVariable = 0;
  static constexpr uint16_t kHeaderSize = ZK5_DM_NAME_RECORD_SIZE;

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

// One field of a definition and of the write record: its offsets in both, its width in bytes
// (1, 2, or 4 for a text, which is a far pointer to one of the request's buffers).
struct ZK5_PLXMField {
  // A field that the write record does not carry.
  static constexpr uint16_t kDefinitionOnly = 0xFFFF;
  uint16_t definition;
  uint16_t record;
  uint16_t width;
  bool text;
};

// A request whose write record and definition hold the same fields: the definition is what a
// read fills and the accessors change, the record what a write sends; both point at the same
// text buffers. A text longer than the buffers grows all of them, so no setter overruns.
class ZK5_PLXMFieldRequest : public ZK5_PLXMRequest {
 public:
  static constexpr uint16_t kReadHeaderSize = ZK5_DM_READ_HEADER_SIZE;

  // `nameSlot`: the record's far pointer to the name text (or, `byBlock`, to the request
  // header), after the empty reserved text at 0.
  ZK5_PLXMFieldRequest(const ZK5_PLXMField* fields, uint16_t fieldCount, uint16_t recordSize,
                       uint16_t definitionSize, uint16_t nameSlot, bool byBlock = false);

  void setName(const char* text) override;
  void* requestRecord() override { return record_.data(); }
  void* readHeader() override { return readHeader_; }
  void* replyArea() override { return definition_.data(); }
  // Never fewer bytes than the buffers have.
  void resetBuffers(uint16_t size) override;
  // The record takes the definition's fields; each buffer ends in a zero whatever the layer wrote.
  void fillFromDefinition() override;

  uint16_t bufferSize() const { return bufferSize_; }
  const unsigned char* record() const { return record_.data(); }
  unsigned char* record() { return record_.data(); }
  const unsigned char* definition() const { return definition_.data(); }
  // Fields by their index in the table.
  ZK5_String text(uint16_t field) const;
  void setText(uint16_t field, const ZK5_String& text);
  uint32_t value(uint16_t field) const;
  void setValue(uint16_t field, uint32_t value);
  // The record's text behind its far pointer at `offset` (the name, the reserved text).
  ZK5_String recordText(uint16_t offset) const;
  // The definition (and data manager) of another request of the same kind, in buffers of its size.
  void copyDefinition(const ZK5_PLXMFieldRequest& other);
  // The data manager the resource made from a read belongs to.
  void setContext(ZK5_DataManager* context) { context_ = context; }
  ZK5_DataManager* context() const { return context_; }

 private:
  void allocate(uint16_t size);
  unsigned char* buffer(uint16_t field) const;

  const ZK5_PLXMField* fields_;
  uint16_t fieldCount_;
  uint16_t nameSlot_;
  bool byBlock_;
  std::vector<unsigned char> record_;
  std::vector<unsigned char> definition_;
  unsigned char readHeader_[kReadHeaderSize] = {};
  std::vector<std::unique_ptr<char[]>> buffers_;
  uint16_t bufferSize_ = 0;
  ZK5_DataManager* context_ = nullptr;
};

// Base of the connection, device and variable resources. The context is the data manager the
// resource belongs to (not owned): processor type, card number and the connection requests travel
// over are asked of it. The request object belongs to the resource.
class ZK5_PLXMResource : public ZK5_Resource {
 public:
  ZK5_PLXMResource(ZK5_DataManager* context, const ZK5_PLXMRequest* request);
  ZK5_PLXMResource(ZK5_DataManager* context, const ZK5_String& name);
  ~ZK5_PLXMResource() override;

  uint16_t processorType() const override;
  uint16_t setProcessorType(uint16_t processorType) override;
  uint16_t cardNumber() const override;
  uint16_t setCardNumber(uint16_t cardNumber) override;
  uint16_t isQELResource() const override;
  uint16_t isPLXMResource() const override;
  ZK5_ReturnCode remove() override;
  const ZK5_String& auxText1() override;
  const ZK5_String& auxText2() override;
  const ZK5_String& auxText3() override;
  uint32_t isActive() const override;
  uint32_t stateBit1() const override;
  uint32_t stateBit2() const override;
  uint32_t stateBit3() const override;
  // The copy is handed to the node entity whatever its write gave; its failure stays pending.
  ZK5_Resource* saveAsCopy(ZK5_Object* owner, const ZK5_String& newName, uint16_t processorType,
                           uint16_t cardNumber) override;
  ZK5_Resource* copyDefinitionFrom(ZK5_Resource* other) override;
  // A new resource of the same kind, name, data manager and state with a clone of the request
  // object, owned by the caller and unknown to the device layer: what a shared template lends to
  // one creation, so that renaming it leaves the template as it is.
  ZK5_PLXMResource* clone();
  // The device layer has no lock: the read alone, then the locked bit.
  ZK5_ReturnCode readAndLock() override;
  ZK5_ReturnCode readNoLock() override;
  ZK5_ReturnCode writeRuntime() override;
  ZK5_ReturnCode write() override;
  ZK5_ResourceName* makeName() const override;

  // Prints the request's field of that index (debugging).
  virtual void dumpRequest(uint16_t field) = 0;
  // A new resource of the same kind, by name, for the context.
  virtual ZK5_PLXMResource* newByName(ZK5_DataManager* context, const ZK5_String& name) = 0;
  // The resource takes the name the request carries.
  virtual void setNameFromRequest(ZK5_PLXMRequest& request);
  // A new, empty request object of the resource's kind, owned by the caller.
  virtual ZK5_PLXMRequest* createRequest() = 0;

  // Raises without a context.
  ZK5_DataManager* getContext() const;
  // The context as it is, null included.
  ZK5_DataManager* heldContext() const { return context_; }
  void setContext(ZK5_DataManager* context) { context_ = context; }
  // Made on first use and named after the resource.
  ZK5_PLXMRequest& getDefinitionObject();
  // Null until it is made.
  ZK5_PLXMRequest* heldDefinition() const { return definition_.get(); }
  // Replaces the request object (a clone, which has no name) and names it after the resource.
  void adoptDefinition(ZK5_PLXMRequest* request);

 protected:
  // The connection a resource's requests travel over when it is not its data manager's own (a
  // variable's connection); null for the others.
  virtual ZK5_RequestConnection* directConnection();

 private:
  // The request interface that serves this resource: its direct connection, the node's default
  // data manager for a data manager's own resources, else its data manager's connection.
  ZK5_RequestConnection* serviceConnection(bool byName);

  std::unique_ptr<ZK5_PLXMRequest> definition_;
  ZK5_DataManager* context_;
};
