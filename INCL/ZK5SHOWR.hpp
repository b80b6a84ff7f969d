// Resource owner: what the environment and node-information resources need of the node entity
// that made them and keeps them. The node entity is built on it.
#pragma once

#include <cstdint>

#include "ZK5SHMOD.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_QELResource;
class ZK5_ResourceName;

class ZK5_ResourceOwner : public ZK5_Model {
 public:
  ~ZK5_ResourceOwner() override;

  // The node's name, at most 8 characters without trailing blanks; it qualifies the names of the
  // node's services. displayName answers the same text.
  virtual const ZK5_String& name() const = 0;
  // 1: the node's services are those of its card.
  virtual uint16_t processorType() const = 0;
  virtual uint16_t cardNumber() const = 0;
  // Makes a newly created environment resource known: writes it, releases its lock, drops its
  // cached records and lists it.
  virtual ZK5_ReturnCode addQELResource(ZK5_QELResource* resource) = 0;
  // Whether the owner lists a resource of that name: a new resource of the name would be written
  // over it and never listed. An owner that lists nothing answers false.
  virtual bool listsResourceNamed(const ZK5_ResourceName& name);
};
