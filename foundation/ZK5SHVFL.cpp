/*
 * Sums the widths of a list's fields in 16 bits, modulo 65536.
 */
#include "ZK5SHVFL.hpp"

uint16_t ZK5_ValueFieldList::totalWidth() {
  uint16_t total = 0;
  for (ZK5_ValueField* field = first(); field != nullptr; field = next())
    total = static_cast<uint16_t>(total + field->width());
  return total;
}
