// Environment services (ZK5CLS02): the shell's life as a resource of the node, its message queue and
// receive waits, name resolution, the log and the shared block allocator.
//
// Calling convention: arguments are host pointers; pointers INSIDE blocks are 4-byte far pointers
// (offset word, then selector word) converted only through ZK5FAR.h. Every service that takes an
// rds leaves its return code in cnretcd and the operating system's code in osretcd, and answers the
// same code as its 16-bit result (0 = success).
//
// More services of the library (tables and queues) join this header as they are built.
#pragma once

#include <cstdint>

#include "ZK5FAR.h"

// ---------------------------------------------------------------------------------------------
// Block layouts. All fields little-endian, packed, at these byte offsets.

// Resource names: "NAME.NODE", at most 8 + 1 + 8 = 17 characters, in an 18-byte zero-terminated field.
inline constexpr uint32_t ZK5_NAME_MAX = 17;
inline constexpr uint32_t ZK5_NAME_FIELD = 18;

// rds, the request descriptor: 48 bytes.
inline constexpr uint32_t ZK5_RDS_SIZE = 48;
inline constexpr uint32_t ZK5_RDS_ORIGINATOR = 0;   // far pointer to a name descriptor
inline constexpr uint32_t ZK5_RDS_DESTINATION = 4;  // far pointer to a name descriptor
inline constexpr uint32_t ZK5_RDS_ACK = 8;          // 16-bit: 1 = the sender wants an acknowledgement
inline constexpr uint32_t ZK5_RDS_TIMEOUT = 10;     // signed 32-bit receive wait in ms, negative: no limit
inline constexpr uint32_t ZK5_RDS_PRIORITY = 14;    // 16-bit
inline constexpr uint32_t ZK5_RDS_CNRETCD = 16;     // 16-bit environment return code of the last call
inline constexpr uint32_t ZK5_RDS_OSRETCD = 18;     // 16-bit operating-system return code of the last call
inline constexpr uint32_t ZK5_RDS_MSGTYPE = 22;     // 16-bit type of the message ZK5_RECEIVE delivered
inline constexpr uint32_t ZK5_RDS_USERBLOCK = 42;   // far pointer to the 32-byte user block

// Name descriptor that the rds originator and destination point at: 8 bytes.
inline constexpr uint32_t ZK5_NAMEDESC_SIZE = 8;
inline constexpr uint32_t ZK5_NAMEDESC_NAME = 4;  // far pointer to the zero-terminated name

// User block that the rds points at: 32 bytes; a message context sets these two words to 1.
inline constexpr uint32_t ZK5_USERBLOCK_SIZE = 32;
inline constexpr uint32_t ZK5_USERBLOCK_WORD14 = 14;  // 16-bit
inline constexpr uint32_t ZK5_USERBLOCK_WORD16 = 16;  // 16-bit

// Message context of the caller (names, rds, descriptors): 110 bytes.
inline constexpr uint32_t ZK5_MESSAGE_SIZE = 110;
inline constexpr uint32_t ZK5_MESSAGE_ORIGINATOR_NAME = 0;
inline constexpr uint32_t ZK5_MESSAGE_DESTINATION_NAME = 18;
inline constexpr uint32_t ZK5_MESSAGE_RDS = 36;
inline constexpr uint32_t ZK5_MESSAGE_ORIGINATOR_DESC = 94;
inline constexpr uint32_t ZK5_MESSAGE_DESTINATION_DESC = 102;

// Receive block of ZK5_RECEIVE: 20 bytes.
inline constexpr uint32_t ZK5_RECEIVE_BLOCK_SIZE = 20;
inline constexpr uint32_t ZK5_RECEIVE_LENGTH = 0;   // unsigned 32-bit length of the message buffer
inline constexpr uint32_t ZK5_RECEIVE_BUFFER = 4;   // far pointer to the message buffer
inline constexpr uint32_t ZK5_RECEIVE_SENDER = 8;   // far pointer to the 36-byte sender area (may be null)
inline constexpr uint32_t ZK5_RECEIVE_MODE = 12;    // 16-bit, callers set 1
inline constexpr uint32_t ZK5_RECEIVE_DELIVERED = 14;  // 16-bit, set by ZK5_RECEIVE: the bytes delivered into the buffer
inline constexpr uint32_t ZK5_RECEIVE_FILTER = 16;  // far pointer to the sender filter; null: any sender

// Sender area, filled for each message: 36 bytes, two zero-terminated names.
inline constexpr uint32_t ZK5_SENDER_AREA_SIZE = 36;
inline constexpr uint32_t ZK5_SENDER_ORIGINATOR = 0;
inline constexpr uint32_t ZK5_SENDER_DESTINATION = 18;

// Acknowledgement block of ZK5_START_ACK and ZK5_STOP_ACK: 12 zero bytes.
inline constexpr uint32_t ZK5_ACK_BLOCK_SIZE = 12;

// Start and stop messages that the environment sends: 16 bytes.
inline constexpr uint32_t ZK5_CONTROL_MESSAGE_SIZE = 16;
inline constexpr uint32_t ZK5_CONTROL_TYPE = 0;  // 16-bit message type again
inline constexpr uint32_t ZK5_CONTROL_ACK = 2;   // 16-bit: 1 = acknowledge with ZK5_START_ACK / ZK5_STOP_ACK

// Log record of ZK5_LOG: 80 bytes, unnamed bytes 0.
inline constexpr uint32_t ZK5_LOG_RECORD_SIZE = 80;
inline constexpr uint32_t ZK5_LOG_RC = 2;       // signed 16-bit QEL return code
inline constexpr uint32_t ZK5_LOG_TYPE = 4;     // type letter 'N', 'I', 'W' or 'E'
inline constexpr uint32_t ZK5_LOG_ORIGIN1 = 6;  // far pointers to zero-terminated origin texts
inline constexpr uint32_t ZK5_LOG_ORIGIN2 = 10;
inline constexpr uint32_t ZK5_LOG_ORIGIN3 = 14;

// Request record of ZK5_UTIL: 42 bytes, unnamed bytes 0.
inline constexpr uint32_t ZK5_UTIL_RECORD_SIZE = 42;
inline constexpr uint32_t ZK5_UTIL_TYPE = 0;            // 16-bit record type: 1..15, 90, or a NIB id
inline constexpr uint32_t ZK5_UTIL_ACTION = 2;          // 16-bit action (ZK5_UTIL_ADD_CD ...)
inline constexpr uint32_t ZK5_UTIL_LOCATION = 4;        // 16-bit ZK5_LOC_MEMORY or ZK5_LOC_DISK
inline constexpr uint32_t ZK5_UTIL_PROCESSOR_TYPE = 10; // 16-bit, the caller's processor type
inline constexpr uint32_t ZK5_UTIL_CARD_NUMBER = 12;    // 16-bit, the caller's card number
inline constexpr uint32_t ZK5_UTIL_KEY = 18;            // far pointer to the 17-character name field; null for NIB ids
inline constexpr uint32_t ZK5_UTIL_DATA = 34;           // far pointer to the record
inline constexpr uint32_t ZK5_UTIL_LENGTH = 38;         // unsigned 32-bit length of the record

// Actions of ZK5_UTIL (the code is the index). The print actions, the acknowledgements and
// UPDATE_RD are not served by this library.
inline constexpr uint16_t ZK5_UTIL_NA = 0;
inline constexpr uint16_t ZK5_UTIL_ADD_CD = 1;
inline constexpr uint16_t ZK5_UTIL_CHG_CD = 2;
inline constexpr uint16_t ZK5_UTIL_DEL_CD = 3;
inline constexpr uint16_t ZK5_UTIL_BWS_CD = 4;
inline constexpr uint16_t ZK5_UTIL_PRT_1CB = 5;
inline constexpr uint16_t ZK5_UTIL_PRT_ACB = 6;
inline constexpr uint16_t ZK5_UTIL_PRT_1NS = 7;
inline constexpr uint16_t ZK5_UTIL_PRT_ANS = 8;
inline constexpr uint16_t ZK5_UTIL_PRT_1RD = 9;
inline constexpr uint16_t ZK5_UTIL_PRT_ARD = 10;
inline constexpr uint16_t ZK5_UTIL_PRT_1SU = 11;
inline constexpr uint16_t ZK5_UTIL_PRT_ASU = 12;
inline constexpr uint16_t ZK5_UTIL_PRT_1SY = 13;
inline constexpr uint16_t ZK5_UTIL_PRT_ASY = 14;
inline constexpr uint16_t ZK5_UTIL_PRT_SKEY = 15;
inline constexpr uint16_t ZK5_UTIL_PRT_SINT = 16;
inline constexpr uint16_t ZK5_UTIL_PRT_SSHT = 17;
inline constexpr uint16_t ZK5_UTIL_PRT_SNOD = 18;
inline constexpr uint16_t ZK5_UTIL_READ_LOCK = 19;
inline constexpr uint16_t ZK5_UTIL_REL_LOCK = 20;
inline constexpr uint16_t ZK5_UTIL_READ_NXT = 21;
inline constexpr uint16_t ZK5_UTIL_WRITE = 22;
inline constexpr uint16_t ZK5_UTIL_HALT_ACK = 23;
inline constexpr uint16_t ZK5_UTIL_START_ACK = 24;
inline constexpr uint16_t ZK5_UTIL_STOP_ACK = 25;
inline constexpr uint16_t ZK5_UTIL_UPDATE_RD = 26;

// Locations: MEMORY holds run-time and header records, DISK stored definitions.
inline constexpr uint16_t ZK5_LOC_NA = 0;
inline constexpr uint16_t ZK5_LOC_MEMORY = 1;
inline constexpr uint16_t ZK5_LOC_DISK = 2;

// Record types: control-block types 1 to 15 (8 has no records), the header record, and the twelve
// node-information kinds by NIB id (32 to 36, 38 to 44).
inline constexpr uint16_t ZK5_TYPE_HEADER = 90;

// Header record (type 90, MEMORY only): 60 bytes, one per resource the node has loaded.
inline constexpr uint32_t ZK5_HEADER_SIZE = 60;
inline constexpr uint32_t ZK5_HEADER_TYPE = 0;            // 16-bit resource type code
inline constexpr uint32_t ZK5_HEADER_STATE = 2;           // 32-bit state word, bits below
inline constexpr uint32_t ZK5_HEADER_NAME = 12;           // 17 characters, blank padded: the key
inline constexpr uint32_t ZK5_HEADER_CARD = 46;           // 16-bit card number
inline constexpr uint32_t ZK5_HEADER_PROCESSOR_TYPE = 48; // 16-bit processor type
inline constexpr uint32_t ZK5_STATE_ACTIVE = 0x1;         // running
inline constexpr uint32_t ZK5_STATE_STOPPED = 0x2;        // stopped or halted after running
inline constexpr uint32_t ZK5_STATE_PAUSED = 0x4;         // paused; a start resumes it
inline constexpr uint32_t ZK5_STATE_ENDING = 0x8;         // a stop was asked and has not completed

// The resource directory's segment (ZK5_GETDSEG): 168 bytes, unnamed bytes 0.
inline constexpr uint32_t ZK5_DSEG_SEMAPHORE = 158;  // 32-bit semaphore word: 0 free, 1 held
inline constexpr uint32_t ZK5_DSEG_DIRECTORY = 164;  // far pointer to the directory header; null: no directory

// Directory header: 10 bytes.
inline constexpr uint32_t ZK5_DIR_HEADER_SIZE = 10;
inline constexpr uint32_t ZK5_DIR_HEADER_READERS = 0;  // 16-bit number of attached readers
inline constexpr uint32_t ZK5_DIR_HEADER_CHAIN_A = 2;  // far pointer to the first block of chain A
inline constexpr uint32_t ZK5_DIR_HEADER_CHAIN_B = 6;  // far pointer to the first block of chain B

// Directory block: a count, the next block (null at the end) and count entries of 40 bytes.
inline constexpr uint32_t ZK5_DIR_BLOCK_COUNT = 0;    // 16-bit
inline constexpr uint32_t ZK5_DIR_BLOCK_NEXT = 2;     // far pointer
inline constexpr uint32_t ZK5_DIR_BLOCK_ENTRIES = 6;
inline constexpr uint32_t ZK5_DIR_ENTRY_SIZE = 40;
inline constexpr uint32_t ZK5_DIR_NAME_WIDTH = 8;
inline constexpr uint32_t ZK5_DIR_ENTRY_NAME = 0;    // 8 characters, blank padded
inline constexpr uint32_t ZK5_DIR_ENTRY_KEY = 8;     // 8 characters, blank padded
inline constexpr uint32_t ZK5_DIR_ENTRY_VALUE = 16;  // 8 bytes of value; on chain A card and state
inline constexpr uint32_t ZK5_DIR_ENTRY_VALUE_SIZE = 8;
inline constexpr uint32_t ZK5_DIR_ENTRY_CARD = 16;   // 16-bit, chain A: the card of the node
inline constexpr uint32_t ZK5_DIR_ENTRY_STATE = 18;  // 16-bit, chain A: the state the node reports

// ---------------------------------------------------------------------------------------------
// Message types.

inline constexpr uint16_t ZK5_MSG_START = 1;
inline constexpr uint16_t ZK5_MSG_STOP = 2;
inline constexpr uint16_t ZK5_MSG_LIST_PART = 3;
inline constexpr uint16_t ZK5_MSG_RESOURCE_GONE = 6;
// A notice that a receiver takes without acting on it.
inline constexpr uint16_t ZK5_MSG_IGNORED = 250;
inline constexpr uint16_t ZK5_MSG_UI_EVENT = 285;

// ---------------------------------------------------------------------------------------------
// Return codes of this library. When each record and lifecycle code is answered: the table at the
// top of ZK5ENVREC.cpp.

inline constexpr uint16_t ZK5_ENV_OK = 0;
// The message was longer than the buffer and is cut.
inline constexpr uint16_t ZK5_ENV_RC_TRUNCATED = 58;
// Nothing arrived within the wait.
inline constexpr uint16_t ZK5_ENV_RC_TIMEOUT = 102;
// Simulated clock only: a wait without limit that nothing can end.
inline constexpr uint16_t ZK5_ENV_RC_NOTHING_CAN_COME = 103;
// The addressed card task does not exist: the node has no such card.
inline constexpr uint16_t ZK5_ENV_RC_NO_CARD = 154;
// Stop, halt or pause of a resource that is not running (also the shell's own stop when stopped).
inline constexpr uint16_t ZK5_ENV_RC_NOT_STARTED = 171;
// Stop, halt or pause of a resource that is ending already.
inline constexpr uint16_t ZK5_ENV_RC_ENDING = 172;
// READ_NXT on DISK: no stored definition follows the key.
inline constexpr uint16_t ZK5_ENV_RC_NO_NEXT_STORED = 911;
// No stored definition of that key (DISK).
inline constexpr uint16_t ZK5_ENV_RC_NO_STORED_RECORD = 925;
// The stored definition is locked by another process.
inline constexpr uint16_t ZK5_ENV_RC_LOCKED_ELSEWHERE = 946;
// The stored definition is not locked by the calling process.
inline constexpr uint16_t ZK5_ENV_RC_NOT_LOCKED = 951;
// READ_NXT on MEMORY: no record follows the key.
inline constexpr uint16_t ZK5_ENV_RC_NO_NEXT_RUNTIME = 1615;
// The run-time record of a resource that is ending cannot be read at present.
inline constexpr uint16_t ZK5_ENV_RC_RUNTIME_UNAVAILABLE = 1628;
// No record of that key in memory (MEMORY); a lifecycle request for a resource not loaded.
inline constexpr uint16_t ZK5_ENV_RC_NO_RUNTIME_RECORD = 1636;
// The run-time record takes no change in its present state (a node-information record: the
// change would leave it byte for byte as it is).
inline constexpr uint16_t ZK5_ENV_RC_RUNTIME_FIXED = 1687;
// ADD_CD of a record that exists.
inline constexpr uint16_t ZK5_ENV_RC_RECORD_EXISTS = 1695;
// READ_LOCK of a stored definition that does not exist.
inline constexpr uint16_t ZK5_ENV_RC_NOTHING_TO_LOCK = 1723;
// REL_LOCK of a node-information record that no process holds locked.
inline constexpr uint16_t ZK5_ENV_RC_LOCK_RELEASED = 1740;
// A block, or a pointer in it, is null or names nothing.
inline constexpr uint16_t ZK5_ENV_RC_BAD_BLOCK = 1001;
// The rds originator is not the registered resource.
inline constexpr uint16_t ZK5_ENV_RC_NOT_REGISTERED = 1002;
// ZK5_INIT while a resource is registered.
inline constexpr uint16_t ZK5_ENV_RC_REGISTERED = 1003;
// The resource's state does not allow the call.
inline constexpr uint16_t ZK5_ENV_RC_WRONG_STATE = 1004;
// The node store cannot be opened; osretcd holds the errno or the store's code.
inline constexpr uint16_t ZK5_ENV_RC_STORE = 1005;
// The log file cannot be written.
inline constexpr uint16_t ZK5_ENV_RC_LOG = 1006;
// ZK5_C_FREE of a block that this library did not hand out.
inline constexpr uint16_t ZK5_ENV_RC_NOT_ALLOCATED = 1007;
// A text that is no resource name.
inline constexpr uint16_t ZK5_ENV_RC_BAD_NAME = 1008;
// A request that names no record the node can have: an unknown type, action or location, type 8,
// a header record on DISK, a lock or write action on MEMORY, READ_NXT of a node-information record.
inline constexpr uint16_t ZK5_ENV_RC_BAD_REQUEST = 1009;
// The length in the request is not the record length of the type at that location.
inline constexpr uint16_t ZK5_ENV_RC_BAD_LENGTH = 1010;
// The destination's node is not in the node store.
inline constexpr uint16_t ZK5_ENV_RC_UNKNOWN_NODE = 1011;
// The destination is no control-block server ("ZK5CBR00" or a card task "ZK5CBT0c").
inline constexpr uint16_t ZK5_ENV_RC_NO_SERVER = 1012;

// Tables and queues (ZK5ENVTQS.cpp): the node has no table or queue resource of that name.
inline constexpr uint16_t ZK5_ENV_RC_NO_TQ_RESOURCE = 402;
// The resource has no store; also a restore without store.
inline constexpr uint16_t ZK5_ENV_RC_NO_STORE = 1523;
inline constexpr uint16_t ZK5_ENV_RC_NO_ARCHIVE_THERE = 1533;
// Query while the store's contents are archived: the description is given all the same.
inline constexpr uint16_t ZK5_ENV_RC_ARCHIVED = 1540;
inline constexpr uint16_t ZK5_ENV_RC_ARCHIVE_EXISTS = 1547;
inline constexpr uint16_t ZK5_ENV_RC_NO_ARCHIVE = 1548;
// Reorganise of an empty store, restore without archive.
inline constexpr uint16_t ZK5_ENV_RC_NOTHING_TO_DO = 1549;
inline constexpr uint16_t ZK5_ENV_RC_STORE_EMPTY = 1550;

// ---------------------------------------------------------------------------------------------
// Services.

// Registers the resource that the rds originator names (the shell: "ZK5SHELL.ZK5NODE"), opens the
// node store and turns SIGTERM and SIGINT into stop messages. A store that cannot be opened answers
// ZK5_ENV_RC_STORE and writes one line naming the file to standard error.
uint16_t ZK5_INIT(void* rds);

// Initialises the registered resource; the environment then sends it a start message (type 1,
// acknowledgement word 1) from the node's supervisor, as a node starts its resources.
uint16_t ZK5_INITIALIZE_RES(void* rds);

// Life of the resource that the rds originator names: started (after its initialisation, or again
// after a stop), stopped (from any state but stopped: ZK5_ENV_RC_NOT_STARTED), purged (only when
// stopped; the registration ends). Calls out of order answer ZK5_ENV_RC_WRONG_STATE.
uint16_t ZK5_START_RES(void* rds);
uint16_t ZK5_STOP_RES(void* rds);
uint16_t ZK5_PURGE_RES(void* rds);

// Acknowledgement of a start or stop message: originator = the receiving resource, destination = the
// sender of the message; ackBlock12 is 12 zero bytes.
uint16_t ZK5_START_ACK(void* rds, const void* ackBlock12);
uint16_t ZK5_STOP_ACK(void* rds, const void* ackBlock12);

// Takes the first queued message whose originator matches the receive block's filter (compared in
// resolved form), leaving every other message queued in its order. Waits up to the rds timeout
// (negative: without limit). Fills the message type in the rds, the buffer (cut to the buffer length:
// answer 58) and the sender area. Answers 102 when nothing came within the wait; the message stays
// queued when the call fails. Waiting is described with ZK5_envSetIdleHook (ZK5ENVPOST.h).
uint16_t ZK5_RECEIVE(void* rds, void* receiveBlock);

// Resolves a resource name of the node to its "NAME.NODE" form in result18 (zero-terminated):
// a name without node, or with the local node's alias ZK5NODE, gets the node's name; a name with
// another node keeps it. Surrounding blanks are ignored. A name that is empty, has a part longer
// than 8 characters, an empty part, more than one dot, a blank or control character, or a wildcard
// ('*', '?') inside answers ZK5_ENV_RC_BAD_NAME with result18 all zero. reserved1 and reserved2 are passed as 0.
uint16_t ZK5_RESOLVE_RES(const char* name, char* result18, uint32_t reserved1, uint32_t reserved2);

// Control-block and node-information request on the record store of the node that the rds
// destination names: "ZK5CBR00.node" (the node's control-block resource) or "ZK5CBT0c.node" (the
// task of card c, 0-9 and A-F, which exists for each card of the node and serves the same records).
// Records are keyed by node, type, key (the name field; none for NIB ids) and location. A key is
// resolved for the node the destination names: "NAME", and "NAME.<t>" for each of that node's four
// node texts t (its own name, "ZK5NODE", and its aliases for processor types 1 and 2 in its stored
// configuration, NIB 32 at 138 and 146), are one key, "NAME.<own name>"; another node part stays as
// given. Stored definitions and run-time records are kept byte for byte as written; a header
// record (90) is stored with its key in its name field. The length
// must be the type's record length at the location (ZK5_envRecordLength). Stored definitions are
// locked by process: READ_LOCK takes the lock (again, for its holder), WRITE needs it, CHG_CD and
// DEL_CD are refused only while another process holds it, BWS_CD ignores locks; the lock of a process
// that has ended is released by the next request that meets it. READ_NXT gives the record of the
// type that follows the key in ascending key order (a blank key gives the first) as stored, name
// field included (a key field outside the record gets a copy of its name field). Every change is one transaction of the store. Codes: ZK5ENVREC.cpp.
uint16_t ZK5_UTIL(void* rds, void* requestRecord42);

// A unit of record requests: what the requests of this process change between ZK5_UNIT_BEGIN and
// ZK5_UNIT_END is one commit of the store, made by ZK5_UNIT_END with commit 1; with 0 (or when the
// process ends first) none of it is kept. A request inside that is refused still changes nothing,
// and the unit goes on. The unit holds the store's write lock: other processes' changes wait for
// its end. 1004: ZK5_UNIT_BEGIN while a unit is open (units do not nest), ZK5_UNIT_END without
// one; 1005 when the store cannot be opened or fails: at ZK5_UNIT_END (a full disk, for one) the
// unit is over and nothing of it kept; inside the unit, once the store has lost its transaction,
// every request answers 1005 until the unit ends.
uint16_t ZK5_UNIT_BEGIN();
uint16_t ZK5_UNIT_END(uint16_t commit);

// The local node's run-time node-information record of the NIB id, in a segment of this library
// that stays valid for the process and is refreshed by each call: 0 and *segment set; 1009 for an
// unknown NIB id, 1636 when the node has no such record, 1001 for a null segment pointer.
uint16_t ZK5_LOCNIB_SEG(uint16_t nibId, ZK5_FAR* segment);

// Host extension, for a start of the shell that ends because a node-information record of its own
// node cannot be read: when the store lacks the local node's record of the NIB id at a location, or
// holds it with a length other than the record length, writes one line on standard error that
// names the node store and the record ("node store FILE: the configuration of node DEMO01 (node
// information 32) has no stored record"; `what` names the kind). Answers 1 when it wrote the
// line, 0 when both records are there at their length (or the store cannot be opened).
uint16_t ZK5_envReportNodeInformation(uint16_t nibId, const char* what);

// Lifecycle requests for the environment resource that the rds destination names ("NAME.NODE"),
// changing the state word of its header record. Start: a stopped, halted, paused or never started
// resource becomes active (1004 when it is active or ending). Stop and halt: an active or paused
// resource becomes stopped. Pause: an active resource becomes paused (1004 when paused). Stop,
// halt and pause of a resource that is not running answer 171, of one that is ending 172; start of
// a resource that has no header record answers 1636. requestBlock12: 12 zero bytes.
uint16_t ZK5_START_REQ(void* rds, const void* requestBlock12);
uint16_t ZK5_STOP_REQ(void* rds, const void* requestBlock12);
uint16_t ZK5_HALT_RES(void* rds);
uint16_t ZK5_PAUSE_RES(void* rds);

// Appends one line for the 80-byte log record to the log file (ZK5_LOG_FILE, default zk5.log beside
// the node store).
uint16_t ZK5_LOG(const void* logRecord80);

// Gives back a block that a platform layer allocated with ZK5_envAllocate. Any other pointer
// (null, foreign, already freed) answers ZK5_ENV_RC_NOT_ALLOCATED and changes nothing.
uint16_t ZK5_C_FREE(void* block);

// Tables and queues: each table (type 5) or queue (type 6) resource of a node may have a store,
// kept by node and resolved resource name: its description, a count of entries, the count its
// archive holds (or no archive), the archive locations and an online-maintenance interval. Codes:
// the table at the top of ZK5ENVTQS.cpp.
inline constexpr uint32_t ZK5_TQ_FUNCTION = 0;          // type part: the function, one byte
inline constexpr uint32_t ZK5_TQ_NAME = 1;              // type part: the resource name, 17 characters
inline constexpr uint32_t ZK5_TQ_DESCRIPTION = 18;      // type part: the store's description from here
inline constexpr uint32_t ZK5_TABLE_PART_SIZE = 354;    // type part of a table
inline constexpr uint32_t ZK5_QUEUE_PART_SIZE = 146;    // type part of a queue
inline constexpr uint32_t ZK5_TQ_MAINT_PART_SIZE = 50;  // online-maintenance part
inline constexpr uint32_t ZK5_TQ_MAINT_FUNCTION = 0;    // 16-bit, 6
inline constexpr uint32_t ZK5_TQ_MAINT_ENTRIES = 2;     // 16-bit, answered
inline constexpr uint32_t ZK5_TQ_MAINT_INTERVAL = 4;    // 16-bit, answered; 0xFFFF: none
inline constexpr uint32_t ZK5_TQ_RES_BLOCK_SIZE = 130;  // resource-maintenance block
inline constexpr uint32_t ZK5_TQ_RES_NAME = 0;          // 18 bytes
inline constexpr uint32_t ZK5_TQ_RES_TEXT = 18;         // 32 bytes: the archive location
inline constexpr uint32_t ZK5_TQ_RES_TEXT_SIZE = 32;
inline constexpr uint32_t ZK5_TQ_RES_FUNCTION = 50;     // 16-bit

// Initialisation services, to "ZK5SURA0.node" only: function (type part byte 0) 1 create the store
// with the description, 2 alter its description (tables only), 3 delete it with its entries and
// archive, 4 query the description into the type part.
uint16_t ZK5_TABLE_INIT(void* rds, void* typePart354);
uint16_t ZK5_QUEUE_INIT(void* rds, void* typePart146);
// Online maintenance, to the resource's own name: function 6 answers entries and interval.
uint16_t ZK5_TQ_ONL_MAINT(void* rds, void* maintenancePart50);
// Resource maintenance, to the resource's own name: 1 archive at the text's location, 2 drop that
// archive, 3 and 4 reorganise with it, 5 empty the store, 6 restore the archive and drop it.
uint16_t ZK5_TQ_RES_MAINT(void* rds, void* block130);
// The resource directory of the local node, in a segment of this library that stays valid for the
// process: 0 and *base set. Chain A has one entry per directory line of the node description
// (name; key = the node the resource lives on; card; state), chain B one per chain-A entry (name and
// key both its name); blocks of 16 entries, ascending as ZK5_NCMP orders the names. The directory
// is built from the store only while its reader count is 0. 1001 for a null argument, 1005 when the
// store fails.
uint16_t ZK5_GETDSEG(ZK5_FAR* base);

// The directory semaphore, by the address of the segment's semaphore word: 0; 1001 for any other
// address; 1004 for a request while it is held (the process has one thread: the wait would never
// end) or a release while it is free. The wait (ms, -1 without limit) has nothing to wait for.
uint16_t ZK5_REQ_SEM(void* semaphore, int32_t wait);
uint16_t ZK5_REL_SEM(void* semaphore);

// Control-block lists (ZK5_UTIL2) and their reply parts.
#include "ZK5ENVLST.h"
