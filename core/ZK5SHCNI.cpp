/*
 * Passes the owner on to the base class and adds no teardown.
 */
#include "ZK5SHCNI.hpp"

ZK5_ConfigurationInformation::ZK5_ConfigurationInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_ConfigurationInformation::~ZK5_ConfigurationInformation() = default;
