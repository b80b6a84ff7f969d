// The notebook of one environment resource: the base of each resource type's notebook, which adds
// its page factory and panel. It reads, locks and writes that one resource, is titled with the
// resource's name and node, and keeps the disk saves off when the resource has no stored definition.
#pragma once

#include <cstdint>
#include <vector>

#include "ZK5SHRNB.hpp"

class ZK5_QELResource;

class ZK5_QELResourceNotebook : public ZK5_ResourceNotebook {
 public:
  explicit ZK5_QELResourceNotebook(ZK5_QELResource* resource);
  ~ZK5_QELResourceNotebook() override;

  void initWindow() override;
  void loadWindow() override;
  ZK5_PageWindow* createPage(uint16_t pageId) override;
  void collectResources(std::vector<ZK5_Resource*>& resources) override;

  ZK5_QELResource* resource() const;
};
