/*
 * Moves header fields between a resource and the controls of its window. Loading lets the base
 * class load first and then fills the controls; saving writes four fields back to the resource and
 * runs the base class's save last, when the header already holds the edited values. The five
 * address fields are shown but not read back.
 */
#include "ZK5SHBRL.hpp"

#include <cstdlib>

#include "ZK5SHRES.hpp"

ZK5_RSBADBRLBuildingBlock::~ZK5_RSBADBRLBuildingBlock() = default;

ZK5_String ZK5_RSBADBRLBuildingBlock::className() const { return ZK5_String("ZK5_RSBADBRLBuildingBlock"); }

ZK5_ReturnCode ZK5_RSBADBRLBuildingBlock::validateWindow() { return ZK5_QELResourceRuntimeWindow::validateWindow(); }

void ZK5_RSBADBRLBuildingBlock::loadWindow() {
  ZK5_QELResourceRuntimeWindow::loadWindow();
  ZK5_QELResource* shown = resource();
  if (shown == nullptr) return;
  setControlValue(shown->headerWord36(), kWord36, 0);
  setControlValue(shown->headerWord58(), kWord58, 0);
  setControlState(static_cast<uint32_t>(shown->headerValue10()), kValue10, 0);
  setControlState(static_cast<uint32_t>(shown->headerCounter6()), kCounter6, 0);
  const int32_t addresses[5] = {shown->headerCounter32(), shown->headerCounter38(), shown->headerCounter42(),
                                shown->headerCounter50(), shown->headerCounter54()};
  for (int i = 0; i < 5; ++i) setControlTextChars(kAddresses[i], static_cast<uint32_t>(addresses[i]));
}

uint32_t ZK5_RSBADBRLBuildingBlock::read32(uint16_t controlId) {
  ZK5_String text;
  getControlText(text, controlId, 0);
  // The wide signed parse accepts both spellings of a 32-bit value: "-1" and "4294967295" both
  // return 0xFFFFFFFF. Text that does not start with a number gives 0.
  const long long value = std::strtoll(static_cast<const char*>(text), nullptr, 10);
  return static_cast<uint32_t>(static_cast<unsigned long long>(value));
}

void ZK5_RSBADBRLBuildingBlock::saveWindow() {
  ZK5_QELResource* edited = resource();
  if (edited != nullptr) {
    uint16_t word = 0;
    getControlState(word, kWord36, 0);
    edited->setHeaderWord36(word);
    getControlState(word, kWord58, 0);
    edited->setHeaderWord58(word);
    const uint32_t value10 = read32(kValue10);
    // Keeps the low 16 bits as a signed value, so 65535 is stored as -1.
    edited->setHeaderValue10(static_cast<int16_t>(static_cast<uint16_t>(value10 & 0xFFFFu)));
    edited->setHeaderCounter6(static_cast<int32_t>(read32(kCounter6)));
  }
  ZK5_QELResourceRuntimeWindow::saveWindow();
}
