// Resource tree: the AVL tree of resources keyed by their name objects, in the one order of
// resource names (text, then an environment name before a device-layer name of the same text).
// Names of both kinds live in one tree; identifier and qualifier do not tell names apart.
#pragma once

#include "ZK5SHAVL.hpp"
#include "ZK5SHNAM.hpp"

class ZK5_Resource;

// Key policy for any element whose getName() answers its name object. The key is read live from
// the element, so a resource's name must not change while the resource is in a tree (rekey).
struct ZK5_ResourceNameKey : ZK5_KeyOperators<ZK5_ResourceName> {
  static int compare(const Key& a, const Key& b) { return ZK5_compareNames(a, b); }
  template <typename Element>
  static const ZK5_ResourceName& keyOf(Element& element) {
    return element.getName();
  }
};

template <typename Element>
using ZK5_NamedTree = ZK5_AVLTree<Element, ZK5_ResourceNameKey>;

// The node entity's trees of resources; the device layer's trees of its resources.
using ZK5_ResourceTree = ZK5_NamedTree<ZK5_Resource>;
