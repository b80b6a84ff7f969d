// The environment resource types of resources/qel, entered at program start: each type's
// prototype view in the control-block registry and its type object in the node entity's table.
#pragma once

// Line, device, application, message, printer, alias name, communication, communication access,
// group, database, user interface; types 5, 6 and 10 come with their own modules, 8 has none.
void ZK5_registerQELResourceTypes();
