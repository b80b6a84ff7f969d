// User-interface server services (ZK5CLS05): the shell's panels, their controls, the operator's
// events and the message windows. The server draws nothing itself; a front-end (the script player
// of ZK5_SCRIPT, or the terminal front-end) shows its model and turns the operator's acts into events.
//
// Calling convention: every service takes the rds of the connection's message first (a host
// pointer; cnretcd receives the service's answer, osretcd 0) and its request block second.
// Pointers INSIDE blocks are 4-byte far pointers (offset word, then selector word) converted only
// through ZK5FAR.h. Every block is valid only during the call: the server copies what it keeps.
// Replies that the server allocates are given back with ZK5_C_FREE (ZK5CLS02.h).
#pragma once

#include <cstdint>

#include "ZK5FAR.h"

// ---------------------------------------------------------------------------------------------
// Block layouts. All fields little-endian, packed, at these byte offsets.

// Connection block: 52 bytes, 130 at offset 28; its address is the identity of the connection.
inline constexpr uint32_t ZK5_UI_CONNECTION_BLOCK_SIZE = 52;

// Action block of ZK5_UI_PANEL_ACTION: 18 bytes.
inline constexpr uint32_t ZK5_UI_ACTION_BLOCK_SIZE = 18;
inline constexpr uint32_t ZK5_UI_ACTION_KIND = 0;        // 16-bit kind (below)
inline constexpr uint32_t ZK5_UI_ACTION_CONNECTION = 2;  // far pointer to the connection block
inline constexpr uint32_t ZK5_UI_ACTION_WINDOW = 6;      // 16-bit window id
inline constexpr uint32_t ZK5_UI_ACTION_PARAMETERS = 14; // far pointer to the parameters, or 0

// Action parameters of kinds 1 and 2: 16 bytes. Kind 3 (list change) uses the first 14 bytes with
// the entry count at 8 and the far pointer to the first entry at 10.
inline constexpr uint32_t ZK5_UI_PARAMETERS_SIZE = 16;
inline constexpr uint32_t ZK5_UI_PARAM_CONTROL = 0;
inline constexpr uint32_t ZK5_UI_PARAM_ITEM = 2;
inline constexpr uint32_t ZK5_UI_PARAM_SUBITEM = 4;
inline constexpr uint32_t ZK5_UI_PARAM_ACTION = 6;
inline constexpr uint32_t ZK5_UI_PARAM_COUNT = 10;       // set: 1 = data present; query: reply entries
inline constexpr uint32_t ZK5_UI_PARAM_DATA = 12;        // set: far pointer to the data; query: the reply
inline constexpr uint32_t ZK5_UI_PARAM_LIST_COUNT = 8;   // kind 3: number of entries
inline constexpr uint32_t ZK5_UI_PARAM_LIST_FIRST = 10;  // kind 3: far pointer to the first entry
inline constexpr uint32_t ZK5_UI_LIST_PARAMETERS_SIZE = 14;  // kind 3

// List-item change of kind 3, action ZK5_UI_ACTION_ITEMS: 16-byte entries.
inline constexpr uint32_t ZK5_UI_ROW_CHANGE_SIZE = 16;
inline constexpr uint32_t ZK5_UI_ROW_CHANGE = 0;  // 16-bit ZK5_UI_ROW_INSERT or ZK5_UI_ROW_DELETE
inline constexpr uint32_t ZK5_UI_ROW_ID = 2;      // 16-bit item id
inline constexpr uint32_t ZK5_UI_ROW_CELL = 8;    // insert: far pointer to the row's text cell
inline constexpr uint32_t ZK5_UI_ROW_FLAGS = 12;  // insert: 16-bit ZK5_UI_ROW_INSERT_FLAGS
inline constexpr uint16_t ZK5_UI_ROW_INSERT = 1;
inline constexpr uint16_t ZK5_UI_ROW_DELETE = 2;
inline constexpr uint16_t ZK5_UI_ROW_INSERT_FLAGS = 0x8000;
static_assert(ZK5_UI_ROW_FLAGS + 2 <= ZK5_UI_ROW_CHANGE_SIZE);

// Text cell that a row or a container record points at: 6 bytes, far pointer to the text at 2.
inline constexpr uint32_t ZK5_UI_TEXT_CELL_SIZE = 6;
inline constexpr uint32_t ZK5_UI_TEXT_CELL_TEXT = 2;
static_assert(ZK5_UI_TEXT_CELL_TEXT + 4 == ZK5_UI_TEXT_CELL_SIZE);

// Container record of kind 3, action ZK5_UI_ACTION_RECORDS: 74 bytes, chained through their
// next-record pointers.
inline constexpr uint32_t ZK5_UI_RECORD_SIZE = 74;
inline constexpr uint32_t ZK5_UI_RECORD_ID = 0;            // 16-bit record id
inline constexpr uint32_t ZK5_UI_RECORD_MARK = 2;          // 16-bit 0x043C; 0 without title: a removal
inline constexpr uint32_t ZK5_UI_RECORD_STATE = 4;         // one byte of state bits
inline constexpr uint32_t ZK5_UI_RECORD_TITLE_COUNT = 6;   // 16-bit
inline constexpr uint32_t ZK5_UI_RECORD_TITLE = 8;         // far pointer to the title's text cell
inline constexpr uint32_t ZK5_UI_RECORD_TYPE_COUNT = 12;   // 16-bit
inline constexpr uint32_t ZK5_UI_RECORD_TYPE = 14;         // far pointer to the type cell
inline constexpr uint32_t ZK5_UI_RECORD_COLUMN_MARK = 22;  // 16-bit 0x8000
inline constexpr uint32_t ZK5_UI_RECORD_COLUMN_COUNT = 24; // 16-bit; the server shows at most 8
inline constexpr uint32_t ZK5_UI_RECORD_COLUMNS = 26;      // far pointer to the columns
inline constexpr uint32_t ZK5_UI_RECORD_ICON = 30;         // 16-bit icon id
inline constexpr uint32_t ZK5_UI_RECORD_ICON_COUNT = 32;   // 16-bit
inline constexpr uint32_t ZK5_UI_RECORD_ICONS = 34;        // far pointer to the 16-bit icon ids
inline constexpr uint32_t ZK5_UI_RECORD_NEXT = 44;         // far pointer to the next record
inline constexpr uint16_t ZK5_UI_RECORD_MAX_COLUMNS = 8;
static_assert(ZK5_UI_RECORD_NEXT + 4 <= ZK5_UI_RECORD_SIZE);
// Type cell of a record: 16 bytes, 16-bit type number at 4, 16-bit 1 at 6.
inline constexpr uint32_t ZK5_UI_TYPE_CELL_SIZE = 16;
inline constexpr uint32_t ZK5_UI_TYPE_CELL_NUMBER = 4;
inline constexpr uint32_t ZK5_UI_TYPE_CELL_ONE = 6;
// Column of a record: 24 bytes, far pointer to a text cell (null: the 16-bit number at 4 shows).
inline constexpr uint32_t ZK5_UI_COLUMN_SIZE = 24;
inline constexpr uint32_t ZK5_UI_COLUMN_CELL = 0;
inline constexpr uint32_t ZK5_UI_COLUMN_NUMBER = 4;

// Data of the text and status actions, set and query reply alike: 16-bit label number, far text.
inline constexpr uint32_t ZK5_UI_TEXT_DATA_LABEL = 0;
inline constexpr uint32_t ZK5_UI_TEXT_DATA_TEXT = 2;
// Data of the attributes action: 16-bit mask, 16-bit value; its query reply has the value at 2.
inline constexpr uint32_t ZK5_UI_ATTR_DATA_MASK = 0;
inline constexpr uint32_t ZK5_UI_ATTR_DATA_VALUE = 2;
// Data of the data action (10 bytes, kept as given): two 32-bit values and a 16-bit word.
inline constexpr uint32_t ZK5_UI_DATA_SIZE = 10;
inline constexpr uint32_t ZK5_UI_DATA_VALUE_A = 0;
inline constexpr uint32_t ZK5_UI_DATA_VALUE_B = 4;
inline constexpr uint32_t ZK5_UI_DATA_WORD = 8;
static_assert(ZK5_UI_DATA_WORD + 2 == ZK5_UI_DATA_SIZE);

// Query replies of ZK5_UI_ACTION_ENTRIES (4-byte entries) and ZK5_UI_ACTION_SELECTION (6-byte
// entries): 16-bit type code, 16-bit id.
inline constexpr uint32_t ZK5_UI_REPLY_ENTRY_SIZE = 4;
inline constexpr uint32_t ZK5_UI_REPLY_SELECTION_SIZE = 6;
inline constexpr uint32_t ZK5_UI_REPLY_ENTRY_TYPE = 0;
inline constexpr uint32_t ZK5_UI_REPLY_ENTRY_ID = 2;

// Kinds of panel action.
inline constexpr uint16_t ZK5_UI_KIND_SET = 1;
inline constexpr uint16_t ZK5_UI_KIND_QUERY = 2;
inline constexpr uint16_t ZK5_UI_KIND_LIST = 3;
inline constexpr uint16_t ZK5_UI_KIND_CLOSE = 4;
inline constexpr uint16_t ZK5_UI_KIND_BEGIN_UPDATE = 5;
inline constexpr uint16_t ZK5_UI_KIND_END_UPDATE = 6;  // also "show again" after a user exit
inline constexpr uint16_t ZK5_UI_KIND_HIDE = 9;

// Actions of kinds 1 to 3.
inline constexpr uint16_t ZK5_UI_ACTION_ATTRIBUTES = 1;  // data {mask, value}; query reply: value at 2
inline constexpr uint16_t ZK5_UI_ACTION_TEXT = 2;        // data {label number, far text}; reply the same
inline constexpr uint16_t ZK5_UI_ACTION_DATA = 3;        // data: 10 bytes
inline constexpr uint16_t ZK5_UI_ACTION_ITEMS = 2;       // kind 3: list-item changes (16-byte entries)
inline constexpr uint16_t ZK5_UI_ACTION_RECORDS = 4;     // kind 3: container records (74 bytes, chained)
inline constexpr uint16_t ZK5_UI_ACTION_SELECTION = 5;   // query: 6-byte entries, id at 2
inline constexpr uint16_t ZK5_UI_ACTION_ENTRIES = 6;     // query: 4-byte entries {type, id}
inline constexpr uint16_t ZK5_UI_ACTION_DROP_DONE = 6;   // kind 3: completion of a drop
inline constexpr uint16_t ZK5_UI_ACTION_VIEW = 7;        // data: one word
inline constexpr uint16_t ZK5_UI_ACTION_STATUS = 9;      // like the text action
inline constexpr uint16_t ZK5_UI_ACTION_CONTAINER = 0x0b;

// Attribute bits.
inline constexpr uint16_t ZK5_UI_ATTR_ENABLED = 4;
inline constexpr uint16_t ZK5_UI_ATTR_FOCUS = 8;
inline constexpr uint16_t ZK5_UI_ATTR_MARK = 0x10;
inline constexpr uint16_t ZK5_UI_ATTR_SELECTED = 0x20;  // selected or checked

// Entry-list type codes of the items that are not controls of a panel.
inline constexpr uint16_t ZK5_UI_ENTRY_PAGE = 13;        // notebook page
inline constexpr uint16_t ZK5_UI_ENTRY_RADIO_ITEM = 0x15;// button of a radio group
inline constexpr uint16_t ZK5_UI_ENTRY_ROW = 24;         // row of a list box or drop-down list
inline constexpr uint16_t ZK5_UI_ENTRY_RECORD = 26;      // container record
inline constexpr uint16_t ZK5_UI_ENTRY_SUBMENU = 0x28;   // menu item that holds a menu
inline constexpr uint16_t ZK5_UI_ENTRY_MENU_ITEM = 0x29; // menu item that is a command

// Control ids of the two menus of a panel's frame, both of type code 0x28.
inline constexpr uint16_t ZK5_UI_MENU_BAR = 0x8005;     // the action bar
inline constexpr uint16_t ZK5_UI_SYSTEM_MENU = 0x8002;  // the system menu

// Get-panel request: 18 bytes; panel block: 30 bytes, panel number at 0.
inline constexpr uint32_t ZK5_UI_GET_PANEL_SIZE = 18;
inline constexpr uint32_t ZK5_UI_GET_CONNECTION = 0;
inline constexpr uint32_t ZK5_UI_GET_WINDOW = 4;
inline constexpr uint32_t ZK5_UI_GET_PANEL_BLOCK = 6;
inline constexpr uint32_t ZK5_UI_GET_PARAMETER = 10;  // 32-bit
inline constexpr uint32_t ZK5_UI_GET_OWNER = 14;      // 32-bit owner window id
inline constexpr uint32_t ZK5_UI_PANEL_BLOCK_SIZE = 30;

// Display-panel request: 16 bytes. A display whose rds wait is not negative shows the panel
// modally and answers ZK5_UI_RC_DISPLAY_WAIT (the dialog has not ended within the wait).
inline constexpr uint32_t ZK5_UI_DISPLAY_PANEL_SIZE = 16;
inline constexpr uint32_t ZK5_UI_DISPLAY_CONNECTION = 0;
inline constexpr uint32_t ZK5_UI_DISPLAY_WINDOW = 4;
inline constexpr uint32_t ZK5_UI_DISPLAY_OPTION = 6;

// Display-message request: 26 bytes; text block: 54 bytes, far text pointer at 2.
inline constexpr uint32_t ZK5_UI_MESSAGE_SIZE = 26;
inline constexpr uint32_t ZK5_UI_MESSAGE_CONNECTION = 0;
inline constexpr uint32_t ZK5_UI_MESSAGE_PANEL = 4;
inline constexpr uint32_t ZK5_UI_MESSAGE_WINDOW = 6;
inline constexpr uint32_t ZK5_UI_MESSAGE_OWNER = 8;   // 32-bit
inline constexpr uint32_t ZK5_UI_MESSAGE_OPTION = 12;
inline constexpr uint32_t ZK5_UI_MESSAGE_TEXT = 18;   // far pointer to the text block, or 0
inline constexpr uint32_t ZK5_UI_MESSAGE_TEXTS = 22;  // 1 when a text block is attached
inline constexpr uint32_t ZK5_UI_MESSAGE_ANSWER = 24; // the operator's answer (panel 1003: 1 = yes)
inline constexpr uint32_t ZK5_UI_TEXT_BLOCK_SIZE = 54;
inline constexpr uint32_t ZK5_UI_TEXT_BLOCK_TEXT = 2;

// User-exit block: 26 bytes.
inline constexpr uint32_t ZK5_UI_EXIT_BLOCK_SIZE = 26;
inline constexpr uint32_t ZK5_UI_EXIT_CONNECTION = 0;
inline constexpr uint32_t ZK5_UI_EXIT_WINDOW = 4;
inline constexpr uint32_t ZK5_UI_EXIT_HANDLER = 6;
inline constexpr uint32_t ZK5_UI_EXIT_EVENT_KEY = 8;
inline constexpr uint32_t ZK5_UI_EXIT_ITEM_KEY = 10;
inline constexpr uint32_t ZK5_UI_EXIT_MASK = 12;
inline constexpr uint32_t ZK5_UI_EXIT_ROUTINE = 14;   // far pointer to a ZK5_UIExitRoutine
inline constexpr uint32_t ZK5_UI_EXIT_RECORD = 18;    // far pointer to the shell's event record
inline constexpr uint32_t ZK5_UI_EXIT_USER_VALUE = 22;// far pointer handed back in the record

// Event record that the server fills before it calls an exit routine: the shell's record must
// hold at least ZK5_UI_EVENT_RECORD_SIZE bytes, all of which the server writes.
inline constexpr uint32_t ZK5_UI_EVENT_RECORD_SIZE = 42;
inline constexpr uint32_t ZK5_UI_EVENT_WINDOW = 0;       // window id of the event
inline constexpr uint32_t ZK5_UI_EVENT_CONTROL = 2;
inline constexpr uint32_t ZK5_UI_EVENT_VALUE = 4;
inline constexpr uint32_t ZK5_UI_EVENT_FLAGS = 6;
inline constexpr uint32_t ZK5_UI_EVENT_USER_VALUE = 10;  // far pointer; an exit that clears it ends its registration
inline constexpr uint32_t ZK5_UI_EVENT_HANDLER = 14;     // handler id of the registration called
inline constexpr uint32_t ZK5_UI_EVENT_EVENT_KEY = 16;
inline constexpr uint32_t ZK5_UI_EVENT_ITEM_KEY = 18;
inline constexpr uint32_t ZK5_UI_EVENT_DRAG = 36;        // far pointer to the drag information of a drop
inline constexpr uint32_t ZK5_UI_EVENT_PAGE = 40;        // page handle of a notebook page event

// Event flags.
inline constexpr uint16_t ZK5_UI_FLAG_CONTROL = 1;  // control event: button pressed, menu command, record opened
inline constexpr uint16_t ZK5_UI_FLAG_ON = 2;       // switched on, entry selected, page shown, pull-down opened
inline constexpr uint16_t ZK5_UI_FLAG_OFF = 4;      // switched off, entry deselected
inline constexpr uint16_t ZK5_UI_FLAG_TYPED = 8;    // the operator changed a text
inline constexpr uint16_t ZK5_UI_FLAG_CLOSE = 0x40; // the operator asked to close the window
inline constexpr uint16_t ZK5_UI_FLAG_DROP = 0x200; // objects dropped on a container

// Drag information (66 bytes) that a drop event points at; the dragged items (10 bytes each) are
// allocated for the shell, which gives them back with ZK5_C_FREE.
inline constexpr uint32_t ZK5_UI_DRAG_INFO_SIZE = 66;
inline constexpr uint32_t ZK5_UI_DRAG_ITEMS = 4;      // far pointer to the dragged items
inline constexpr uint32_t ZK5_UI_DRAG_COUNT = 8;
inline constexpr uint32_t ZK5_UI_DRAG_OPERATION = 10; // 1 copy, 2 move
inline constexpr uint32_t ZK5_UI_DRAG_CLIENT = 30;    // 32-bit source client handle
inline constexpr uint32_t ZK5_UI_DRAG_SOURCE = 34;    // window id of the source panel
inline constexpr uint32_t ZK5_UI_DRAG_ITEM_SIZE = 10; // {destination record id, source record id}

// The operator-event message (type 285 from "ZK5UIR00.ZK5NODE") that ZK5_UI_PROCESS decodes.
inline constexpr uint32_t ZK5_UI_EVENT_MESSAGE_SIZE = 32;

// ---------------------------------------------------------------------------------------------
// Return codes.

inline constexpr uint16_t ZK5_UI_OK = 0;
inline constexpr uint16_t ZK5_UI_RC_DISPLAY_WAIT = 102;  // a modal display: the dialog is still up
inline constexpr uint16_t ZK5_UI_RC_BAD_BLOCK = 2001;    // a block or a pointer in it is null
inline constexpr uint16_t ZK5_UI_RC_NOT_CONNECTED = 2002;// no connection, or another connection block
inline constexpr uint16_t ZK5_UI_RC_NO_PANEL = 2003;     // the library holds no panel of that number
inline constexpr uint16_t ZK5_UI_RC_NO_WINDOW = 2004;    // no open panel has that window id
inline constexpr uint16_t ZK5_UI_RC_WINDOW_IN_USE = 2005;// get-panel with a window id that is open
inline constexpr uint16_t ZK5_UI_RC_NO_CONTROL = 2006;   // the panel holds no such control or item
inline constexpr uint16_t ZK5_UI_RC_BAD_ACTION = 2007;   // a kind or action the control does not take
inline constexpr uint16_t ZK5_UI_RC_LIBRARY = 2008;      // the window library cannot be loaded
inline constexpr uint16_t ZK5_UI_RC_FRONT_END = 2009;    // the front-end cannot start (script error)
inline constexpr uint16_t ZK5_UI_RC_NOT_AN_EVENT = 2010; // the message is not an event of this server
inline constexpr uint16_t ZK5_UI_RC_NO_MEMORY = 2011;    // a reply could not be allocated

// ---------------------------------------------------------------------------------------------
// Services.

// The routine of a user exit: called with the shell's event record, from inside ZK5_UI_PROCESS only.
using ZK5_UIExitRoutine = uint16_t (*)(void* eventRecord);

// Loads the window library (when not loaded yet) and starts the front-end chosen by the settings
// (ZK5_uiStartFrontEnd), then connects. One connection at a time.
uint16_t ZK5_UI_CONNECT(void* rds, void* connectionBlock52);
// Ends the connection: every open panel closes, every registration goes.
uint16_t ZK5_UI_DISCONNECT(void* rds, void* connectionBlock52);
uint16_t ZK5_UI_GET_PANEL(void* rds, void* getPanelRequest18);
uint16_t ZK5_UI_DISPLAY_PANEL(void* rds, void* displayPanelRequest16);
uint16_t ZK5_UI_PANEL_ACTION(void* rds, void* actionBlock18);
// Synchronous: returns when the operator has answered; the answer is at request offset 24.
uint16_t ZK5_UI_DISPLAY_MSG(void* rds, void* displayMessageRequest26);
// Registers an exit; a later registration with the same window, handler id, event key and item
// key replaces the earlier one.
uint16_t ZK5_UI_SET_USEREXIT(void* rds, void* userExitBlock26);
// Decodes one operator-event message and calls at most one registered exit routine. The argument
// is the address of a far pointer to the receive block (ZK5CLS02.h) that holds the message.
// An exception from the exit routine passes through.
uint16_t ZK5_UI_PROCESS(void* rds, void* receiveBlockFarAddress);

// The text of label or message `number` of the window library, zero-terminated and cut to fit
// `size` bytes. False (and an empty buffer when size > 0) when the library holds no such text or
// cannot be loaded.
bool ZK5_UI_LABEL_TEXT(uint16_t number, char* buffer, uint16_t size);

// ---------------------------------------------------------------------------------------------
// Settings and front-ends.
//
//   ZK5_UI_LIBRARY   the window library directory (default: share/zk5/library beside an
//                    installed program, else the library of the source tree)
//   ZK5_SCRIPT       play this scenario file (script front-end)
//   ZK5_TRANSCRIPT   write everything shown, and every operator act, to this file
//   ZK5_FRONT_END    "none" keeps the terminal front-end off (ZK5UIFRE.h, terminal/ZK5UITRM.h)
//   ZK5_TERM_COLORS  "on": the terminal front-end draws in colour
//
// Starts the front-end once: loads the library, opens the transcript and, with ZK5_SCRIPT, reads
// the scenario and installs the script player as the environment's idle hook; without a script it
// starts the registered terminal front-end on a terminal. A failure writes
// "FILE:LINE: ..." (or the reason) to standard error and answers false. Later calls answer the
// first call's result. The program calls it before its receive loop; ZK5_UI_CONNECT calls it too.
bool ZK5_uiStartFrontEnd();

// The panels, labels and messages that the program shows of its own accord (its message windows,
// its label window, its framework's messages), handed over before the front-end starts and before
// it connects. A library that lacks one is refused, naming it ("...: the window library lacks panel
// 1010, which the program requires"): the front-end does not start, ZK5_UI_CONNECT answers
// ZK5_UI_RC_LIBRARY. A later list replaces the earlier one.
void ZK5_uiRequire(const uint16_t* panels, uint16_t panelCount, const uint16_t* labels, uint16_t labelCount,
                   const uint16_t* messages, uint16_t messageCount);
