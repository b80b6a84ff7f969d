// What the node-information tests share: the twelve kinds as the node's set gives them, with their
// NIB ids, record lengths, class names and modules as the record layouts fix them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ZK5SHBLI.hpp"
#include "ZK5SHCNI.hpp"
#include "ZK5SHCOI.hpp"
#include "ZK5SHDBI.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHNCI.hpp"
#include "ZK5SHNIS.hpp"
#include "ZK5SHNMI.hpp"
#include "ZK5SHPOI.hpp"
#include "ZK5SHRDI.hpp"
#include "ZK5SHSTI.hpp"
#include "ZK5SHTQI.hpp"
#include "ZK5SHUII.hpp"
#include "ZK5SHZEI.hpp"
#include "core_test_support.hpp"

namespace infotest {

using Getter = ZK5_InformationObject* (*)(ZK5_NodeInformationSet&, ZK5_ResourceOwner*);

// One row of expected values for a kind. The class is held as a ZK5_ClassId pointer, so a test can
// compare identity, while className is text to compare with. The getter is a plain function
// pointer, which lets one loop run over every kind without a template.
struct Kind {
  const char* className;
  uint16_t nibId;
  uint16_t length;
  const char* module;
  ZK5_ClassId typeObject;
  Getter get;
};

// The lambda captures nothing, so it converts to Getter. The spelled-out return type matters:
// whatever pointer type the getter gives is converted to the base pointer, and without it the
// lambda's own return type could fail to match Getter.
#define INFOTEST_GETTER(getter) \
  [](ZK5_NodeInformationSet& s, ZK5_ResourceOwner* o) -> ZK5_InformationObject* { return s.getter(o); }

// In the set's order.
inline const std::vector<Kind>& kinds() {
  // Built on the first call, so the typeObject() calls run then and not during static
  // initialization. The function is inline, so all units that include it share this one table.
  static const std::vector<Kind> all = {
      {"ZK5_BaseLoggerInformation", 40, 122, "zk5shbli", ZK5_BaseLoggerInformation::typeObject(),
       INFOTEST_GETTER(baseLoggerInformation)},
      {"ZK5_ConfigurationInformation", 32, 158, "zk5shcni", ZK5_ConfigurationInformation::typeObject(),
       INFOTEST_GETTER(configurationInformation)},
      {"ZK5_NetworkManagementInformation", 43, 152, "zk5shnmi", ZK5_NetworkManagementInformation::typeObject(),
       INFOTEST_GETTER(networkManagementInformation)},
      {"ZK5_SystemTraceInformation", 35, 98, "zk5shsti", ZK5_SystemTraceInformation::typeObject(),
       INFOTEST_GETTER(systemTraceInformation)},
      {"ZK5_UserInterfaceInformation", 44, 252, "zk5shuii", ZK5_UserInterfaceInformation::typeObject(),
       INFOTEST_GETTER(userInterfaceInformation)},
      {"ZK5_TablesAndQueuesInformation", 38, 146, "zk5shtqi", ZK5_TablesAndQueuesInformation::typeObject(),
       INFOTEST_GETTER(tablesAndQueuesInformation)},
      {"ZK5_DatabaseInformation", 42, 150, "zk5shdbi", ZK5_DatabaseInformation::typeObject(),
       INFOTEST_GETTER(databaseInformation)},
      {"ZK5_CommunicationInformation", 41, 50, "zk5shcoi", ZK5_CommunicationInformation::typeObject(),
       INFOTEST_GETTER(communicationInformation)},
      {"ZK5_NodeControlInformation", 36, 82, "zk5shnci", ZK5_NodeControlInformation::typeObject(),
       INFOTEST_GETTER(nodeControlInformation)},
      {"ZK5_PoolInformation", 39, 66, "zk5shpoi", ZK5_PoolInformation::typeObject(),
       INFOTEST_GETTER(poolInformation)},
      {"ZK5_ResourceDirectoryInformation", 33, 46, "zk5shrdi", ZK5_ResourceDirectoryInformation::typeObject(),
       INFOTEST_GETTER(resourceDirectoryInformation)},
      {"ZK5_ZEBDispatcherInformation", 34, 228, "zk5shzei", ZK5_ZEBDispatcherInformation::typeObject(),
       INFOTEST_GETTER(zebDispatcherInformation)},
  };
  return all;
}

#undef INFOTEST_GETTER

// A linear search by NIB id, which works because no two rows share an id. The result refers into
// the static table and may be kept.
inline const Kind& kindOf(uint16_t nibId) {
  for (const Kind& kind : kinds()) {
    if (kind.nibId == nibId) return kind;
  }
  // An id without a row, such as 37, ends here, so a mistyped id fails the test at once instead of
  // comparing against some other kind.
  throw std::out_of_range("no kind " + std::to_string(nibId));
}

// The raise code of the work (0: none) and the events it left pending.
template <typename Work>
uint16_t raiseOf(Work&& work) {
  return excp_handle(std::forward<Work>(work));
}

// The pending internal error, as one line: "module line message raise".
inline std::string internalErrorText(uint16_t raised) {
  // Reading leaves the events pending, so a caller still has to clear them before the next case.
  const auto events = coretest::pendingEvents();
  std::string text;
  for (const coretest::PendingEvent& event : events) {
    text += event.file + " " + std::to_string(event.line) + " " + std::to_string(event.message) + " qel " +
            std::to_string(event.code) + ";";
  }
  return text + " raise " + std::to_string(raised);
}

}  // namespace infotest
