// Hook object: the shared virtual base of the small record and name classes and of the entry-field
// checks of the resource editors. The object root with eight further operations, each taking one
// 32-bit value and answering OK, that a derived check may take over.
#pragma once

#include <cstdint>

#include "ZK5SHOBJ.hpp"

class ZK5_HookObject : public ZK5_Object {
 public:
  ZK5_String className() const override;
  ZK5_String displayName() const override;
  virtual ZK5_ReturnCode hook1(uint32_t value);
  virtual ZK5_ReturnCode hook2(uint32_t value);
  virtual ZK5_ReturnCode hook3(uint32_t value);
  virtual ZK5_ReturnCode hook4(uint32_t value);
  virtual ZK5_ReturnCode hook5(uint32_t value);
  virtual ZK5_ReturnCode hook6(uint32_t value);
  virtual ZK5_ReturnCode hook7(uint32_t value);
  virtual ZK5_ReturnCode hook8(uint32_t value);
};
