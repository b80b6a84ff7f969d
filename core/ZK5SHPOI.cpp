/*
 * Passes the owner on to ZK5_InformationKind and adds nothing more here.
 */
#include "ZK5SHPOI.hpp"

ZK5_PoolInformation::ZK5_PoolInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_PoolInformation::~ZK5_PoolInformation() = default;
