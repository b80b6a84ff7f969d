// The device layer's side doors, for tests: the services as the layer saw them, faults and garbage
// to provoke, the behaviour of a simulated device, the wait for an answer, reset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZK5DMCLS.h"

struct ZK5_DmCall {
  uint16_t service = 0;     // the service code, or ZK5_DM_CONNECT ...
  std::string destination;  // the rds destination as given
  std::string key;          // the key fields the service took ("name=LOGDEV1 kind=12" ...)
  std::string texts;        // the further texts it took
  uint16_t rc = 0;          // the answer
  std::vector<uint8_t> record;  // an add's definition as taken from its "req", text slots zero
};

// The latest calls, oldest first (the last 10000).
std::vector<ZK5_DmCall> ZK5_dmJournal();
void ZK5_dmClearJournal();

// Called with every call's blocks as the caller built them, before the layer takes anything from
// them (service as in the journal); an empty observer ends it.
using ZK5_DmObserver = std::function<void(uint16_t service, const void* rds, const void* header, const void* reply)>;
void ZK5_dmObserve(ZK5_DmObserver observer);

// The next `count` calls of the service answer rc with osrc and do nothing else; count 0 removes it.
void ZK5_dmInjectFault(uint16_t service, uint16_t rc, uint16_t osrc, uint32_t count);
// The next `count` calls of a browse or a definition read answer garbage: a browse fills its whole
// area without a zero and answers 2060 (no new name); a read fills every text buffer to its full
// length without a zero and answers 0.
void ZK5_dmInjectGarbage(uint16_t service, uint32_t count);
// The next browse (one per call, in the order given) answers this text as its whole list and 0,
// whatever the layer holds: a reply the layer itself would never build.
void ZK5_dmInjectBrowseReply(const char* text);

// Behaviour of every device of that name on the local node: "answers", "late MS", "silent" or
// "garbage". Answers 0, 2022 when there is none, 2001 for a behaviour the layer does not know.
uint16_t ZK5_dmSetBehaviour(const char* device, const char* behaviour);

// How long the layer waits for a device's answer (clock-layer milliseconds; default 5000).
void ZK5_dmSetWait(int64_t milliseconds);
int64_t ZK5_dmWait();

// Back to a fresh process: no journal, faults, garbage or observer, default wait, no remembered deletes.
void ZK5_dmReset();
