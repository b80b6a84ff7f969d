/*
 * Registers the QEL resource types in one call, after giving the name criteria the alias type and
 * a function that returns an alias's target name.
 */
#include "ZK5SHQRG.hpp"

#include "ZK5SHACB.hpp"
#include "ZK5SHANB.hpp"
#include "ZK5SHCAC.hpp"
#include "ZK5SHCCB.hpp"
#include "ZK5SHDBB.hpp"
#include "ZK5SHDCB.hpp"
#include "ZK5SHGCB.hpp"
#include "ZK5SHINC.hpp"
#include "ZK5SHLCB.hpp"
#include "ZK5SHMCB.hpp"
#include "ZK5SHPCB.hpp"
#include "ZK5SHUCB.hpp"

namespace {

// The cast is unchecked, so this may be called only with a resource of the alias type it is
// registered with.
ZK5_String aliasTarget(ZK5_Resource& alias) { return static_cast<ZK5_AliasNameResource&>(alias).targetName(); }

}  // namespace

void ZK5_registerQELResourceTypes() {
  // The name criteria that list a resource's alias names (its alias page) know the alias kind.
  ZK5_NameIncludeCriteria::setAliasKind(ZK5_AliasNameResource::typeObject(), &aliasTarget);
  // A type is registered only if it has a line in this list, so a new QEL type needs one too.
  ZK5_registerQELType<ZK5_LineResource>();
  ZK5_registerQELType<ZK5_DeviceResource>();
  ZK5_registerQELType<ZK5_ApplicationResource>();
  ZK5_registerQELType<ZK5_MessageResource>();
  ZK5_registerQELType<ZK5_PrinterResource>();
  ZK5_registerQELType<ZK5_AliasNameResource>();
  ZK5_registerQELType<ZK5_CommunicationResource>();
  ZK5_registerQELType<ZK5_CommunicationAccessResource>();
  ZK5_registerQELType<ZK5_GroupResource>();
  ZK5_registerQELType<ZK5_DatabaseResource>();
  ZK5_registerQELType<ZK5_UserInterfaceResource>();
}
