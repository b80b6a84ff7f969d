// User-interface connection: the one connection of the shell to the user-interface server, the
// panel-action request through which every control is set, queried, filled or closed, the event
// record that the server fills before it calls the shell back, and the two exit routines it calls.
// This module is the only caller of the server's services (ZK5_UI_PROCESS excepted, which the
// receive loop calls).
//
// Every block handed to the server is built zero-filled here and is valid only during the call.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ZK5CLS05.h"
#include "ZK5SHMSG.hpp"
#include "ZK5SHNAM.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHRTC.hpp"
#include "ZK5SHSTR.hpp"
#include "ZK5SHTXN.hpp"

class ZK5_Receiver;
class ZK5_Window;
class ZK5_WindowHandler;

// The event record: one for the process, filled by the server before each exit call.
class ZK5_UIEventRecord {
 public:
  static constexpr uint16_t kSize = ZK5_UI_EVENT_RECORD_SIZE;

  uint16_t windowId() const;
  uint16_t controlId() const;
  uint16_t value() const;
  uint16_t flags() const;
  // The user value given at registration (a far pointer); looked up before it is used.
  ZK5_FAR userValue() const;
  // An exit that clears its user value is not called again for that registration.
  void clearUserValue();
  ZK5_FAR dragInformation() const;
  uint16_t pageHandle() const;
  unsigned char* bytes() { return bytes_; }

 private:
  unsigned char bytes_[kSize] = {};
};

ZK5_UIEventRecord& ZK5_uiEventRecord();

// One request on one window or control of a panel. Built on the caller's stack, filled, sent and
// destroyed; the reply of a query belongs to the request until it is reset or destroyed.
class ZK5_PanelAction {
 public:
  static constexpr uint16_t kDataSize = 38;
  // Longest reply text read back; the label reader's buffer holds this many characters and a zero.
  static constexpr uint16_t kMaxReplyText = 3131;

  ZK5_PanelAction(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId = 0, uint16_t item = 0,
                  uint16_t subItem = 0);
  ~ZK5_PanelAction();
  ZK5_PanelAction(const ZK5_PanelAction&) = delete;
  ZK5_PanelAction& operator=(const ZK5_PanelAction&) = delete;

  // Gives back a previous query reply, then fills the request again.
  void reset(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId = 0, uint16_t item = 0,
             uint16_t subItem = 0);
  // Sends the request through the connection of its window; the answer is only traced.
  void execute();

  unsigned char* actionBlock() { return actionBlock_; }
  unsigned char* parameterBlock() { return parameters_; }
  // The reply of a query (null when the server gave none); the data area for every other kind.
  void* replyData();
  uint16_t replyCount() const;
  // Query replies: the word at an offset of the reply (0 without reply) and the text that the far
  // pointer at reply offset 2 names (empty without one).
  uint16_t replyWord(uint16_t offset);
  ZK5_String replyText();

  // Set requests: words and far pointers of the data area.
  void setDataWord(uint16_t offset, uint16_t value);
  void setDataLong(uint16_t offset, uint32_t value);
  void setDataPointer(uint16_t offset, const void* pointer);

  ZK5_Window* window() const { return window_; }
  uint16_t kind() const { return kind_; }

 private:
  void fill(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId, uint16_t item,
            uint16_t subItem);
  void freeReply();

  ZK5_Window* window_ = nullptr;
  uint16_t controlId_ = 0;
  uint16_t item_ = 0;
  uint16_t subItem_ = 0;
  uint16_t kind_ = 0;
  uint16_t action_ = 0;
  unsigned char actionBlock_[ZK5_UI_ACTION_BLOCK_SIZE] = {};
  unsigned char parameters_[ZK5_UI_PARAMETERS_SIZE] = {};
  unsigned char data_[kDataSize] = {};
};

class ZK5_UIConnection : public ZK5_Object {
 public:
  static constexpr uint16_t kFirstWindowId = 1033;
  static constexpr const char* kServerName = "ZK5UIR00.ZK5NODE";

  ZK5_UIConnection(const char* originator, const char* destination);
  ~ZK5_UIConnection() override;
  ZK5_UIConnection(const ZK5_UIConnection&) = delete;
  ZK5_UIConnection& operator=(const ZK5_UIConnection&) = delete;

  // Connects once; a refusal prints why and raises 2.
  ZK5_ReturnCode connect();
  ZK5_ReturnCode disconnect();
  uint16_t isConnected() const { return connected_; }

  // Asks for the window's panel under the next window id; a refusal leaves the window's id 0.
  uint16_t getPanel(ZK5_Window& window);
  // Shows the panel; a modal window's display returns when its modal loop has ended.
  void displayPanel(ZK5_Window& window);
  // Shows an open panel again, without starting a modal loop.
  void redisplayPanel(ZK5_Window& window);
  // Shows a message window with its composed text; answers the operator's answer.
  uint16_t displayMessage(ZK5_Window& window, const ZK5_String& text);
  ZK5_ReturnCode panelActionRequest(ZK5_PanelAction& request);
  // A prepared action block: connection and window id are filled when 0.
  ZK5_ReturnCode panelAction(ZK5_Window& window, unsigned char* actionBlock);
  // Completes and registers a user-exit block whose keys and mask the caller has set.
  void setUserExit(ZK5_Window& object, ZK5_WindowHandler& ownHandler, unsigned char* exitBlock);
  void runModalLoop(ZK5_Window& window);

  // The routines that the server calls with the event record.
  static uint16_t windowExitHandler(void* record);
  static uint16_t linkedExitHandler(void* record);

  ZK5_Message& message() { return message_; }
  unsigned char* connectionBlock() { return connectionBlock_; }

  // ---- The program-wide connection ----
  // The connection, created (addressed to `destination`) and connected on first use.
  static ZK5_UIConnection* obtain(const char* destination);
  // The connection, or null before the first panel.
  static ZK5_UIConnection* global();
  // Starts the user-interface front-end (script or terminal) before the first receive.
  static bool startFrontEnd();

  // ---- Window ids ----
  // The next id: from 1033 up, never 0 and never the id of a window still open.
  static uint16_t nextWindowId();
  static void windowIdTaken(uint16_t id);
  static void windowIdReleased(uint16_t id);

  // ---- What the exit routines may trust ----
  // Own exit handlers handed to the server as user values, with the window or control they serve.
  static void registerExitHandler(ZK5_WindowHandler* handler, ZK5_Window* owner);
  static void forgetExitHandler(ZK5_WindowHandler* handler);
  // A window goes, or closes its panel: modal links to it end.
  static void windowGone(ZK5_Window* window);
  static void panelClosed(ZK5_Window* window);

  // The panels, labels and messages that a layer above the framework shows of its own accord
  // (the folders' windows and texts): the window library is checked for them, with the
  // framework's own, before the front-end starts and at connect. Repeats are kept once.
  static void requireFromLibrary(std::initializer_list<uint16_t> panels, std::initializer_list<uint16_t> labels,
                                 std::initializer_list<uint16_t> messages);
  // The same for the rows of the text table (ZK5SHTXN) of one part, each with its kind, or of all
  // parts. The framework's rows are always required.
  static void requireTexts(ZK5_TextPart part);
  static void requireAllTexts();

  // ---- Tests ----
  // Back to a fresh process: the connection goes (disconnected), ids count from 1033 again, and
  // only the framework's own library needs are left.
  static void resetForTests();
  static void setNextWindowIdForTests(uint16_t id);

  // The user value of a modal window's exit while its loop runs.
  struct ModalLink;

 private:
  ModalLink* setLinkedUserExit(ZK5_Window& window, ZK5_Receiver& receiver);
  static uint16_t runExit(ZK5_WindowHandler& handler);
  static void endLink(ModalLink* link);

  unsigned char connectionBlock_[ZK5_UI_CONNECTION_BLOCK_SIZE] = {};
  ZK5_Message message_;
  ZK5_QELResourceName spareName1_;
  ZK5_QELResourceName spareName2_;
  uint16_t connected_ = 0;
};
