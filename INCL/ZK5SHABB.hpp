// Alias building block: the part of a resource's first definition page that lists the alias names
// standing for the resource (list 7010) and adds (162) and deletes (153) them at once, without
// leaving the notebook. The aliases are resources of their own: the page never writes them on save.
#pragma once

#include <cstdint>
#include <memory>

#include "ZK5SHRWN.hpp"
#include "ZK5SHWHD.hpp"

class ZK5_NodeEntity;

class ZK5_BAAliasBuildingBlock : public ZK5_QELResourceDiskWindow {
 public:
  static constexpr uint16_t kAliasGroup = 7000;
  static constexpr uint16_t kAliases = 7010;
  static constexpr uint16_t kDelete = 153;
  static constexpr uint16_t kAdd = 162;

  explicit ZK5_BAAliasBuildingBlock(ZK5_QELResource* resource);
  ~ZK5_BAAliasBuildingBlock() override;

  ZK5_String className() const override;
  void initWindow() override;
  // The node's aliases of the resource, when the work area's alias lists are on; else the alias
  // controls are disabled and the node is not asked.
  void loadWindow() override;
  void saveWindow() override;
  ZK5_ReturnCode validateWindow() override;
  void onCommand162() override { addAlias(); }
  void onCommand153() override { deleteAliases(); }

  // Asks for a new alias name (SHRSALIS) and writes the alias from its template.
  void addAlias();
  // Offers the selected aliases in a delete dialog; the page reloads when the dialog closes.
  void deleteAliases();

  // Whether a reload handler is kept (from the first delete until the next save).
  bool holdsReloadHandler() const { return reload_ != nullptr; }

 private:
  ZK5_NodeEntity* node() const;
  // "NAME / NODE", the alias dialogs' title.
  ZK5_String dialogText() const;

  std::unique_ptr<ZK5_WindowHandler> reload_;
};
