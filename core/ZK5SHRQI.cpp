/*
 * Sends requests to the environment and to the device layer and turns their result words into
 * events on a shared pending list. The service calls that take a request block share one member
 * buffer, block_: a method points its destination descriptor at a name, issues the call, then
 * reads cnRetCode() and osRetCode() from that buffer before another call overwrites them.
 * Destination names are cached and dropped when the owner, processor type or card is set. Because
 * failures land on the shared list, callers note its count before a step and compare afterwards.
 * ZK5_RecordUnit brackets several steps the same way and ends cleanly only if no event was added.
 */
#include "ZK5SHRQI.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ZK5CLS02.h"
#include "ZK5DMCLS.h"
#include "ZK5ENVLST.h"
#include "ZK5SHDIR.hpp"
#include "ZK5SHDRS.hpp"
#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHMSG.hpp"
#include "ZK5SHOWR.hpp"
#include "ZK5SHRHD.hpp"
#include "ZK5SHTQB.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// Module statics: built on first use and never destroyed.
const ZK5_String& localNodeAlias() {
  // The string is reached through a pointer that is not deleted, so references handed out by
  // nodeQualifier() stay valid even while other statics are being destroyed at exit.
  static const ZK5_String* const alias = new ZK5_String("ZK5NODE");
  return *alias;
}

// Key record of a run-time record that is already in memory: its first 60 bytes, read back as a
// header record to learn the name under which the environment keeps it.
class KeyRecordHolder final : public ZK5_FixedRecordHolder<ZK5_HeaderRecord::kSize, ZK5_HeaderRecord::kName> {
 public:
  uint16_t nibId() const override { return ZK5_HeaderRecord::kNibId; }
  ZK5_ClassId classId() const override { return nullptr; }
};

// The key of a control-block request as the text of its error event: the first 17 characters of
// the name field, up to a zero byte, blank padded.
ZK5_String keyText(const unsigned char* field) {
  if (field == nullptr) return ZK5_String(nullptr, ZK5_kNameFieldWidth);
  const auto* text = reinterpret_cast<const char*>(field);
  // strnlen stops at the field width, because a name that fills the field has no zero byte behind
  // it.
  const auto length = static_cast<uint16_t>(strnlen(text, ZK5_kNameFieldWidth));
  return ZK5_String(text, length).subString(1, ZK5_kNameFieldWidth, ' ');
}

// Strips first and cuts second, so characters removed by the strip do not use up places of the
// limit. A text shorter than the limit comes back at its own length, without padding.
ZK5_String leftPart(const char* text, uint16_t limit) {
  ZK5_String part = ZK5_String(text).strip(1);
  if (part.length() > limit) part = part.subString(1, limit);
  return part;
}

// Indexed by the type code of a request record. dumpNibRequest() admits codes below 16, the number
// of entries here, so the table and that test have to change together.
const char* const kTypeNames[] = {"NA",  "LCB",  "DCB", "ACB", "MCB", "TCB", "QCB", "PCB",
                                  "VCB", "ANCB", "RCB", "CCB", "CACB", "GCB", "DBCB", "UICB"};
// Indexed by action code, with 27 entries to match the bound tested in dumpNibRequest().
const char* const kActionNames[] = {
    "NA",       "ADD_CD",   "CHG_CD",   "DEL_CD",    "BWS_CD",   "PRT_1CB",  "PRT_ACB",   "PRT_1NS",   "PRT_ANS",
    "PRT_1RD",  "PRT_ARD",  "PRT_1SU",  "PRT_ASU",   "PRT_1SY",  "PRT_ASY",  "PRT_SKEY",  "PRT_SINT",  "PRT_SSHT",
    "PRT_SNOD", "READ_LOCK", "REL_LOCK", "READ_NXT", "WRITE",    "HALT_ACK", "START_ACK", "STOP_ACK", "UPDATE_RD"};
const char* const kLocationNames[] = {"NA", "MEMORY", "DISK"};

// The device layer's texts, stripped of blanks on both sides.
std::string stripped(const char* text) {
  // A null pointer and a text of blanks alone both give an empty string, so callers need no test
  // of their own. For "  AB " the first non-blank is at 2 and the last at 3, giving a length of 3
  // - 2 + 1 = 2. Other white space, such as tabs, is kept.
  if (text == nullptr) return std::string();
  std::string s(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

const char kEmptyText[] = "";

// A name record {32-bit 0; far name} with the text it points at.
class NameRecord {
 public:
  // bytes_ stores the address of this object's own text_, so the text must not be changed after
  // construction and the object has to outlive the call that receives bytes().
  explicit NameRecord(const char* name) : text_(stripped(name)) {
    ZK5_setPointer(bytes_, ZK5_DM_NAME_RECORD_NAME, text_.c_str());
  }
  // A copied bytes_ would still point at the text of the source object, hence no copying.
  NameRecord(const NameRecord&) = delete;
  NameRecord& operator=(const NameRecord&) = delete;
  unsigned char* bytes() { return bytes_; }

 private:
  unsigned char bytes_[ZK5_DM_NAME_RECORD_SIZE] = {};
  std::string text_;
};

// A name header {far empty text; far name record} of the definition services.
class NameHeader {
 public:
  // record_ is declared before bytes_ and so is complete when its address is stored here. The
  // header points into itself and at the static empty text, and stays usable just as long as this
  // object lives.
  explicit NameHeader(const char* name) : record_(name) {
    ZK5_setPointer(bytes_, ZK5_DM_NAME_HEADER_TEXT, kEmptyText);
    ZK5_setPointer(bytes_, ZK5_DM_NAME_HEADER_RECORD, record_.bytes());
  }
  unsigned char* bytes() { return bytes_; }

 private:
  NameRecord record_;
  unsigned char bytes_[ZK5_DM_NAME_HEADER_SIZE] = {};
};

// A zeroed block of a size known only at run time.
using Block = std::vector<unsigned char>;

// The names of a browse area: comma separated, blanks around each dropped, empty ones skipped.
void appendNames(const std::string& text, std::vector<ZK5_String>& names) {
  // "A, B,,C" yields A, B and C. The test is <= so that a text ending in a comma gets one last
  // pass at start == size, where substr() is still valid and gives an empty name that is skipped.
  // An empty text takes one pass and adds nothing.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string name = stripped(text.substr(start, end - start).c_str());
    if (!name.empty()) names.emplace_back(name.c_str());
    start = end + 1;
  }
}

// One size for the browse area and for the area at the end of a textAreaService() header. It is
// also written into their 16-bit length fields, so it must fit in 16 bits.
constexpr uint16_t kAreaSize = ZK5_RequestInterface::kBrowseArea;

// Lines of this module's error events.
constexpr uint32_t kLineUnitBegin = 1201;
constexpr uint32_t kLineUnitEnd = 1202;

// Units made and not yet ended: the outermost one holds the environment's unit.
uint32_t openUnits = 0;

// The return code object is local, but the event it makes stays on the pending list, where end()
// and the callers find it.
void unitFailed(uint16_t code, uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(static_cast<int16_t>(code), ZK5_String("ZK5SHRQI"), line);
}

}  // namespace

// --- ZK5_RecordUnit ---

ZK5_RecordUnit::ZK5_RecordUnit() : outermost_(openUnits == 0), eventsBefore_(ZK5_ReturnCode().errorCount()) {
  // outermost_ is decided in the initialiser list, before this increment; the other order would
  // make no unit the outermost. The event count is taken there too, so a failing begin counts as
  // an event of this unit.
  ++openUnits;
  if (!outermost_) return;
  const uint16_t code = ZK5_UNIT_BEGIN();
  if (code == 0) return;
  // Without a successful begin no ZK5_UNIT_END may follow; both end() and the destructor test this
  // flag. The unit still counts as open, so units nested in it do not try to begin one themselves.
  began_ = false;
  unitFailed(code, kLineUnitBegin);
}

// Acts only when end() was not reached. Only the outermost unit gives the environment's unit up,
// and the result is dropped because a destructor on the way out of a raise has nobody to report
// to.
ZK5_RecordUnit::~ZK5_RecordUnit() {
  if (!open_) return;
  --openUnits;
  // A raise passing through: nothing of the act is kept.
  if (outermost_ && began_) (void)ZK5_UNIT_END(0);
}

// Returns true only if the unit added no pending event and, for the outermost unit, the
// environment accepted both begin and end. A second call returns false and changes nothing.
bool ZK5_RecordUnit::end() {
  if (!open_) return false;
  open_ = false;
  --openUnits;
  // The comparison is <= because steps inside the unit may also remove events, as writeRecords()
  // does. A failed nested unit needs no flag for the outer one: with 2 events at the outer start
  // and 1 left by the nested unit, 3 > 2 makes the outer end pass 0.
  const bool clean = ZK5_ReturnCode().errorCount() <= eventsBefore_;
  if (!outermost_) return clean;
  if (!began_) return false;
  const uint16_t code = ZK5_UNIT_END(clean ? 1 : 0);
  if (code == 0) return clean;
  unitFailed(code, kLineUnitEnd);
  return false;
}

// Without an owner, names are qualified with the local node alias. The connection is set after
// delegation and is looked at only by prepareService(), so the control-block requests take no
// notice of it.
ZK5_RequestInterface::ZK5_RequestInterface(ZK5_RequestConnection* connection)
    : ZK5_RequestInterface(nullptr, 0, 0) {
  connection_ = connection;
}

ZK5_RequestInterface::ZK5_RequestInterface(ZK5_ResourceOwner* owner, uint16_t processorType, uint16_t cardNumber)
    : owner_(owner), processorType_(processorType), cardNumber_(cardNumber) {
  // Clearing comes first because the fields below are set on top of it. The two descriptor
  // pointers are addresses inside block_ itself, so a byte copy of the buffer would still refer to
  // this object's descriptors.
  std::memset(block_, 0, sizeof block_);
  ZK5_setPointer(block_, ZK5_RDS_ORIGINATOR, block_ + kOriginatorDescriptor);
  ZK5_setPointer(block_, ZK5_RDS_DESTINATION, block_ + kDestinationDescriptor);
  ZK5_setI32(block_, ZK5_Message::kTimeout, -1);
  ZK5_setU16(block_, ZK5_Message::kPriority, 20);
  // No user block: the request interface is not a message context.
  ZK5_setPointer(block_, ZK5_Message::kUserBlock, nullptr);
  ZK5_setPointer(block_, kOriginatorDescriptor + ZK5_NAMEDESC_NAME, ZK5_nodeFileName);
}

ZK5_RequestInterface::~ZK5_RequestInterface() = default;

ZK5_String ZK5_RequestInterface::className() const { return ZK5_String("ZK5_RequestInterface"); }

// Names are built with the owner's node name, and the card task name also with the card number, so
// they are stale once these change. Afterwards destination() gives an empty text until one of the
// select methods or prepareService() has run again.
void ZK5_RequestInterface::releaseNames() {
  // The destination descriptor may point into a cached name: it goes with them.
  ZK5_setPointer(block_, kDestinationDescriptor + ZK5_NAMEDESC_NAME, nullptr);
  defaultNibName_.reset();
  cardTaskName_.reset();
  suraName_.reset();
  namedName_.reset();
  dataManagerName_.reset();
}

void ZK5_RequestInterface::setProcessorType(uint16_t processorType) {
  processorType_ = processorType;
  releaseNames();
}

void ZK5_RequestInterface::setCardNumber(uint16_t cardNumber) {
  cardNumber_ = cardNumber;
  releaseNames();
}

// The owner is read each time a name is built and each time recordServiceError() runs, so it has
// to stay alive that long. A name already cached does not follow a later renaming of the owner;
// setting the owner again drops it.
void ZK5_RequestInterface::setOwner(ZK5_ResourceOwner* owner) {
  owner_ = owner;
  releaseNames();
}

const ZK5_String& ZK5_RequestInterface::nodeQualifier() const {
  return owner_ != nullptr ? owner_->name() : localNodeAlias();
}

// The name argument counts only while the cache is empty; a filled cache is returned whatever name
// is passed. Each fixed name therefore has its own cache member, and selectNamedDestination()
// resets its cache before each use.
const ZK5_QELResourceName& ZK5_RequestInterface::qualified(std::optional<ZK5_QELResourceName>& cache,
                                                           const char* name) {
  if (!cache) {
    cache.emplace(leftPart(name, ZK5_QELResourceName::kBaseNameFieldWidth),
                  leftPart(nodeQualifier(), ZK5_QELResourceName::kNodeNameFieldWidth));
  }
  return *cache;
}

// Stores the address and not the characters, so the name passed must be one that stays in place
// until the request is done, such as a cached member.
void ZK5_RequestInterface::pointDestinationAt(const ZK5_QELResourceName& name) {
  ZK5_setPointer(block_, kDestinationDescriptor + ZK5_NAMEDESC_NAME, static_cast<const char*>(name.text()));
}

void ZK5_RequestInterface::pointDestinationAt(const char* text) {
  ZK5_setPointer(block_, kDestinationDescriptor + ZK5_NAMEDESC_NAME, text);
}

// Chooses between the card's task and the ZK5CBR00 destination. Only processor type 1 with a
// location other than disk goes to the card; disk requests and other processor types go to
// ZK5CBR00.
void ZK5_RequestInterface::selectNibDestination(uint16_t location) {
  if (processorType_ == 1 && !cardTaskName_) {
    char task[] = "ZK5CBT0x";
    // One character holds the card number: card 3 gives ZK5CBT03, card 10 gives ZK5CBT0A and card
    // 12 gives ZK5CBT0C. Letters last up to card 35.
    task[7] = cardNumber_ < 10 ? static_cast<char>('0' + cardNumber_) : static_cast<char>('A' + (cardNumber_ - 10));
    (void)qualified(cardTaskName_, task);
  }
  const ZK5_QELResourceName& control = qualified(defaultNibName_, "ZK5CBR00");
  if (processorType_ == 1 && location != ZK5_DISK) {
    // The cache is certainly filled here: the first step of this method builds it whenever the
    // processor type is 1.
    pointDestinationAt(*cardTaskName_);
  } else {
    pointDestinationAt(control);
  }
}

const char* ZK5_RequestInterface::destination() const {
  const char* text = static_cast<const char*>(ZK5_getPointer(block_, kDestinationDescriptor + ZK5_NAMEDESC_NAME));
  return text != nullptr ? text : "";
}

// Both result words lie in block_ and belong to the latest call made with it. They have to be read
// before another request is issued.
uint16_t ZK5_RequestInterface::cnRetCode() const { return ZK5_getU16(block_, ZK5_Message::kCnRetCode); }
uint16_t ZK5_RequestInterface::osRetCode() const { return ZK5_getU16(block_, ZK5_Message::kOsRetCode); }

// The record receives the addresses of the holder's name field and data, not copies, so the holder
// must stay alive and unmoved until the call returns. With keyed false the key pointer is null and
// the request carries no name.
void ZK5_RequestInterface::fillRecord(unsigned char* record, uint16_t action, uint16_t location,
                                      ZK5_RecordHolder& holder, bool keyed) const {
  std::memset(record, 0, ZK5_UtilRecord::kSize);
  ZK5_setU16(record, ZK5_UtilRecord::kType, holder.nibId());
  ZK5_setU16(record, ZK5_UtilRecord::kAction, action);
  ZK5_setU16(record, ZK5_UtilRecord::kLocation, location);
  ZK5_setU16(record, ZK5_UtilRecord::kProcessorType, processorType_);
  ZK5_setU16(record, ZK5_UtilRecord::kCardNumber, cardNumber_);
  ZK5_setPointer(record, ZK5_UtilRecord::kKey, keyed ? holder.nameField() : nullptr);
  ZK5_setPointer(record, ZK5_UtilRecord::kData, holder.data());
  ZK5_setU32(record, ZK5_UtilRecord::kLength, holder.length());
}

uint16_t ZK5_RequestInterface::callUtil(unsigned char* record) {
  (void)ZK5_UTIL(block_, record);
  return cnRetCode();
}

// Sends a keyed request and, if it fails for a processor type other than 0, tries once more with
// type 0, which selects ZK5CBR00. Only when no attempt succeeds is an event made, so a first
// failure that the second attempt makes good leaves no trace on the pending list.
ZK5_ReturnCode ZK5_RequestInterface::sendNibRequest(uint16_t action, uint16_t location, ZK5_RecordHolder& holder) {
  selectNibDestination(location);
  ZK5_ReturnCode rc;
  unsigned char record[ZK5_UtilRecord::kSize];
  fillRecord(record, action, location, holder, true);
  const uint16_t first = callUtil(record);
  if (first == 0) return rc;
  if (processorType_ != 0) {
    // A card that is gone stays gone for the rest of this operation.
    const uint16_t remembered = first == kCardGone ? 0 : processorType_;
    // The type is assigned directly and not through setProcessorType(), which would drop the
    // cached names. They do not depend on the type, so selecting again is enough. The record is
    // not filled again: the retry changes the destination only.
    processorType_ = 0;
    selectNibDestination(location);
    const uint16_t second = callUtil(record);
    // With type 1 and an ordinary failure the type returns to 1. After kCardGone it stays 0, so
    // later requests go straight to ZK5CBR00 until a type is set again.
    processorType_ = remembered;
    selectNibDestination(location);
    if (second == 0) return rc;
  }
  // Selecting a destination does not touch the result words, so these are the codes of the last
  // attempt made. The action takes the place of the line number in the event.
  rc.newError(static_cast<int16_t>(cnRetCode()), keyText(holder.nameField()), action);
  rc.setOSReturnCode(static_cast<int16_t>(osRetCode()));
  return rc;
}

// Differs from sendNibRequest() in three ways: the record has no key, there is no second attempt,
// and the event names the action in its text and carries the record type in the line's place.
ZK5_ReturnCode ZK5_RequestInterface::nibAction(uint16_t action, uint16_t location, ZK5_RecordHolder& holder) {
  selectNibDestination(ZK5_kNoLocation);
  ZK5_ReturnCode rc;
  unsigned char record[ZK5_UtilRecord::kSize];
  fillRecord(record, action, location, holder, false);
  if (callUtil(record) == 0) return rc;
  rc.newError(static_cast<int16_t>(cnRetCode()), ZK5_String("RQI: Error in NIB action # ") + ZK5_String(action),
              holder.nibId());
  rc.setOSReturnCode(static_cast<int16_t>(osRetCode()));
  return rc;
}

// Adds the record to memory and, if one is already there, changes that one instead. The change has
// to be keyed by the name under which the environment keeps the record, which may differ from the
// name in the holder, so that name is fetched in between.
ZK5_ReturnCode ZK5_RequestInterface::writeRecords(ZK5_RecordHolder& holder) {
  // Taken before the add, so that older pending events are not mistaken for its outcome.
  const uint32_t before = ZK5_ReturnCode().errorCount();
  ZK5_ReturnCode rc = addMemory(holder);
  const uint16_t added = ZK5_newEventCode(before);
  if (added != kAlreadyPresent) return rc;
  // A record already present is an expected answer here; its event must go, or an enclosing
  // ZK5_RecordUnit would count the write as failed.
  ZK5_removeNewestEvent();

  // Read the record back by its first 60 bytes to learn the name it is kept under.
  KeyRecordHolder key;
  // The smaller of the two lengths bounds the copy on both sides: a 40-byte record gives 40 bytes,
  // a 166-byte one gives the first 60.
  const uint16_t count = holder.length() < key.length() ? holder.length() : key.length();
  std::memcpy(key.data(), holder.data(), count);
  rc = browseMemory(key);
  if (ZK5_newEventCode(before) != 0) {
    // The re-read's event stays pending beside any older ones: the write has failed.
    std::printf("There must have been an extra error hiding in there.\n");
    std::fflush(stdout);
    return rc;
  }
  // The name read back replaces the holder's own, so the caller's record is altered by this call.
  // A holder without a name field is left as it is.
  if (unsigned char* field = holder.nameField()) std::memcpy(field, key.nameField(), ZK5_kNameFieldWidth);
  return sendNibRequest(ZK5_CHG_CD, ZK5_MEMORY, holder);
}

// Besides success, the codes for a missing run-time record and for the end of the stored or
// run-time list are normal answers to a list request. sendListRequest() makes no event for them
// but still returns them, so its caller can tell where the list ended.
bool ZK5_RequestInterface::isToleratedListCode(uint16_t code) {
  return code == ZK5_ENV_OK || code == ZK5_ENV_RC_NO_RUNTIME_RECORD || code == ZK5_ENV_RC_NO_NEXT_STORED ||
         code == ZK5_ENV_RC_NO_NEXT_RUNTIME;
}

uint16_t ZK5_RequestInterface::sendListRequest(uint32_t typeMask, const void* request, unsigned char* replyArea,
                                                uint32_t replyLength) {
  selectNibDestination(ZK5_kNoLocation);
  unsigned char record[ZK5_ListRecord::kSize] = {};
  ZK5_setU16(record, ZK5_ListRecord::kAction, ZK5_ListRecord::kListAction);
  ZK5_setU16(record, ZK5_ListRecord::kLocation, ZK5_ListRecord::kListLocation);
  ZK5_setU16(record, ZK5_ListRecord::kProcessorType, processorType_);
  ZK5_setU16(record, ZK5_ListRecord::kCardNumber, cardNumber_);
  ZK5_setPointer(record, ZK5_ListRecord::kFileName, ZK5_ListRecord::kFileText);
  ZK5_setPointer(record, ZK5_ListRecord::kReplyArea, replyArea);
  ZK5_setU32(record, ZK5_ListRecord::kReplyLength, replyLength);
  ZK5_setU32(record, ZK5_ListRecord::kTypeMask, typeMask);
  ZK5_setU16(record, ZK5_ListRecord::kWord54, 2);
  ZK5_setU16(record, ZK5_ListRecord::kWord56, 20);
  ZK5_setPointer(record, ZK5_ListRecord::kRequest, request);
  // The copy leaves out the terminating zero; the record was zeroed at its declaration, so the
  // bytes behind the text need no filling.
  std::memcpy(record + ZK5_ListRecord::kListName, ZK5_ListRecord::kListText, std::strlen(ZK5_ListRecord::kListText));

  (void)ZK5_UTIL2(block_, record);
  const uint16_t cn = cnRetCode();
  // The service may leave a message pointer in the record. It is printed whatever the code, so a
  // tolerated answer can produce output as well.
  if (const auto* text = static_cast<const char*>(ZK5_getPointer(record, ZK5_ListRecord::kMessage))) {
    std::printf("%s (Getlist)- cn=%" PRIu16 "\n", text, cn);
    std::fflush(stdout);
  }
  if (!isToleratedListCode(cn)) {
    ZK5_ReturnCode rc;
    rc.newError(static_cast<int16_t>(cn), ZK5_String("ZK5SHRQI"), __LINE__);
    rc.setOSReturnCode(static_cast<int16_t>(osRetCode()));
  }
  return cn;
}

// Copies holder.length() bytes from the located segment, so the holder must be the one made for
// its record type. If the far address converts to a null pointer, the holder keeps its contents
// and no event is made.
ZK5_ReturnCode ZK5_RequestInterface::locateNibSegment(ZK5_RecordHolder& holder) {
  ZK5_ReturnCode rc;
  ZK5_FAR segment = 0;
  const uint16_t result = ZK5_LOCNIB_SEG(holder.nibId(), &segment);
  if (result != 0) {
    rc.newError(static_cast<int16_t>(result), ZK5_String("ZK5SHRQI"), holder.nibId());
    return rc;
  }
  // The segment holds the record of the NIB id, whose length is the holder's.
  if (const void* record = ZK5_pointerFromFar(segment)) std::memcpy(holder.data(), record, holder.length());
  return rc;
}

// Makes one step through the directory: finds the entry following the given one, then looks up the
// resource by the key just found. The second lookup reads what the first put into the cursor, so
// their order is fixed. A null start means the first entry. Each failing lookup makes its own
// event, told apart by its line.
ZK5_ReturnCode ZK5_RequestInterface::directoryStep(ZK5_DirectoryCursor& cursor, const unsigned char* after) {
  ZK5_ReturnCode rc;
  uint16_t r = dirNextByNameAndKey(after, cursor.currentEntry());
  if (r != 0) rc.newError(static_cast<int16_t>(r), ZK5_String("ZK5SHRQI"), __LINE__);
  r = dirFindByName(cursor.currentKey(), cursor.resourceEntry());
  if (r != 0) rc.newError(static_cast<int16_t>(r), ZK5_String("ZK5SHRQI"), __LINE__);
  cursor.rememberCurrent();
  return rc;
}

ZK5_ReturnCode ZK5_RequestInterface::directoryFirst(ZK5_DirectoryCursor& cursor) {
  return directoryStep(cursor, nullptr);
}

// Starts from the entry the cursor remembered in the step before, so a directoryFirst() on the
// same cursor has to come earlier.
ZK5_ReturnCode ZK5_RequestInterface::directoryNext(ZK5_DirectoryCursor& cursor) {
  return directoryStep(cursor, cursor.previousEntry());
}

// Prints the record only and sends nothing. Codes are checked against the table sizes before they
// are used as indexes; one outside is printed as a number.
void ZK5_RequestInterface::dumpNibRequest(const char* label, const unsigned char* record) {
  if (label != nullptr) std::printf("%s", label);
  // Null for records built without a key, as nibAction() does. The print is limited to the field
  // width because the name need not end in a zero.
  if (const auto* key = static_cast<const char*>(ZK5_getPointer(record, ZK5_UtilRecord::kKey))) {
    std::printf(" NAME: %.*s", static_cast<int>(ZK5_kNameFieldWidth), key);
  }
  const uint16_t type = ZK5_getU16(record, ZK5_UtilRecord::kType);
  if (type < 16) {
    std::printf(" TYPE: %s", kTypeNames[type]);
  } else {
    std::printf(" TYPE: is invalud %" PRIu16, type);
  }
  const uint16_t action = ZK5_getU16(record, ZK5_UtilRecord::kAction);
  if (action < 27) {
    std::printf(" ACTION: %s", kActionNames[action]);
  } else {
    std::printf(" ACTION: is invalud %" PRIu16, action);
  }
  std::printf(" PROCTYPE: %" PRIu16, ZK5_getU16(record, ZK5_UtilRecord::kProcessorType));
  std::printf(" CARDNUM: %" PRIu16, ZK5_getU16(record, ZK5_UtilRecord::kCardNumber));
  const uint16_t location = ZK5_getU16(record, ZK5_UtilRecord::kLocation);
  if (location <= 2) {
    std::printf(" LOCATION: %s", kLocationNames[location]);
  } else {
    std::printf(" LOCATION: is invalid%" PRIu16, location);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// --- Tables and queues ---

namespace {

// Lines of this module's table and queue events.
constexpr uint32_t kLineTableInit = 842;
// These are constants and stay the same when code moves, while events made with __LINE__ change
// their number whenever lines are inserted above them.
constexpr uint32_t kLineTableMaintenance = 876;
constexpr uint32_t kLineQueueInit = 971;
constexpr uint32_t kLineQueueMaintenance = 1000;
constexpr uint32_t kLineResourceMaintenance = 1090;

constexpr uint16_t kOnlineFunction = 6;
constexpr uint16_t kNoInterval = 0xFFFF;

// The refusals of a resource maintenance function that leave nothing to do.
bool isToleratedMaintenance(uint16_t function, uint16_t code) {
  // The argument is the function really sent, after tqResourceMaintenance() has turned some
  // requests for 3 into 6. Toleration goes by function: a code that is harmless for one is a
  // failure for another, and an unlisted function tolerates none.
  switch (function) {
    case 1:
      return code == ZK5_ENV_RC_ARCHIVE_EXISTS;
    case 2:
      return code == ZK5_ENV_RC_NO_ARCHIVE;
    case 3:
    case 4:
    case 6:
      return code == ZK5_ENV_RC_NOTHING_TO_DO || code == ZK5_ENV_RC_NO_ARCHIVE_THERE;
    case 5:
      return code == ZK5_ENV_RC_STORE_EMPTY;
    default:
      return false;
  }
}

}  // namespace

void ZK5_RequestInterface::selectSuraDestination() { pointDestinationAt(qualified(suraName_, "ZK5SURA0")); }

void ZK5_RequestInterface::selectNamedDestination(const ZK5_String& baseName) {
  // The base name changes from resource to resource. Without this reset qualified() would return
  // the name of the resource handled before.
  namedName_.reset();
  pointDestinationAt(qualified(namedName_, baseName));
}

// Does what recordFailure() does and also puts the qualifying node name on the event. The caller's
// rc is used, so the method can return it directly.
void ZK5_RequestInterface::recordServiceError(ZK5_ReturnCode& rc, uint32_t line) {
  rc.newError(static_cast<int16_t>(cnRetCode()), ZK5_String("ZK5SHRQI"), line);
  rc.setOSReturnCode(static_cast<int16_t>(osRetCode()));
  rc.setNodeName(nodeQualifier());
}

// Only type code 5 is handled as a table; any other code takes the queue path.
ZK5_ReturnCode ZK5_RequestInterface::tableOrQueueInit(ZK5_TablesAndQueuesResource& resource, uint16_t function) {
  return resource.typeCode() == 5 ? tableInit(resource, function) : queueInit(resource, function);
}

ZK5_ReturnCode ZK5_RequestInterface::tableInit(ZK5_TablesAndQueuesResource& resource, uint16_t function) {
  return initialise(resource, function, true);
}

ZK5_ReturnCode ZK5_RequestInterface::queueInit(ZK5_TablesAndQueuesResource& resource, uint16_t function) {
  return initialise(resource, function, false);
}

// Common path of tables and queues. The resource's block is first sent to ZK5SURA0 for
// initialisation; for function 4 a second request may follow to the resource's own destination for
// online maintenance. A failure of the first suppresses the second.
ZK5_ReturnCode ZK5_RequestInterface::initialise(ZK5_TablesAndQueuesResource& resource, uint16_t function,
                                                bool table) {
  using TQ = ZK5_TablesAndQueuesResource;
  unsigned char* block = resource.block();
  unsigned char* typePart = block + TQ::kTypePart;
  unsigned char* shared = block + TQ::kSharedPart;
  ZK5_ReturnCode rc;
  selectSuraDestination();
  // Function 4 starts from cleared parts. For the others the block keeps its present contents, and
  // only the name and function are written.
  if (function == 4) {
    // The kind's own part only: a queue's ends at 146 bytes.
    const uint16_t length = resource.blockTypePartLength();
    std::memset(typePart, 0, length < TQ::kTablePartLength ? length : TQ::kTablePartLength);
    std::memset(shared, 0, TQ::kSharedPartLength);
  }
  // The name and the function byte lie in the part cleared above, so they have to be written after
  // the clearing. A name longer than the field is cut to its width.
  const ZK5_String& name = resource.getName().text();
  const uint16_t nameLength = name.length() < ZK5_kNameFieldWidth ? name.length() : ZK5_kNameFieldWidth;
  std::memcpy(typePart + ZK5_TQ_NAME, static_cast<const char*>(name), nameLength);
  typePart[ZK5_TQ_FUNCTION] = static_cast<unsigned char>(function);
  (void)(table ? ZK5_TABLE_INIT(block_, typePart) : ZK5_QUEUE_INIT(block_, typePart));
  if (cnRetCode() != 0) {
    recordServiceError(rc, table ? kLineTableInit : kLineQueueInit);
  } else if (function == 4 && !resource.isTemplate() && resource.onlineMaintenance()) {
    // Reached only after a successful initialisation with function 4, for a resource that is no
    // template and asks for online maintenance. The destination moves from ZK5SURA0 to the
    // resource's base name, and the call overwrites the result words of the initialisation.
    selectNamedDestination(resource.getName().baseName());
    ZK5_setU16(shared, ZK5_TQ_MAINT_FUNCTION, kOnlineFunction);
    (void)ZK5_TQ_ONL_MAINT(block_, shared);
    if (cnRetCode() != 0) {
      recordServiceError(rc, table ? kLineTableMaintenance : kLineQueueMaintenance);
    } else if (ZK5_getU16(shared, ZK5_TQ_MAINT_INTERVAL) == kNoInterval) {
      // 0xFFFF is the service's mark for no interval; the resource stores that as 0.
      ZK5_setU16(shared, ZK5_TQ_MAINT_INTERVAL, 0);
    }
  }
  if (table) {
    // The result is one more than the number of leading key names in use. With names 0 and 1
    // filled, the count goes 1, 2, 3 and stops at the empty name 2. No names give 1, and a full
    // set gives kKeyNameCount + 1. A name behind a gap is not counted.
    uint32_t count = 1;
    while (count <= TQ::kKeyNameCount && resource.keyName(static_cast<uint16_t>(count - 1)).length() != 0) ++count;
    resource.setKeyCount(count);
  }
  return rc;
}

// Sends one maintenance function to the resource's own destination. Refusals that mean the work is
// already done or has no object are turned into success. A null text leaves the text field zeroed.
ZK5_ReturnCode ZK5_RequestInterface::tqResourceMaintenance(const ZK5_String* text,
                                                           ZK5_TablesAndQueuesResource& resource, uint16_t function) {
  ZK5_ReturnCode rc;
  selectNamedDestination(resource.getName().baseName());
  unsigned char request[ZK5_TQ_RES_BLOCK_SIZE] = {};
  // Function 3 becomes 6 when the resource's tqWord1() is not 0. The toleration test below uses
  // this value too, so both see the same function.
  const uint16_t sent = function == 3 && resource.tqWord1() != 0 ? 6 : function;
  ZK5_setU16(request, ZK5_TQ_RES_FUNCTION, sent);
  const ZK5_String& name = resource.getName().text();
  std::memcpy(request + ZK5_TQ_RES_NAME, static_cast<const char*>(name),
              name.length() < ZK5_kNameFieldWidth ? name.length() : ZK5_kNameFieldWidth);
  if (text != nullptr) {
    // The field holds 32 bytes: a longer text is cut.
    const uint16_t length = text->length() < ZK5_TQ_RES_TEXT_SIZE ? text->length() : ZK5_TQ_RES_TEXT_SIZE;
    std::memcpy(request + ZK5_TQ_RES_TEXT, static_cast<const char*>(*text), length);
  }
  (void)ZK5_TQ_RES_MAINT(block_, request);
  const uint16_t cn = cnRetCode();
  if (cn == 0) return rc;
  if (isToleratedMaintenance(sent, cn)) {
    // The result word is cleared as well, because code that later asks cnRetCode() would otherwise
    // still see the refusal.
    ZK5_setU16(block_, ZK5_Message::kCnRetCode, 0);
    return rc;
  }
  recordServiceError(rc, kLineResourceMaintenance);
  return rc;
}

// --- Device-layer services ------------------------------------------------------------------------

ZK5_String ZK5_RequestInterface::dataManagerName() const {
  // Empty until prepareService() has built the name, which it does only when it falls back to the
  // data manager, and empty again after releaseNames().
  return dataManagerName_ ? ZK5_String(stripped(dataManagerName_->text()).c_str()) : ZK5_String();
}

// Chooses the destination of a device-layer request. With a connection that can be used, it is the
// connection's name; without one, or when connecting reports no device, it is the data manager.
// Other failures to connect leave their event pending, and the wrappers then send nothing.
ZK5_ReturnCode ZK5_RequestInterface::prepareService(const char* name) {
  ZK5_ReturnCode rc;
  if (connection_ != nullptr) {
    bool toDataManager = false;
    if (connection_->connectionStatus() == 0) {
      const uint32_t before = rc.errorCount();
      (void)connection_->connectForRequest();
      if (ZK5_newEventCode(before) == ZK5_DM_RC_NO_DEVICE) {
        // A missing device only means that the data manager answers instead. Its event is removed,
        // or the wrapper would take it for a failed preparation and return early.
        ZK5_removeNewestEvent();
        toDataManager = true;
      }
    }
    if (!toDataManager) {
      // The text is kept in a member because block_ stores its address beyond this call. An
      // assignment can move the characters, so the descriptor is pointed anew after each one.
      destinationText_ = stripped(connection_->connectionName());
      pointDestinationAt(destinationText_.c_str());
      return rc;
    }
  }
  const std::string base = stripped(name != nullptr ? name : "ZK5DMR00");
  // The name's fixed form ends in blanks; the layer takes the stripped text.
  destinationText_ = stripped(qualified(dataManagerName_, base.c_str()).text());
  pointDestinationAt(destinationText_.c_str());
  return rc;
}

// The event goes to the pending list and the local return code ends here. That is why the callers
// can return a fresh ZK5_ReturnCode() and need not pass one along.
void ZK5_RequestInterface::recordFailure(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(static_cast<int16_t>(cnRetCode()), ZK5_String("ZK5SHRQI"), line);
  rc.setOSReturnCode(static_cast<int16_t>(osRetCode()));
}

// A tolerated code makes no event but is still returned, so the caller can act on it. The result
// word in block_ decides, not the return value of the call.
uint16_t ZK5_RequestInterface::issue(uint16_t service, void* header, void* reply, uint32_t line,
                                     uint16_t tolerated) {
  (void)_issue_svc(service, block_, header, reply);
  const uint16_t cn = cnRetCode();
  if (cn != 0 && cn != tolerated) recordFailure(line);
  return cn;
}

// Every wrapper: the destination first; a preparation that left an event pending sends nothing.
#define ZK5_PREPARE_OR_RETURN(result)                         \
  const uint32_t pendingBefore = ZK5_ReturnCode().errorCount(); \
  (void)prepareService(nullptr);                               \
  if (ZK5_ReturnCode().errorCount() > pendingBefore) return result

ZK5_ReturnCode ZK5_RequestInterface::readDefinition(ZK5_PLXMRequest& request) {
  // The macro compares with the count at entry, so events already pending do not stop the request.
  // It declares a variable and can therefore be used once per scope.
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  uint16_t service = 0;
  switch (request.requestKind()) {
    case ZK5_PLXMRequest::kConnection: service = ZK5_DM_SVC_READ_CONNECTION; break;
    case ZK5_PLXMRequest::kDevice: service = ZK5_DM_SVC_READ_DEVICE; break;
    case ZK5_PLXMRequest::kVariable: service = ZK5_DM_SVC_READ_VARIABLE; break;
    default: {
      ZK5_ReturnCode rc;
      rc.newError(-1, ZK5_String("ZK5SHRQI"), __LINE__);
      // The refused kind travels in the OS return code, as there is no service result to put
      // there.
      rc.setOSReturnCode(static_cast<int16_t>(request.requestKind()));
      excp_raise(2);
    }
  }
  (void)_issue_svc(service, block_, request.readHeader(), request.replyArea());
  if (cnRetCode() == ZK5_DM_RC_DOES_NOT_FIT) {
    // Once: the buffers take the size the layer asked for; a second refusal is a failure.
    request.resetBuffers(osRetCode());
    (void)_issue_svc(service, block_, request.readHeader(), request.replyArea());
  }
  // Judges whichever call came last, the first or the repeated one. The request object is filled
  // only on success.
  if (cnRetCode() == 0) {
    request.fillFromDefinition();
  } else {
    recordFailure(__LINE__);
  }
  return ZK5_ReturnCode();
}

namespace {

// Kinds other than connection and device are handled as variables here and in addService().
uint16_t deleteService(uint16_t kind) {
  switch (kind) {
    case ZK5_PLXMRequest::kConnection: return ZK5_DM_SVC_DELETE_CONNECTION;
    case ZK5_PLXMRequest::kDevice: return ZK5_DM_SVC_DELETE_DEVICE;
    default: return ZK5_DM_SVC_DELETE_VARIABLE;
  }
}

uint16_t addService(uint16_t kind) {
  switch (kind) {
    case ZK5_PLXMRequest::kConnection: return ZK5_DM_SVC_ADD_CONNECTION;
    case ZK5_PLXMRequest::kDevice: return ZK5_DM_SVC_ADD_DEVICE;
    default: return ZK5_DM_SVC_ADD_VARIABLE;
  }
}

}  // namespace

// Deletes a definition. Here each nonzero code is recorded, so a definition that does not exist is
// a failure, whereas service35then2() passes over it.
ZK5_ReturnCode ZK5_RequestInterface::service35(ZK5_PLXMRequest& request) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  NameHeader header(request.nameObject().text());
  (void)issue(deleteService(request.requestKind()), header.bytes(), nullptr, __LINE__);
  return ZK5_ReturnCode();
}

// Replaces a definition by deleting it and adding it again. The delete goes past issue() so that
// its refusals make no event by themselves; unless the definition is in use, the outcome rests on
// the add.
ZK5_ReturnCode ZK5_RequestInterface::service35then2(ZK5_PLXMRequest& request) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  NameHeader header(request.nameObject().text());
  // Only a definition in use stops the write; a missing one is simply added.
  (void)_issue_svc(deleteService(request.requestKind()), block_, header.bytes(), nullptr);
  if (cnRetCode() == ZK5_DM_RC_IN_USE) {
    recordFailure(__LINE__);
    return ZK5_ReturnCode();
  }
  (void)issue(addService(request.requestKind()), request.requestRecord(), nullptr, __LINE__);
  return ZK5_ReturnCode();
}

// Collects names page by page, adding to whatever the caller's vector already holds. If the first
// area holds "A,B" and does not fit, the next request asks for names after B; an answer "C" with
// code 0 ends the loop with A, B and C. Names received before a failure stay in the vector.
ZK5_ReturnCode ZK5_RequestInterface::browse(uint16_t listKind, std::vector<ZK5_String>& names) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  std::string after;
  for (;;) {
    // Built anew on each pass, because assigning to after can move its characters and make the
    // address in an older header invalid.
    unsigned char header[ZK5_DM_BROWSE_HEADER_SIZE] = {};
    ZK5_setU16(header, ZK5_DM_BROWSE_KIND, listKind);
    ZK5_setPointer(header, ZK5_DM_BROWSE_AFTER, after.c_str());
    ZK5_setU16(header, ZK5_DM_BROWSE_AREA_LENGTH, kAreaSize);
    ZK5_setU16(header, ZK5_DM_BROWSE_WORD8, kAreaSize);
    unsigned char area[kAreaSize] = {};
    (void)_issue_svc(ZK5_DM_SVC_BROWSE, block_, header, area);
    const uint16_t cn = cnRetCode();
    // The area is the layer's: its text ends at its zero or at the area's end.
    const auto* text = reinterpret_cast<const char*>(area);
    const size_t before = names.size();
    // An answer that does not fit still carries the names that did, so they are taken before the
    // code is judged.
    if (cn == 0 || cn == ZK5_DM_RC_DOES_NOT_FIT) appendNames(std::string(text, strnlen(text, kAreaSize)), names);
    if (cn == 0 || cn == ZK5_DM_RC_NONE_OF_KIND) break;
    if (cn != ZK5_DM_RC_DOES_NOT_FIT) {
      recordFailure(__LINE__);
      break;
    }
    // More follow: after the last name received, which must be a new one.
    if (names.size() == before || std::string(static_cast<const char*>(names.back())) == after) {
      recordFailure(__LINE__);
      break;
    }
    after = static_cast<const char*>(names.back());
  }
  return ZK5_ReturnCode();
}

// The text is changed only on success. On any failure the result is kNoStatus and an event is
// pending.
uint16_t ZK5_RequestInterface::getStatus(ZK5_String& text) {
  ZK5_PREPARE_OR_RETURN(kNoStatus);
  unsigned char reply[ZK5_DM_STATUS_REPLY_SIZE] = {};
  if (issue(ZK5_DM_SVC_STATUS, nullptr, reply, __LINE__) != 0) return kNoStatus;
  uint16_t length = ZK5_getU16(reply, ZK5_DM_STATUS_LENGTH);
  // The length comes from the reply, so it is limited before it is used to read from the local
  // buffer.
  if (length > kStatusTextLimit) length = kStatusTextLimit;
  text = ZK5_String(reinterpret_cast<const char*>(reply + ZK5_DM_STATUS_TEXT), length);
  return ZK5_getU16(reply, ZK5_DM_STATUS_WORD);
}

// Asks for the length of a value. 0 can mean an empty value or a failure, so callers compare the
// pending count before and after, as directDataCopy() and service16() do.
uint16_t ZK5_RequestInterface::service45(const char* name) {
  ZK5_PREPARE_OR_RETURN(0);
  NameRecord record(name);
  unsigned char header[ZK5_DM_SIZE_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_VALUE_NAME, record.bytes());
  unsigned char reply[ZK5_DM_SIZE_REPLY_SIZE] = {};
  (void)_issue_svc(ZK5_DM_SVC_VALUE_LENGTH, block_, header, reply);
  if (cnRetCode() != 0) {
    recordFailure(__LINE__);
    ZK5_ReturnCode().setMessageNumber(ZK5_message("internalError"));
    return 0;
  }
  return ZK5_getU16(reply, ZK5_DM_SIZE_REPLY_SIZE_WORD);
}

// Reads a value in two requests: service45() selects the destination and learns the length, then
// the value is fetched into an area of that size. The caller's string is changed only on success.
ZK5_ReturnCode ZK5_RequestInterface::directDataCopy(const char* name, std::string& value, uint16_t flag) {
  const uint32_t pendingBefore = ZK5_ReturnCode().errorCount();
  const uint16_t size = service45(name);
  if (ZK5_ReturnCode().errorCount() > pendingBefore) return ZK5_ReturnCode();
  NameRecord record(name);
  unsigned char header[ZK5_DM_VALUE_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_VALUE_NAME, record.bytes());
  ZK5_setU16(header, ZK5_DM_VALUE_MODE, flag);
  ZK5_setU16(header, ZK5_DM_VALUE_AREA_SIZE, size);
  // One byte more than the value needs, so the area exists and has a real address even for a
  // length of 0. The addition is not done in 16 bits, so 65535 gives 65536 and not 0.
  Block area(size + 1u, 0);
  unsigned char reply[ZK5_DM_VALUE_REPLY_SIZE] = {};
  ZK5_setPointer(reply, ZK5_DM_VALUE_REPLY_AREA, area.data());
  // A result of 0 means the direct copy did not take the request, and the ordinary read service is
  // used. The check below then applies to whichever of the two ran last.
  if (_direct_data_copy(block_, header, reply) == 0) {
    (void)_issue_svc(ZK5_DM_SVC_READ_VALUE, block_, header, reply);
  }
  if (cnRetCode() != 0) {
    recordFailure(__LINE__);
    return ZK5_ReturnCode();
  }
  uint16_t length = ZK5_getU16(reply, ZK5_DM_VALUE_REPLY_LENGTH);
  // The value may have grown since its length was asked for. Only size bytes were offered, so no
  // more are taken over. The assignment goes by length, so zero bytes inside the value survive.
  if (length > size) length = size;
  value.assign(reinterpret_cast<const char*>(area.data()), length);
  return ZK5_ReturnCode();
}

// service45() runs first to select the destination and to stop early if the name gives an error;
// its length is not needed. This is why the method has no preparation of its own.
ZK5_ReturnCode ZK5_RequestInterface::service16(const char* name, const std::string& value, const void* data) {
  const uint32_t pendingBefore = ZK5_ReturnCode().errorCount();
  (void)service45(name);
  if (ZK5_ReturnCode().errorCount() > pendingBefore) return ZK5_ReturnCode();
  NameRecord record(name);
  unsigned char header[ZK5_DM_WRITE_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_VALUE_NAME, record.bytes());
  // The length field has 16 bits, so a value of 70000 bytes is sent with a length of 65535.
  ZK5_setU16(header, ZK5_DM_WRITE_LENGTH, static_cast<uint16_t>(value.size() > 0xFFFF ? 0xFFFF : value.size()));
  ZK5_setPointer(header, ZK5_DM_WRITE_VALUE, value.data());
  unsigned char block[ZK5_DM_WRITE_BLOCK_SIZE] = {};
  if (data != nullptr) {
    ZK5_setPointer(block, ZK5_DM_WRITE_BLOCK_DESCRIPTOR, data);
    ZK5_setU16(block, ZK5_DM_WRITE_BLOCK_WORD16, 1);
    // block is a local variable, so this address must be out of block_ again before the method
    // returns. Otherwise the next request would carry a pointer to dead storage.
    ZK5_setPointer(block_, ZK5_DM_RDS_WRITE_BLOCK, block);
  }
  (void)issue(ZK5_DM_SVC_WRITE_VALUE, header, nullptr, __LINE__);
  // The block is this request's only.
  ZK5_setPointer(block_, ZK5_DM_RDS_WRITE_BLOCK, nullptr);
  return ZK5_ReturnCode();
}

// Sends the requests whose header ends in a text area. The area is part of the header buffer and
// is released on return, so callers learn the outcome from the pending events and not from the
// area's text.
ZK5_ReturnCode ZK5_RequestInterface::textAreaService(uint16_t service, const char* name, const unsigned char* fields,
                                                     uint16_t fieldsSize, bool replyWord, uint32_t line) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  const std::string file = stripped(name);
  // {far name; the service's fields; 16-bit 256; area}, the reply naming the area.
  const size_t lengthAt = ZK5_DM_TEXT_AREA_FIELDS + fieldsSize;
  // The offsets follow from the size of the service's own fields. With none, as in compare(), the
  // length word stands right behind the file name pointer and the area starts 2 bytes after it.
  const size_t areaAt = lengthAt + 2u;
  Block header(areaAt + kAreaSize, 0);
  ZK5_setPointer(header.data(), ZK5_DM_COMMAND_FILE, file.c_str());
  if (fieldsSize > 0) std::memcpy(header.data() + ZK5_DM_TEXT_AREA_FIELDS, fields, fieldsSize);
  ZK5_setU16(header.data(), lengthAt, kAreaSize);
  unsigned char reply[ZK5_DM_TEXT_AREA_REPLY_SIZE] = {};
  // Services differ in whether a word precedes the area pointer in the reply. The pointer refers
  // into header, so that vector must not be resized from here on.
  ZK5_setPointer(reply, replyWord ? ZK5_DM_TEXT_AREA_REPLY_AREA_BEHIND : ZK5_DM_TEXT_AREA_REPLY_AREA,
                 header.data() + areaAt);
  (void)issue(service, header.data(), reply, line);
  return ZK5_ReturnCode();
}

// The line is passed from the wrapper, so an event points at the service that failed and not at
// the shared method.
ZK5_ReturnCode ZK5_RequestInterface::compare(const char* name) {
  return textAreaService(ZK5_DM_SVC_COMPARE, name, nullptr, 0, true, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::command(uint16_t service, const char* a, const char* b, const char* c,
                                             uint32_t line) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  // Null texts become empty ones, so the header has a valid address in each place. The copies live
  // until the request has returned.
  const std::string texts[ZK5_DM_COMMAND_TEXT_COUNT] = {a != nullptr ? a : "", b != nullptr ? b : "",
                                                        c != nullptr ? c : ""};
  unsigned char header[ZK5_DM_COMMAND_SIZE] = {};
  for (uint32_t i = 0; i < ZK5_DM_COMMAND_TEXT_COUNT; ++i) {
    // Each far pointer takes 4 bytes, which puts the three texts at offsets 0, 4 and 8 from the
    // start of the text fields.
    ZK5_setPointer(header, ZK5_DM_COMMAND_TEXTS + 4 * i, texts[i].c_str());
  }
  (void)issue(service, header, nullptr, line);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_RequestInterface::service07(const char* a, const char* b, const char* c) {
  return command(ZK5_DM_SVC_START, a, b, c, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::service08(const char* a, const char* b, const char* c) {
  return command(ZK5_DM_SVC_STOP, a, b, c, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::upload(const char* name) {
  return textAreaService(ZK5_DM_SVC_UPLOAD, name, nullptr, 0, false, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::download(const char* name, uint16_t p2, uint16_t p3) {
  // The word offsets are counted from the start of the whole header, while this array is copied in
  // behind the file name pointer; subtracting the start of the fields converts them. The array
  // ends with the second word.
  unsigned char fields[ZK5_DM_DOWNLOAD_WORD2 + 2 - ZK5_DM_TEXT_AREA_FIELDS] = {};
  ZK5_setU16(fields, ZK5_DM_DOWNLOAD_WORD1 - ZK5_DM_TEXT_AREA_FIELDS, p2);
  ZK5_setU16(fields, ZK5_DM_DOWNLOAD_WORD2 - ZK5_DM_TEXT_AREA_FIELDS, p3);
  return textAreaService(ZK5_DM_SVC_DOWNLOAD, name, fields, sizeof fields, true, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::serviceE(const char* name, uint32_t data) {
  // The options word, then a 16-bit 0.
  unsigned char fields[ZK5_DM_LOAD_FIELDS_SIZE] = {};
  ZK5_setU32(fields, ZK5_DM_FILE_OPTIONS - ZK5_DM_TEXT_AREA_FIELDS, data);
  return textAreaService(ZK5_DM_SVC_LOAD_FILE, name, fields, sizeof fields, true, __LINE__);
}

ZK5_ReturnCode ZK5_RequestInterface::saveDefinitionFile(const char* name, uint32_t data) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  const std::string file = stripped(name);
  unsigned char header[ZK5_DM_FILE_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_FILE_NAME, file.c_str());
  ZK5_setU32(header, ZK5_DM_FILE_OPTIONS, data);
  (void)issue(ZK5_DM_SVC_SAVE_FILE, header, nullptr, __LINE__);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_RequestInterface::connect(const char* connectionName, const char* text) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  NameRecord record(connectionName);
  const std::string parameter = text != nullptr ? text : "";
  unsigned char header[ZK5_DM_CONNECT_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_CONNECT_NAME, record.bytes());
  ZK5_setPointer(header, ZK5_DM_CONNECT_PARAMETER, parameter.c_str());
  unsigned char further[ZK5_DM_CONNECT_FURTHER_SIZE] = {};
  unsigned char reply[ZK5_DM_CONNECT_REPLY_SIZE] = {};
  ZK5_setPointer(reply, ZK5_DM_CONNECT_REPLY_FURTHER, further);
  (void)_d_connect(block_, header, reply);
  const uint16_t cn = cnRetCode();
  // Being connected already, to the same or to another partner, counts as an answer and makes no
  // event. The code remains in block_ for a caller that asks cnRetCode().
  if (cn != 0 && cn != ZK5_DM_RC_CONNECTED_OTHER && cn != ZK5_DM_RC_CONNECTED_SAME) recordFailure(__LINE__);
  return ZK5_ReturnCode();
}

ZK5_ReturnCode ZK5_RequestInterface::disconnect(const char* connectionName, uint16_t flag) {
  ZK5_PREPARE_OR_RETURN(ZK5_ReturnCode());
  NameRecord record(connectionName);
  unsigned char header[ZK5_DM_DISCONNECT_HEADER_SIZE] = {};
  ZK5_setPointer(header, ZK5_DM_CONNECT_NAME, record.bytes());
  ZK5_setU16(header, ZK5_DM_DISCONNECT_MODE, flag);
  (void)_d_disconnect(block_, header);
  if (cnRetCode() != 0) recordFailure(__LINE__);
  return ZK5_ReturnCode();
}

#undef ZK5_PREPARE_OR_RETURN

// Returns 0 if the list has not grown since before was taken, otherwise the code of the newest
// event alone. With before at 2 and three events pending, it is the third one's code. The cast
// undoes the signed storage: 40000 is kept as -25536 and comes back as 40000.
uint16_t ZK5_newEventCode(uint32_t before) {
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  if (pending.count() <= before) return 0;
  ZK5_ErrorEvent* newest = pending.last();
  return static_cast<uint16_t>(newest->qelReturnCode());
}

void ZK5_removeNewestEvent() {
  ZK5_List<ZK5_ErrorEvent>& pending = ZK5_ErrorManager::list();
  // An empty list is left alone. Callers test newEventCode() first, so what they remove is the
  // event their own step has just added and not an older one.
  if (pending.last() == nullptr) return;
  ZK5_ReturnCode().removeCurrent();
}
