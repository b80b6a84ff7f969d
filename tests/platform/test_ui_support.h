// What the user-interface server tests share: a fake shell that builds the server's blocks byte by
// byte as the shell lays them out, an exit routine that records every call, a small window
// library, and a fixture with a fresh environment and server.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZK5CLS05.h"
#include "ZK5UILIB.h"
#include "ZK5UIMDL.h"
#include "ZK5UISCR.h"
#include "test_env_support.h"

namespace uitest {

using envtest::le16;
using envtest::setLe16;
using envtest::setLe32;

// Bytes are joined low byte first, so the result depends on neither the host's byte order nor the
// alignment of the block: 34 12 00 00 reads as 0x1234. Each byte is widened to uint32_t before its
// shift, because a top byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit.
inline uint32_t le32(const void* block, size_t offset) {
  const auto* b = static_cast<const unsigned char*>(block) + offset;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// One call of the exit routine, as the record showed it.
struct Call {
  // Values copied out of the record, so an entry keeps its contents when the shared event record
  // is written again.
  uint16_t window = 0, control = 0, value = 0, flags = 0, handler = 0, page = 0;
  uint32_t user = 0, drag = 0;
};

// The list lives in a function-local static, so every source file that includes this header shares
// one list. SetUp empties it. A reference to an element does not survive the next recorded call,
// since push_back may move the elements.
inline std::vector<Call>& calls() {
  static std::vector<Call> list;
  return list;
}
// What the fake shell does inside an exit (may clear the user value, call services, throw).
inline std::function<void(const Call&, unsigned char* record)>& reaction() {
  // Starts empty, and exitRoutine tests for that before calling it, because calling an empty
  // std::function throws.
  static std::function<void(const Call&, unsigned char*)> r;
  return r;
}
// The shell's one event record; larger than the server writes, so that a write past its size shows.
inline unsigned char eventRecord[64];

// Decodes the shared record into a local Call first, then records it, then runs the reaction, and
// reports 0 whenever the reaction returns normally.
inline uint16_t exitRoutine(void* record) {
  auto* r = static_cast<unsigned char*>(record);
  Call c;
  c.window = le16(r, ZK5_UI_EVENT_WINDOW);
  c.control = le16(r, ZK5_UI_EVENT_CONTROL);
  c.value = le16(r, ZK5_UI_EVENT_VALUE);
  c.flags = le16(r, ZK5_UI_EVENT_FLAGS);
  c.user = le32(r, ZK5_UI_EVENT_USER_VALUE);
  c.handler = le16(r, ZK5_UI_EVENT_HANDLER);
  c.drag = le32(r, ZK5_UI_EVENT_DRAG);
  c.page = le16(r, ZK5_UI_EVENT_PAGE);
  // Recorded before the reaction runs, so a reaction that throws still leaves its call in the
  // list, and nested exits appear after the one that caused them.
  calls().push_back(c);
  // The reaction gets the local copy and not the list's element: a nested exit may grow the list
  // and move its elements while the reaction is still running. It also gets the raw record, so it
  // can change the bytes there.
  if (reaction()) reaction()(c, r);
  return 0;
}

// changeRows sends the text only when change is 1; for other values just change and id go into the
// entry.
struct Row {
  uint16_t change;
  uint16_t id;
  std::string text;
};

// The shell's side of the services: blocks built zero-filled with the offsets of the shell.
class FakeShell {
 public:
  envtest::Context context{ZK5_ENV_SHELL, "ZK5SHWIN.ZK5NODE"};
  unsigned char connection[ZK5_UI_CONNECTION_BLOCK_SIZE] = {};

  FakeShell() { setLe16(connection, 28, 130); }
  // Requests carry the address of this object's own connection block, so a copy would present a
  // different connection; copying is therefore ruled out.
  FakeShell(const FakeShell&) = delete;
  FakeShell& operator=(const FakeShell&) = delete;

  uint32_t farConnection() { return ZK5_farFromPointer(connection); }
  void* rds() { return context.rds(); }

  uint16_t connect() { return ZK5_UI_CONNECT(rds(), connection); }
  uint16_t disconnect() { return ZK5_UI_DISCONNECT(rds(), connection); }

  // The panel number travels in a block of its own, which the request points to. Both blocks are
  // on the stack, so their addresses hold only until the call returns.
  uint16_t getPanel(uint16_t window, uint16_t panel, uint32_t owner = 1) {
    unsigned char request[ZK5_UI_GET_PANEL_SIZE] = {};
    unsigned char panelBlock[ZK5_UI_PANEL_BLOCK_SIZE] = {};
    setLe16(panelBlock, 0, panel);
    setLe32(request, ZK5_UI_GET_CONNECTION, farConnection());
    setLe16(request, ZK5_UI_GET_WINDOW, window);
    setLe32(request, ZK5_UI_GET_PANEL_BLOCK, ZK5_farFromPointer(panelBlock));
    setLe32(request, ZK5_UI_GET_PARAMETER, 1);
    setLe32(request, ZK5_UI_GET_OWNER, owner);
    return ZK5_UI_GET_PANEL(rds(), request);
  }

  // A modal display goes with the wait 1 in the rds, as the shell's dialogs do.
  uint16_t display(uint16_t window, bool modal = false) {
    unsigned char request[ZK5_UI_DISPLAY_PANEL_SIZE] = {};
    setLe32(request, ZK5_UI_DISPLAY_CONNECTION, farConnection());
    setLe16(request, ZK5_UI_DISPLAY_WINDOW, window);
    if (modal) context.setWait(1);
    const uint16_t rc = ZK5_UI_DISPLAY_PANEL(rds(), request);
    // Put back to -1 after both forms, so the wait of a modal display does not carry over into the
    // next call.
    context.setWait(-1);
    return rc;
  }

  // A panel action of kind 1 or 2 with its parameters; `data` goes into a 38-byte data area.
  struct Action {
    // The blocks are kept together in the caller's hands so that query and queryEntries can read
    // the count and the reply address out of the parameters after send has returned.
    unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
    unsigned char parameters[ZK5_UI_PARAMETERS_SIZE] = {};
    unsigned char data[38] = {};
  };
  // Fills the action block and the parameters it points to. Pass a freshly made Action each time:
  // a query writes neither count nor data address here, so values left from an earlier call would
  // go to the server and could be mistaken for a reply.
  uint16_t send(Action& a, uint16_t kind, uint16_t window, uint16_t control, uint16_t item, uint16_t sub,
                uint16_t action) {
    setLe16(a.block, ZK5_UI_ACTION_KIND, kind);
    setLe32(a.block, ZK5_UI_ACTION_CONNECTION, farConnection());
    setLe16(a.block, ZK5_UI_ACTION_WINDOW, window);
    setLe32(a.block, ZK5_UI_ACTION_PARAMETERS, ZK5_farFromPointer(a.parameters));
    setLe16(a.parameters, ZK5_UI_PARAM_CONTROL, control);
    setLe16(a.parameters, ZK5_UI_PARAM_ITEM, item);
    setLe16(a.parameters, ZK5_UI_PARAM_SUBITEM, sub);
    setLe16(a.parameters, ZK5_UI_PARAM_ACTION, action);
    // Only a set hands over data, as one entry in a.data. For a query both fields stay zero, and
    // the reply is read back from them.
    if (kind == ZK5_UI_KIND_SET) {
      setLe16(a.parameters, ZK5_UI_PARAM_COUNT, 1);
      setLe32(a.parameters, ZK5_UI_PARAM_DATA, ZK5_farFromPointer(a.data));
    }
    return ZK5_UI_PANEL_ACTION(rds(), a.block);
  }

  // The data area holds the label at offset 0 and the address of the text at offset 2, the layout
  // query reads back. The text must stay valid for the duration of the call.
  uint16_t setText(uint16_t window, uint16_t control, uint16_t item, uint16_t sub, const char* text,
                   uint16_t label = 0, uint16_t action = ZK5_UI_ACTION_TEXT) {
    Action a;
    setLe16(a.data, 0, label);
    setLe32(a.data, 2, ZK5_farFromPointer(text));
    return send(a, ZK5_UI_KIND_SET, window, control, item, sub, action);
  }
  // The mask goes at offset 0 and the value at offset 2, which is also where queryAttributes finds
  // the value.
  uint16_t setAttributes(uint16_t window, uint16_t control, uint16_t item, uint16_t sub, uint16_t mask,
                         uint16_t value) {
    Action a;
    setLe16(a.data, 0, mask);
    setLe16(a.data, 2, value);
    return send(a, ZK5_UI_KIND_SET, window, control, item, sub, ZK5_UI_ACTION_ATTRIBUTES);
  }

  // A query; the reply is copied out and given back with ZK5_C_FREE, as the shell's request does.
  uint16_t query(uint16_t window, uint16_t control, uint16_t item, uint16_t sub, uint16_t action,
                 std::vector<unsigned char>& reply, uint16_t& count, size_t replyBytes) {
    Action a;
    const uint16_t rc = send(a, ZK5_UI_KIND_QUERY, window, control, item, sub, action);
    count = le16(a.parameters, ZK5_UI_PARAM_COUNT);
    reply.clear();
    // A null address means no reply: the result stays empty and there is nothing to give back.
    if (void* block = ZK5_pointerFromFar(le32(a.parameters, ZK5_UI_PARAM_DATA))) {
      const auto* bytes = static_cast<unsigned char*>(block);
      // The caller vouches for replyBytes; nothing here compares it with the real length of the
      // block. Copying must come before ZK5_C_FREE, after which the block may no longer be read.
      reply.assign(bytes, bytes + replyBytes);
      if (action == ZK5_UI_ACTION_TEXT || action == ZK5_UI_ACTION_STATUS) {
        // The text is reached through the reply block, so it is copied into lastText before the
        // block is freed. Other actions leave lastText as it was.
        const char* text = static_cast<const char*>(ZK5_pointerFromFar(le32(block, 2)));
        lastText = text ? text : "";
      }
      EXPECT_EQ(ZK5_C_FREE(block), 0) << "the reply is the environment's block";
    }
    return rc;
  }
  std::string queryText(uint16_t window, uint16_t control, uint16_t item = 0, uint16_t sub = 0,
                        uint16_t action = ZK5_UI_ACTION_TEXT) {
    std::vector<unsigned char> reply;
    uint16_t count = 0;
    // Cleared first, so a query without a reply gives an empty string and not the text of an
    // earlier query.
    lastText.clear();
    EXPECT_EQ(query(window, control, item, sub, action, reply, count, 6), 0);
    return lastText;
  }
  uint16_t queryAttributes(uint16_t window, uint16_t control, uint16_t item = 0, uint16_t sub = 0) {
    std::vector<unsigned char> reply;
    uint16_t count = 0;
    EXPECT_EQ(query(window, control, item, sub, ZK5_UI_ACTION_ATTRIBUTES, reply, count, 4), 0);
    // 0xFFFF stands for no reply; a real value with all bits set would look the same.
    return reply.size() >= 4 ? le16(reply.data(), 2) : 0xFFFF;
  }
  // Entry list (4-byte entries) or selection (6-byte entries): {type, id} pairs.
  std::vector<std::pair<uint16_t, uint16_t>> queryEntries(uint16_t window, uint16_t control, uint16_t item = 0,
                                                         uint16_t sub = 0, uint16_t action = ZK5_UI_ACTION_ENTRIES) {
    // Every action other than the entry list is read with 6-byte entries. With width 6 the entry
    // at index 2 has its type at offset 12 and its id at 14.
    const size_t width = action == ZK5_UI_ACTION_ENTRIES ? 4 : 6;
    std::vector<unsigned char> reply;
    uint16_t count = 0;
    Action a;
    // Goes to send directly and not through query, which needs the reply's length beforehand; here
    // the length follows from the count that comes back.
    EXPECT_EQ(send(a, ZK5_UI_KIND_QUERY, window, control, item, sub, action), 0);
    count = le16(a.parameters, ZK5_UI_PARAM_COUNT);
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    if (void* block = ZK5_pointerFromFar(le32(a.parameters, ZK5_UI_PARAM_DATA))) {
      for (uint16_t i = 0; i < count; ++i)
        entries.emplace_back(le16(block, i * width), le16(block, i * width + 2));
      EXPECT_EQ(ZK5_C_FREE(block), 0);
    }
    return entries;
  }

  // Kind 3, action 2: 16-byte list-item changes with their text cells.
  uint16_t changeRows(uint16_t window, uint16_t control, uint16_t item, uint16_t sub, const std::vector<Row>& rows) {
    // Three rows take 49 bytes, with entries at 0, 16 and 32. The extra byte keeps the buffer from
    // being empty when there are no rows.
    std::vector<unsigned char> entries(rows.size() * 16 + 1, 0);
    // Sized once before the loop, because the entries store the addresses of these cells and a
    // later growth would move them.
    std::vector<std::array<unsigned char, 6>> cells(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      unsigned char* e = entries.data() + i * 16;
      setLe16(e, 0, rows[i].change);
      setLe16(e, 2, rows[i].id);
      // Only change 1 gets a text cell. For other changes the cell address at offset 8 and the
      // word at offset 12 stay zero.
      if (rows[i].change == 1) {
        cells[i].fill(0);
        setLe32(cells[i].data(), 2, ZK5_farFromPointer(rows[i].text.c_str()));
        setLe32(e, 8, ZK5_farFromPointer(cells[i].data()));
        setLe16(e, 12, 0x8000);
      }
    }
    return listAction(window, control, item, sub, ZK5_UI_ACTION_ITEMS, static_cast<uint16_t>(rows.size()),
                      rows.empty() ? nullptr : entries.data());
  }

  // Kind 3 with an action, a count and the first entry of the list it hands over.
  uint16_t listAction(uint16_t window, uint16_t control, uint16_t item, uint16_t sub, uint16_t action,
                      uint16_t count, const void* first) {
    unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
    // Five 16-bit fields at offsets 0 to 8 and one 32-bit address at 10 fill the 14 bytes exactly.
    unsigned char parameters[14] = {};
    setLe16(block, 0, ZK5_UI_KIND_LIST);
    setLe32(block, 2, farConnection());
    setLe16(block, 6, window);
    setLe32(block, 14, ZK5_farFromPointer(parameters));
    setLe16(parameters, 0, control);
    setLe16(parameters, 2, item);
    setLe16(parameters, 4, sub);
    setLe16(parameters, 6, action);
    setLe16(parameters, 8, count);
    setLe32(parameters, 10, ZK5_farFromPointer(first));
    return ZK5_UI_PANEL_ACTION(rds(), block);
  }

  // Kind 3, action 4: 74-byte container records chained by their next pointers. A record without
  // title is the removal form (only its id set).
  struct Record {
    uint16_t id;
    const char* title;  // null: removal
    // Texts that follow the numeric first column, which records() adds itself. They are ignored
    // when title is null.
    std::vector<std::string> columns;
  };
  uint16_t records(uint16_t window, uint16_t control, const std::vector<Record>& list) {
    // These vectors get their final size before any address is taken, since the records point into
    // them and into one another. They stay alive until listAction returns, so the whole chain is
    // valid during the call.
    std::vector<std::array<unsigned char, 74>> recs(list.size());
    std::vector<std::array<unsigned char, 6>> titleCells(list.size());
    std::vector<std::array<unsigned char, 16>> typeCells(list.size());
    std::vector<std::vector<unsigned char>> columns(list.size());
    std::vector<std::vector<std::array<unsigned char, 6>>> columnCells(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      unsigned char* r = recs[i].data();
      recs[i].fill(0);
      setLe16(r, 0, list[i].id);
      if (list[i].title) {
        setLe16(r, 2, 0x043C);
        titleCells[i].fill(0);
        setLe32(titleCells[i].data(), 2, ZK5_farFromPointer(list[i].title));
        setLe16(r, 6, 1);
        setLe32(r, 8, ZK5_farFromPointer(titleCells[i].data()));
        typeCells[i].fill(0);
        setLe16(typeCells[i].data(), 4, 7);
        setLe16(r, 12, 1);
        setLe32(r, 14, ZK5_farFromPointer(typeCells[i].data()));
        setLe16(r, 22, 0x8000);
        const auto& texts = list[i].columns;
        // One 24-byte column more than there are texts. Two texts take 72 bytes: the numeric
        // column at 0, the texts at 24 and 48, and a column count of 3.
        columns[i].assign(24 * (texts.size() + 1), 0);
        // The cells get their final number before the loop below stores their addresses in the
        // columns.
        columnCells[i].resize(texts.size());
        setLe16(columns[i].data(), 4, 7);  // the numeric first column
        for (size_t c = 0; c < texts.size(); ++c) {
          columnCells[i][c].fill(0);
          setLe32(columnCells[i][c].data(), 2, ZK5_farFromPointer(texts[c].c_str()));
          setLe32(columns[i].data() + 24 * (c + 1), 0, ZK5_farFromPointer(columnCells[i][c].data()));
        }
        setLe16(r, 24, static_cast<uint16_t>(texts.size() + 1));
        setLe32(r, 26, ZK5_farFromPointer(columns[i].data()));
      }
      // Removal records are linked too, as this is outside the title test. The last record keeps a
      // zero link, which ends the chain: of three records, the first points to the second and the
      // second to the third.
      if (i + 1 < list.size()) setLe32(r, 44, ZK5_farFromPointer(recs[i + 1].data()));
    }
    return listAction(window, control, 0, 0, ZK5_UI_ACTION_RECORDS, static_cast<uint16_t>(list.size()),
                      list.empty() ? nullptr : recs[0].data());
  }

  // Raw window actions without parameters (close 4, update 5 and 6, hide 9).
  uint16_t windowAction(uint16_t window, uint16_t kind) {
    // The parameter address stays zero, as these kinds are sent with window and connection only.
    unsigned char block[ZK5_UI_ACTION_BLOCK_SIZE] = {};
    setLe16(block, ZK5_UI_ACTION_KIND, kind);
    setLe32(block, ZK5_UI_ACTION_CONNECTION, farConnection());
    setLe16(block, ZK5_UI_ACTION_WINDOW, window);
    return ZK5_UI_PANEL_ACTION(rds(), block);
  }

  // The block itself is local, but the routine and the event record it names have static storage
  // and remain valid after the return. Each registration uses the same routine and the same
  // record, so handler and user value are what set registrations apart.
  uint16_t registerExit(uint16_t window, uint16_t handler, uint16_t eventKey, uint16_t itemKey, uint16_t mask,
                        uint32_t userValue) {
    unsigned char block[ZK5_UI_EXIT_BLOCK_SIZE] = {};
    setLe32(block, ZK5_UI_EXIT_CONNECTION, farConnection());
    setLe16(block, ZK5_UI_EXIT_WINDOW, window);
    setLe16(block, ZK5_UI_EXIT_HANDLER, handler);
    setLe16(block, ZK5_UI_EXIT_EVENT_KEY, eventKey);
    setLe16(block, ZK5_UI_EXIT_ITEM_KEY, itemKey);
    setLe16(block, ZK5_UI_EXIT_MASK, mask);
    setLe32(block, ZK5_UI_EXIT_ROUTINE, ZK5_farFromPointer(reinterpret_cast<const void*>(&exitRoutine)));
    setLe32(block, ZK5_UI_EXIT_RECORD, ZK5_farFromPointer(eventRecord));
    setLe32(block, ZK5_UI_EXIT_USER_VALUE, userValue);
    return ZK5_UI_SET_USEREXIT(rds(), block);
  }

  uint16_t message(uint16_t panel, uint16_t window, const char* text, uint16_t& answer, uint16_t option = 0) {
    unsigned char request[ZK5_UI_MESSAGE_SIZE] = {};
    unsigned char textBlock[ZK5_UI_TEXT_BLOCK_SIZE] = {};
    setLe32(request, ZK5_UI_MESSAGE_CONNECTION, farConnection());
    setLe16(request, ZK5_UI_MESSAGE_PANEL, panel);
    setLe16(request, ZK5_UI_MESSAGE_WINDOW, window);
    setLe32(request, ZK5_UI_MESSAGE_OWNER, 1033);
    setLe16(request, ZK5_UI_MESSAGE_OPTION, option);
    // Without a text, both the address of the text block and the count of texts stay zero.
    if (text) {
      setLe32(textBlock, ZK5_UI_TEXT_BLOCK_TEXT, ZK5_farFromPointer(text));
      setLe32(request, ZK5_UI_MESSAGE_TEXT, ZK5_farFromPointer(textBlock));
      setLe16(request, ZK5_UI_MESSAGE_TEXTS, 1);
    }
    // A recognisable preset: if the caller gets 0xBEEF back, the answer field was left untouched.
    setLe16(request, ZK5_UI_MESSAGE_ANSWER, 0xBEEF);
    const uint16_t rc = ZK5_UI_DISPLAY_MSG(rds(), request);
    answer = le16(request, ZK5_UI_MESSAGE_ANSWER);
    return rc;
  }

  // One turn of a receive loop that takes only the server's messages, without waiting: true when
  // an event was handed to ZK5_UI_PROCESS.
  bool pump() {
    envtest::Receiver receiver(0xEFFF, ZK5_ENV_UI_SERVER);
    context.setWait(0);
    const uint16_t rc = receiver.receive(context);
    // The wait is restored before the event is processed, so exits that run inside ZK5_UI_PROCESS
    // do not see the zero wait of the receive.
    context.setWait(-1);
    if (rc != 0) return false;
    // ZK5_UI_PROCESS takes the address of a variable that holds the far address of the receive
    // block, hence the extra variable.
    uint32_t receiveBlock = ZK5_farFromPointer(receiver.block);
    // A failing process call marks the test as failed, yet the turn still counts as an event
    // handled.
    EXPECT_EQ(ZK5_UI_PROCESS(rds(), &receiveBlock), 0);
    return true;
  }
  // Runs until a turn receives nothing and returns the number of events handled. Events queued by
  // exits along the way are taken in the same run, so a reaction that always causes another event
  // would keep it from ending.
  int pumpAll() {
    int n = 0;
    while (pump()) ++n;
    return n;
  }

  // The last text fetched by a text or status query. Tests that call query directly read it from
  // here.
  std::string lastText;
};

// A small library of the panels the tests use.
inline constexpr const char* kTestLibrary = R"(
label 1650 "No stored definition"
message 1653 "Record %1 is locked by %2."
message 1631 "End the shell?"
panel 1001 SHMSGERR "Error"
  static 250 ""
  button 1 "OK" dismiss default
end
panel 1003 SHMSGASK "Question"
  static 250 ""
  button 1 "Yes" dismiss
  button 2 "No" dismiss default
end
panel 1010 SHLABELS "Labels"
  static 250 ""
end
menu MAIN
  submenu 5001 "File" FILE
  item 5075 "Product information"
end
menu FILE
  item 5092 "Open"
  item 5093 "Open settings" disabled
  submenu 5090 "Selected" SELECTED
end
menu SELECTED
  item 5094 "Start"
end
panel 1009 SHWAFLDR "Work area"
  menu 0x8005 MAIN
  container 0x101 ""
  button 258 "Refresh"
end
panel 1020 SHRSALIS "Resources"
  list 250 ""
    item 1100 "PAYROLL\tapplication"
    item 1101 "LEDGER\tapplication"
  entry 251 "" caption "Name" length 32
  check 253 "Lock"
  radio 254 "Mode"
    item 255 "Read" selected
    item 256 "Write"
  dropdown 260 ""
    item 1200 "ONE"
    item 1201 "TWO"
  button 1 "OK" dismiss
  button 2 "Cancel" dismiss
  button 3 "Apply"
  button 4 "Help" disabled
end
panel 1107 RSAPNB "Application"
  menu 0x8005 MAIN
  notebook 250
    page 252 RSAPGED1 "General"
    page 253 RSAPGED2 "Details"
end
panel 2001 RSAPGED1 "General"
  entry 257 "" caption "Name"
  button 260 "Apply"
end
panel 2002 RSAPGED2 "Details"
  check 250 "Resident"
end
)";

// A text that does not load marks the test as failed with the loader's own message, but does not
// stop it; the function still returns what the loader holds.
inline std::shared_ptr<const zk5ui::Library> library(const char* text = kTestLibrary) {
  zk5ui::LibraryLoader loader;
  EXPECT_TRUE(loader.addFile("test.zui", text)) << loader.error().text();
  EXPECT_TRUE(loader.finish()) << loader.error().text();
  return loader.library();
}

// A fresh environment on the simulated clock, a fresh server with the test library, no calls.
class UiTest : public envtest::EnvTest {
 protected:
  // The server, the call list, the reaction and the event record are shared by the whole process,
  // so each is put back to a known state here; otherwise a test could see what an earlier one
  // left.
  void SetUp() override {
    envtest::EnvTest::SetUp();
    // Settings from the shell that started the tests must not reach them, so both variables are
    // removed.
    unsetenv("ZK5_SCRIPT");
    unsetenv("ZK5_TRANSCRIPT");
    zk5ui::stopFrontEnds();
    server().reset();
    server().setLibrary(library());
    calls().clear();
    reaction() = nullptr;
    // Bytes that are not written during the test keep 0xEE, so a test can tell where writing to
    // the record stopped.
    std::memset(eventRecord, 0xEE, sizeof eventRecord);
    // Taken last, so that whatever the setup itself allocates is part of the baseline a test
    // compares with.
    allocatedBefore = ZK5_envAllocatedCount();
  }
  // The reaction goes first: it may refer to local variables of the test body, which no longer
  // exist here, and an exit called during shutdown would run it. The server is reset while the
  // environment still exists, before the base class takes that down.
  void TearDown() override {
    reaction() = nullptr;
    zk5ui::stopFrontEnds();
    server().reset();
    envtest::EnvTest::TearDown();
  }
  static zk5ui::Server& server() { return zk5ui::Server::instance(); }

  uint32_t allocatedBefore = 0;
};

}  // namespace uitest
