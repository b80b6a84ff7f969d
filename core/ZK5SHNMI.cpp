/*
 * Forwards the owner to its base class and adds nothing further.
 */
#include "ZK5SHNMI.hpp"

ZK5_NetworkManagementInformation::ZK5_NetworkManagementInformation(ZK5_ResourceOwner* owner)
    : ZK5_InformationKind(owner) {}

ZK5_NetworkManagementInformation::~ZK5_NetworkManagementInformation() = default;
