/*
 * Records errors as events and turns them into text for the operator. An event takes its return
 * code, source place, node name and time when it is made; inserts are added afterwards, and the
 * message is put together from label and inserts each time it is asked for. Labels, node name and
 * event window come through hooks, so this layer also works before the others exist and then falls
 * back to fixed texts and printing. Events refer to the shared pending list, whose cursor must be
 * put back after a search. Help texts come from a separate program whose output passes through a
 * temporary file.
 */
#include "ZK5SHEEV.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5CLS06.h"
#include "ZK5FAR.h"
#include "ZK5NLS.h"
#include "ZK5SHFLD.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHRTC.hpp"

extern char** environ;

namespace {

// The manager's cursor is every caller's current event: what only shows or searches the pending
// events puts it back where it was (on the first event when none was current).
void returnCursorTo(uint32_t place) {
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  if (pending.toFirst() != ZK5_ListBase::kDone) return;
  // Places count from 1 and the cursor already stands on the first event, so place 3 takes two
  // steps. Places 0 and 1 take none, and an empty list has returned above.
  for (uint32_t at = 1; at < place; ++at) (void)pending.toNext();
}

}  // namespace

ZK5_ErrorEventHooks& ZK5_errorEventHooks() {
  // The object is created on the first call, so it can be used while other static objects are
  // still being constructed.
  static ZK5_ErrorEventHooks hooks;
  return hooks;
}

// Gives a readable text in every case: number 0 has a fixed one, and a label that can't be found
// is reported with its number.
ZK5_String ZK5_labelText(uint16_t number) {
  if (number == 0) return ZK5_String("No shell error message");
  ZK5_String text;
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  if (hooks.labelText != nullptr && hooks.labelText(number, text)) return text;
  return ZK5_String("Could not find label in window library - ") + ZK5_String(number);
}

ZK5_String ZK5_MessageInsert::value() const {
  // The text has priority. The label is looked up only for an insert whose text is empty, and only
  // when the value is needed.
  if (text_.length() != 0) return text_;
  return ZK5_labelText(labelNumber_);
}

void ZK5_formatDateTime(uint32_t* time, int16_t fraction, char* date, char* timeText) {
  unsigned char country[ZK5_COUNTRY_SIZE] = {};
  (void)ZK5_CTRY(country);
  ZK5_formatDateTimeWith(country, time, fraction, date, timeText);
}

// The date buffer needs 9 bytes. The time buffer needs 9 as well, or 12 with a fraction: eight
// characters, a point, two digits and the closing zero. A negative fraction means none is written.
void ZK5_formatDateTimeWith(const unsigned char* country, uint32_t* time, int16_t fraction, char* date,
                            char* timeText) {
  const uint16_t order = ZK5_getU16(country, ZK5_COUNTRY_DATE_ORDER);
  const char dateSeparator = static_cast<char>(country[ZK5_COUNTRY_DATE_SEPARATOR]);
  const char timeSeparator = static_cast<char>(country[ZK5_COUNTRY_TIME_SEPARATOR]);

  // A time of 0 stands for now, and the caller's variable is changed to the time used.
  if (*time == 0) *time = static_cast<uint32_t>(std::time(nullptr));
  const std::time_t value = static_cast<std::time_t>(*time);
  std::tm fields{};
  localtime_r(&value, &fields);
  const int day = fields.tm_mday;
  const int month = fields.tm_mon + 1;
  const int year = fields.tm_year % 100;
  // Month, day, year is the default order. With "/" as separator, 5 March 2024 becomes 03/05/24;
  // order 1 gives 05/03/24 and order 2 gives 24/03/05.
  int first = month, second = day, third = year;
  if (order == 1) {
    first = day;
    second = month;
  } else if (order == 2) {
    first = year;
    second = month;
    third = day;
  }
  std::snprintf(date, 9, "%02d%c%02d%c%02d", first, dateSeparator, second, dateSeparator, third);
  std::snprintf(timeText, 9, "%02d%c%02d%c%02d", fields.tm_hour, timeSeparator, fields.tm_min, timeSeparator,
                fields.tm_sec);
  if (fraction >= 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(fraction));
    // The point overwrites the closing zero at position 8, which works because the time is eight
    // characters long. At most two digits are kept: 7 becomes ".07" and 123 becomes ".12".
    std::snprintf(timeText + 8, 4, ".%.2s", digits);
  }
}

ZK5_ErrorEvent::ZK5_ErrorEvent(int16_t qelReturnCode, const ZK5_String& fileName, uint32_t lineNumber)
    : qelReturnCode_(qelReturnCode),
      originText1_(ZK5_nodeFileName),
      originText2_(ZK5_nodeFileName),
      originText3_(ZK5_nodeFileName),
      fileName_(fileName),
      lineNumber_(lineNumber) {
  // Recording an error never starts environment requests: the node name comes only from a node
  // entity that already exists.
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  // Without the hook the event is still recorded, only with no node name.
  if (hooks.currentNodeName != nullptr) nodeName_ = hooks.currentNodeName();
  // stamp() must run before the formatting: it returns the seconds but leaves the fraction in a
  // field that formatTimes() reads.
  formatTimes(stamp());
}

ZK5_ErrorEvent::~ZK5_ErrorEvent() {
  // The windows show this event's data, so they are closed while it still exists.
  closeAllWindows();
  if (inserts_ != nullptr) {
    inserts_->clear();
    delete inserts_;
  }
}

ZK5_ReturnCode ZK5_ErrorEvent::show() {
  ZK5_List<ZK5_WindowBase>& windows = windowList();
  // An event has one window at a time. A further call brings back the open one instead of creating
  // another.
  if (ZK5_WindowBase* open = windows.first()) {
    open->displayAgain();
    if (ZK5_isTraceOn() != 0) {
      std::printf("Error!! Error event opened twice!!!\n");
      std::fflush(stdout);
    }
    return ZK5_ReturnCode();
  }
  ZK5_ErrorEventHooks& hooks = ZK5_errorEventHooks();
  if (hooks.createEventWindow == nullptr) {
    // Without its notebook the operator would never see the event: a missing window is an error
    // of the shell's own, printed behind the event.
    ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
    // The place is noted before the internal error is recorded, because that lengthens the list
    // and may move the cursor.
    const uint32_t place = pending.position();
    ZK5_recordInternalError("ZK5SHEEV", __LINE__);
    print();
    // The internal error was added last, so it is printed behind the event it concerns.
    pending.last()->print();
    returnCursorTo(place);
    return ZK5_ReturnCode();
  }
  ZK5_WindowBase* window = hooks.createEventWindow(this);
  if (window == nullptr) return ZK5_ReturnCode();
  // The window is listed before it opens, so a show() that comes while it is opening finds it.
  addWindow(window);
  (void)window->open();
  return ZK5_ReturnCode();
}

void ZK5_ErrorEvent::print() const {
  // The text object made by messageText() lives until the end of this statement, long enough for
  // the pointer taken from it.
  std::printf("Error event %c %" PRIu16 ": %s\n", typeLetter_, messageNumber_, static_cast<const char*>(messageText()));
  std::fflush(stdout);
}

void ZK5_ErrorEvent::log() {
  // An event is logged once. The mark is set before ZK5_LOG() is called, so a failing call is
  // reported by its return code but not repeated.
  if (logged_ != 0) return;
  std::printf("EEV: Logging error event:  QEL RC  : %d  OS  RC  : %d\n", static_cast<int>(qelReturnCode_),
              static_cast<int>(osReturnCode_));
  std::printf("  File: %s  Line: %" PRIu32 "\n", fileName_.length() != 0 ? static_cast<const char*>(fileName_) : "NullString",
              lineNumber_);
  logged_ = 1;

  // The record starts out zeroed, so parts that aren't filled below hold 0.
  unsigned char record[ZK5_LOG_RECORD_SIZE] = {};
  ZK5_setI16(record, ZK5_LOG_RC, qelReturnCode_);
  record[ZK5_LOG_TYPE] = static_cast<unsigned char>(typeLetter_);
  ZK5_setPointer(record, ZK5_LOG_ORIGIN1, static_cast<const char*>(originText1_));
  ZK5_setPointer(record, ZK5_LOG_ORIGIN2, static_cast<const char*>(originText2_));
  ZK5_setPointer(record, ZK5_LOG_ORIGIN3, static_cast<const char*>(originText3_));
  const uint16_t rc = ZK5_LOG(record);
  std::printf("rc from zk5_log = (%d)\n", static_cast<int>(rc));
  std::fflush(stdout);
}

// Decides whether the event is still needed once nobody is looking at it. If it is in the pending
// list it stays for later display; otherwise it is queued for deletion.
void ZK5_ErrorEvent::lastWindowClosed() {
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  const uint32_t place = pending.position();
  bool stillPending = false;
  for (ZK5_ErrorEvent* event = pending.first(); event != nullptr && !stillPending; event = pending.next()) {
    stillPending = event == this;
  }
  returnCursorTo(place);
  // The event is queued rather than deleted because one of its own member functions is still
  // running.
  if (!stillPending) ZK5_queueForDeletion(this);
}

int16_t ZK5_ErrorEvent::dispose(int16_t force) {
  // With force 0, an event that still has windows is kept and the answer is 1. Any other force
  // value skips that test.
  if (force == 0 && windowCount() != 0) return 1;
  ZK5_queueForDeletion(this);
  return 0;
}

namespace {

// A tag is "%" followed by the whole run of digits behind it, so "%1" is never the start of "%10".
// Answers the tag's number (0 when there is none at `at`) and where it ends.
std::size_t tagAt(const std::string& text, std::size_t at, std::size_t& end) {
  // The end lies at least one character further on, so the loops that continue from it can't stand
  // still.
  end = at + 1;
  if (text[at] != '%') return 0;
  std::size_t number = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
    // The value stops growing once it reaches 100000, so a long run of digits can't overflow it,
    // while the digits are still skipped. "%12345678" gives 123456.
    if (number < 100000) number = number * 10 + static_cast<std::size_t>(text[end] - '0');
    ++end;
  }
  // A "%" without digits and "%0" both give 0, and the caller then treats them as ordinary text.
  return number;
}

}  // namespace

// Replaces the tags %1, %2 and so on with the inserts in that order. Under ownLine, an insert
// without a tag first gets one on a new line: "File %1" with the inserts A and B becomes "File
// %1", a line break and "%2", and then "File A", a line break and "B".
ZK5_String ZK5_putInserts(const ZK5_String& label, const std::vector<ZK5_String>& inserts, ZK5_UntaggedInsert rule) {
  std::string text(static_cast<const char*>(label), label.length());
  if (rule == ZK5_UntaggedInsert::ownLine) {
    // Tags count from 1, so the vector has one element more and index 0 stays unused.
    std::vector<bool> present(inserts.size() + 1, false);
    for (std::size_t at = 0, end = 0; at < text.size(); at = end) {
      const std::size_t number = tagAt(text, at, end);
      if (number >= 1 && number <= inserts.size()) present[number] = true;
    }
    for (std::size_t n = 1; n <= inserts.size(); ++n) {
      if (!present[n]) text += "\r\n%" + std::to_string(n);
    }
  }
  // One pass: an insert's value is never searched for tags again.
  std::string result;
  for (std::size_t at = 0, end = 0; at < text.size(); at = end) {
    const std::size_t number = tagAt(text, at, end);
    if (number >= 1 && number <= inserts.size()) {
      const ZK5_String& value = inserts[number - 1];
      result.append(static_cast<const char*>(value), value.length());
    } else {
      // Ordinary characters and tags without an insert are copied unchanged. With two inserts,
      // "%3" stays as it is, and "%12" isn't taken for "%1" followed by a 2.
      result.append(text, at, end - at);
    }
  }
  // The text is cut before its size is narrowed to 16 bits, since a longer size would lose its
  // upper part.
  if (result.size() > ZK5_String::kMaxLength) result.resize(ZK5_String::kMaxLength);
  return ZK5_String(result.data(), static_cast<uint16_t>(result.size()), ' ');
}

ZK5_String ZK5_ErrorEvent::messageText() const {
  const ZK5_String label = ZK5_labelText(messageNumber_);
  // With no inserts the label is returned as it stands, including any tags in it.
  if (inserts_ == nullptr || inserts_->isEmpty()) return label;
  std::vector<ZK5_String> values;
  for (ZK5_MessageInsert* insert = inserts_->first(); insert != nullptr; insert = inserts_->next()) {
    // The order in which inserts were added decides their tags: the first one fills %1.
    values.push_back(insert->value());
  }
  return ZK5_putInserts(label, values, ZK5_UntaggedInsert::ownLine);
}

void ZK5_ErrorEvent::addInsert(const ZK5_String& text, uint16_t labelNumber) {
  // The list is made with the first insert, so null means that the event has none.
  if (inserts_ == nullptr) inserts_ = new ZK5_List<ZK5_MessageInsert>(true);
  inserts_->toLast();
  auto* insert = new ZK5_MessageInsert(text, labelNumber);
  // If the append fails, the list hasn't taken the insert, so it must be deleted here before the
  // exception leaves the function.
  if (inserts_->append(insert) != ZK5_ListBase::kDone) {
    delete insert;
    excp_raise(4);
  }
}

// Label number 0 is passed along, so an empty text is later shown as the fixed text that
// ZK5_labelText() has for 0.
void ZK5_ErrorEvent::addInsertText(const ZK5_String& text) { addInsert(text, 0); }
// The text is left empty on purpose: that is what makes value() look up the label.
void ZK5_ErrorEvent::addInsertLabel(uint16_t labelNumber) { addInsert(ZK5_String(), labelNumber); }

// Reads seconds and fraction from a single call, so the two belong to the same moment.
uint32_t ZK5_ErrorEvent::stamp() {
  unsigned char buffer[ZK5_FTIME_SIZE] = {};
  (void)ZK5_FTIME(buffer);
  timeStamp_ = ZK5_getU32(buffer, ZK5_FTIME_SECONDS);
  timeFraction_ = ZK5_getU16(buffer, ZK5_FTIME_FRACTION);
  return timeStamp_;
}

void ZK5_ErrorEvent::formatTimes(uint32_t time) {
  char date[16] = {};
  char clock[16] = {};
  // The formatting may replace a time of 0 with the present time. That changes only the local
  // copy, not timeStamp_.
  ZK5_formatDateTime(&time, static_cast<int16_t>(timeFraction_), date, clock);
  dateText_ = date;
  timeText_ = clock;
}

namespace {

// The word behind HELP selects the group of help texts. Kinds other than 1 and 5 have none, so the
// help program is later given just the number.
const char* osHelpPrefix(uint16_t kind) {
  switch (kind) {
    case 1: return "HELP ZKR";
    case 5: return "HELP CIO";
    default: return "HELP ";
  }
}

}  // namespace

ZK5_String ZK5_ErrorEvent::qelHelpText() const {
  // Return code 0 has no help text, and the program isn't started for it.
  if (qelReturnCode_ == 0) return ZK5_String();
  // The signed code is passed as an unsigned 16-bit number, so -1 is asked for as 65535.
  return ZK5_runHelp("HELP ZKR", static_cast<uint16_t>(qelReturnCode_), "err111.msg");
}

ZK5_String ZK5_ErrorEvent::osHelpText() const {
  if (osReturnCode_ == 0) return ZK5_String();
  return ZK5_runHelp(osHelpPrefix(osHelpKind_), static_cast<uint16_t>(osReturnCode_), "err112.msg");
}

namespace {

// The help program: ZK5_HELP, else zk5help beside the running program.
std::string helpProgram() {
  // An empty setting counts as not set.
  if (const char* setting = std::getenv("ZK5_HELP"); setting != nullptr && *setting != '\0') return setting;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "zk5help";
  return (self.parent_path() / "zk5help").string();
}

// A private directory for one help file, removed with everything in it when the run is over.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zk5help.XXXXXX";
    // mkdtemp() writes the final name over the X characters, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure the path stays empty. The destructor then has nothing to remove, and
    // ZK5_runHelp() gives up with an empty text.
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~PrivateDirectory() {
    if (path_.empty()) return;
    std::error_code error;
    // The form with an error code is used because a destructor must not throw; a failed removal is
    // ignored.
    std::filesystem::remove_all(path_, error);
  }
  // A copy would remove the directory a second time, possibly while the other object still needs
  // it.
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the program with its standard output appended to the file; true when it ended with 0.
bool runInto(const std::string& program, const std::vector<std::string>& arguments, const std::string& file) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child opens these files itself, so the shell's own output isn't redirected. The file is
  // created for its owner only, and /dev/null as input keeps the program from waiting for the
  // keyboard.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // The array holds pointers into the caller's strings, which stay alive during the call. By
  // convention the first entry is the program's own name, and a null pointer ends the list.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting also releases the ended child's process entry. A signal can interrupt it, and then it
  // is simply repeated; another error counts as a failed run.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // The exit code has a meaning only if the program ended by itself, so one killed by a signal
  // counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ZK5_String ZK5_runHelp(const char* prefix, uint32_t number, const char* fileName) {
  // The help command's prefix is "HELP " and the help kind's word ("ZKR", "CIO" or none).
  std::string word = prefix;
  // Only the word behind HELP is passed on. "HELP ZKR" with number 5 gives the arguments "ZKR" and
  // "5"; "HELP " gives just "5".
  if (word.rfind("HELP", 0) == 0) word.erase(0, 4);
  while (!word.empty() && word.front() == ' ') word.erase(word.begin());
  std::vector<std::string> arguments;
  if (!word.empty()) arguments.push_back(word);
  arguments.push_back(std::to_string(number));

  // The object stays alive until the function returns, so the directory and the help file in it
  // are removed on every path below.
  PrivateDirectory directory;
  if (directory.path().empty()) return ZK5_String();
  const std::string file = directory.path() + "/" + fileName;
  if (!runInto(helpProgram(), arguments, file)) return ZK5_String();
  std::FILE* stream = std::fopen(file.c_str(), "r");
  if (stream == nullptr) {
    std::printf("fopen failed. errno = %d\n", errno);
    std::fflush(stdout);
    return ZK5_String();
  }
  // At most 1024 bytes are read and longer help is cut there. The extra byte stays 0, and the
  // length fits the 16-bit cast.
  char buffer[1025] = {};
  const std::size_t read = std::fread(buffer, 1, 1024, stream);
  std::fclose(stream);
  ZK5_String text(buffer, static_cast<uint16_t>(read), ' ');
  text.strip(2);
  return text;
}
