// Definition services of the data managers: read, add, delete and browse the definitions of
// connections, devices and variables, and save and load definition files (rows of the store).
#include <algorithm>
#include <cstring>

#include "ZK5DMCLS.h"
#include "ZK5DMINT.h"
#include "ZK5ENVSTO.h"

namespace {

using zk5dm::Bytes;
using zk5dm::Call;
using zk5dm::Definition;
using zk5dm::need;
using zk5dm::refuse;
using zk5dm::Route;

// Dump indexes of the fields that an add refuses (osretcd of 2093).
constexpr uint16_t kDumpName = 2;
constexpr uint16_t kDumpVariableName = 3;
constexpr uint16_t kDumpDeviceType = 4;
constexpr uint16_t kDumpParity = 9;
constexpr uint16_t kDumpFrameSize = 11;
constexpr uint16_t kDumpStopBits = 12;
// Shares 12 with the stop bits without a clash: fromRequest checks stop bits only for a device and
// the data type only for a variable.
constexpr uint16_t kDumpDataType = 12;
constexpr uint16_t kDumpDisplay = 13;
constexpr uint16_t kDumpCount = 14;
constexpr uint16_t kDumpLength = 15;

// The highest code an add accepts, itself included: fromRequest refuses only what is greater, so
// parity 4 passes and parity 5 does not. The three limits below work the same way.
constexpr uint8_t kLastParity = 4;
constexpr uint8_t kLastStopBits = 2;
constexpr uint8_t kLastDataType = 7;
constexpr uint8_t kLastDisplay = 3;
// Upper bound for count times element length of a variable. It keeps a value's size within one
// 16-bit word and limits how many bytes fromRequest copies as the initial value.
constexpr uint32_t kLargestValue = 0xFFFF;

// The default branch takes the variable services, so the result is right only for the read, add
// and delete services that definitionService routes here. A further kind of definition needs its
// own cases, or it would be handled as a variable.
const zk5dml::Kind& kindOfService(uint16_t service) {
  switch (service) {
    case ZK5_DM_SVC_READ_CONNECTION:
    case ZK5_DM_SVC_DELETE_CONNECTION:
    case ZK5_DM_SVC_ADD_CONNECTION:
      return *zk5dml::kindOf(zk5dml::kConnection);
    case ZK5_DM_SVC_READ_DEVICE:
    case ZK5_DM_SVC_DELETE_DEVICE:
    case ZK5_DM_SVC_ADD_DEVICE:
      return *zk5dml::kindOf(zk5dml::kDevice);
    default:
      return *zk5dml::kindOf(zk5dml::kVariable);
  }
}

// Tells whether a byte of the record lies in one of the kind's far pointers, four bytes each: with
// a slot at 8, offsets 8 to 11 are inside and 12 is not. The copies of records skip these bytes,
// because a pointer means something only in the caller's memory; the texts themselves are held in
// texts.
bool inSlot(const zk5dml::Kind& kind, size_t offset) {
  for (uint8_t i = 0; i < kind.textCount; ++i) {
    if (offset >= kind.textSlots[i] && offset < kind.textSlots[i] + 4u) return true;
  }
  return false;
}

// Callers do this before their lookup, so a call that is then refused still shows which definition
// it asked for.
void noteKey(Call& call, const zk5dm::Key& key, const zk5dml::Kind& kind) {
  call.note("kind", std::to_string(kind.code));
  if (!key.connection.empty()) call.note("connection", key.connection);
  call.note("name", key.name);
}

// Only the node comes from the route; the data manager is the one in the key, so the key has to be
// built first.
std::optional<Definition> find(ZK5_EnvStore& store, const Route& r, uint16_t kind, const zk5dm::Key& key) {
  return zk5dm::findDefinition(store, r.node, key.dataManager, kind, key.connection, key.name);
}

// --- Reads ---------------------------------------------------------------------------------------

void readDefinition(ZK5_EnvStore& store, const Route& r, Call& call) {
  // Nothing is written to the reply until the definition is found, the buffers are looked at and
  // the texts are known to fit, so a refused read leaves the shell's memory as it was.
  const zk5dml::Kind& kind = kindOfService(call.service);
  void* header = need(call.header);
  auto* reply = static_cast<uint8_t*>(need(call.reply));
  const zk5dm::Key key = zk5dm::keyOf(r, kind.code, zk5dm::nameOfRecordAt(header, ZK5_DM_READ_NAME));
  noteKey(call, key, kind);
  const uint16_t length = zk5blk::get16(header, ZK5_DM_READ_BUFFER_LENGTH);
  const auto d = find(store, r, kind.code, key);
  if (!d) refuse(ZK5_DM_RC_NOT_FOUND);
  // The shell's buffers, each of the header's length; every one is looked at before any is written.
  std::vector<char*> buffers;
  for (uint8_t i = 0; i < kind.textCount; ++i) {
    buffers.push_back(static_cast<char*>(need(zk5blk::farField(reply, kind.textSlots[i]))));
  }
  // Garbage switches off the length check below, because the buffers are then filled with '#' to
  // exactly their length and no text is copied. The record still goes out as stored.
  const bool garbage = zk5dm::takeGarbage(call.service);
  // Ends as the room, terminator included, that the longest unfitting text asks for. With length
  // 10 and texts of 4, 12 and 20 characters, the needs are 5, 13 and 21, so 21 goes back with the
  // refusal and tells the caller how large the buffers must be.
  size_t needed = 0;
  for (const std::string& text : d->texts) {
    if (text.size() + 1 > length) needed = std::max(needed, text.size() + 1);
  }
  if (needed > 0 && !garbage) refuse(ZK5_DM_RC_DOES_NOT_FIT, static_cast<uint16_t>(needed));
  // Copies around the far pointers: the reply's own pointers lead to the shell's buffers and must
  // survive.
  for (size_t i = 0; i < d->record.size(); ++i) {
    if (!inSlot(kind, i)) reply[i] = d->record[i];
  }
  for (uint8_t i = 0; i < kind.textCount; ++i) {
    if (garbage) {
      std::memset(buffers[i], '#', length);
    } else {
      std::memcpy(buffers[i], d->texts[i].c_str(), d->texts[i].size() + 1);
    }
  }
}

// --- Adds ----------------------------------------------------------------------------------------

// The definition that an add's "req" record gives, with the dump index of a field it cannot take
// (0 when it takes them all).
struct Added {
  Definition definition;
  // The name as the request gives it. The definition's own data manager, connection and name stay
  // unset until addDefinition has made a key from this one.
  std::string name;
  uint16_t refusedField = 0;
};

// Builds the definition without touching the store. A bad field is not refused here but kept in
// refusedField, since addOrRestore may first have to put a deleted definition back. The checks
// form a chain, so the first bad field is the one reported.
Added fromRequest(const zk5dml::Kind& kind, const void* req) {
  Added a;
  Definition& d = a.definition;
  d.kind = kind.code;
  // Zeros at the kind's full length: the pointer slots that the copies skip are stored as zeros
  // and not as the caller's addresses, and loadFile accepts only records of exactly this length.
  d.record.assign(kind.length, 0);
  d.texts.assign(kind.textCount, std::string());
  const auto* bytes = static_cast<const uint8_t*>(req);
  if (kind.code != zk5dml::kVariable) {
    a.name = zk5dm::nameAt(req, ZK5_DM_REQ_NAME);
    // Connections and devices arrive in the layout of the stored record, so one fixed offset maps
    // every byte.
    for (size_t i = 0; i < kind.length; ++i) {
      if (!inSlot(kind, i)) d.record[i] = bytes[ZK5_DM_REQ_DEFINITION + i];
    }
    for (uint8_t i = 0; i < kind.textCount; ++i) {
      d.texts[i] =
          zk5dm::farTextOrRefuse(zk5blk::getFar(req, ZK5_DM_REQ_DEFINITION + kind.textSlots[i]), zk5dml::kTextLimit);
    }
  } else {
    a.name = zk5dm::nameOfRecordAt(req, ZK5_DM_VARIABLE_REQ_NAME);
    std::memcpy(d.record.data() + zk5dml::kVariableScope, bytes + ZK5_DM_VARIABLE_REQ_SCOPE, 2);
    // A variable's request is laid out differently from its record, so the fields are moved by a
    // fixed distance: the record byte 3 past ZK5_DM_VARIABLE_DEFINITION_FIELDS comes from the
    // request byte 3 past ZK5_DM_VARIABLE_REQ_FIELDS.
    for (size_t i = ZK5_DM_VARIABLE_DEFINITION_FIELDS; i < kind.length; ++i) {
      if (!inSlot(kind, i)) d.record[i] = bytes[ZK5_DM_VARIABLE_REQ_FIELDS + i - ZK5_DM_VARIABLE_DEFINITION_FIELDS];
    }
    // Only the address comes from the request; texts[0] keeps the empty string set above.
    d.texts[1] = zk5dm::farTextOrRefuse(zk5blk::getFar(req, ZK5_DM_VARIABLE_REQ_ADDRESS), zk5dml::kTextLimit);
  }
  const uint8_t* def = d.record.data();
  // A connection has no fields to check here, so its refusedField stays 0.
  if (kind.code == zk5dml::kDevice) {
    // Read as signed: a word of 0xFFFF reaches isDeviceKind as -1.
    const auto type = static_cast<int16_t>(zk5blk::get16(def, zk5dml::kDeviceType));
    // A frame size of 0 is accepted beside 5 to 8; 4 and 9 are refused.
    const uint8_t frame = def[zk5dml::kDeviceFrameSize];
    if (!zk5dml::isDeviceKind(type)) {
      a.refusedField = kDumpDeviceType;
    } else if (def[zk5dml::kDeviceParity] > kLastParity) {
      a.refusedField = kDumpParity;
    } else if (frame != 0 && (frame < 5 || frame > 8)) {
      a.refusedField = kDumpFrameSize;
    } else if (def[zk5dml::kDeviceStopBits] > kLastStopBits) {
      a.refusedField = kDumpStopBits;
    }
  } else if (kind.code == zk5dml::kVariable) {
    // Widened to 32 bits so that the product cannot wrap: even 65535 times 65535 is 4294836225 and
    // fits. 255 elements of 257 bytes make 65535 and pass; 256 of 256 make 65536 and are refused
    // by the count.
    const uint32_t count = zk5blk::get16(def, zk5dml::kVariableElementCount);
    const uint32_t length = zk5blk::get16(def, zk5dml::kVariableElementLength);
    if (def[zk5dml::kVariableDataType] > kLastDataType) {
      a.refusedField = kDumpDataType;
    } else if (def[zk5dml::kVariableDisplay] > kLastDisplay) {
      a.refusedField = kDumpDisplay;
    } else if (count == 0 || count * length > kLargestValue) {
      a.refusedField = kDumpCount;
    } else if (length == 0) {
      // A zero length slips through the product check, as 10 times 0 is 0, and is caught here.
      // When count and length are both zero, the count is reported.
      a.refusedField = kDumpLength;
    } else if (const auto* data = static_cast<const uint8_t*>(zk5blk::farField(req, ZK5_DM_VARIABLE_REQ_DATA))) {
      // Reached only after the checks, so 1 to 65535 bytes are read, and the caller must have that
      // many behind the pointer. Without a pointer the value stays unset, which addOrRestore takes
      // as leave to carry over the old one.
      d.value = Bytes(data, data + count * length);  // the initial value the variable's size long
      // Filling the cache as well lets readValue answer in mode 0 before any read from the device.
      d.cache = d.value;
    }
  }
  return a;
}

// The add in one transaction: the new definition, or the refusal with the deleted one put back.
void addOrRestore(ZK5_EnvStore& store, const Route& r, const zk5dml::Kind& kind, const zk5dm::Key& key, Definition& d,
                  const std::optional<Definition>& replaced, uint16_t refusedField) {
  ZK5_EnvTransaction transaction(store);
  const bool exists = find(store, r, kind.code, key).has_value();
  // A bad field outranks a name already in use: the tests below run only while nothing has been
  // refused.
  uint16_t refused = refusedField;
  if (refused == 0 && exists) refused = kind.code == zk5dml::kVariable ? kDumpVariableName : kDumpName;
  if (refused == 0 && kind.code == zk5dml::kConnection && zk5dm::connectionOwner(store, r.node, key.name)) {
    refused = kDumpName;  // connection names are unique in the node
  }
  if (refused != 0) {
    // A delete and a refused add of the same name are a replace that failed: the old one stays.
    if (replaced && !exists) zk5dm::insertDefinition(store, r.node, *replaced);
    // Has to come before the refusal, which leaves the function by an exception. Otherwise the
    // transaction would end uncommitted and the restored definition would be lost.
    transaction.commit();
    refuse(ZK5_DM_RC_REFUSED, refused);
  }
  // A replace changes the record and the texts but not the state gathered meanwhile: connected
  // flag, parameter, status, program and behaviour move over from the old definition. The old
  // value and cache move over only when the request brought no value.
  if (replaced) {
    d.connected = replaced->connected;
    d.parameter = replaced->parameter;
    d.status = replaced->status;
    d.statusText = replaced->statusText;
    d.program = replaced->program;
    d.behaviour = replaced->behaviour;
    if (!d.value) {
      d.value = replaced->value;
      d.cache = replaced->cache;
    }
  }
  zk5dm::insertDefinition(store, r.node, d);
  transaction.commit();
}

// An add of a name that was just deleted is a replace: takeDeleted hands over what deleteNamed
// remembered, and addOrRestore merges it or puts it back. The request is read completely before
// that, so a call that fails while reading leaves the remembered definition alone.
void addDefinition(ZK5_EnvStore& store, const Route& r, Call& call) {
  const zk5dml::Kind& kind = kindOfService(call.service);
  Added a = fromRequest(kind, need(call.header));
  const zk5dm::Key key = zk5dm::keyOf(r, kind.code, a.name);
  noteKey(call, key, kind);
  for (const std::string& text : a.definition.texts) call.noteText(text);
  call.record = a.definition.record;
  Definition& d = a.definition;
  d.dataManager = key.dataManager;
  d.connection = key.connection;
  d.name = key.name;
  auto replaced = zk5dm::takeDeleted(r.node, key.dataManager, kind.code, key.connection, key.name);
  try {
    addOrRestore(store, r, kind, key, d, replaced, a.refusedField);
  } catch (const ZK5_EnvStoreError&) {
    // A store that fails the add leaves the replace open: the deleted definition stays remembered.
    if (replaced) zk5dm::rememberDeleted(r.node, *replaced);
    throw;
  }
}

// --- Deletes -------------------------------------------------------------------------------------

// Whether a connected connection of the node runs over the device.
bool deviceInUse(ZK5_EnvStore& store, const Route& r, const Definition& device) {
  // Not limited to one data manager, because a connection of another one may run over the same
  // device. The rows are collected first, so the select has finished before the lookups below
  // start.
  ZK5_EnvStatement select = store.prepare(
      "SELECT dm, name FROM zk5_dm_definition WHERE node = ?1 AND kind = ?2 AND connection = '' AND connected <> 0");
  select.bind(1, r.node).bind(2, int64_t{zk5dml::kConnection});
  std::vector<std::pair<std::string, std::string>> connected;
  while (select.step()) connected.emplace_back(select.columnText(0), select.columnText(1));
  for (const auto& [dm, name] : connected) {
    const auto connection = zk5dm::findDefinition(store, r.node, dm, zk5dml::kConnection, "", name);
    if (!connection) continue;
    const auto runsOver = zk5dm::deviceOf(store, r, *connection);
    // Name and data manager must both agree, since the name alone does not identify a device in
    // the node.
    if (runsOver && runsOver->dataManager == device.dataManager && runsOver->name == device.name) return true;
  }
  return false;
}

void deleteNamed(ZK5_EnvStore& store, const Route& r, Call& call) {
  const zk5dml::Kind& kind = kindOfService(call.service);
  const zk5dm::Key key =
      zk5dm::keyOf(r, kind.code, zk5dm::nameOfRecordAt(need(call.header), ZK5_DM_NAME_HEADER_RECORD));
  noteKey(call, key, kind);
  ZK5_EnvTransaction transaction(store);
  const auto d = find(store, r, kind.code, key);
  if (!d) refuse(ZK5_DM_RC_NOT_FOUND);
  // A connection is held by its own connected flag, a device by a connected connection that runs
  // over it. A variable is deleted without such a test.
  if (kind.code == zk5dml::kConnection && d->connected) refuse(ZK5_DM_RC_IN_USE);
  if (kind.code == zk5dml::kDevice && deviceInUse(store, r, *d)) refuse(ZK5_DM_RC_IN_USE);
  zk5dm::deleteDefinition(store, r.node, *d);
  transaction.commit();
  // Only after the commit: a delete that failed must not make a later add look like a replace.
  zk5dm::rememberDeleted(r.node, *d);
}

// --- Browse --------------------------------------------------------------------------------------

void browse(ZK5_EnvStore& store, const Route& r, Call& call) {
  // Works page by page. When the names do not all fit, the caller gets those that do and can go on
  // by passing the last of them as the name to start after, which the next page leaves out.
  void* header = need(call.header);
  auto* area = static_cast<char*>(need(call.reply));
  const uint16_t kind = zk5blk::get16(header, ZK5_DM_BROWSE_KIND);
  const std::string after = zk5dm::farTextOrRefuse(zk5blk::getFar(header, ZK5_DM_BROWSE_AFTER), zk5dml::kNameLimit);
  const uint16_t areaLength = zk5blk::get16(header, ZK5_DM_BROWSE_AREA_LENGTH);
  call.note("kind", std::to_string(kind));
  call.note("after", after);
  // For variables the kind word is also the scope: 0 and 1 both select variables, and the word
  // itself is compared with the scope in the record.
  const bool variables = kind == 0 || kind == 1;
  if (!variables && kind != zk5dml::kConnection && kind != zk5dml::kDevice) refuse(ZK5_DM_RC_BAD_REQUEST);
  if (zk5dm::takeGarbage(call.service)) {
    std::memset(area, '#', areaLength);
    refuse(ZK5_DM_RC_DOES_NOT_FIT);
  }
  if (auto reply = zk5dm::takeBrowseReply()) {
    // Keeps one byte for the terminator: a reply of 30 bytes in an area of 20 gives 19 bytes and
    // the zero. A length of 0 is handled apart because 0 - 1u would wrap to a huge number.
    const size_t length = std::min<size_t>(reply->size(), areaLength > 0 ? areaLength - 1u : 0u);
    if (areaLength > 0) {
      std::memcpy(area, reply->data(), length);
      area[length] = '\0';
    }
    return;
  }
  // Names only, from the key's index; a variable's scope is the word at 2 of its record.
  ZK5_EnvStatementLease select =
      variables ? store.kept("SELECT name FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2 AND kind = ?3 "
                             "AND connection = ?4 AND name > ?5 AND substr(record, 3, 2) = ?6 ORDER BY name")
                : store.kept("SELECT name FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2 AND kind = ?3 "
                             "AND connection = ?4 AND name > ?5 ORDER BY name");
  select->bind(1, r.node).bind(2, r.dataManager).bind(3, int64_t{variables ? zk5dml::kVariable : kind});
  select->bind(4, variables ? r.connection : std::string()).bind(5, after);
  uint8_t scope[2];
  zk5blk::put16(scope, 0, kind);
  // The scope is compared as two raw bytes, and parameter 6 exists only in the statement for
  // variables.
  if (variables) select->bindBlob(6, scope, sizeof scope);
  std::string text;
  bool any = false;
  bool more = false;
  while (select->step()) {
    const std::string piece = (any ? "," : "") + select->columnText(0);
    // Counts the comma and the terminator. With an area of 10 and the names ABC, DEFG and H, the
    // needs are 4, then 3 + 5 + 1 = 9, then 8 + 2 + 1 = 11, so the area gets "ABC,DEFG" and more
    // is set.
    if (text.size() + piece.size() + 1 > areaLength) {
      more = true;
      break;
    }
    text += piece;
    any = true;
  }
  // No row at all, which also happens when the name to start after is already the last one.
  if (!any && !more) refuse(variables ? ZK5_DM_RC_NO_SCOPE : ZK5_DM_RC_NONE_OF_KIND);
  if (!any) refuse(ZK5_DM_RC_BAD_REQUEST);  // not even one name fits the area
  std::memcpy(area, text.c_str(), text.size() + 1);
  // Comes after the copy, so the caller has the fitting names along with the code.
  if (more) refuse(ZK5_DM_RC_DOES_NOT_FIT);
}

// --- Definition files ----------------------------------------------------------------------------

uint32_t kindOption(uint16_t kind) {
  if (kind == zk5dml::kConnection) return ZK5_DM_FILE_CONNECTIONS;
  if (kind == zk5dml::kDevice) return ZK5_DM_FILE_DEVICES;
  // Any other code counts as a variable, so a code that may be unknown must be checked first, as
  // loadFile does.
  return ZK5_DM_FILE_VARIABLES;
}

std::string fileNamed(Call& call, uint32_t* options) {
  void* header = need(call.header);
  const std::string file = zk5dm::farTextOrRefuse(zk5blk::getFar(header, ZK5_DM_FILE_NAME), zk5dml::kTextLimit);
  if (file.empty()) refuse(ZK5_DM_RC_BAD_REQUEST);
  *options = zk5blk::get32(header, ZK5_DM_FILE_OPTIONS);
  call.note("file", file);
  call.note("options", std::to_string(*options));
  return file;
}

void saveFile(ZK5_EnvStore& store, const Route& r, Call& call) {
  uint32_t options = 0;
  const std::string file = fileNamed(call, &options);
  ZK5_EnvTransaction transaction(store);
  // Written even when no definition matches the options, so loadFile can tell an empty file from
  // an unknown one.
  store.prepare("INSERT OR IGNORE INTO zk5_dm_file (node, name) VALUES (?1, ?2)").bind(1, r.node).bind(2, file).run();
  // A save replaces the whole content: rows of kinds not chosen this time go too. Being in the
  // same transaction as the inserts, a failure keeps the old content.
  store.prepare("DELETE FROM zk5_dm_file_definition WHERE node = ?1 AND file = ?2").bind(1, r.node).bind(2, file).run();
  ZK5_EnvStatement select = store.prepare(
      "SELECT kind, connection, name, record, texts, value FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2");
  // Takes the route's data manager only. The file's rows do not record it; loadFile works it out
  // again.
  select.bind(1, r.node).bind(2, r.dataManager);
  ZK5_EnvStatement insert = store.prepare(
      "INSERT INTO zk5_dm_file_definition (node, file, kind, connection, name, record, texts, value) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  while (select.step()) {
    const auto kind = static_cast<uint16_t>(select.columnInt(0));
    if ((options & kindOption(kind)) == 0) continue;
    const Bytes record = select.columnBlob(3);
    const Bytes texts = select.columnBlob(4);
    insert.reset();
    insert.bind(1, r.node)
        .bind(2, file)
        .bind(3, int64_t{kind})
        .bind(4, select.columnText(1))
        .bind(5, select.columnText(2));
    insert.bindBlob(6, record.data(), record.size()).bindBlob(7, texts.data(), texts.size());
    // A missing value stays NULL, because loadFile reads NULL as no value and then leaves an
    // existing definition's value alone.
    if (select.columnIsNull(5)) {
      insert.bindNull(8);
    } else {
      const Bytes value = select.columnBlob(5);
      insert.bindBlob(8, value.data(), value.size());
    }
    insert.run();
  }
  transaction.commit();
}

void loadFile(ZK5_EnvStore& store, const Route& r, Call& call) {
  uint32_t options = 0;
  const std::string file = fileNamed(call, &options);
  const bool keep = (options & ZK5_DM_FILE_KEEP) != 0;
  ZK5_EnvTransaction transaction(store);
  ZK5_EnvStatement known = store.prepare("SELECT 1 FROM zk5_dm_file WHERE node = ?1 AND name = ?2");
  if (!known.bind(1, r.node).bind(2, file).step()) refuse(ZK5_DM_RC_NOT_FOUND);
  ZK5_EnvStatement select = store.prepare(
      "SELECT kind, connection, name, record, texts, value FROM zk5_dm_file_definition WHERE node = ?1 AND file = ?2");
  select.bind(1, r.node).bind(2, file);
  // Collected before anything is written, so the owner lookups in this loop see the store as it
  // was before the load: a connection that arrives in the same file is not found yet.
  std::vector<Definition> loaded;
  while (select.step()) {
    Definition d;
    d.kind = static_cast<uint16_t>(select.columnInt(0));
    const zk5dml::Kind* kind = zk5dml::kindOf(d.kind);
    // Rows skipped here, and those with a record of the wrong length, do not count as kept.
    if (kind == nullptr || (options & kindOption(d.kind)) == 0) continue;
    d.record = select.columnBlob(3);
    // Fields are read at fixed offsets, so a record of another length cannot be used.
    if (d.record.size() != kind->length) continue;
    d.texts = zk5dml::decodeTexts(select.columnBlob(4), kind->textCount);
    if (!select.columnIsNull(5)) d.value = select.columnBlob(5);
    d.cache = d.value;
    const std::string name = select.columnText(2);
    if (d.kind == zk5dml::kVariable) {
      // A variable goes to its connection's data manager.
      const zk5dm::Owned connection = zk5dm::owned(r, select.columnText(1));
      d.connection = connection.name;
      d.dataManager = zk5dml::dataManagerPrefix(connection.name)
                          ? connection.dataManager
                          : zk5dm::connectionOwner(store, r.node, connection.name).value_or(r.dataManager);
      d.name = name;
    } else {
      const zk5dm::Owned o = zk5dm::owned(r, name);
      d.dataManager = o.dataManager;
      d.name = o.name;
    }
    loaded.push_back(std::move(d));
  }
  size_t kept = 0;
  for (Definition& d : loaded) {
    auto existing = zk5dm::findDefinition(store, r.node, d.dataManager, d.kind, d.connection, d.name);
    // Connection names are unique in the node, so a connection that another data manager already
    // has is left out even without the keep option.
    const bool nameElsewhere =
        !existing && d.kind == zk5dml::kConnection && zk5dm::connectionOwner(store, r.node, d.name);
    if ((existing && keep) || nameElsewhere) {
      ++kept;
      continue;
    }
    if (existing) {
      // Only the definition and a value from the file are replaced; connected flag, status,
      // program and behaviour stay as they are.
      existing->record = d.record;
      existing->texts = d.texts;
      if (d.value) {
        existing->value = d.value;
        existing->cache = d.value;
      }
      zk5dm::updateDefinition(store, r.node, *existing);
    } else {
      zk5dm::insertDefinition(store, r.node, d);
    }
  }
  call.note("kept", std::to_string(kept));
  // Committed before the refusal, so what was loaded stays. With five usable rows, two of them
  // existing and the keep option set, three are stored and the call ends with ZK5_DM_RC_KEPT.
  transaction.commit();
  if (kept > 0) refuse(ZK5_DM_RC_KEPT);
}

}  // namespace

namespace zk5dm {

// Returns nullptr for a service that is not handled here, so the caller must test the result.
// Handlers shared by three services find their kind again from call.service.
Handler definitionService(uint16_t service) {
  switch (service) {
    case ZK5_DM_SVC_READ_CONNECTION:
    case ZK5_DM_SVC_READ_DEVICE:
    case ZK5_DM_SVC_READ_VARIABLE:
      return readDefinition;
    case ZK5_DM_SVC_ADD_CONNECTION:
    case ZK5_DM_SVC_ADD_DEVICE:
    case ZK5_DM_SVC_ADD_VARIABLE:
      return addDefinition;
    case ZK5_DM_SVC_DELETE_CONNECTION:
    case ZK5_DM_SVC_DELETE_DEVICE:
    case ZK5_DM_SVC_DELETE_VARIABLE:
      return deleteNamed;
    case ZK5_DM_SVC_BROWSE:
      return browse;
    case ZK5_DM_SVC_SAVE_FILE:
      return saveFile;
    case ZK5_DM_SVC_LOAD_FILE:
      return loadFile;
    default:
      return nullptr;
  }
}

}  // namespace zk5dm
