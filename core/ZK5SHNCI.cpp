/*
 * Hands the owner to its base class, adding no behaviour.
 */
#include "ZK5SHNCI.hpp"

ZK5_NodeControlInformation::ZK5_NodeControlInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_NodeControlInformation::~ZK5_NodeControlInformation() = default;
