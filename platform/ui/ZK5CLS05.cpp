// The services of the user-interface server: each decodes the shell's block, asks the model
// (ZK5UIMDL) and writes the answer back into the block.
#include "ZK5CLS05.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5ENVFIL.h"
#include "ZK5ENVPOST.h"
#include "ZK5UIFLD.h"
#include "ZK5UIMDL.h"

using namespace zk5ui;

namespace {

// All services here work on this one shared instance, so a window id given to one call still names
// the same panel in a later one. The functions below keep no state of their own between calls:
// they check, decode, hand over to the model and encode.
Server& server() { return Server::instance(); }

// The service's answer, also left in the rds as the environment's services do.
uint16_t answer(void* rds, uint16_t rc) {
  // Without an rds the return value alone carries the answer.
  if (rds != nullptr) {
    put16(rds, ZK5_RDS_CNRETCD, rc);
    put16(rds, ZK5_RDS_OSRETCD, 0);
  }
  return rc;
}

// Is the far pointer at `offset` of the block the connection's connection block?
bool connectedThrough(const void* block, uint32_t offset) {
  // The test is on the address that the far pointer leads to, so a copy of the connection block at
  // another address does not count. The callers check the block itself for null first.
  return server().isConnection(blockAt(block, offset));
}

// A reply block of the environment's allocator: `size` bytes, or null when memory ran out.
void* allocateReply(size_t size) { return ZK5_envAllocate(static_cast<uint32_t>(size)); }

// Encodes a query reply for the shell: the reply count at parameter offset 10, the reply at 12.
uint16_t writeReply(void* parameters, const QueryReply& reply) {
  // These starting values are also the reply of the form without data and of an empty entry list:
  // the answer is then still ZK5_UI_OK, with a count of 0.
  uint16_t count = 0;
  void* block = nullptr;
  switch (reply.form) {
    case QueryReply::Form::none:
      break;
    case QueryReply::Form::attributes:
      block = allocateReply(ZK5_UI_ATTR_DATA_VALUE + 2);
      if (!block) return ZK5_UI_RC_NO_MEMORY;
      // The mask names all four attribute bits whatever their state, so a bit that is clear in the
      // value reads as off, not as unknown.
      put16(block, ZK5_UI_ATTR_DATA_MASK,
            ZK5_UI_ATTR_ENABLED | ZK5_UI_ATTR_FOCUS | ZK5_UI_ATTR_MARK | ZK5_UI_ATTR_SELECTED);
      put16(block, ZK5_UI_ATTR_DATA_VALUE, reply.value);
      count = 1;
      break;
    case QueryReply::Form::text: {
      // {label number 0, far pointer to the text}, the text in the same block; no text: pointer 0.
      constexpr size_t textAt = ZK5_UI_TEXT_DATA_TEXT + 4;
      // The text starts at 2 + 4 = 6, behind the label number and the pointer; a text of 4
      // characters therefore takes 6 + 4 + 1 = 11 bytes.
      block = allocateReply(textAt + reply.text.size() + 1);
      if (!block) return ZK5_UI_RC_NO_MEMORY;
      auto* bytes = static_cast<uint8_t*>(block);
      std::memcpy(bytes + textAt, reply.text.data(), reply.text.size());
      bytes[textAt + reply.text.size()] = 0;
      // The pointer leads into the reply block itself, so giving back that block gives back the
      // text too, and the text must not be freed separately. An empty text still counts as one
      // reply.
      put32(block, ZK5_UI_TEXT_DATA_TEXT, reply.text.empty() ? 0 : ZK5_farFromPointer(bytes + textAt));
      count = 1;
      break;
    }
    case QueryReply::Form::data:
      block = allocateReply(reply.data.size());
      if (!block) return ZK5_UI_RC_NO_MEMORY;
      std::memcpy(block, reply.data.data(), reply.data.size());
      count = 1;
      break;
    case QueryReply::Form::word:
      block = allocateReply(2);
      if (!block) return ZK5_UI_RC_NO_MEMORY;
      put16(block, 0, reply.value);
      count = 1;
      break;
    case QueryReply::Form::entries:
    case QueryReply::Form::selection: {
      // An empty list leaves before the allocation, so no block of size 0 is ever asked for.
      if (reply.entries.empty()) break;
      // Both forms start with the type code and the id and differ only in the distance between
      // entries. With 3 selection entries the block is 18 bytes, and the last id lies at 2 * 6 + 2
      // = 14.
      const uint32_t width =
          reply.form == QueryReply::Form::entries ? ZK5_UI_REPLY_ENTRY_SIZE : ZK5_UI_REPLY_SELECTION_SIZE;
      block = allocateReply(width * reply.entries.size());
      if (!block) return ZK5_UI_RC_NO_MEMORY;
      for (size_t i = 0; i < reply.entries.size(); ++i) {
        put16(block, static_cast<uint32_t>(i * width + ZK5_UI_REPLY_ENTRY_TYPE), reply.entries[i].first);
        put16(block, static_cast<uint32_t>(i * width + ZK5_UI_REPLY_ENTRY_ID), reply.entries[i].second);
      }
      count = static_cast<uint16_t>(reply.entries.size());
      break;
    }
  }
  // Reached only when the reply is complete. A failed allocation returns earlier and leaves the
  // zeros that ZK5_UI_PANEL_ACTION stored here before the query.
  put16(parameters, ZK5_UI_PARAM_COUNT, count);
  put32(parameters, ZK5_UI_PARAM_DATA, ZK5_farFromPointer(block));
  return ZK5_UI_OK;
}

// Kind 3, action 2: the list-item changes.
uint16_t changeRows(uint16_t windowId, const void* parameters) {
  // Kind 3 has its count at 8 and its pointer at 10, while kinds 1 and 2 have a count at 10 and a
  // pointer at 12. The offsets overlap, so the two sets of constants must not be mixed.
  const uint16_t count = get16(parameters, ZK5_UI_PARAM_LIST_COUNT);
  std::vector<RowChange> changes;
  // With a count of 0 the pointer is not looked at, and the model is still called with an empty
  // list.
  if (count > 0) {
    const auto* entries = static_cast<const uint8_t*>(blockAt(parameters, ZK5_UI_PARAM_LIST_FIRST));
    if (!entries) return ZK5_UI_RC_BAD_BLOCK;
    changes.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
      const uint8_t* entry = entries + static_cast<size_t>(i) * ZK5_UI_ROW_CHANGE_SIZE;
      RowChange change;
      change.change = get16(entry, ZK5_UI_ROW_CHANGE);
      change.id = get16(entry, ZK5_UI_ROW_ID);
      // Only an insertion reads the cell pointer; a deletion, or an insertion without a cell, goes
      // on with the text untouched.
      if (change.change == ZK5_UI_ROW_INSERT)
        if (const void* cell = blockAt(entry, ZK5_UI_ROW_CELL)) change.text = textAtField(cell, ZK5_UI_TEXT_CELL_TEXT);
      changes.push_back(std::move(change));
    }
  }
  // The model is called once, after all entries are decoded, so a null list pointer is answered
  // before any row has changed.
  return server().changeRows(windowId, get16(parameters, ZK5_UI_PARAM_CONTROL), get16(parameters, ZK5_UI_PARAM_ITEM),
                             get16(parameters, ZK5_UI_PARAM_SUBITEM), changes);
}

// Kind 3, action 4: the container records, chained through their next-record pointers.
uint16_t changeRecords(uint16_t windowId, const void* parameters) {
  const uint16_t count = get16(parameters, ZK5_UI_PARAM_LIST_COUNT);
  std::vector<RecordData> records;
  const void* record = blockAt(parameters, ZK5_UI_PARAM_LIST_FIRST);
  if (count > 0 && !record) return ZK5_UI_RC_BAD_BLOCK;
  records.reserve(count);
  // The count and the chain both limit the walk: a count of 3 over a chain of 2 records gives 2
  // records and no error, and records chained beyond the count are ignored.
  for (uint16_t i = 0; i < count && record; ++i, record = blockAt(record, ZK5_UI_RECORD_NEXT)) {
    RecordData data;
    data.id = get16(record, ZK5_UI_RECORD_ID);
    // A null block gives an empty vector, whatever the size asked for, so the calls below need no
    // null checks of their own.
    const auto bytesOf = [](const void* block, size_t size) {
      const auto* first = static_cast<const uint8_t*>(block);
      return block != nullptr ? std::vector<uint8_t>(first, first + size) : std::vector<uint8_t>();
    };
    // The raw record travels beside the decoded fields. The far pointers within these bytes are
    // copied as plain numbers, and the shell's blocks behind them are valid only during this call.
    data.recordBytes = bytesOf(record, ZK5_UI_RECORD_SIZE);
    const void* titleCell = blockAt(record, ZK5_UI_RECORD_TITLE);
    // Both signs are needed for a removal: a record with mark 0 but a title is a change, and so is
    // a marked record without a title.
    data.remove = get16(record, ZK5_UI_RECORD_MARK) == 0 && titleCell == nullptr;
    // For a removal only the id and the raw record are filled in; the other fields keep their
    // initial values.
    if (!data.remove) {
      if (titleCell) data.title = textAtField(titleCell, ZK5_UI_TEXT_CELL_TEXT);
      data.titleCellBytes = bytesOf(titleCell, ZK5_UI_TEXT_CELL_SIZE);
      data.stateBits = static_cast<const uint8_t*>(record)[ZK5_UI_RECORD_STATE];
      const void* typeCell = blockAt(record, ZK5_UI_RECORD_TYPE);
      if (typeCell) data.typeNumber = get16(typeCell, ZK5_UI_TYPE_CELL_NUMBER);
      data.typeCellBytes = bytesOf(typeCell, ZK5_UI_TYPE_CELL_SIZE);
      // The limit governs both the raw copy and the decoding below: a record that claims 12
      // columns gives 8, which is 8 * 24 = 192 raw bytes.
      const uint16_t columns = std::min(get16(record, ZK5_UI_RECORD_COLUMN_COUNT), ZK5_UI_RECORD_MAX_COLUMNS);
      const auto* column = static_cast<const uint8_t*>(blockAt(record, ZK5_UI_RECORD_COLUMNS));
      data.columnBytes = bytesOf(column, static_cast<size_t>(columns) * ZK5_UI_COLUMN_SIZE);
      for (uint16_t c = 0; column && c < columns; ++c, column += ZK5_UI_COLUMN_SIZE) {
        const void* cell = blockAt(column, ZK5_UI_COLUMN_CELL);
        // A column without a text cell shows its number in decimal, so a number word of 42 becomes
        // the text "42".
        data.columns.push_back(cell ? textAtField(cell, ZK5_UI_TEXT_CELL_TEXT)
                                    : std::to_string(get16(column, ZK5_UI_COLUMN_NUMBER)));
      }
    }
    records.push_back(std::move(data));
  }
  return server().changeRecords(windowId, get16(parameters, ZK5_UI_PARAM_CONTROL), records);
}

}  // namespace

// The order is front-end, library, connection: a failure in either of the first two returns before
// the model is asked to connect.
uint16_t ZK5_UI_CONNECT(void* rds, void* connectionBlock52) {
  if (connectionBlock52 == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  std::string error;
  if (!ZK5_uiStartFrontEnd()) {
    // The start tells only that it failed. Asking for the library again separates the causes: if
    // it loads, the front-end is at fault, otherwise the library is. The reason is not printed
    // here because the start has already written it.
    return answer(rds, server().ensureLibrary(error) ? ZK5_UI_RC_FRONT_END : ZK5_UI_RC_LIBRARY);
  }
  // A library loaded before the program said what it requires is checked now.
  if (!server().ensureLibrary(error)) {
    // Here the front-end start succeeded and so reported nothing, which is why the reason is
    // written now.
    std::fprintf(stderr, "%s\n", ZK5_envPrintable(error).c_str());
    return answer(rds, ZK5_UI_RC_LIBRARY);
  }
  return answer(rds, server().connect(connectionBlock52));
}

// The numbers are copied into vectors, so the caller's arrays need to last only for this call. A
// null array counts as an empty list even when its count is not 0.
void ZK5_uiRequire(const uint16_t* panels, uint16_t panelCount, const uint16_t* labels, uint16_t labelCount,
                   const uint16_t* messages, uint16_t messageCount) {
  const auto list = [](const uint16_t* numbers, uint16_t count) {
    return numbers != nullptr ? std::vector<uint16_t>(numbers, numbers + count) : std::vector<uint16_t>();
  };
  server().require({list(panels, panelCount), list(labels, labelCount), list(messages, messageCount)});
}

// The block is passed straight to the model, which decides whether it is the connected one; the
// other services find theirs through a far pointer inside their request.
uint16_t ZK5_UI_DISCONNECT(void* rds, void* connectionBlock52) {
  if (connectionBlock52 == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  return answer(rds, server().disconnect(connectionBlock52));
}

uint16_t ZK5_UI_GET_PANEL(void* rds, void* request) {
  if (request == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  if (!connectedThrough(request, ZK5_UI_GET_CONNECTION)) return answer(rds, ZK5_UI_RC_NOT_CONNECTED);
  const void* panelBlock = blockAt(request, ZK5_UI_GET_PANEL_BLOCK);
  if (panelBlock == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  // The caller chooses the window id, and the panel number is the first word of the panel block.
  return answer(rds, server().getPanel(get16(request, ZK5_UI_GET_WINDOW), get16(panelBlock, 0),
                                       get32(request, ZK5_UI_GET_PARAMETER), get32(request, ZK5_UI_GET_OWNER)));
}

// The wait in the rds decides the mode: 0 or more is modal, a negative wait or a missing rds is
// not.
uint16_t ZK5_UI_DISPLAY_PANEL(void* rds, void* request) {
  if (request == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  if (!connectedThrough(request, ZK5_UI_DISPLAY_CONNECTION)) return answer(rds, ZK5_UI_RC_NOT_CONNECTED);
  // The shell displays a dialog with a wait: the dialog is modal and outlasts the wait.
  const bool modal = rds != nullptr && getSigned32(rds, ZK5_RDS_TIMEOUT) >= 0;
  return answer(rds, server().display(get16(request, ZK5_UI_DISPLAY_WINDOW), get16(request, ZK5_UI_DISPLAY_OPTION), modal));
}

// Kinds that concern a whole window are answered at once; set, query and list changes go on to the
// parameters. Whether the control takes the action of a set or a query is left to the model.
uint16_t ZK5_UI_PANEL_ACTION(void* rds, void* actionBlock) {
  if (actionBlock == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  if (!connectedThrough(actionBlock, ZK5_UI_ACTION_CONNECTION)) return answer(rds, ZK5_UI_RC_NOT_CONNECTED);
  const uint16_t kind = get16(actionBlock, ZK5_UI_ACTION_KIND);
  const uint16_t windowId = get16(actionBlock, ZK5_UI_ACTION_WINDOW);
  switch (kind) {
    case ZK5_UI_KIND_CLOSE:
      return answer(rds, server().closePanel(windowId));
    case ZK5_UI_KIND_BEGIN_UPDATE:
    case ZK5_UI_KIND_END_UPDATE:
    case ZK5_UI_KIND_HIDE:
      return answer(rds, server().windowAction(windowId, kind));
    case ZK5_UI_KIND_SET:
    case ZK5_UI_KIND_QUERY:
    case ZK5_UI_KIND_LIST:
      break;
    default:
      return answer(rds, ZK5_UI_RC_BAD_ACTION);
  }
  // Read only after the window kinds have returned, since those may leave this pointer 0.
  void* parameters = blockAt(actionBlock, ZK5_UI_ACTION_PARAMETERS);
  if (parameters == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  const uint16_t control = get16(parameters, ZK5_UI_PARAM_CONTROL);
  const uint16_t item = get16(parameters, ZK5_UI_PARAM_ITEM);
  const uint16_t subItem = get16(parameters, ZK5_UI_PARAM_SUBITEM);
  const uint16_t action = get16(parameters, ZK5_UI_PARAM_ACTION);
  PanelRequest request{windowId, kind, action, control, item, subItem, 0};
  if (kind == ZK5_UI_KIND_LIST) request.entries = get16(parameters, ZK5_UI_PARAM_LIST_COUNT);
  // Noted before it is carried out, so a request that the model then refuses is noted as well; one
  // with an unknown kind or without parameters never gets here.
  server().noteRequest(request);
  if (kind == ZK5_UI_KIND_SET) {
    // A count of 0 means no data, and whatever the pointer field then holds is ignored.
    const void* data = get16(parameters, ZK5_UI_PARAM_COUNT) != 0 ? blockAt(parameters, ZK5_UI_PARAM_DATA) : nullptr;
    return answer(rds, server().set(windowId, control, item, subItem, action, data));
  }
  if (kind == ZK5_UI_KIND_QUERY) {
    // Cleared before the model is asked, so a failed query leaves no old pointer for the shell to
    // follow or free.
    put16(parameters, ZK5_UI_PARAM_COUNT, 0);
    put32(parameters, ZK5_UI_PARAM_DATA, 0);
    QueryReply reply;
    if (uint16_t rc = server().query(windowId, control, item, subItem, action, reply)) return answer(rds, rc);
    return answer(rds, writeReply(parameters, reply));
  }
  // Action numbers have their own meaning in kind 3: 2 is list items here but text in a set or
  // query, and 6 is a finished drop here but the entry list in a query.
  switch (action) {
    case ZK5_UI_ACTION_ITEMS:
      return answer(rds, changeRows(windowId, parameters));
    case ZK5_UI_ACTION_RECORDS:
      return answer(rds, changeRecords(windowId, parameters));
    case ZK5_UI_ACTION_DROP_DONE: {
      // The shell's copy of the drag information, its item count now the accepted records.
      const void* dragInfo = blockAt(parameters, ZK5_UI_PARAM_LIST_FIRST);
      if (dragInfo == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
      const uint16_t count = get16(dragInfo, ZK5_UI_DRAG_COUNT);
      const auto* items = static_cast<const uint8_t*>(blockAt(dragInfo, ZK5_UI_DRAG_ITEMS));
      // A count of 0 needs no item array; the model is then told that no record was accepted.
      if (count != 0 && items == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
      // Each pair is destination id, then source id. Items are 10 bytes apart, so the second pair
      // is read at offsets 10 and 12.
      Observer::DropPairs accepted;
      for (uint16_t i = 0; i < count; ++i)
        accepted.emplace_back(get16(items + i * ZK5_UI_DRAG_ITEM_SIZE, 0), get16(items + i * ZK5_UI_DRAG_ITEM_SIZE, 2));
      return answer(rds, server().completeDrop(windowId, control, accepted));
    }
    default:
      return answer(rds, ZK5_UI_RC_BAD_ACTION);
  }
}

uint16_t ZK5_UI_DISPLAY_MSG(void* rds, void* request) {
  if (request == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  if (!connectedThrough(request, ZK5_UI_MESSAGE_CONNECTION)) return answer(rds, ZK5_UI_RC_NOT_CONNECTED);
  ShownMessage message;
  message.panel = get16(request, ZK5_UI_MESSAGE_PANEL);
  message.windowId = get16(request, ZK5_UI_MESSAGE_WINDOW);
  message.owner = get32(request, ZK5_UI_MESSAGE_OWNER);
  message.option = get16(request, ZK5_UI_MESSAGE_OPTION);
  // The pointer is read only when the request says that a text is attached; otherwise the message
  // goes out with no text set.
  if (get16(request, ZK5_UI_MESSAGE_TEXTS) != 0)
    if (const void* textBlock = blockAt(request, ZK5_UI_MESSAGE_TEXT))
      message.text = textAtField(textBlock, ZK5_UI_TEXT_BLOCK_TEXT);
  uint16_t operatorAnswer = 0;
  const uint16_t rc = server().showMessage(std::move(message), operatorAnswer);
  // On failure the answer field keeps its earlier content, so the caller must look at the return
  // code first.
  if (rc == ZK5_UI_OK) put16(request, ZK5_UI_MESSAGE_ANSWER, operatorAnswer);
  return answer(rds, rc);
}

uint16_t ZK5_UI_SET_USEREXIT(void* rds, void* block) {
  if (block == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  if (!connectedThrough(block, ZK5_UI_EXIT_CONNECTION)) return answer(rds, ZK5_UI_RC_NOT_CONNECTED);
  Registration registration;
  registration.windowId = get16(block, ZK5_UI_EXIT_WINDOW);
  registration.handlerId = get16(block, ZK5_UI_EXIT_HANDLER);
  registration.eventKey = get16(block, ZK5_UI_EXIT_EVENT_KEY);
  registration.itemKey = get16(block, ZK5_UI_EXIT_ITEM_KEY);
  registration.mask = get16(block, ZK5_UI_EXIT_MASK);
  // The address is later called as a function, so it must be a routine with exactly the signature
  // of ZK5_UIExitRoutine.
  registration.routine = reinterpret_cast<ZK5_UIExitRoutine>(blockAt(block, ZK5_UI_EXIT_ROUTINE));
  // Only the address is kept: the server writes the record when it calls the exit, so the shell
  // must keep it alive as long as the registration.
  registration.record = blockAt(block, ZK5_UI_EXIT_RECORD);
  // Kept as the raw 32 bits, not converted, because it is only handed back to the exit.
  registration.userValue = get32(block, ZK5_UI_EXIT_USER_VALUE);
  return answer(rds, server().registerExit(registration));
}

uint16_t ZK5_UI_PROCESS(void* rds, void* receiveBlockFarAddress) {
  if (receiveBlockFarAddress == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  // Three steps lead to the message: the argument holds a far pointer to the receive block, which
  // holds a far pointer to the buffer. Each is checked before the next is read.
  const void* receiveBlock = blockAt(receiveBlockFarAddress, 0);
  if (receiveBlock == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  const auto* message = static_cast<const uint8_t*>(blockAt(receiveBlock, ZK5_RECEIVE_BUFFER));
  if (message == nullptr) return answer(rds, ZK5_UI_RC_BAD_BLOCK);
  Event event;
  // What arrived, not what the buffer could hold: behind a short message lie an earlier one's bytes.
  if (get16(receiveBlock, ZK5_RECEIVE_DELIVERED) < ZK5_UI_EVENT_MESSAGE_SIZE || !decodeEvent(message, event))
    return answer(rds, ZK5_UI_RC_NOT_AN_EVENT);
  return answer(rds, server().process(event));
}

bool ZK5_UI_LABEL_TEXT(uint16_t number, char* buffer, uint16_t size) {
  // Emptied first, so that every failing return below leaves a valid empty string.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  std::string error;
  if (!server().ensureLibrary(error)) return false;
  const LibraryText* entry = server().library()->text(number);
  if (!entry) return false;
  // With a null buffer or size 0 the call only tells whether the text exists.
  if (buffer != nullptr && size > 0) {
    // One byte is held back for the zero: a text of 20 bytes in a buffer of 8 gives 7 bytes and
    // the zero. A text that was cut still answers true.
    const size_t length = std::min<size_t>(entry->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, entry->text.data(), length);
    buffer[length] = '\0';
  }
  return true;
}
