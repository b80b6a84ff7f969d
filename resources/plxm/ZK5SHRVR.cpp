/*
 * Implements PLXM variables as a request, which holds the definition, and a resource built on it.
 * The resource copies scope, data type and element sizes out of a request in setNameFromRequest,
 * while the poll rate and the dump go straight to the held request. Reads run over connection_,
 * which starts as the data manager's own connection and is replaced through setConnection.
 */
#include "ZK5SHRVR.hpp"

#include <cinttypes>
#include <cstdio>

#include "ZK5SHCOR.hpp"
#include "ZK5SHDSV.hpp"
#include "ZK5SHEXC.hpp"
#include "ZK5SHPXE.hpp"
#include "ZK5SHRQI.hpp"
#include "ZK5SHTXN.hpp"

namespace {

// These numbers are put into the error event as its line. They identify the failed check and do
// not follow the position of the code in the source.
constexpr uint32_t kLineNoConnection = 334;
constexpr uint32_t kLineNoRequest = 381;
constexpr uint16_t kDefinitionOnly = ZK5_PLXMField::kDefinitionOnly;

// Only the address matters: typeObject() returns it as the class id of variables.
const ZK5_ClassIdentity variableIdentity{};

// Control never comes back from here, so callers may use a pointer right after testing it for
// null.
[[noreturn]] void raiseInternalError(uint32_t line) {
  ZK5_ReturnCode rc;
  rc.newError(0, ZK5_String("ZK5SHRVR"), line);
  rc.setMessageNumber(ZK5_message("internalError"));
  excp_raise(2);
}

}  // namespace

// --- ZK5_VariableRequest ---

const ZK5_PLXMField ZK5_VariableRequest::kFields[kFieldCount] = {
    {0, kDefinitionOnly, 2, false}, {2, 4, 2, false},   {4, kDefinitionOnly, 4, true}, {8, 10, 2, false},
    {10, 12, 2, false},             {12, 14, 1, false}, {13, 15, 1, false},            {14, 16, 4, true},
    {18, 20, 4, false},             {22, 24, 4, false}, {26, 28, 2, false},            {28, 30, 1, false},
    {29, 31, 1, false},             {30, 32, 2, false}, {32, 34, 2, false},            {34, 36, 4, false},
    {38, 40, 4, false},             {42, 44, 4, false}};

// A row of kFields starts with the definition offset and the record offset. Where a field has
// both, the record offset is two higher: scope is at 2 in the definition and at 4 in the record,
// where dumpRequest reads it.
ZK5_VariableRequest::ZK5_VariableRequest()
    : ZK5_PLXMFieldRequest(kFields, kFieldCount, kRecordSize, kDefinitionSize, kNameSlot, true) {}

void ZK5_VariableRequest::setName(const char* text) {
  ZK5_PLXMFieldRequest::setName(text);
  // A variable's name block carries an empty qualifier.
  ZK5_setPointer(header(), ZK5_DM_NAME_RECORD_RESERVED, "");
}

// The data pointer is cleared after the base class has filled the record, so a request filled from
// its definition starts with no data attached.
void ZK5_VariableRequest::fillFromDefinition() {
  ZK5_PLXMFieldRequest::fillFromDefinition();
  ZK5_setPointer(record(), kRecordData, nullptr);
}

ZK5_PLXMRequest* ZK5_VariableRequest::clone() const {
  auto* copy = new ZK5_VariableRequest;
  copy->copyDefinition(*this);
  return copy;
}

ZK5_PLXMResource* ZK5_VariableRequest::createResource() { return ZK5_VariableResource::create(*this, context()); }

// --- ZK5_VariableResource ---

namespace {

// The data manager's own connection stands for the variable's until it is given one.
ZK5_ConnectionResource* provisionalConnection(ZK5_DataManager* context) {
  // A null context, or one that is not a ZK5_DataManagerResource, gives null here. connection()
  // then raises an internal error until setConnection supplies a connection.
  auto* dataManager = dynamic_cast<ZK5_DataManagerResource*>(context);
  return dataManager != nullptr ? dataManager->connection() : nullptr;
}

}  // namespace

ZK5_VariableResource::ZK5_VariableResource(ZK5_DataManager* context, ZK5_PLXMRequest* request)
    : ZK5_PLXMResource(context, request), connection_(provisionalConnection(context)) {
  if (request != nullptr) setNameFromRequest(*request);
}

ZK5_VariableResource::ZK5_VariableResource(ZK5_DataManager* context, const ZK5_String& name)
    : ZK5_PLXMResource(context, name), connection_(provisionalConnection(context)) {
  setName(name);
}

ZK5_VariableResource::~ZK5_VariableResource() = default;

ZK5_ClassId ZK5_VariableResource::typeObject() { return &variableIdentity; }

ZK5_VariableResource* ZK5_VariableResource::create(ZK5_PLXMRequest& request, ZK5_DataManager* context) {
  return new ZK5_VariableResource(context, &request);
}

namespace {

// The two looks differ only in type number and icon; both leave the menu null and so use the base
// menu.
constexpr ZK5_PLXMElementLook kScope0Look{"ZK5_VariableResourceFolderElement", 1012, 1552, nullptr};
constexpr ZK5_PLXMElementLook kScope1Look{"ZK5_VariableResourceFolderElement", 1013, 1553, nullptr};

// The element shows the variable's scope of the moment.
class VariableElement final : public ZK5_PLXMResourceFolderElement {
 public:
  explicit VariableElement(ZK5_VariableResource& variable)
      : ZK5_PLXMResourceFolderElement(variable, kScope0Look), variable_(variable) {}

 protected:
  // Chosen afresh on each call, so the same element follows a change of scope. Any scope other
  // than 1 gets the scope 0 look: scope 2 would show 1012 and 1552.
  const ZK5_PLXMElementLook& look() const override { return variable_.scope() == 1 ? kScope1Look : kScope0Look; }

 private:
  ZK5_VariableResource& variable_;
};

}  // namespace

ZK5_Object* ZK5_VariableResource::createFolderElement() { return new VariableElement(*this); }

ZK5_WindowBase* ZK5_VariableResource::createNotebook() {
  return new ZK5_PLXMKindNotebook(*this, "ZK5_VariableResourceRSRVNB", 1194);
}

ZK5_PLXMResource* ZK5_VariableResource::newByName(ZK5_DataManager* context, const ZK5_String& name) {
  return new ZK5_VariableResource(context, name);
}

ZK5_PLXMRequest* ZK5_VariableResource::createRequest() {
  auto* request = new ZK5_VariableRequest;
  // createResource() passes the request's context on to the new variable, which derives its first
  // connection from it, so the context has to be set here.
  request->setContext(getContext());
  return request;
}

ZK5_ConnectionResource* ZK5_VariableResource::connection() const {
  if (connection_ == nullptr) raiseInternalError(kLineNoConnection);
  return connection_;
}

ZK5_RequestConnection* ZK5_VariableResource::directConnection() { return connection(); }

ZK5_VariableRequest& ZK5_VariableResource::request() {
  // The cast is unchecked: the held definition has to be a ZK5_VariableRequest, the class
  // createRequest() makes.
  auto* held = static_cast<ZK5_VariableRequest*>(heldDefinition());
  if (held == nullptr) raiseInternalError(kLineNoRequest);
  return *held;
}

uint32_t ZK5_VariableResource::pollRate() { return ZK5_getU32(request().record(), ZK5_VariableRequest::kRecordPollRate); }

// Changes only the record of the held request; nothing is sent to the connection here.
void ZK5_VariableResource::setPollRate(uint32_t value) {
  ZK5_setU32(request().record(), ZK5_VariableRequest::kRecordPollRate, value);
}

ZK5_ReturnCode ZK5_VariableResource::readNoLock() {
  // A variable without a connection raises the internal error here, before anything is read.
  ZK5_RequestInterface rqi(connection());
  return rqi.readDefinition(getDefinitionObject());
}

void ZK5_VariableResource::setNameFromRequest(ZK5_PLXMRequest& request) {
  ZK5_PLXMResource::setNameFromRequest(request);
  auto* variableRequest = dynamic_cast<ZK5_VariableRequest*>(&request);
  // A request of another class still sets the name, but scope and the other copied values stay as
  // they were.
  if (variableRequest == nullptr) return;
  const auto scope = static_cast<uint16_t>(variableRequest->value(ZK5_VariableRequest::kScope));
  if (scope != scope_) {
    // Stored before the owner is told, because the element picks its look from scope() when it is
    // shown again.
    scope_ = scope;
    // Its element shows another type and icon now.
    if (auto* parent = owner()) (void)parent->objectReshown(this);
  }
  // The byte is sign-extended before it is widened: 200 becomes -56 and is kept as 65480.
  // Comparisons with dataType_ and dataDisplay_ must expect that form.
  dataType_ = static_cast<uint16_t>(static_cast<int8_t>(variableRequest->value(ZK5_VariableRequest::kDataType)));
  elementCount_ = static_cast<uint16_t>(variableRequest->value(ZK5_VariableRequest::kElementCount));
  elementLength_ = static_cast<uint16_t>(variableRequest->value(ZK5_VariableRequest::kElementLength));
  dataDisplay_ = static_cast<uint16_t>(static_cast<int8_t>(variableRequest->value(ZK5_VariableRequest::kDataDisplay)));
}

// connectionSet_ tells a connection given here from the provisional one. Passing the provisional
// connection itself moves nothing and only marks it as given; passing null detaches the variable
// and clears the mark.
void ZK5_VariableResource::setConnection(ZK5_ConnectionResource* connection) {
  if (connection_ != nullptr && connection != connection_) {
    // Under a provisional connection no definition is removed; the variable is just detached.
    if (connectionSet_) {
      // The definition leaves the old connection; writing it later adds it under the new one.
      const uint32_t before = ZK5_ReturnCode().errorCount();
      (void)remove();
      if (ZK5_ReturnCode().errorCount() > before) ZK5_removeNewestEvent();
    }
    connection_->detachVariable(*this);
    if (connection != nullptr) connection->addVariable(*this);
  }
  connection_ = connection;
  connectionSet_ = connection != nullptr;
}

void ZK5_VariableResource::dumpRequest(uint16_t field) {
  struct Dump {
    const char* label;
    uint16_t offset;
    char form;  // t text, w word, l long, c character, f float, n name, d data
  };
  // The offsets are record offsets, and the form letter picks how the value is read and printed.
  // The name entry is printed from the name object, so its offset is not used.
  static constexpr Dump kDumps[19] = {
      {"req.attributes", 0, 't'},     {"req.scope", 4, 'w'},         {"req.varnm->name", 6, 'n'},
      {"req.data_region", 10, 'w'},   {"req.dev_data_type", 12, 'w'}, {"req.addr_type", 14, 'c'},
      {"req.addr_dsply", 15, 'c'},    {"req.sym_log_addr", 16, 't'}, {"req.phys_addr", 20, 'l'},
      {"req.offset_addr", 24, 'l'},   {"req.bitoffset_addr", 28, 'w'}, {"req.data_type", 30, 'c'},
      {"req.data_dsply", 31, 'c'},    {"req.elements_no", 32, 'w'},  {"req.element_len", 34, 'w'},
      {"req.poll_rate", 36, 'l'},     {"req.reserved2", 40, 'f'},    {"req.reserved3", 44, 'f'},
      {"req.data", 48, 't'}};
  // Fields count from 1, so field 2 prints req.scope from entry 1. Numbers outside 1 to 19 print
  // nothing.
  if (field < 1 || field > 19) return;
  const Dump& dump = kDumps[field - 1];
  ZK5_VariableRequest& held = request();
  const unsigned char* record = held.record();
  switch (dump.form) {
    case 't': std::printf("%s = %s\n", dump.label, static_cast<const char*>(held.recordText(dump.offset))); break;
    case 'n': std::printf("%s = %s\n", dump.label, static_cast<const char*>(held.nameObject().text())); break;
    // Words and longs print as signed numbers: a word of 0xFFFF shows as -1.
    case 'w': std::printf("%s = %" PRId16 "\n", dump.label, ZK5_getI16(record, dump.offset)); break;
    case 'l': std::printf("%s = %" PRId32 "\n", dump.label, ZK5_getI32(record, dump.offset)); break;
    case 'c': std::printf("%s = %c\n", dump.label, static_cast<char>(ZK5_getU8(record, dump.offset))); break;
    default: std::printf("%s = %f\n", dump.label, static_cast<double>(ZK5_getFloat(record, dump.offset))); break;
  }
  std::fflush(stdout);
}
