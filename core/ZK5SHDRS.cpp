#include "ZK5SHDRS.hpp"

#include "ZK5SHFLD.hpp"

ZK5_PLXMRequest::ZK5_PLXMRequest() = default;

ZK5_PLXMRequest::~ZK5_PLXMRequest() = default;

void ZK5_PLXMRequest::setName(const char* text) {
  name_.setText(text);
  ZK5_setPointer(header_, 0, nullptr);
  ZK5_setPointer(header_, 4, static_cast<const char*>(name_.text()));
}
