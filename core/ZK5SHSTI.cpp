/*
 * Hands its owner to ZK5_InformationKind and adds no further behaviour.
 */
#include "ZK5SHSTI.hpp"

ZK5_SystemTraceInformation::ZK5_SystemTraceInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_SystemTraceInformation::~ZK5_SystemTraceInformation() = default;
