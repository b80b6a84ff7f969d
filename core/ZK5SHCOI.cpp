/*
 * Leaves the owner to the base class; there is no teardown.
 */
#include "ZK5SHCOI.hpp"

ZK5_CommunicationInformation::ZK5_CommunicationInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_CommunicationInformation::~ZK5_CommunicationInformation() = default;
