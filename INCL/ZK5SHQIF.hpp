// What the node entity asks of two resource kinds that core cannot see: the application's two
// ordering numbers and the communication's link to the node it leads to.
#pragma once

#include <cstdint>

// An application resource's numbers (disk words 136 and 140 at its last take-over); 30000 stands
// for none.
class ZK5_ApplicationNumbers {
 public:
  virtual ~ZK5_ApplicationNumbers() = default;
  virtual uint16_t number136() const = 0;
  virtual uint16_t number140() const = 0;
};

// A communication resource's values for the node entity of its partner node, kept from its stored
// definition when it was last taken over.
class ZK5_PartnerLink {
 public:
  virtual ~ZK5_PartnerLink() = default;
  virtual uint16_t cachedFlag20() const = 0;
  virtual uint16_t cachedWord82() const = 0;
};
