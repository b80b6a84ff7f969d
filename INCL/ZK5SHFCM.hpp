// Folder-window commands: the folder menu's bindings and the commands over the selected records
// (open, find, start, stop, halt; delete, copy and move through their dialogs). The operations are
// ZK5_FolderWindow's (ZK5SHFLW.hpp); this header holds what the layers above give them.
#pragma once

#include <cstdint>

class ZK5_FolderWindow;
class ZK5_ResourceList;

struct ZK5_FolderCommandHooks {
  // The delete (command 5037), copy (6102) or move (6103) dialog over the window's selected
  // resources: made with the window's folder as its owning model, given the resources (it copies
  // the list), a copy or move dialog appended to the folder's window list, then opened; it lives on
  // after the command. Unset: the three commands do nothing.
  void (*openResourceDialog)(uint16_t command, ZK5_FolderWindow& window, ZK5_ResourceList& resources) = nullptr;
};
ZK5_FolderCommandHooks& ZK5_folderCommandHooks();
