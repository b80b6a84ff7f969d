/*
 * Gives the base class its owner and needs no cleanup code.
 */
#include "ZK5SHDBI.hpp"

ZK5_DatabaseInformation::ZK5_DatabaseInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_DatabaseInformation::~ZK5_DatabaseInformation() = default;
