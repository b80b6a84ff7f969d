/*
 * Hands the owner to the base class; destruction needs nothing extra.
 */
#include "ZK5SHBLI.hpp"

ZK5_BaseLoggerInformation::ZK5_BaseLoggerInformation(ZK5_ResourceOwner* owner) : ZK5_InformationKind(owner) {}

ZK5_BaseLoggerInformation::~ZK5_BaseLoggerInformation() = default;
