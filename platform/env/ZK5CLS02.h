// Environment services (ZK5CLS02): the shell's life as a resource of the node, its message queue and
// receive waits, name resolution, the log and the shared block allocator.
//
// Calling convention: arguments are host pointers; pointers INSIDE blocks are 4-byte far pointers
// (offset word, then selector word) converted only through ZK5FAR.h. Every service that takes an
// rds leaves its return code in cnretcd and the operating system's code in osretcd, and answers the
// same code as its 16-bit result (0 = success).
//
// More services of the library (control-block and node-information requests, tables and queues,
// the resource directory and its semaphore) join this header as they are built.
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

inline constexpr uint32_t ZK5_USERBLOCK_SIZE = 32;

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

// ---------------------------------------------------------------------------------------------
// Message types.

inline constexpr uint16_t ZK5_MSG_START = 1;
inline constexpr uint16_t ZK5_MSG_STOP = 2;
inline constexpr uint16_t ZK5_MSG_LIST_PART = 3;
inline constexpr uint16_t ZK5_MSG_RESOURCE_GONE = 6;
inline constexpr uint16_t ZK5_MSG_UI_EVENT = 285;

// ---------------------------------------------------------------------------------------------
// Return codes of this library.

inline constexpr uint16_t ZK5_ENV_OK = 0;
// The message was longer than the buffer and is cut.
inline constexpr uint16_t ZK5_ENV_RC_TRUNCATED = 58;
// Nothing arrived within the wait.
inline constexpr uint16_t ZK5_ENV_RC_TIMEOUT = 102;
// Simulated clock only: a wait without limit that nothing can end.
inline constexpr uint16_t ZK5_ENV_RC_NOTHING_CAN_COME = 103;
// Stop of a resource that is stopped.
inline constexpr uint16_t ZK5_ENV_RC_NOT_STARTED = 171;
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
// than 8 characters, an empty part, more than one dot or a blank or control character inside
// answers ZK5_ENV_RC_BAD_NAME with result18 all zero. reserved1 and reserved2 are passed as 0.
uint16_t ZK5_RESOLVE_RES(const char* name, char* result18, uint32_t reserved1, uint32_t reserved2);

// Appends one line for the 80-byte log record to the log file (ZK5_LOG_FILE, default zk5.log beside
// the node store).
uint16_t ZK5_LOG(const void* logRecord80);

// Gives back a block that a platform layer allocated with ZK5_envAllocate. Any other pointer
// (null, foreign, already freed) answers ZK5_ENV_RC_NOT_ALLOCATED and changes nothing.
uint16_t ZK5_C_FREE(void* block);
