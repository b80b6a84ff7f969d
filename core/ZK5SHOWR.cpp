#include "ZK5SHOWR.hpp"

ZK5_ResourceOwner::~ZK5_ResourceOwner() = default;
