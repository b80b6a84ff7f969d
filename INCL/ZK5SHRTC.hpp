// Return codes and the error manager. A return code carries no error data of its own: every error
// is an error event in the one process-wide list of the error manager, and a return code is OK
// exactly while that list is empty. The manager's cursor marks the current event, on which the
// accessors act; newError makes the new event current.
#pragma once

#include <cstdint>

#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ErrorEvent;

class ZK5_ReturnCode : public ZK5_ModelPart {
 public:
  ZK5_ReturnCode() = default;

  uint32_t errorCount() const;
  // 0 with the first pending event current; 60 when none is pending.
  uint16_t isOK() const;
  // The current event; with none pending prints two lines and raises 2.
  ZK5_ErrorEvent* currentEvent() const;
  void newError(int16_t qelReturnCode, ZK5_String fileName, uint32_t lineNumber);
  void removeCurrent();
  ZK5_ReturnCode show() override;
  void showEvent(uint16_t n);

  // Accessors of the current event.
  int16_t qelReturnCode() const;
  void setQELReturnCode(int16_t code);
  int16_t osReturnCode() const;
  void setOSReturnCode(int16_t code);
  ZK5_String qelHelpText() const;
  ZK5_String osHelpText() const;
  ZK5_String originText1() const;
  ZK5_String originText2() const;
  ZK5_String originText3() const;
  void setOriginText1(const ZK5_String& text);
  void setOriginText2(const ZK5_String& text);
  void setOriginText3(const ZK5_String& text);
  ZK5_String fileName() const;
  void setFileName(const ZK5_String& name);
  uint32_t lineNumber() const;
  void setLineNumber(uint32_t line);
  uint32_t timeStamp() const;
  uint16_t timeFraction() const;
  ZK5_String dateText() const;
  ZK5_String timeText() const;
  ZK5_String nodeName() const;
  void setNodeName(const ZK5_String& name);
  uint16_t messageNumber() const;
  void setMessageNumber(uint16_t number);
  ZK5_String messageText() const;
  void addInsertText(const ZK5_String& text);
  void addInsertLabel(uint16_t labelNumber);
  uint16_t controlId() const;
  void setControlId(uint16_t id);
  uint16_t windowId() const;
  void setWindowId(uint16_t id);
  int16_t extraWord() const;
  void setExtraWord(int16_t word);
  char typeLetter() const;
  bool isTypeN() const;
  bool isInformation() const;
  bool isWarning() const;
  bool isError() const;
  void setTypeLetter(char letter);
  void setTypeN();
  void setTypeInformation();
  void setTypeWarning();
  void setTypeError();

  // Logs every pending event once; the events stay pending.
  void report() const;
  // Gives every pending event without a message number this number (and the text as an insert).
  void setDefaultMessage(uint16_t number, const ZK5_String* text) const;
};

// The one list of pending error events.
class ZK5_ErrorManager {
 public:
  static ZK5_List<ZK5_ErrorEvent>& list();
  static void logAndClear();
  static void clear();
  static void removeWarnings();
  static void removeLogged();
  // Moves every pending event to the end of the target (unless the error list window is open).
  static void takeEvents(ZK5_List<ZK5_ErrorEvent>& target);
  // Moves every event of the source to the end of the pending events; the source is left empty,
  // so no event is held twice.
  static void adoptEvents(ZK5_List<ZK5_ErrorEvent>& source);
};

// Internal error 40000 of the module and line: what the shell itself got wrong (a hook no module
// set, a broken invariant) is recorded like every other error, so it is shown and logged.
void ZK5_recordInternalError(const char* module, uint32_t line);
// The same, then raises the code.
[[noreturn]] void ZK5_raiseInternalError(const char* module, uint32_t line, uint16_t code);

// The error list window while it is open, else null.
extern ZK5_WindowBase* ZK5_errorListWindow;
