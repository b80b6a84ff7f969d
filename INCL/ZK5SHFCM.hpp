// Folder-window commands: the folder menu's bindings and the commands over the selected records
// (open, find, start, stop, halt; delete, copy and move through their dialogs). They are operations
// of the folder window, declared with it.
#pragma once

#include "ZK5SHFLW.hpp"
