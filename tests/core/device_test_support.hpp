// Device-layer test doubles: a connection definition with the layer's read layout, and a
// connection as the request interface sees it.
#pragma once

#include <string>
#include <vector>

#include "ZK5SHDRS.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHRQI.hpp"

namespace coretest {

// The node's default data manager, running, as a test description begins it.
inline constexpr const char* kRunningDataManager = R"(resource 3 ZK5DMR00.ZK5NODE
disk
96 text /opt/zk5/bin/zk5dmr 32
runtime
2 u32 0x1
26 text ZK5DMR00 17
header
2 u32 0x1
datamanager ZK5DMR00
)";

// A connection definition as the layer reads it: a 10-byte read header and a 44-byte reply whose
// six text slots point at buffers of the request's size.
class TestConnectionRequest final : public ZK5_PLXMRequest {
 public:
  TestConnectionRequest() { resize(messageLimit()); }
  ZK5_PLXMRequest* clone() const override {
    auto* copy = new TestConnectionRequest;
    copy->resize(size_);
    for (int i = 0; i < 6; ++i) copy->buffers_[i] = buffers_[i];
    copy->resize(size_, false);
    return copy;
  }
  void* requestRecord() override { return reply_; }
  void* readHeader() override {
    record_[0] = 0;
    ZK5_setPointer(record_, 4, static_cast<const char*>(nameObject().text()));
    ZK5_setPointer(readHeader_, 0, "");
    ZK5_setPointer(readHeader_, 4, record_);
    ZK5_setU16(readHeader_, 8, size_);
    return readHeader_;
  }
  void* replyArea() override { return reply_; }
  ZK5_PLXMResource* createResource() override { return nullptr; }
  uint16_t requestKind() const override { return kConnection; }
  void resetBuffers(uint16_t size) override {
    ++resets;
    if (size > size_) resize(size);
  }
  void fillFromDefinition() override { ++fills; }

  std::string text(int slot) const { return std::string(buffers_[slot].data()); }
  uint16_t size() const { return size_; }
  int resets = 0;
  int fills = 0;

 private:
  void resize(uint16_t size, bool clear = true) {
    size_ = size;
    static constexpr uint16_t kSlots[6] = {0, 4, 8, 12, 36, 40};
    for (int i = 0; i < 6; ++i) {
      if (clear) buffers_[i].assign(size, '\0');
      ZK5_setPointer(reply_, kSlots[i], buffers_[i].data());
    }
  }
  unsigned char record_[8] = {};
  unsigned char readHeader_[10] = {};
  unsigned char reply_[44] = {};
  std::vector<char> buffers_[6];
  uint16_t size_ = 0;
};

// A connection as the request interface sees it; its connect can fail with a code of choice.
class TestConnection final : public ZK5_RequestConnection {
 public:
  explicit TestConnection(const char* name) : name_(name) {}
  uint16_t connectionStatus() override { return status; }
  ZK5_ReturnCode connectForRequest() override {
    ++connects;
    ZK5_ReturnCode rc;
    if (failWith != 0) {
      rc.newError(static_cast<int16_t>(failWith), ZK5_String("TEST"), 1);
    } else {
      ZK5_RequestInterface request(nullptr);
      (void)request.connect(name_.c_str(), "");
      status = 1;
    }
    return rc;
  }
  ZK5_String connectionName() const override { return ZK5_String(name_.c_str()); }
  uint16_t status = 0;
  uint16_t failWith = 0;
  int connects = 0;

 private:
  std::string name_;
};

}  // namespace coretest
