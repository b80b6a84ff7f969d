/*
 * Talks to the UI server for the process's windows: it fills byte blocks by offset, passes them to
 * the ZK5_UI calls and brings events back to window handlers. A ZK5_PanelAction holds the blocks
 * of one action and owns the reply of a query. Events arrive in two static exit routines, which
 * read one shared record and look its user value up in a registry before following it as a
 * pointer. A modal window runs its own receiver loop, tied to the close event by a ModalLink.
 * Library needs must be registered before they are handed over at connect or front-end start.
 */
#include "ZK5SHUIC.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "ZK5SHEEV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHFLD.hpp"
#include "ZK5SHGPH.hpp"
#include "ZK5SHERW.hpp"
#include "ZK5SHMSW.hpp"
#include "ZK5SHPRI.hpp"
#include "ZK5SHRCV.hpp"
#include "ZK5SHTXT.hpp"
#include "ZK5SHWHD.hpp"
#include "ZK5SHWLS.hpp"

// The blocks are plain byte arrays written by offset, so the compiler cannot notice a wrong layout
// by itself. These checks stop the build when a size constant changes.
static_assert(ZK5_UI_CONNECTION_BLOCK_SIZE == 52);
static_assert(ZK5_UI_ACTION_BLOCK_SIZE == 18);
static_assert(ZK5_UI_PARAMETERS_SIZE == 16);
static_assert(ZK5_UI_GET_PANEL_SIZE == 18 && ZK5_UI_PANEL_BLOCK_SIZE == 30);
static_assert(ZK5_UI_DISPLAY_PANEL_SIZE == 16);
static_assert(ZK5_UI_MESSAGE_SIZE == 26 && ZK5_UI_TEXT_BLOCK_SIZE == 54);
static_assert(ZK5_UI_EXIT_BLOCK_SIZE == 26);
static_assert(ZK5_UIEventRecord::kSize >= 42);

// Ties a running modal loop to its window. Its address travels to the server as the user value and
// comes back with each event of that window. The receiver belongs to runModalLoop, so the link
// must not outlive that call.
struct ZK5_UIConnection::ModalLink : public ZK5_Object {
  ZK5_Receiver* receiver = nullptr;
  ZK5_WindowHandler* ownHandler = nullptr;
  ZK5_Window* window = nullptr;
  uint32_t serial = 0;
};

namespace {

constexpr const char* kModule = "ZK5SHUIC";
// The connection block carries this word at offset 28.
constexpr uint16_t kConnectionMark = 130;
constexpr uint32_t kConnectionMarkOffset = 28;

// Set by obtain and cleared when that connection is destroyed.
ZK5_UIConnection* globalConnection = nullptr;
// The next id to try, not necessarily a free one; nextWindowId checks it against the ids in use.
uint16_t windowIdCounter = ZK5_UIConnection::kFirstWindowId;
// Numbers the links, because a new link may get the address of a deleted one and the address alone
// would not tell them apart.
uint32_t linkSerials = 0;

// What the framework shows of its own accord, whatever window asks: the message windows (error 1001,
// information 1002, question 1003, ZK5SHMSW), the label window, the error windows (ZK5SHERW), the
// window list and the product information of every action bar, and the framework's rows of the text
// table. The server refuses a window library that lacks one, so that a gap shows at start and not in
// the middle of a run.
constexpr uint16_t kFrameworkPanels[] = {1001,
                                         1002,
                                         1003,
                                         ZK5_StaticTextControl::kLabelPanel,
                                         1012,
                                         1013,
                                         1014,
                                         1015,
                                         ZK5_WindowList::kPanel,
                                         ZK5_ShellProductInformationSHPRINFO::kPanel,
                                         ZK5_ShellDevelopmentTeamSHPRTEAM::kPanel};

// Keeps the numbers in order of first arrival and drops repeats, so several layers may ask for the
// same panel or text.
void addOnce(std::vector<uint16_t>& numbers, uint16_t number) {
  if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
}

void addOnce(std::vector<uint16_t>& numbers, std::initializer_list<uint16_t> more) {
  for (uint16_t number : more) addOnce(numbers, number);
}

// The framework's own, then what the layers above added (ZK5_UIConnection::requireFromLibrary,
// requireTexts). The framework's texts are its rows of the text table.
struct LibraryNeeds {
  std::vector<uint16_t> panels{std::begin(kFrameworkPanels), std::end(kFrameworkPanels)};
  std::vector<uint16_t> labels;
  std::vector<uint16_t> messages;

  LibraryNeeds() { addTexts(ZK5_TextPart::framework, false); }
  // With everyPart set the part argument has no effect and every row of the table is taken. The
  // kind of a row decides between labels and messages.
  void addTexts(ZK5_TextPart part, bool everyPart) {
    for (const ZK5_TextRow& row : ZK5_TextTable::kRows)
      if (everyPart || row.part == part) addOnce(row.kind == ZK5_TextKind::label ? labels : messages, row.number);
  }
};

LibraryNeeds& libraryNeeds() {
  // Built on first use, so layers may register needs before a connection exists, and the
  // framework's own are already in it by then.
  static LibraryNeeds* needs = new LibraryNeeds();
  return *needs;
}

// Runs before the server is contacted, in connect as well as in startFrontEnd. A need registered
// later is not part of what was handed over.
void handFrameworkNeeds() {
  const LibraryNeeds& needs = libraryNeeds();
  ZK5_uiRequire(needs.panels.data(), static_cast<uint16_t>(needs.panels.size()), needs.labels.data(),
                static_cast<uint16_t>(needs.labels.size()), needs.messages.data(),
                static_cast<uint16_t>(needs.messages.size()));
}


// What the exit routines may trust: the registries live for the run (built on first use, never
// destroyed, so nothing run from static destructors finds them gone).
struct ExitEntry {
  ZK5_WindowHandler* handler;
  ZK5_Window* owner;
};
// The key is the far form of the handler's address, the same value that comes back in an event. An
// event can thus be checked by lookup, without touching a handler that may be gone.
std::unordered_map<ZK5_FAR, ExitEntry>& exitHandlers() {
  static auto* map = new std::unordered_map<ZK5_FAR, ExitEntry>();
  return *map;
}
std::unordered_map<ZK5_FAR, ZK5_UIConnection::ModalLink*>& modalLinks() {
  static auto* map = new std::unordered_map<ZK5_FAR, ZK5_UIConnection::ModalLink*>();
  return *map;
}
// Counts the holders of an id; an id without an entry is free.
std::unordered_map<uint16_t, uint32_t>& windowIdsInUse() {
  static auto* map = new std::unordered_map<uint16_t, uint32_t>();
  return *map;
}

void trace(const char* format, uint16_t rc) {
  // The format must hold exactly one integer conversion such as %d, to match the single int
  // passed. Without trace on, a failed call leaves no output here.
  if (ZK5_isTraceOn() == 0) return;
  std::printf(format, static_cast<int>(rc));
  std::fflush(stdout);
}

ZK5_FAR routineFar(ZK5_UIExitRoutine routine) {
  return ZK5_farFromPointer(reinterpret_cast<const void*>(routine));
}

// The result points into the registry and holds until that handler is forgotten; adding other
// handlers does not move it.
const ExitEntry* findExit(ZK5_FAR far) {
  if (far == 0) return nullptr;
  auto& map = exitHandlers();
  auto found = map.find(far);
  return found == map.end() ? nullptr : &found->second;
}

void disconnectAtEnd(void* connection) {
  auto* ui = static_cast<ZK5_UIConnection*>(connection);
  // The address is compared before it is used, so a connection that is no longer the global one is
  // not touched.
  if (ui == globalConnection && ui->isConnected() != 0) (void)ui->disconnect();
}

}  // namespace

// ---- Event record -----------------------------------------------------------------------------

ZK5_UIEventRecord& ZK5_uiEventRecord() {
  // One record serves the whole process: each exit is registered with its address, and a later
  // event overwrites an earlier one. A routine must take what it needs before it lets further
  // events in.
  static ZK5_UIEventRecord record;
  return record;
}

uint16_t ZK5_UIEventRecord::windowId() const { return ZK5_getU16(bytes_, ZK5_UI_EVENT_WINDOW); }
uint16_t ZK5_UIEventRecord::controlId() const { return ZK5_getU16(bytes_, ZK5_UI_EVENT_CONTROL); }
uint16_t ZK5_UIEventRecord::value() const { return ZK5_getU16(bytes_, ZK5_UI_EVENT_VALUE); }
uint16_t ZK5_UIEventRecord::flags() const { return ZK5_getU16(bytes_, ZK5_UI_EVENT_FLAGS); }
ZK5_FAR ZK5_UIEventRecord::userValue() const { return ZK5_getFar(bytes_, ZK5_UI_EVENT_USER_VALUE); }
// Called once a link is deleted, so that the record no longer carries the link's address.
void ZK5_UIEventRecord::clearUserValue() { ZK5_setFar(bytes_, ZK5_UI_EVENT_USER_VALUE, 0); }
ZK5_FAR ZK5_UIEventRecord::dragInformation() const { return ZK5_getFar(bytes_, ZK5_UI_EVENT_DRAG); }
uint16_t ZK5_UIEventRecord::pageHandle() const { return ZK5_getU16(bytes_, ZK5_UI_EVENT_PAGE); }

// ---- Panel action -----------------------------------------------------------------------------

ZK5_PanelAction::ZK5_PanelAction(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId,
                                 uint16_t item, uint16_t subItem) {
  fill(window, kind, action, controlId, item, subItem);
}

ZK5_PanelAction::~ZK5_PanelAction() { freeReply(); }

void ZK5_PanelAction::reset(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId, uint16_t item,
                            uint16_t subItem) {
  // Must come before fill, which overwrites the kind and zeroes the parameters; the address of the
  // old reply would be lost and its buffer never freed.
  freeReply();
  fill(window, kind, action, controlId, item, subItem);
}

void ZK5_PanelAction::fill(ZK5_Window* window, uint16_t kind, uint16_t action, uint16_t controlId, uint16_t item,
                           uint16_t subItem) {
  window_ = window;
  controlId_ = controlId;
  item_ = item;
  subItem_ = subItem;
  kind_ = kind;
  action_ = action;
  std::memset(actionBlock_, 0, sizeof actionBlock_);
  std::memset(parameters_, 0, sizeof parameters_);
  std::memset(data_, 0, sizeof data_);
  // The block holds the address of this object's own array, so the object has to stay in place as
  // long as the block is in use.
  ZK5_setPointer(actionBlock_, ZK5_UI_ACTION_PARAMETERS, parameters_);
  // These three kinds share the layout of control, item, sub-item and action. For another kind the
  // parameters stay zero and just the kind is recorded.
  if (kind == ZK5_UI_KIND_SET || kind == ZK5_UI_KIND_QUERY || kind == ZK5_UI_KIND_LIST) {
    ZK5_setU16(parameters_, ZK5_UI_PARAM_CONTROL, controlId);
    ZK5_setU16(parameters_, ZK5_UI_PARAM_ITEM, item);
    ZK5_setU16(parameters_, ZK5_UI_PARAM_SUBITEM, subItem);
    ZK5_setU16(parameters_, ZK5_UI_PARAM_ACTION, action);
    // A set sends one data entry from data_. For a query the count and data fields stay zero until
    // the server puts its reply there.
    if (kind == ZK5_UI_KIND_SET) {
      ZK5_setU16(parameters_, ZK5_UI_PARAM_COUNT, 1);
      ZK5_setPointer(parameters_, ZK5_UI_PARAM_DATA, data_);
    }
  }
  ZK5_setU16(actionBlock_, ZK5_UI_ACTION_KIND, kind);
}

void ZK5_PanelAction::freeReply() {
  // The same field holds data_ for a set, which is part of this object and must not be given to
  // the service's free call. Only a query has a buffer to release.
  if (kind_ != ZK5_UI_KIND_QUERY) return;
  const ZK5_FAR reply = ZK5_getFar(parameters_, ZK5_UI_PARAM_DATA);
  if (reply == 0) return;
  ZK5_freeServiceBuffer(ZK5_pointerFromFar(reply));
  // Zeroed so that a second call, such as the destructor after reset, does not free the buffer
  // twice.
  ZK5_setFar(parameters_, ZK5_UI_PARAM_DATA, 0);
}

void ZK5_PanelAction::execute() {
  // Without a window nothing is sent, and the reply methods of a query then answer with 0 or an
  // empty text.
  if (window_ == nullptr) return;
  (void)window_->uiConnection()->panelActionRequest(*this);
}

void* ZK5_PanelAction::replyData() {
  // For a query this may be null, when it was not executed or brought no reply; other kinds give
  // the object's own data area.
  if (kind_ == ZK5_UI_KIND_QUERY) return ZK5_getPointer(parameters_, ZK5_UI_PARAM_DATA);
  return data_;
}

uint16_t ZK5_PanelAction::replyCount() const {
  return kind_ == ZK5_UI_KIND_QUERY ? ZK5_getU16(parameters_, ZK5_UI_PARAM_COUNT) : 0;
}

// Gives 0 when there is no reply, which a caller cannot tell from a word that is really 0.
uint16_t ZK5_PanelAction::replyWord(uint16_t offset) {
  if (kind_ != ZK5_UI_KIND_QUERY) return 0;
  const void* reply = replyData();
  return reply == nullptr ? 0 : ZK5_getU16(reply, offset);
}

// Follows two pointers, from the parameters to the reply and from the reply to the characters.
// Either may be null and then gives an empty text. The length search stops at kMaxReplyText, so a
// text without a closing zero is cut there.
ZK5_String ZK5_PanelAction::replyText() {
  if (kind_ != ZK5_UI_KIND_QUERY) return ZK5_String();
  const void* reply = replyData();
  if (reply == nullptr) return ZK5_String();
  const auto* text = static_cast<const char*>(ZK5_getPointer(reply, ZK5_UI_TEXT_DATA_TEXT));
  if (text == nullptr) return ZK5_String();
  return ZK5_String(text, static_cast<uint16_t>(strnlen(text, kMaxReplyText)));
}

void ZK5_PanelAction::setDataWord(uint16_t offset, uint16_t value) {
  // A word needs the bytes at offset and offset + 1, so kDataSize - 2 is the last offset accepted.
  // Beyond it the value is dropped without notice.
  if (offset + 2u <= kDataSize) ZK5_setU16(data_, offset, value);
}
void ZK5_PanelAction::setDataLong(uint16_t offset, uint32_t value) {
  if (offset + 4u <= kDataSize) ZK5_setU32(data_, offset, value);
}
void ZK5_PanelAction::setDataPointer(uint16_t offset, const void* pointer) {
  // Four bytes, not the size of a native pointer, because addresses lie in the block in their far
  // form.
  if (offset + 4u <= kDataSize) ZK5_setPointer(data_, offset, pointer);
}

// ---- Connection -------------------------------------------------------------------------------

ZK5_UIConnection::ZK5_UIConnection(const char* originator, const char* destination)
    : message_(originator, destination) {
  ZK5_setU16(connectionBlock_, kConnectionMarkOffset, kConnectionMark);
}

ZK5_UIConnection::~ZK5_UIConnection() {
  // Disconnecting comes first, while the message and connection block still exist. The global
  // pointer and the shutdown hook are cleared only if they name this object, so another connection
  // keeps its own.
  if (connected_ != 0) (void)disconnect();
  if (globalConnection == this) globalConnection = nullptr;
  ZK5_UIShutdownHook& shutdown = ZK5_uiShutdownHook();
  if (shutdown.connection == this) {
    shutdown.connection = nullptr;
    shutdown.disconnect = nullptr;
  }
}

ZK5_ReturnCode ZK5_UIConnection::connect() {
  // A repeated call is harmless and does not reach the server again.
  if (connected_ != 0) return ZK5_ReturnCode();
  handFrameworkNeeds();
  const uint16_t rc = ZK5_UI_CONNECT(message_.rds(), connectionBlock_);
  if (rc == 0) {
    connected_ = 1;
    return ZK5_ReturnCode();
  }
  std::printf("Getting the UI connection failed rc=%d\n", static_cast<int>(rc));
  std::printf("Make sure UI is started \n");
  std::fflush(stdout);
  // Failure to connect leaves by exception code 2 and not by a return value, so code after a
  // successful return can count on a connection.
  excp_raise(2);
}

ZK5_ReturnCode ZK5_UIConnection::disconnect() {
  const uint16_t rc = ZK5_UI_DISCONNECT(message_.rds(), connectionBlock_);
  // Cleared whatever the server answered, so the destructor does not try a second time after a
  // failed disconnect.
  connected_ = 0;
  if (rc != 0) {
    std::printf("Error on disconnect from UI - %d\n", static_cast<int>(rc));
    std::fflush(stdout);
    // The shut-down learns of the failure from the error manager.
    ZK5_ReturnCode error;
    error.newError(static_cast<int16_t>(rc), ZK5_String(kModule), __LINE__);
    error.addInsertText(ZK5_String("Error on disconnect from UI - ") + ZK5_String(rc));
  }
  return ZK5_ReturnCode();
}

uint16_t ZK5_UIConnection::getPanel(ZK5_Window& window) {
  unsigned char request[ZK5_UI_GET_PANEL_SIZE] = {};
  unsigned char panel[ZK5_UI_PANEL_BLOCK_SIZE] = {};
  // The panel number is the first word of the panel block; the rest stays zero for the call.
  ZK5_setU16(panel, 0, window.panelNumber());
  const uint16_t id = nextWindowId();
  ZK5_setPointer(request, ZK5_UI_GET_CONNECTION, connectionBlock_);
  ZK5_setU16(request, ZK5_UI_GET_WINDOW, id);
  ZK5_setPointer(request, ZK5_UI_GET_PANEL_BLOCK, panel);
  ZK5_setU32(request, ZK5_UI_GET_PARAMETER, window.panelParameter());
  ZK5_setU32(request, ZK5_UI_GET_OWNER, window.ownerWindowId());
  window.setWindowId(id);
  const uint16_t rc = ZK5_UI_GET_PANEL(message_.rds(), request);
  if (rc != 0) {
    trace("Error in Get Window call %d\n", rc);
    // An id of 0 marks the window as having no panel; displayPanel relies on this to keep it out
    // of the modal loop.
    window.setWindowId(0);
  }
  return id;
}

void ZK5_UIConnection::displayPanel(ZK5_Window& window) {
  unsigned char request[ZK5_UI_DISPLAY_PANEL_SIZE] = {};
  ZK5_setPointer(request, ZK5_UI_DISPLAY_CONNECTION, connectionBlock_);
  ZK5_setU16(request, ZK5_UI_DISPLAY_WINDOW, window.windowId());
  ZK5_setU16(request, ZK5_UI_DISPLAY_OPTION, window.displayOption());
  uint16_t rc;
  // A window without panel is not shown modally: no close event could ever end its loop.
  if (window.isModal() == 0 || window.windowId() == 0) {
    rc = ZK5_UI_DISPLAY_PANEL(message_.rds(), request);
  } else {
    // The display call gets a short timeout for a modal window, and running into
    // ZK5_UI_RC_DISPLAY_WAIT counts as success: the waiting is done by the loop. The timeout goes
    // back to -1 before the loop starts, since setting the linked exit uses the same message.
    message_.setTimeout(1);
    rc = ZK5_UI_DISPLAY_PANEL(message_.rds(), request);
    if (rc == ZK5_UI_RC_DISPLAY_WAIT) rc = 0;
    message_.setTimeout(-1);
    runModalLoop(window);
  }
  if (rc != 0) trace("Error in display Window call %d", rc);
}

// Sends the display request again without starting a loop, so a modal window already in its own
// loop does not get a second one nested inside.
void ZK5_UIConnection::redisplayPanel(ZK5_Window& window) {
  unsigned char request[ZK5_UI_DISPLAY_PANEL_SIZE] = {};
  ZK5_setPointer(request, ZK5_UI_DISPLAY_CONNECTION, connectionBlock_);
  ZK5_setU16(request, ZK5_UI_DISPLAY_WINDOW, window.windowId());
  ZK5_setU16(request, ZK5_UI_DISPLAY_OPTION, window.displayOption());
  const uint16_t rc = ZK5_UI_DISPLAY_PANEL(message_.rds(), request);
  if (rc != 0) trace("Error in display Window call %d", rc);
}

uint16_t ZK5_UIConnection::displayMessage(ZK5_Window& window, const ZK5_String& text) {
  unsigned char request[ZK5_UI_MESSAGE_SIZE] = {};
  unsigned char textBlock[ZK5_UI_TEXT_BLOCK_SIZE] = {};
  const uint16_t id = nextWindowId();
  ZK5_setPointer(request, ZK5_UI_MESSAGE_CONNECTION, connectionBlock_);
  ZK5_setU16(request, ZK5_UI_MESSAGE_PANEL, window.panelNumber());
  ZK5_setU16(request, ZK5_UI_MESSAGE_WINDOW, id);
  ZK5_setU32(request, ZK5_UI_MESSAGE_OWNER, window.ownerWindowId());
  ZK5_setU16(request, ZK5_UI_MESSAGE_OPTION, window.displayOption());
  // An empty text leaves both the pointer and the text count at zero, so the request carries no
  // text of its own.
  if (text.length() != 0) {
    ZK5_setPointer(textBlock, ZK5_UI_TEXT_BLOCK_TEXT, static_cast<const char*>(text));
    ZK5_setPointer(request, ZK5_UI_MESSAGE_TEXT, textBlock);
    ZK5_setU16(request, ZK5_UI_MESSAGE_TEXTS, 1);
  }
  const uint16_t rc = ZK5_UI_DISPLAY_MSG(message_.rds(), request);
  if (rc != 0) trace("Error in display message call %d\n", rc);
  window.setWindowId(id);
  // The answer comes back in the request block itself, so it can be read only after the call.
  return ZK5_getU16(request, ZK5_UI_MESSAGE_ANSWER);
}

ZK5_ReturnCode ZK5_UIConnection::panelActionRequest(ZK5_PanelAction& request) {
  unsigned char* block = request.actionBlock();
  // Connection and window are filled in only where they are zero; values a caller has put there
  // are kept. A failing call shows in the trace alone, as the returned code is the default one in
  // either case.
  if (ZK5_getFar(block, ZK5_UI_ACTION_CONNECTION) == 0) ZK5_setPointer(block, ZK5_UI_ACTION_CONNECTION, connectionBlock_);
  if (ZK5_getU16(block, ZK5_UI_ACTION_WINDOW) == 0 && request.window() != nullptr) {
    ZK5_setU16(block, ZK5_UI_ACTION_WINDOW, request.window()->windowId());
  }
  const uint16_t rc = ZK5_UI_PANEL_ACTION(message_.rds(), block);
  if (rc != 0) trace("Error in panel action %d\n", rc);
  return ZK5_ReturnCode();
}

// The same completion as in panelActionRequest, for callers such as setControlText that build the
// raw block themselves.
ZK5_ReturnCode ZK5_UIConnection::panelAction(ZK5_Window& window, unsigned char* block) {
  if (ZK5_getFar(block, ZK5_UI_ACTION_CONNECTION) == 0) ZK5_setPointer(block, ZK5_UI_ACTION_CONNECTION, connectionBlock_);
  if (ZK5_getU16(block, ZK5_UI_ACTION_WINDOW) == 0) ZK5_setU16(block, ZK5_UI_ACTION_WINDOW, window.windowId());
  const uint16_t rc = ZK5_UI_PANEL_ACTION(message_.rds(), block);
  if (rc != 0) trace("Error in panel action  %d\n", rc);
  return ZK5_ReturnCode();
}

// The caller brings the block with its event mask; the rest is set here. The handler's address
// becomes the user value, and windowExitHandler drops events whose value is not in the registry,
// so the handler must also be registered there.
void ZK5_UIConnection::setUserExit(ZK5_Window& object, ZK5_WindowHandler& ownHandler, unsigned char* block) {
  ZK5_setPointer(block, ZK5_UI_EXIT_CONNECTION, connectionBlock_);
  ZK5_setU16(block, ZK5_UI_EXIT_WINDOW, object.windowId());
  ZK5_setPointer(block, ZK5_UI_EXIT_USER_VALUE, &ownHandler);
  ZK5_setPointer(block, ZK5_UI_EXIT_RECORD, ZK5_uiEventRecord().bytes());
  ZK5_setFar(block, ZK5_UI_EXIT_ROUTINE, routineFar(&ZK5_UIConnection::windowExitHandler));
  const uint16_t rc = ZK5_UI_SET_USEREXIT(message_.rds(), block);
  if (rc != 0) trace("Error in user exit call %d\n", rc);
}

ZK5_UIConnection::ModalLink* ZK5_UIConnection::setLinkedUserExit(ZK5_Window& window, ZK5_Receiver& receiver) {
  ZK5_WindowHandler& own = window.ownExitHandler();
  unsigned char block[ZK5_UI_EXIT_BLOCK_SIZE] = {};
  // The close event is added to the window's own mask, because the modal loop needs it to end even
  // when the window did not ask for it.
  ZK5_setU16(block, ZK5_UI_EXIT_MASK, static_cast<uint16_t>(own.flags() | ZK5_Window::kCloseEvent));
  auto* link = new ModalLink;
  link->receiver = &receiver;
  link->ownHandler = &own;
  link->window = &window;
  link->serial = ++linkSerials;
  // Entered before the exit is set, so that an event naming this link can be found from the start.
  modalLinks()[ZK5_farFromPointer(link)] = link;
  ZK5_setPointer(block, ZK5_UI_EXIT_CONNECTION, connectionBlock_);
  ZK5_setU16(block, ZK5_UI_EXIT_WINDOW, window.windowId());
  ZK5_setPointer(block, ZK5_UI_EXIT_RECORD, ZK5_uiEventRecord().bytes());
  ZK5_setFar(block, ZK5_UI_EXIT_ROUTINE, routineFar(&ZK5_UIConnection::linkedExitHandler));
  ZK5_setPointer(block, ZK5_UI_EXIT_USER_VALUE, link);
  const uint16_t rc = ZK5_UI_SET_USEREXIT(message_.rds(), block);
  if (rc != 0) trace("Error in user exit call %d\n", rc);
  return link;
}

// Erased before deletion, so the registry holds no address of a freed link. The caller must not
// use the link afterwards.
void ZK5_UIConnection::endLink(ModalLink* link) {
  modalLinks().erase(ZK5_farFromPointer(link));
  delete link;
}

void ZK5_UIConnection::runModalLoop(ZK5_Window& window) {
  // Declared before the guard and so destroyed after it: by the time the receiver goes, no
  // registered link of this loop points to it.
  ZK5_Receiver receiver;
  ModalLink* link = setLinkedUserExit(window, receiver);
  // The close event ends the link; a loop that ends otherwise (or unwinds) ends it here.
  struct LinkGuard {
    ZK5_FAR far;
    uint32_t serial;
    ~LinkGuard() {
      auto& links = modalLinks();
      auto found = links.find(far);
      // The link may be deleted already and its address reused by another loop. The serial, copied
      // while the link was alive, keeps this guard from ending a link that is not its own.
      if (found != links.end() && found->second->serial == serial) endLink(found->second);
    }
  } guard{ZK5_farFromPointer(link), link->serial};
  receiver.setSenderFilter(ZK5_String(kServerName));
  receiver.run();
}

uint16_t ZK5_UIConnection::runExit(ZK5_WindowHandler& handler) {
  // Code 0 means the handler ran through and code 1 is dealt with here, by showing the recorded
  // errors if there are any. Code 2, for instance, is raised again before the window is touched.
  const uint16_t code = excp_handle([&] { handler.invoke(); });
  // Any other code travels on outward at once.
  if (code != 0 && code != 1) excp_raise(code);
  // The handler goes with its window; only a handler still registered names its window.
  if (const ExitEntry* entry = findExit(ZK5_farFromPointer(&handler))) {
    if (entry->owner != nullptr && entry->owner->windowId() != 0) entry->owner->windowAction6();
  }
  if (code == 1) {
    ZK5_ReturnCode rc;
    if (rc.errorCount() != 0) (void)rc.show();
  }
  return 0;
}

// Both routines read the process's event record, the only one ever registered.
uint16_t ZK5_UIConnection::windowExitHandler(void*) {
  ZK5_UIEventRecord& record = ZK5_uiEventRecord();
  const ExitEntry* entry = findExit(record.userValue());
  // An event can still arrive for a handler that is already forgotten; it is ignored.
  if (entry == nullptr) return 0;
  ZK5_WindowHandler* handler = entry->handler;
  // A comparison by size, not a test of one bit: flags of 0x100 still run the handler, 0x101 does
  // not.
  if (handler->flags() > 0x100) return 0;
  return runExit(*handler);
}

uint16_t ZK5_UIConnection::linkedExitHandler(void*) {
  ZK5_UIEventRecord& record = ZK5_uiEventRecord();
  auto& links = modalLinks();
  auto found = links.find(record.userValue());
  // No link under this value means that the loop has already ended, so the event has no receiver
  // left to act on.
  if (record.userValue() == 0 || found == links.end()) return 0;
  ModalLink* link = found->second;
  if ((record.flags() & ZK5_Window::kCloseEvent) != 0) {
    ZK5_Window* window = link->window;
    // A result of 0 from closeRequested lets the close go ahead, as does a window that is gone.
    // Any other result keeps the loop running.
    if (window == nullptr || window->closeRequested() == 0) {
      // The receiver is stopped through the link, so this has to come before endLink deletes it.
      link->receiver->stop();
      endLink(link);
      record.clearUserValue();
    } else if (window->windowId() != 0) {
      window->windowAction6();
    }
    return 0;
  }
  ZK5_WindowHandler* own = link->ownHandler;
  // windowGone sets the handler to null, and a handler may be forgotten by itself; both cases drop
  // the event.
  if (own == nullptr || findExit(ZK5_farFromPointer(own)) == nullptr) return 0;
  return runExit(*own);
}

// ---- The program-wide connection ----------------------------------------------------------------

ZK5_UIConnection* ZK5_UIConnection::obtain(const char* destination) {
  // The destination counts only on the first call; later calls get the existing connection
  // whatever they name.
  if (globalConnection != nullptr) return globalConnection;
  globalConnection = new ZK5_UIConnection(ZK5_nodeFileName, destination);
  ZK5_installMessageWindows();
  ZK5_installErrorWindows();
  // The hook is in place before connect, so a shut-down finds the connection even if connecting
  // raises. disconnectAtEnd then does nothing unless the connection was made.
  ZK5_UIShutdownHook& shutdown = ZK5_uiShutdownHook();
  shutdown.connection = globalConnection;
  shutdown.disconnect = &disconnectAtEnd;
  (void)globalConnection->connect();
  return globalConnection;
}

ZK5_UIConnection* ZK5_UIConnection::global() { return globalConnection; }

bool ZK5_UIConnection::startFrontEnd() {
  handFrameworkNeeds();
  return ZK5_uiStartFrontEnd();
}

uint16_t ZK5_UIConnection::nextWindowId() {
  auto& inUse = windowIdsInUse();
  // 65536 tries are enough to go through every 16-bit id once. When none is free the result is 0,
  // the value that stands for no window.
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
    const uint16_t id = windowIdCounter;
    // Round to the first id, never into the page handles and the fixed ids below it: such an id
    // would make a window keep its panel like a page.
    windowIdCounter = id == 0xFFFF ? kFirstWindowId : static_cast<uint16_t>(id + 1);
    // The lower bound matters when the counter was set below the first id from outside; such ids
    // are passed over.
    if (id >= kFirstWindowId && inUse.find(id) == inUse.end()) return id;
  }
  return 0;
}

void ZK5_UIConnection::windowIdTaken(uint16_t id) {
  // An id may have several holders. Taken twice and released once, it still counts as in use and
  // nextWindowId skips it.
  if (id != 0) ++windowIdsInUse()[id];
}

void ZK5_UIConnection::windowIdReleased(uint16_t id) {
  auto& inUse = windowIdsInUse();
  auto found = inUse.find(id);
  // Releasing an id that nobody holds, 0 included, changes nothing and cannot drive a count below
  // zero.
  if (found == inUse.end()) return;
  if (--found->second == 0) inUse.erase(found);
}

void ZK5_UIConnection::registerExitHandler(ZK5_WindowHandler* handler, ZK5_Window* owner) {
  // Registering a handler again replaces its owner instead of adding a second entry.
  exitHandlers()[ZK5_farFromPointer(handler)] = ExitEntry{handler, owner};
}

void ZK5_UIConnection::forgetExitHandler(ZK5_WindowHandler* handler) {
  exitHandlers().erase(ZK5_farFromPointer(handler));
}

// The links stay, because their loops still run. With the window null the next close event stops
// the loop without asking, and with the handler null other events are dropped.
void ZK5_UIConnection::windowGone(ZK5_Window* window) {
  for (auto& [far, link] : modalLinks()) {
    if (link->window != window) continue;
    link->window = nullptr;
    link->ownHandler = nullptr;
  }
}

void ZK5_UIConnection::panelClosed(ZK5_Window* window) {
  // A modal window whose panel closes from inside its own loop gets no close event any more: its
  // loop ends here instead of waiting for ever.
  std::vector<ModalLink*> ended;
  // Collected first and ended afterwards, because endLink erases from the map and would upset a
  // loop running over it.
  for (auto& [far, link] : modalLinks()) {
    if (link->window == window) ended.push_back(link);
  }
  for (ModalLink* link : ended) {
    link->receiver->stop();
    endLink(link);
  }
}

void ZK5_UIConnection::requireFromLibrary(std::initializer_list<uint16_t> panels, std::initializer_list<uint16_t> labels,
                                          std::initializer_list<uint16_t> messages) {
  // Adds to the shared needs and contacts no server, so it has to run before connect or
  // startFrontEnd to have an effect there.
  LibraryNeeds& needs = libraryNeeds();
  addOnce(needs.panels, panels);
  addOnce(needs.labels, labels);
  addOnce(needs.messages, messages);
}

void ZK5_UIConnection::requireTexts(ZK5_TextPart part) { libraryNeeds().addTexts(part, false); }

// The part passed here is a filler; the true makes addTexts take rows of every part.
void ZK5_UIConnection::requireAllTexts() { libraryNeeds().addTexts(ZK5_TextPart::framework, true); }

void ZK5_UIConnection::resetForTests() {
  // Drops what the layers above have added and starts again with the framework's own needs.
  libraryNeeds() = LibraryNeeds();
  ZK5_removeMessageWindows();
  ZK5_removeErrorWindows();
  if (globalConnection != nullptr) {
    ZK5_UIConnection* connection = globalConnection;
    // The destructor disconnects if needed and clears the global pointer and hook itself.
    delete connection;
    globalConnection = nullptr;
  }
  ZK5_UIShutdownHook& shutdown = ZK5_uiShutdownHook();
  shutdown.connection = nullptr;
  shutdown.disconnect = nullptr;
  // The ids go with the connection: the next test numbers its windows from the first id again,
  // whatever an earlier one left behind.
  windowIdCounter = kFirstWindowId;
  windowIdsInUse().clear();
}

// Lets a test start close to 0xFFFF and see the counter wrap to the first id without drawing
// thousands of ids.
void ZK5_UIConnection::setNextWindowIdForTests(uint16_t id) { windowIdCounter = id; }
