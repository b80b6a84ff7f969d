/*
 * Supplies do-nothing bodies: both names are default-constructed strings, and hook1 to hook8
 * ignore their argument and hand back a default-constructed ZK5_ReturnCode, so that no call here
 * reads or changes state or has an effect beyond its result.
 */
#include "ZK5SHHOK.hpp"

#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"

ZK5_String ZK5_HookObject::className() const { return ZK5_String(); }
ZK5_String ZK5_HookObject::displayName() const { return ZK5_String(); }
ZK5_ReturnCode ZK5_HookObject::hook1(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook2(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook3(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook4(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook5(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook6(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook7(uint32_t) { return ZK5_ReturnCode(); }
ZK5_ReturnCode ZK5_HookObject::hook8(uint32_t) { return ZK5_ReturnCode(); }
