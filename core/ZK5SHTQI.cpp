/*
 * Hands its owner to ZK5_InformationKind and adds no further behaviour.
 */
#include "ZK5SHTQI.hpp"

ZK5_TablesAndQueuesInformation::ZK5_TablesAndQueuesInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_TablesAndQueuesInformation::~ZK5_TablesAndQueuesInformation() = default;
