// Error event: one pending error, what failed, where, when and how it is shown and logged.
#pragma once

#include <cstdint>
#include <vector>

#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHSTR.hpp"

class ZK5_ReturnCode;

// One substitution text of a message: a text, or the label text of a number.
class ZK5_MessageInsert {
 public:
  ZK5_MessageInsert(const ZK5_String& text, uint16_t labelNumber) : text_(text), labelNumber_(labelNumber) {}
  ZK5_String value() const;

 private:
  ZK5_String text_;
  uint16_t labelNumber_;
};

class ZK5_ErrorEvent : public ZK5_ModelPart {
 public:
  ZK5_ErrorEvent(int16_t qelReturnCode, const ZK5_String& fileName, uint32_t lineNumber);
  ~ZK5_ErrorEvent() override;

  // Opens the event's notebook; without the hook that makes it, records internal error 40000 and
  // prints the event and that error.
  ZK5_ReturnCode show() override;
  // One line on standard output: type, message number and text.
  void print() const;
  // An event that is no longer pending goes with the last window that showed it.
  void lastWindowClosed() override;
  void log();
  // 1 when a window still shows the event and force is 0 (the event lives on with it); else
  // queues the event for deletion and answers 0.
  int16_t dispose(int16_t force);
  ZK5_String messageText() const;
  void addInsertText(const ZK5_String& text);
  void addInsertLabel(uint16_t labelNumber);
  ZK5_String qelHelpText() const;
  ZK5_String osHelpText() const;
  uint32_t stamp();
  void formatTimes(uint32_t time);

  int16_t qelReturnCode() const { return qelReturnCode_; }
  void setQELReturnCode(int16_t code) { qelReturnCode_ = code; }
  int16_t osReturnCode() const { return osReturnCode_; }
  void setOSReturnCode(int16_t code) { osReturnCode_ = code; }
  uint16_t osHelpKind() const { return osHelpKind_; }
  void setOSHelpKind(uint16_t kind) { osHelpKind_ = kind; }
  const ZK5_String& originText1() const { return originText1_; }
  const ZK5_String& originText2() const { return originText2_; }
  const ZK5_String& originText3() const { return originText3_; }
  void setOriginText1(const ZK5_String& text) { originText1_ = text; }
  void setOriginText2(const ZK5_String& text) { originText2_ = text; }
  void setOriginText3(const ZK5_String& text) { originText3_ = text; }
  const ZK5_String& fileName() const { return fileName_; }
  void setFileName(const ZK5_String& name) { fileName_ = name; }
  uint32_t lineNumber() const { return lineNumber_; }
  void setLineNumber(uint32_t line) { lineNumber_ = line; }
  uint32_t timeStamp() const { return timeStamp_; }
  uint16_t timeFraction() const { return timeFraction_; }
  const ZK5_String& dateText() const { return dateText_; }
  const ZK5_String& timeText() const { return timeText_; }
  const ZK5_String& nodeName() const { return nodeName_; }
  void setNodeName(const ZK5_String& name) { nodeName_ = name; }
  uint16_t messageNumber() const { return messageNumber_; }
  void setMessageNumber(uint16_t number) { messageNumber_ = number; }
  uint16_t isLogged() const { return logged_; }
  void setLogged(uint16_t flag) { logged_ = flag; }
  char typeLetter() const { return typeLetter_; }
  void setTypeLetter(char letter) { typeLetter_ = letter; }
  bool isTypeN() const { return typeLetter_ == 'N'; }
  bool isInformation() const { return typeLetter_ == 'I'; }
  bool isWarning() const { return typeLetter_ == 'W'; }
  bool isError() const { return typeLetter_ == 'E'; }
  void setTypeN() { typeLetter_ = 'N'; }
  void setTypeInformation() { typeLetter_ = 'I'; }
  void setTypeWarning() { typeLetter_ = 'W'; }
  void setTypeError() { typeLetter_ = 'E'; }
  uint16_t controlId() const { return controlId_; }
  void setControlId(uint16_t id) { controlId_ = id; }
  uint16_t windowId() const { return windowId_; }
  void setWindowId(uint16_t id) { windowId_ = id; }
  int16_t extraWord() const { return extraWord_; }
  void setExtraWord(int16_t word) { extraWord_ = word; }

 private:
  void addInsert(const ZK5_String& text, uint16_t labelNumber);

  int16_t qelReturnCode_;
  int16_t osReturnCode_ = 0;
  uint16_t osHelpKind_ = 3;
  ZK5_String originText1_;
  ZK5_String originText2_;
  ZK5_String originText3_;
  ZK5_String fileName_;
  uint32_t lineNumber_;
  uint32_t timeStamp_ = 0;
  uint16_t timeFraction_ = 0;
  ZK5_String timeText_;
  ZK5_String dateText_;
  ZK5_String nodeName_;
  uint16_t messageNumber_ = 0;
  ZK5_List<ZK5_MessageInsert>* inserts_ = nullptr;
  uint16_t logged_ = 0;
  char typeLetter_ = 'E';
  uint16_t controlId_ = 0;
  uint16_t windowId_ = 0;
  int16_t extraWord_ = 0;
};

// Date as "%02d%c%02d%c%02d" in the country's order, time as hours, minutes, seconds with the
// country's separator and, when the fraction is not negative, "." and two digits. A time value of
// 0 means now. `date` holds at least 9 bytes, `time` at least 12.
void ZK5_formatDateTime(uint32_t* time, int16_t fraction, char* date, char* timeText);
// The same with a country block given instead of asking the national-language services.
void ZK5_formatDateTimeWith(const unsigned char* country46, uint32_t* time, int16_t fraction, char* date,
                            char* timeText);

// Puts inserts into the tags of a message text in one pass: a tag is "%" and its whole run of
// digits (so "%1" is never the start of "%10"), insert n fills tag n, and an insert's own text is
// never searched for tags. A tag without insert stays as it is. An insert without tag goes on a new
// line of its own behind the text for an error event, and is dropped for a message window.
enum class ZK5_UntaggedInsert { ownLine, dropped };
ZK5_String ZK5_putInserts(const ZK5_String& text, const std::vector<ZK5_String>& inserts, ZK5_UntaggedInsert rule);

// The label text of a number from the window library: 0 gives "No shell error message"; a number
// without a label gives "Could not find label in window library - " and the number.
ZK5_String ZK5_labelText(uint16_t number);

// What the error events need of the layers above the foundation. Each is filled by the subsystem
// that owns it.
struct ZK5_ErrorEventHooks {
  // The window library's text of a label, or false when it has none. Unset: no label is found.
  bool (*labelText)(uint16_t number, ZK5_String& text) = nullptr;
  // The name of the work area's current node, taken only from a node entity that already exists.
  // Unset: no node name.
  ZK5_String (*currentNodeName)() = nullptr;
  // The notebook window of one event, and the error list window; set by the user-interface
  // connection. Unset, showing records internal error 40000 and prints the pending events instead.
  ZK5_WindowBase* (*createEventWindow)(ZK5_ErrorEvent* event) = nullptr;
  ZK5_WindowBase* (*createListWindow)() = nullptr;
};
ZK5_ErrorEventHooks& ZK5_errorEventHooks();

// Runs the help program for a help command prefix and a number; the text it wrote (at most 1024
// bytes), or empty when it could not run. The program is `ZK5_HELP`, else `zk5help` beside the
// running program.
ZK5_String ZK5_runHelp(const char* prefix, uint32_t number, const char* fileName);
