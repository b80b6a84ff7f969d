/*
 * Supplies the default for an owner: it lists no resource names.
 */
#include "ZK5SHOWR.hpp"

ZK5_ResourceOwner::~ZK5_ResourceOwner() = default;

bool ZK5_ResourceOwner::listsResourceNamed(const ZK5_ResourceName&) { return false; }
