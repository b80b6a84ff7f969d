// The resource test window of zk5uiscenario and what it sets up: the resource types, the node of
// the store and a neighbour, the template manager's node, and the framework hooks that the work
// area and the copy manager will set (known nodes, alias lists, a copy manager that shows what it
// was handed).
#pragma once

#include "ZK5SHGPH.hpp"

ZK5_Window* ZK5_scenarioResourceWindow(ZK5_Model* model);
// Deletes the node entities and the resources they hold.
void ZK5_scenarioResourcesEnd();
