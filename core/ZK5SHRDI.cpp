/*
 * Passes the owner on to ZK5_InformationKind; nothing else is set up here.
 */
#include "ZK5SHRDI.hpp"

ZK5_ResourceDirectoryInformation::ZK5_ResourceDirectoryInformation(ZK5_ResourceOwner* owner)
    : ZK5_InformationKind(owner) {}

ZK5_ResourceDirectoryInformation::~ZK5_ResourceDirectoryInformation() = default;
