// Control-block lists (ZK5_UTIL2): the environment's answer to "which resources does this node
// have". One request names the control-block types wanted; the service answers at once and then
// sends the node's control blocks of those types as numbered reply parts (message type 3) from the
// control-block resource to the requester, in ascending name order, the last part marked as such.
// The records go into the blocks as stored (names: ZK5ENVNAM.h).
//
// Calling convention as in ZK5CLS02.h: host pointers as arguments, 4-byte far pointers inside
// blocks, little-endian fields at the offsets below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZK5FAR.h"

// ---------------------------------------------------------------------------------------------
// Request record of ZK5_UTIL2: 82 bytes, unnamed bytes 0.
inline constexpr uint32_t ZK5_UTIL2_RECORD_SIZE = 82;
inline constexpr uint32_t ZK5_UTIL2_ACTION = 2;           // 16-bit, ZK5_LIST_ACTION
inline constexpr uint32_t ZK5_UTIL2_LOCATION = 4;         // 16-bit, ZK5_LIST_LOCATION
inline constexpr uint32_t ZK5_UTIL2_PROCESSOR_TYPE = 10;  // 16-bit, the caller's processor type
inline constexpr uint32_t ZK5_UTIL2_CARD_NUMBER = 12;     // 16-bit, the caller's card number
inline constexpr uint32_t ZK5_UTIL2_FILE = 14;            // far pointer to the file name ZK5_LIST_FILE
inline constexpr uint32_t ZK5_UTIL2_MESSAGE = 18;         // far pointer, 0 on the call; a message text may come back
inline constexpr uint32_t ZK5_UTIL2_REPLY_AREA = 34;      // far pointer to the caller's reply area
inline constexpr uint32_t ZK5_UTIL2_REPLY_LENGTH = 38;    // unsigned 32-bit length of the reply area
inline constexpr uint32_t ZK5_UTIL2_TYPE_MASK = 42;       // unsigned 32-bit, bit (t - 1) for type t
inline constexpr uint32_t ZK5_UTIL2_WORD54 = 54;          // 16-bit, 2
inline constexpr uint32_t ZK5_UTIL2_WORD56 = 56;          // 16-bit, 20
inline constexpr uint32_t ZK5_UTIL2_REQUEST = 58;         // far pointer the parts carry back at ZK5_PART_REQUEST
inline constexpr uint32_t ZK5_UTIL2_LIST_NAME = 62;       // 20 bytes, zero-terminated ZK5_LIST_NAME
inline constexpr uint32_t ZK5_UTIL2_LIST_NAME_SIZE = 20;

inline constexpr uint16_t ZK5_LIST_ACTION = 27;
inline constexpr uint16_t ZK5_LIST_LOCATION = 4;
inline constexpr const char* ZK5_LIST_NAME = "ZK5CBLST";
inline constexpr const char* ZK5_LIST_FILE = "zk5cbf01.cfs";

// Reply part: the data of one type-3 message.
inline constexpr uint32_t ZK5_PART_REQUEST = 26;   // far pointer, the request record's ZK5_UTIL2_REQUEST
inline constexpr uint32_t ZK5_PART_SEQUENCE = 30;  // unsigned 16-bit, counted from 1
inline constexpr uint32_t ZK5_PART_MORE = 32;      // 16-bit: non-zero while further parts follow
inline constexpr uint32_t ZK5_PART_COUNT = 34;     // unsigned 16-bit number of control blocks
inline constexpr uint32_t ZK5_PART_BLOCKS = 58;    // the control blocks, one after the other
// The largest part, the shell's message buffer.
inline constexpr uint32_t ZK5_PART_MAX = 0xEFFF;

// Control block: a 94-byte header, then the type's stored definition and run-time record (their
// lengths: ZK5_envRecordLength). A record the node does not hold is sent as zero bytes.
inline constexpr uint32_t ZK5_CB_HEADER_SIZE = 94;
inline constexpr uint32_t ZK5_CB_TYPE = 0;             // 16-bit control-block type
inline constexpr uint32_t ZK5_CB_STATE = 2;            // 32-bit state word (the header record's)
inline constexpr uint32_t ZK5_CB_NAME = 12;            // 17 characters, blank padded
inline constexpr uint32_t ZK5_CB_CARD = 46;            // 16-bit card number
inline constexpr uint32_t ZK5_CB_PROCESSOR_TYPE = 48;  // 16-bit processor type
// The first 60 bytes of the header are those of the resource's header record (its name the resolved
// one), when it has one. A resource without header record has an all-zero header: the shell takes
// type and name from the stored definition then, whose first word carries the type in the block
// (written into the block when the record leaves it 0). Blocks are in ascending order of the name
// the shell builds: the header's under the node-part rule of its processor type, else the stored
// definition's (else the run-time record's) name as written.

// Asks the control-block resource that the rds destination names ("ZK5CBR00.node" or a card task
// "ZK5CBT0c.node") for the node's control blocks of the masked types (type 8 never has one): every
// resource of such a type with a stored definition, a run-time record or a header record. Answers
// 0 and then posts the parts, from the destination's resolved name to the rds originator: blocks
// in ascending order of their 17-character names (unsigned bytes), as many per part as fit the
// reply area's length (at most ZK5_PART_MAX), numbered from 1; there is always a last part, also
// for an empty list. The reply area itself is not written.
//
//  code  when
//  ----  ------------------------------------------------------------------------------------
//  1001  null rds or record, null file name, reply area or request pointer
//  1005  the node store cannot be opened; osretcd holds the errno or the store's code
//  1009  the action, location, list name or file name is not that of a control-block list
//  1010  the reply area cannot hold one part with the largest block of a masked type
//  1011  the destination's node is not in the store
//  1012  the destination is no control-block server
//   154  the destination is the task of a card the node lacks
uint16_t ZK5_UTIL2(void* rds, void* record82);

// ---------------------------------------------------------------------------------------------
// For tests: held parts and refusals. ZK5_envInjectFault("ZK5_UTIL2", ...) works as for every
// service; the journal names each call "ZK5_UTIL2".

struct ZK5_EnvListPart {
  std::string originator;   // the control-block resource that answers
  std::string destination;  // the requester
  std::vector<unsigned char> data;
};

// While holding, ZK5_UTIL2 keeps the parts of its replies instead of posting them; a test takes
// them and posts them in any order, changed, cut short, twice or not at all.
void ZK5_envListHoldParts(bool hold);
// The parts held so far, in the order they would have been posted; they are no longer held.
std::vector<ZK5_EnvListPart> ZK5_envListTakeHeldParts();
// Posts a part as a type-3 message; only its first `length` bytes when that is shorter.
uint16_t ZK5_envListPostPart(const ZK5_EnvListPart& part, uint32_t length = 0xFFFFFFFFu);
// The nth list request from now (1: the next one) answers rc with osrc and sends nothing; a message
// text, when given, comes back through the record's message pointer (valid until the next call).
void ZK5_envListRefuse(uint32_t nth, uint16_t rc, uint16_t osrc = 0, const char* messageText = nullptr);
// Parts of at most this many bytes (0: as the reply area allows), so that a small node gives
// several parts; a limit below one part with the largest block is refused as that reply area is.
void ZK5_envListSetPartLimit(uint32_t bytes);
// List requests served since the last reset (refused ones included).
uint32_t ZK5_envListRequestCount();
// Parts posted at once again, nothing held or refused, no part limit, the count at 0.
void ZK5_envListReset();
