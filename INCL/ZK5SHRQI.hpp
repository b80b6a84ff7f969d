// Request interface: every read and write of the environment's control blocks and node-information
// records. Built on its caller's stack for one operation, for the node entity that owns the node and
// the processor type and card number under which the node's services are reached. A failing
// request records one error event and returns normally; the caller decides which codes it
// tolerates and whether to raise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZK5CLS02.h"
#include "ZK5SHNAM.hpp"
#include "ZK5SHOBJ.hpp"
#include "ZK5SHRTC.hpp"

class ZK5_DirectoryCursor;
class ZK5_PLXMRequest;
class ZK5_RecordHolder;
class ZK5_ResourceOwner;
class ZK5_TablesAndQueuesResource;

// Actions of ZK5_UTIL; the enumerator is the code.
enum ZK5_NibAction : uint16_t {
  ZK5_NA = 0,
  ZK5_ADD_CD = 1,
  ZK5_CHG_CD = 2,
  ZK5_DEL_CD = 3,
  ZK5_BWS_CD = 4,
  ZK5_PRT_1CB = 5,
  ZK5_PRT_ACB = 6,
  ZK5_PRT_1NS = 7,
  ZK5_PRT_ANS = 8,
  ZK5_PRT_1RD = 9,
  ZK5_PRT_ARD = 10,
  ZK5_PRT_1SU = 11,
  ZK5_PRT_ASU = 12,
  ZK5_PRT_1SY = 13,
  ZK5_PRT_ASY = 14,
  ZK5_PRT_SKEY = 15,
  ZK5_PRT_SINT = 16,
  ZK5_PRT_SSHT = 17,
  ZK5_PRT_SNOD = 18,
  ZK5_READ_LOCK = 19,
  ZK5_REL_LOCK = 20,
  ZK5_READ_NXT = 21,
  ZK5_WRITE = 22,
  ZK5_HALT_ACK = 23,
  ZK5_START_ACK_CD = 24,
  ZK5_STOP_ACK_CD = 25,
  ZK5_UPDATE_RD = 26,
};

// Where a record lives: the run-time record in the environment's memory, the stored definition
// on disk. kNoLocation selects a destination without a location (never DISK).
enum ZK5_NibLocation : uint16_t {
  ZK5_LOCATION_NA = 0,
  ZK5_MEMORY = 1,
  ZK5_DISK = 2,
};
inline constexpr uint16_t ZK5_kNoLocation = 0xFFFF;

// The request records and reply parts are laid out by the environment (ZK5CLS02.h, ZK5ENVLST.h);
// these are their names in the shell.

// The 42-byte request record of ZK5_UTIL.
struct ZK5_UtilRecord {
  static constexpr uint16_t kSize = ZK5_UTIL_RECORD_SIZE;
  static constexpr uint16_t kType = ZK5_UTIL_TYPE;                    // 16-bit control-block type or NIB id
  static constexpr uint16_t kAction = ZK5_UTIL_ACTION;                // 16-bit action
  static constexpr uint16_t kLocation = ZK5_UTIL_LOCATION;            // 16-bit location
  static constexpr uint16_t kProcessorType = ZK5_UTIL_PROCESSOR_TYPE;  // 16-bit
  static constexpr uint16_t kCardNumber = ZK5_UTIL_CARD_NUMBER;       // 16-bit
  static constexpr uint16_t kKey = ZK5_UTIL_KEY;    // far pointer to the name field; null for NIB records
  static constexpr uint16_t kData = ZK5_UTIL_DATA;  // far pointer to the record
  static constexpr uint16_t kLength = ZK5_UTIL_LENGTH;  // unsigned 32-bit record length
  static_assert(kLength + 4 == kSize);
};

// The 82-byte request record of ZK5_UTIL2, the control-block list request.
struct ZK5_ListRecord {
  static constexpr uint16_t kSize = ZK5_UTIL2_RECORD_SIZE;
  static constexpr uint16_t kAction = ZK5_UTIL2_ACTION;                // 16-bit, kListAction
  static constexpr uint16_t kLocation = ZK5_UTIL2_LOCATION;            // 16-bit, kListLocation
  static constexpr uint16_t kProcessorType = ZK5_UTIL2_PROCESSOR_TYPE;  // 16-bit
  static constexpr uint16_t kCardNumber = ZK5_UTIL2_CARD_NUMBER;       // 16-bit
  static constexpr uint16_t kFileName = ZK5_UTIL2_FILE;                // far pointer to kFileText
  // Far pointer: a message text the environment may return.
  static constexpr uint16_t kMessage = ZK5_UTIL2_MESSAGE;
  static constexpr uint16_t kReplyArea = ZK5_UTIL2_REPLY_AREA;      // far pointer to the request's reply area
  static constexpr uint16_t kReplyLength = ZK5_UTIL2_REPLY_LENGTH;  // unsigned 32-bit
  static constexpr uint16_t kTypeMask = ZK5_UTIL2_TYPE_MASK;        // unsigned 32-bit
  static constexpr uint16_t kWord54 = ZK5_UTIL2_WORD54;             // 16-bit, 2
  static constexpr uint16_t kWord56 = ZK5_UTIL2_WORD56;             // 16-bit, 20
  // Far pointer to the request; every reply part carries it.
  static constexpr uint16_t kRequest = ZK5_UTIL2_REQUEST;
  static constexpr uint16_t kListName = ZK5_UTIL2_LIST_NAME;  // 20 bytes, zero-terminated kListText
  static constexpr uint16_t kListNameSize = ZK5_UTIL2_LIST_NAME_SIZE;
  static_assert(kListName + kListNameSize == kSize);

  static constexpr uint16_t kListAction = ZK5_LIST_ACTION;
  static constexpr uint16_t kListLocation = ZK5_LIST_LOCATION;
  static constexpr const char* kFileText = ZK5_LIST_FILE;
  static constexpr const char* kListText = ZK5_LIST_NAME;
};

// A part of the reply to a control-block list request: the data of one type-3 message.
struct ZK5_ListPart {
  static constexpr uint16_t kRequest = ZK5_PART_REQUEST;    // far pointer, the record's kRequest
  static constexpr uint16_t kSequence = ZK5_PART_SEQUENCE;  // unsigned 16-bit, counted from 1
  static constexpr uint16_t kMore = ZK5_PART_MORE;          // 16-bit: non-zero while further parts follow
  static constexpr uint16_t kCount = ZK5_PART_COUNT;        // unsigned 16-bit number of control blocks
  static constexpr uint16_t kBlocks = ZK5_PART_BLOCKS;      // the control blocks, one after the other
  static constexpr uint32_t kReplyAreaSize = ZK5_PART_MAX;
};

// What a device-layer request needs of the connection it travels over: its state (0 not
// connected), a connect that records its failure as an error event, and its whole name, the
// request's destination.
class ZK5_RequestConnection {
 public:
  virtual ~ZK5_RequestConnection() noexcept(false) = default;  // beside the object root, whose end may raise
  virtual uint16_t connectionStatus() = 0;
  virtual ZK5_ReturnCode connectForRequest() = 0;
  virtual ZK5_String connectionName() const = 0;
};

class ZK5_RequestInterface : public ZK5_Object {
 public:
  // Offsets inside the request descriptor block.
  static constexpr uint16_t kRdsSize = ZK5_RDS_SIZE;
  static constexpr uint16_t kOriginatorDescriptor = kRdsSize + 10;
  static constexpr uint16_t kDestinationDescriptor = kOriginatorDescriptor + ZK5_NAMEDESC_SIZE;
  static constexpr uint16_t kBlockSize = kDestinationDescriptor + ZK5_NAMEDESC_SIZE;

  // The return code that makes a failing card request keep processor type 0.
  static constexpr uint16_t kCardGone = ZK5_ENV_RC_NO_CARD;
  // The run-time record is already in the environment's memory.
  static constexpr uint16_t kAlreadyPresent = ZK5_ENV_RC_RECORD_EXISTS;

  ZK5_RequestInterface(ZK5_ResourceOwner* owner, uint16_t processorType, uint16_t cardNumber);
  // A device-layer request over `connection`; without one (null) it goes to a data manager of
  // the local node.
  explicit ZK5_RequestInterface(ZK5_RequestConnection* connection);
  // The descriptors point into this object.
  ZK5_RequestInterface(const ZK5_RequestInterface&) = delete;
  ZK5_RequestInterface& operator=(const ZK5_RequestInterface&) = delete;
  ~ZK5_RequestInterface() override;

  ZK5_String className() const override;

  void setProcessorType(uint16_t processorType);
  void setCardNumber(uint16_t cardNumber);
  void setOwner(ZK5_ResourceOwner* owner);
  uint16_t processorType() const { return processorType_; }
  uint16_t cardNumber() const { return cardNumber_; }
  ZK5_ResourceOwner* owner() const { return owner_; }

  // Picks the destination of a control-block or node-information request: the card's task for
  // run-time records of a node on a card, the control-block resource otherwise.
  void selectNibDestination(uint16_t location);
  // The destination text the last selection chose.
  const char* destination() const;

  // Control-block request: one retry through the control-block resource for a node on a card.
  ZK5_ReturnCode sendNibRequest(uint16_t action, uint16_t location, ZK5_RecordHolder& holder);
  ZK5_ReturnCode addMemory(ZK5_RecordHolder& holder) { return sendNibRequest(ZK5_ADD_CD, ZK5_MEMORY, holder); }
  ZK5_ReturnCode browseMemory(ZK5_RecordHolder& holder) { return sendNibRequest(ZK5_BWS_CD, ZK5_MEMORY, holder); }
  // Node-information request, keyed by NIB id alone; no retry.
  ZK5_ReturnCode nibAction(uint16_t action, uint16_t location, ZK5_RecordHolder& holder);
  // Writes a run-time record into the environment's memory: added, or, when it is already
  // there, re-read for its name and changed.
  ZK5_ReturnCode writeRecords(ZK5_RecordHolder& holder);

  // Control-block list request (ZK5_UTIL2) to the node's control-block resource, or to its card's
  // task for a node on a card: the blocks of the masked types come later as numbered reply parts
  // that carry `request`. A refusal other than the tolerated codes records an event that carries
  // the environment's code. Answers cnretcd.
  uint16_t sendListRequest(uint32_t typeMask, const void* request, unsigned char* replyArea, uint32_t replyLength);
  // The codes after which a list request is not refused: 0, 1636, 911, 1615.
  static bool isToleratedListCode(uint16_t code);

  // Copies the local node's run-time node-information record of the holder's NIB id from the
  // environment's segment into the holder.
  ZK5_ReturnCode locateNibSegment(ZK5_RecordHolder& holder);

  // --- Tables and queues ---
  // The table and queue server "ZK5SURA0" of the node, or the base name given, qualified with the
  // node, becomes the destination of the next request.
  void selectSuraDestination();
  void selectNamedDestination(const ZK5_String& baseName);
  // The initialisation request of the resource's kind (tables: type 5), function 1 create, 2 alter,
  // 3 delete, 4 query; a query clears the block's parts first and, for a resource that keeps online
  // maintenance and is not its template, asks for entries and interval as well. A table's count of
  // key fields is set whatever the answers. Without the resource's block: raised, before any request.
  ZK5_ReturnCode tableOrQueueInit(ZK5_TablesAndQueuesResource& resource, uint16_t function);
  ZK5_ReturnCode tableInit(ZK5_TablesAndQueuesResource& resource, uint16_t function);
  ZK5_ReturnCode queueInit(ZK5_TablesAndQueuesResource& resource, uint16_t function);
  // Resource maintenance of the resource's store with the text (at most 32 bytes, or none); the
  // refusals that mean "nothing to do" for the function count as success.
  ZK5_ReturnCode tqResourceMaintenance(const ZK5_String* text, ZK5_TablesAndQueuesResource& resource,
                                       uint16_t function);

  // --- Device layer ---
  // One step of a walk through the resource directory, from its start or after the cursor's
  // previous entry: the next chain-B entry and its chain-A entry. Each lookup that fails records
  // an event with its code and the step goes on; the end of the walk is an event with 5509.
  ZK5_ReturnCode directoryFirst(ZK5_DirectoryCursor& cursor);
  ZK5_ReturnCode directoryNext(ZK5_DirectoryCursor& cursor);

  // --- Device-layer services --------------------------------------------------------------------
  // The longest status text a status reply carries, the size of a browse area.
  static constexpr uint16_t kStatusTextLimit = 134;
  static constexpr uint16_t kBrowseArea = 256;
  static constexpr uint16_t kNoStatus = 0xFFFF;

  ZK5_RequestConnection* connection() const { return connection_; }
  // The data manager a request without connection goes to; empty before the first.
  ZK5_String dataManagerName() const;
  // Chooses the destination: the connection (connected first when it is not), else the data
  // manager `name` ("ZK5DMR00" when null) of the node. A connection without device (2099) sends
  // to the data manager instead.
  ZK5_ReturnCode prepareService(const char* name);

  ZK5_ReturnCode readDefinition(ZK5_PLXMRequest& request);
  ZK5_ReturnCode service35(ZK5_PLXMRequest& request);
  ZK5_ReturnCode service35then2(ZK5_PLXMRequest& request);
  // The names of a kind, continued while the layer says more follow.
  ZK5_ReturnCode browse(uint16_t listKind, std::vector<ZK5_String>& names);
  // The device's status word (kNoStatus when the request failed) and text.
  uint16_t getStatus(ZK5_String& text);
  // The size of a variable's value; 0 when the request failed (its event pending).
  uint16_t service45(const char* name);
  ZK5_ReturnCode directDataCopy(const char* name, std::string& value, uint16_t flag);
  ZK5_ReturnCode service16(const char* name, const std::string& value, const void* data);
  ZK5_ReturnCode compare(const char* name);
  ZK5_ReturnCode service07(const char* a, const char* b, const char* c);
  ZK5_ReturnCode service08(const char* a, const char* b, const char* c);
  ZK5_ReturnCode upload(const char* name);
  ZK5_ReturnCode download(const char* name, uint16_t p2, uint16_t p3);
  ZK5_ReturnCode serviceE(const char* name, uint32_t data);
  ZK5_ReturnCode saveDefinitionFile(const char* name, uint32_t data);
  ZK5_ReturnCode connect(const char* connectionName, const char* text);
  ZK5_ReturnCode disconnect(const char* connectionName, uint16_t flag);

  // The environment's return codes of the last request.
  uint16_t cnRetCode() const;
  uint16_t osRetCode() const;

  // Debugging aid: one line describing a request record.
  static void dumpNibRequest(const char* label, const unsigned char* record);

 private:
  ZK5_ReturnCode directoryStep(ZK5_DirectoryCursor& cursor, const unsigned char* after);
  void releaseNames();
  void pointDestinationAt(const char* text);
  // Sends one service; a code other than 0 and `tolerated` records this module's event at `line`.
  uint16_t issue(uint16_t service, void* header, void* reply, uint32_t line, uint16_t tolerated = 0);
  void recordFailure(uint32_t line);
  ZK5_ReturnCode textAreaService(uint16_t service, const char* name, const unsigned char* fields, uint16_t fieldsSize,
                                 bool replyWord, uint32_t line);
  ZK5_ReturnCode command(uint16_t service, const char* a, const char* b, const char* c, uint32_t line);
  const ZK5_String& nodeQualifier() const;
  const ZK5_QELResourceName& qualified(std::optional<ZK5_QELResourceName>& cache, const char* name);
  void pointDestinationAt(const ZK5_QELResourceName& name);
  uint16_t callUtil(unsigned char* record);
  ZK5_ReturnCode initialise(ZK5_TablesAndQueuesResource& resource, uint16_t function, bool table);
  // An event of a failed table or queue request: both codes and the node.
  void recordServiceError(ZK5_ReturnCode& rc, uint32_t line);
  void fillRecord(unsigned char* record, uint16_t action, uint16_t location, ZK5_RecordHolder& holder,
                  bool keyed) const;

  ZK5_ResourceOwner* owner_;
  std::optional<ZK5_QELResourceName> defaultNibName_;
  std::optional<ZK5_QELResourceName> cardTaskName_;
  std::optional<ZK5_QELResourceName> dataManagerName_;
  ZK5_RequestConnection* connection_ = nullptr;
  // The device layer's destination: a connection's whole name or the data manager's, stripped.
  std::string destinationText_;
  std::optional<ZK5_QELResourceName> suraName_;
  std::optional<ZK5_QELResourceName> namedName_;
  // rds, 10 unused bytes, originator and destination descriptors.
  unsigned char block_[kBlockSize];
  uint16_t processorType_;
  uint16_t cardNumber_;
};

// The records that one act makes or removes, kept as one commit of the environment (its unit of
// requests): what the requests made while the outermost unit lives change is kept only when end()
// finds no error event added since the unit began; otherwise, and when a raise passes through, none
// of it is. A unit made inside another is part of it. A unit that cannot begin, or whose commit
// fails, records an error event with the environment's code; a caller asks began() before it
// sends anything, since without a unit each request would be a commit of its own.
class ZK5_RecordUnit {
 public:
  ZK5_RecordUnit();
  ~ZK5_RecordUnit();
  ZK5_RecordUnit(const ZK5_RecordUnit&) = delete;
  ZK5_RecordUnit& operator=(const ZK5_RecordUnit&) = delete;

  bool began() const { return began_; }
  // Commits when no error event was added since the unit began, else rolls back; true when what
  // was sent is kept (for an inner unit: when nothing failed so far).
  bool end();

 private:
  bool outermost_;
  bool began_ = true;
  bool open_ = true;
  uint32_t eventsBefore_;
};

// What a caller needs to tolerate a refusal: the environment return code of the newest pending
// event when it was added after `before` events were pending (0 when none was), and its removal.
uint16_t ZK5_newEventCode(uint32_t before);
void ZK5_removeNewestEvent();
