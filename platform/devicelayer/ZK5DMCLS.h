// Device-layer services (ZK5DMCLS): the node's data managers with the definitions of their
// connections, devices and variables, connections that connect, simulated devices that run commands
// and keep live values. Everything lives in the node store, so every shell of the node sees one
// device layer.
//
// Calling convention as in the environment (ZK5CLS02.h): arguments are host pointers, pointers
// inside blocks are 4-byte far pointers. Each service leaves its code in the rds (cnretcd at 16,
// osretcd at 18) and answers it. The rds destination (a name descriptor, as for the environment)
// names the data manager ("ZK5DMR00", "ZK5DMR1c" for card c, with or without one of the local
// node's node texts) or a connection of the node. When each code is answered: the table at the top
// of ZK5DMCLS.cpp.
#pragma once

#include <cstdint>

#include "ZK5CLS02.h"
#include "ZK5FAR.h"

// ---------------------------------------------------------------------------------------------
// Services of _issue_svc.

inline constexpr uint16_t ZK5_DM_SVC_ADD_CONNECTION = 0x02;   // header: connection "req" (52 bytes)
inline constexpr uint16_t ZK5_DM_SVC_DOWNLOAD = 0x03;         // device: load a program image
inline constexpr uint16_t ZK5_DM_SVC_UPLOAD = 0x04;           // device: store its program as an image
inline constexpr uint16_t ZK5_DM_SVC_COMPARE = 0x05;          // device: program against an image
inline constexpr uint16_t ZK5_DM_SVC_START = 0x07;            // device: status 1
inline constexpr uint16_t ZK5_DM_SVC_STOP = 0x08;             // device: status 0
inline constexpr uint16_t ZK5_DM_SVC_STATUS = 0x09;           // device: status and status text
inline constexpr uint16_t ZK5_DM_SVC_LOAD_FILE = 0x0E;        // definition file into the data manager
inline constexpr uint16_t ZK5_DM_SVC_SAVE_FILE = 0x0F;        // the data manager's definitions into a file
inline constexpr uint16_t ZK5_DM_SVC_BROWSE = 0x10;           // names of a kind
inline constexpr uint16_t ZK5_DM_SVC_ADD_VARIABLE = 0x11;     // header: variable "req" (52 bytes)
inline constexpr uint16_t ZK5_DM_SVC_DELETE_VARIABLE = 0x13;  // header: name header
inline constexpr uint16_t ZK5_DM_SVC_READ_VARIABLE = 0x14;    // header: service header, reply: 46 bytes
inline constexpr uint16_t ZK5_DM_SVC_READ_VALUE = 0x15;       // a variable's live value
inline constexpr uint16_t ZK5_DM_SVC_WRITE_VALUE = 0x16;      // a variable's live value
inline constexpr uint16_t ZK5_DM_SVC_ADD_DEVICE = 0x2D;       // header: device "req" (48 bytes)
inline constexpr uint16_t ZK5_DM_SVC_DELETE_CONNECTION = 0x35;
inline constexpr uint16_t ZK5_DM_SVC_READ_CONNECTION = 0x36;  // reply: 44 bytes
inline constexpr uint16_t ZK5_DM_SVC_DELETE_DEVICE = 0x37;
inline constexpr uint16_t ZK5_DM_SVC_READ_DEVICE = 0x38;      // reply: 40 bytes
inline constexpr uint16_t ZK5_DM_SVC_VALUE_LENGTH = 0x45;     // size of a variable's value

// The other entry points, as the journal and fault injection name them (ZK5DMPOST.h).
inline constexpr uint16_t ZK5_DM_CONNECT = 0x1001;
inline constexpr uint16_t ZK5_DM_DISCONNECT = 0x1002;
inline constexpr uint16_t ZK5_DM_DIRECT_COPY = 0x1003;

// ---------------------------------------------------------------------------------------------
// Blocks (offsets in bytes, little-endian, packed).

// Name record (8 bytes): 32-bit 0, far pointer to the name. Name header (8 bytes): far pointer to
// an empty text, far pointer to a name record.
inline constexpr uint32_t ZK5_DM_NAME_RECORD_SIZE = 8;
inline constexpr uint32_t ZK5_DM_NAME_RECORD_RESERVED = 0;
inline constexpr uint32_t ZK5_DM_NAME_RECORD_NAME = 4;
inline constexpr uint32_t ZK5_DM_NAME_HEADER_SIZE = 8;
inline constexpr uint32_t ZK5_DM_NAME_HEADER_TEXT = 0;
inline constexpr uint32_t ZK5_DM_NAME_HEADER_RECORD = 4;
static_assert(ZK5_DM_NAME_RECORD_NAME + 4 == ZK5_DM_NAME_RECORD_SIZE);
static_assert(ZK5_DM_NAME_HEADER_RECORD + 4 == ZK5_DM_NAME_HEADER_SIZE);

// Service header of the definition reads (10 bytes): far empty text, far name record, 16-bit
// length of each text buffer of the definition that the reply is.
inline constexpr uint32_t ZK5_DM_READ_HEADER_SIZE = 10;
inline constexpr uint32_t ZK5_DM_READ_TEXT = 0;
inline constexpr uint32_t ZK5_DM_READ_NAME = 4;
inline constexpr uint32_t ZK5_DM_READ_BUFFER_LENGTH = 8;
static_assert(ZK5_DM_READ_BUFFER_LENGTH + 2 == ZK5_DM_READ_HEADER_SIZE);

// "req" records of the adds, after a far pointer to an empty reserved text: the connection's (52
// bytes) and the device's (48) carry a far pointer to the name, then the definition; the
// variable's (52) its scope word, a far pointer to its name record, the definition's fields from
// 8 on, and a far pointer to the initial value (or null).
inline constexpr uint32_t ZK5_DM_CONNECTION_REQ_SIZE = 52;
inline constexpr uint32_t ZK5_DM_DEVICE_REQ_SIZE = 48;
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_SIZE = 52;
inline constexpr uint32_t ZK5_DM_REQ_TEXT = 0;
inline constexpr uint32_t ZK5_DM_REQ_NAME = 4;
inline constexpr uint32_t ZK5_DM_REQ_DEFINITION = 8;
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_SCOPE = 4;
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_NAME = 6;
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_FIELDS = 10;      // the definition's fields from 8
inline constexpr uint32_t ZK5_DM_VARIABLE_DEFINITION_FIELDS = 8;
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_ADDRESS = 16;     // sym_log_addr
inline constexpr uint32_t ZK5_DM_VARIABLE_REQ_DATA = 48;
static_assert(ZK5_DM_VARIABLE_REQ_DATA + 4 == ZK5_DM_VARIABLE_REQ_SIZE);

// Browse header (10 bytes): 16-bit kind (12 connections, 13 devices, 0 and 1 variables of that
// scope), far pointer to the name to continue after, 16-bit length of the reply area, 16-bit 256.
inline constexpr uint32_t ZK5_DM_BROWSE_HEADER_SIZE = 10;
inline constexpr uint32_t ZK5_DM_BROWSE_KIND = 0;
inline constexpr uint32_t ZK5_DM_BROWSE_AFTER = 2;
inline constexpr uint32_t ZK5_DM_BROWSE_AREA_LENGTH = 6;
inline constexpr uint32_t ZK5_DM_BROWSE_WORD8 = 8;
static_assert(ZK5_DM_BROWSE_WORD8 + 2 == ZK5_DM_BROWSE_HEADER_SIZE);

// Status reply (138 bytes): 16-bit status, 16-bit length of the text, the text.
inline constexpr uint32_t ZK5_DM_STATUS_REPLY_SIZE = 138;
inline constexpr uint32_t ZK5_DM_STATUS_WORD = 0;
inline constexpr uint32_t ZK5_DM_STATUS_LENGTH = 2;
inline constexpr uint32_t ZK5_DM_STATUS_TEXT = 4;

// Commands 7 and 8 (16 bytes): three far texts, 32-bit 0.
inline constexpr uint32_t ZK5_DM_COMMAND_SIZE = 16;
inline constexpr uint32_t ZK5_DM_COMMAND_TEXTS = 0;  // far pointers, 4 bytes apart
inline constexpr uint32_t ZK5_DM_COMMAND_TEXT_COUNT = 3;
static_assert(ZK5_DM_COMMAND_TEXTS + 4 * ZK5_DM_COMMAND_TEXT_COUNT + 4 == ZK5_DM_COMMAND_SIZE);

// Text-area services: far file name, the service's fields, 16-bit length of the area (256), the
// area. Upload and compare have no fields; download two 16-bit words; a definition-file load the
// 32-bit options (ZK5_DM_FILE_OPTIONS) and 16-bit 0. The reply (6 bytes) holds the far pointer to
// the area: at 0 for an upload, behind a 16-bit 0 for the others.
inline constexpr uint32_t ZK5_DM_COMMAND_FILE = 0;
inline constexpr uint32_t ZK5_DM_TEXT_AREA_FIELDS = 4;
inline constexpr uint32_t ZK5_DM_DOWNLOAD_WORD1 = 4;
inline constexpr uint32_t ZK5_DM_DOWNLOAD_WORD2 = 6;
inline constexpr uint32_t ZK5_DM_TEXT_AREA_REPLY_SIZE = 6;
inline constexpr uint32_t ZK5_DM_TEXT_AREA_REPLY_AREA = 0;         // upload
inline constexpr uint32_t ZK5_DM_TEXT_AREA_REPLY_AREA_BEHIND = 2;  // compare, download, load

// Definition files: far file name, 32-bit options (then, for a load, 16-bit 0, 16-bit 256, area).
inline constexpr uint32_t ZK5_DM_FILE_HEADER_SIZE = 8;  // a save
inline constexpr uint32_t ZK5_DM_FILE_NAME = 0;
inline constexpr uint32_t ZK5_DM_FILE_OPTIONS = 4;
inline constexpr uint32_t ZK5_DM_LOAD_FIELDS_SIZE = 6;  // options and 16-bit 0
inline constexpr uint32_t ZK5_DM_FILE_CONNECTIONS = 0x1;
inline constexpr uint32_t ZK5_DM_FILE_DEVICES = 0x2;
inline constexpr uint32_t ZK5_DM_FILE_VARIABLES = 0x4;
inline constexpr uint32_t ZK5_DM_FILE_KEEP = 0x8;  // a load keeps the definitions there are

// Value services: the header begins with a far pointer to a name record.
// 0x45: then 16-bit 0; reply 8 bytes, its first word the size of the value.
// 0x15 and the direct copy: then 16-bit copy mode (1 from the device, 0 the layer's copy), 32-bit 0,
// 16-bit 0, 16-bit size of the area; reply: 16-bit length written, far pointer to the area.
// 0x16: then 16-bit length of the value, far pointer to the value; the rds carries at 22 a far
// pointer to a 32-byte block whose first field points to the 18-byte data descriptor and whose
// word at 16 is 1.
inline constexpr uint32_t ZK5_DM_VALUE_NAME = 0;
inline constexpr uint32_t ZK5_DM_SIZE_HEADER_SIZE = 6;  // 0x45
inline constexpr uint32_t ZK5_DM_SIZE_REPLY_SIZE = 8;
inline constexpr uint32_t ZK5_DM_SIZE_REPLY_SIZE_WORD = 0;
inline constexpr uint32_t ZK5_DM_VALUE_HEADER_SIZE = 14;  // 0x15 and the direct copy
inline constexpr uint32_t ZK5_DM_VALUE_MODE = 4;
inline constexpr uint32_t ZK5_DM_VALUE_AREA_SIZE = 12;
inline constexpr uint32_t ZK5_DM_VALUE_REPLY_SIZE = 6;
inline constexpr uint32_t ZK5_DM_VALUE_REPLY_LENGTH = 0;
inline constexpr uint32_t ZK5_DM_VALUE_REPLY_AREA = 2;
inline constexpr uint32_t ZK5_DM_WRITE_HEADER_SIZE = 10;  // 0x16
inline constexpr uint32_t ZK5_DM_WRITE_LENGTH = 4;
inline constexpr uint32_t ZK5_DM_WRITE_VALUE = 6;
inline constexpr uint32_t ZK5_DM_RDS_WRITE_BLOCK = 22;
inline constexpr uint32_t ZK5_DM_WRITE_BLOCK_SIZE = 32;
inline constexpr uint32_t ZK5_DM_WRITE_BLOCK_DESCRIPTOR = 0;
inline constexpr uint32_t ZK5_DM_WRITE_BLOCK_WORD16 = 16;
static_assert(ZK5_DM_VALUE_AREA_SIZE + 2 == ZK5_DM_VALUE_HEADER_SIZE);
static_assert(ZK5_DM_VALUE_REPLY_AREA + 4 == ZK5_DM_VALUE_REPLY_SIZE);
static_assert(ZK5_DM_WRITE_VALUE + 4 == ZK5_DM_WRITE_HEADER_SIZE);
inline constexpr uint32_t ZK5_DM_DESCRIPTOR_SIZE = 18;
inline constexpr uint32_t ZK5_DM_DESCRIPTOR_COUNT = 6;
inline constexpr uint32_t ZK5_DM_DESCRIPTOR_TYPE = 8;
inline constexpr uint32_t ZK5_DM_DESCRIPTOR_ELEMENT = 10;

// Connect: far name record of the connection, far parameter text, 16-bit 0; reply 30 bytes, with
// at 22 a far pointer to a further 32-byte area.
// Disconnect: far name record, 16-bit mode (1: also from a device that does not answer).
inline constexpr uint32_t ZK5_DM_CONNECT_HEADER_SIZE = 10;
inline constexpr uint32_t ZK5_DM_CONNECT_NAME = 0;
inline constexpr uint32_t ZK5_DM_CONNECT_PARAMETER = 4;
inline constexpr uint32_t ZK5_DM_CONNECT_REPLY_SIZE = 30;
inline constexpr uint32_t ZK5_DM_CONNECT_REPLY_FURTHER = 22;
inline constexpr uint32_t ZK5_DM_CONNECT_FURTHER_SIZE = 32;
inline constexpr uint32_t ZK5_DM_DISCONNECT_HEADER_SIZE = 6;
inline constexpr uint32_t ZK5_DM_DISCONNECT_MODE = 4;
static_assert(ZK5_DM_DISCONNECT_MODE + 2 == ZK5_DM_DISCONNECT_HEADER_SIZE);

// ---------------------------------------------------------------------------------------------
// Codes.

inline constexpr uint16_t ZK5_DM_OK = 0;
inline constexpr uint16_t ZK5_DM_RC_BAD_REQUEST = 2001;
inline constexpr uint16_t ZK5_DM_RC_NONE_OF_KIND = 2021;
inline constexpr uint16_t ZK5_DM_RC_NOT_FOUND = 2022;
inline constexpr uint16_t ZK5_DM_RC_DIFFERS = 2023;
inline constexpr uint16_t ZK5_DM_RC_NO_ANSWER = 2025;
inline constexpr uint16_t ZK5_DM_RC_CONNECTED_SAME = 2026;
inline constexpr uint16_t ZK5_DM_RC_NOT_RUNNING = 2028;
inline constexpr uint16_t ZK5_DM_RC_NOT_CONNECTED = 2040;
inline constexpr uint16_t ZK5_DM_RC_NO_VALUE = 2051;
inline constexpr uint16_t ZK5_DM_RC_DOES_NOT_FIT = 2060;
inline constexpr uint16_t ZK5_DM_RC_CONNECTED_OTHER = 2087;
inline constexpr uint16_t ZK5_DM_RC_NO_SCOPE = 2090;
inline constexpr uint16_t ZK5_DM_RC_REFUSED = 2093;
inline constexpr uint16_t ZK5_DM_RC_IN_USE = 2095;
inline constexpr uint16_t ZK5_DM_RC_NO_DEVICE = 2099;
inline constexpr uint16_t ZK5_DM_RC_KEPT = 2300;

// ---------------------------------------------------------------------------------------------
// Services.

// A data-manager service: definitions (read, add, delete, browse, files), device commands and
// variable values, chosen by `service`. header and reply as the service takes them (null where it
// takes none).
uint16_t _issue_svc(uint16_t service, void* rds, void* header, void* reply);

// The value read of service 0x15 done by the data manager itself: non-zero when it answered (its
// code in the rds), 0 when the data manager runs on a card and the caller sends 0x15 instead.
uint8_t _direct_data_copy(void* rds, void* header, void* reply);

// Connects the connection that the header names (0, or 2026 / 2087 when it is connected already)
// and disconnects it.
uint16_t _d_connect(void* rds, void* header, void* reply);
uint16_t _d_disconnect(void* rds, void* header);
