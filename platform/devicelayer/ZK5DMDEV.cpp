// The simulated devices: commands to the device a connection runs over, connecting and
// disconnecting connections, and the live values of variables. A device answers by its behaviour;
// its pause runs before the store is written, never inside a transaction.
#include <algorithm>
#include <cstring>
#include <tuple>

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

constexpr uint16_t kStatusRunning = 1;
constexpr uint16_t kStatusStopped = 0;
// Stands in a reply's length word when the device answers garbage. The bytes copied are still
// limited by the real length.
constexpr uint16_t kGarbageLength = 0xFFFF;
// Room behind the fixed part of the status reply; a longer status text is cut to it.
constexpr uint32_t kStatusTextRoom = ZK5_DM_STATUS_REPLY_SIZE - ZK5_DM_STATUS_TEXT;

Definition connectionOfRoute(ZK5_EnvStore& store, const Route& r) {
  auto connection = zk5dm::findDefinition(store, r.node, r.dataManager, zk5dml::kConnection, "", r.connection);
  if (!connection) refuse(ZK5_DM_RC_NOT_FOUND);
  return *connection;
}

// A missing connection and a missing device both end as ZK5_DM_RC_NOT_FOUND here, while connect
// gives a missing device a code of its own.
Definition deviceOfRoute(ZK5_EnvStore& store, const Route& r) {
  auto device = zk5dm::deviceOf(store, r, connectionOfRoute(store, r));
  if (!device) refuse(ZK5_DM_RC_NOT_FOUND);
  return *device;
}

// The device's definition again, inside the write transaction that changes it.
Definition reread(ZK5_EnvStore& store, const Route& r, const Definition& d) {
  // The copy read before the device's pause may be out of date, as another call can change or
  // delete the definition meanwhile. Writing that copy back would undo the other change.
  auto again = zk5dm::findDefinition(store, r.node, d.dataManager, d.kind, d.connection, d.name);
  if (!again) refuse(ZK5_DM_RC_NOT_FOUND);
  return *again;
}

std::optional<Bytes> image(ZK5_EnvStore& store, const Route& r, const Definition& device, const std::string& file) {
  ZK5_EnvStatement select =
      store.prepare("SELECT program FROM zk5_dm_image WHERE node = ?1 AND dm = ?2 AND device = ?3 AND file = ?4");
  select.bind(1, r.node).bind(2, device.dataManager).bind(3, device.name).bind(4, file);
  // No value means that the device has no such file. A stored program of zero bytes comes back as
  // an empty value instead, and download and compare treat the two differently.
  if (!select.step()) return std::nullopt;
  return select.columnBlob(0);
}

// --- Device commands -----------------------------------------------------------------------------

void command(ZK5_EnvStore& store, const Route& r, Call& call) {
  // Runs in three stages: read and note the request, let the device answer, then work on the
  // store. Errors in the request therefore show before the device is asked.
  std::string file;
  if (call.service == ZK5_DM_SVC_START || call.service == ZK5_DM_SVC_STOP) {
    void* header = need(call.header);
    // Steps through the far pointers, four bytes each. The texts are only noted and have no effect
    // on the device.
    for (uint32_t at = ZK5_DM_COMMAND_TEXTS; at < ZK5_DM_COMMAND_TEXTS + 4 * ZK5_DM_COMMAND_TEXT_COUNT; at += 4) {
      call.noteText(zk5dm::farTextOrRefuse(zk5blk::getFar(header, at), zk5dml::kTextLimit));
    }
  } else if (call.service != ZK5_DM_SVC_STATUS) {
    file = zk5dm::farTextOrRefuse(zk5blk::getFar(need(call.header), ZK5_DM_COMMAND_FILE), zk5dml::kTextLimit);
    call.note("file", file);
  } else {
    // Status reads no request fields; its reply is looked at now, although it is filled only after
    // the device has answered.
    need(call.reply);
  }
  const Definition device = deviceOfRoute(store, r);
  call.note("device", device.name);
  // Uses the first copy of the device, since the transaction must not be open yet; the changes
  // below go to the fresh copy. Only status looks at the garbage flag.
  const zk5dm::DeviceAnswer answer = zk5dm::deviceAnswers(device.behaviour);

  ZK5_EnvTransaction transaction(store);
  Definition d = reread(store, r, device);
  switch (call.service) {
    case ZK5_DM_SVC_START:
    case ZK5_DM_SVC_STOP:
      d.status = call.service == ZK5_DM_SVC_START ? kStatusRunning : kStatusStopped;
      zk5dm::updateDefinition(store, r.node, d);
      break;
    case ZK5_DM_SVC_STATUS: {
      // The text is copied without a terminator, so the length word is what tells the caller where
      // it ends.
      const size_t length = std::min<size_t>(d.statusText.size(), kStatusTextRoom);
      zk5blk::put16(call.reply, ZK5_DM_STATUS_WORD, d.status);
      zk5blk::put16(call.reply, ZK5_DM_STATUS_LENGTH, answer.garbage ? kGarbageLength : static_cast<uint16_t>(length));
      if (length > 0) std::memcpy(static_cast<uint8_t*>(call.reply) + ZK5_DM_STATUS_TEXT, d.statusText.data(), length);
      break;
    }
    case ZK5_DM_SVC_UPLOAD: {
      // Copies from the device to the file. A device without a program stores zero bytes, and an
      // image already under that file name is overwritten.
      const Bytes program = d.program.value_or(Bytes());
      ZK5_EnvStatement upsert = store.prepare(
          "INSERT INTO zk5_dm_image (node, dm, device, file, program) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT (node, dm, device, file) DO UPDATE SET program = excluded.program");
      upsert.bind(1, r.node).bind(2, d.dataManager).bind(3, d.name).bind(4, file);
      upsert.bindBlob(5, program.data(), program.size()).run();
      break;
    }
    case ZK5_DM_SVC_DOWNLOAD: {
      auto loaded = image(store, r, d, file);
      if (!loaded) refuse(ZK5_DM_RC_NOT_FOUND);
      // The opposite way to an upload: the stored image becomes the device's program, and the
      // image itself stays.
      d.program = std::move(*loaded);
      zk5dm::updateDefinition(store, r.node, d);
      break;
    }
    default: {  // compare
      const auto stored = image(store, r, d, file);
      if (!stored) refuse(ZK5_DM_RC_NOT_FOUND);
      // No program counts as an empty one, in line with upload, so a compare right after an upload
      // agrees even for a device without a program.
      if (*stored != d.program.value_or(Bytes())) refuse(ZK5_DM_RC_DIFFERS);
      break;
    }
  }
  transaction.commit();
}

// --- Variable values -----------------------------------------------------------------------------

Definition variableNamed(ZK5_EnvStore& store, const Route& r, Call& call, const std::string& name) {
  call.note("connection", r.connection);
  call.note("name", name);
  // The connection is part of the key, so a variable of that name under another connection is not
  // found.
  auto variable = zk5dm::findDefinition(store, r.node, r.dataManager, zk5dml::kVariable, r.connection, name);
  if (!variable) refuse(ZK5_DM_RC_NOT_FOUND);
  return *variable;
}

uint32_t valueSize(const Definition& variable) {
  // Multiplied in 32 bits and then capped, because the result travels in a 16-bit word: 10
  // elements of 4 bytes give 40, while 300 of 300 would give 90000 and come out as 65535.
  const uint32_t size = static_cast<uint32_t>(zk5blk::get16(variable.record.data(), zk5dml::kVariableElementCount)) *
                        zk5blk::get16(variable.record.data(), zk5dml::kVariableElementLength);
  return std::min<uint32_t>(size, 0xFFFF);
}

void valueLength(ZK5_EnvStore& store, const Route& r, Call& call) {
  void* header = need(call.header);
  void* reply = need(call.reply);
  const Definition variable = variableNamed(store, r, call, zk5dm::nameOfRecordAt(header, ZK5_DM_VALUE_NAME));
  // Comes from the definition and not from the stored value, so a variable that has no value yet
  // is answered too.
  zk5blk::put16(reply, ZK5_DM_SIZE_REPLY_SIZE_WORD, static_cast<uint16_t>(valueSize(variable)));
}

// The data descriptor that a value of the variable's data type and lengths travels with: element
// count, type code and element length; none for a type that has no such value.
std::optional<std::tuple<uint16_t, uint16_t, uint16_t>> descriptorFor(const Definition& variable) {
  const uint8_t type = variable.record[zk5dml::kVariableDataType];
  const uint16_t count = zk5blk::get16(variable.record.data(), zk5dml::kVariableElementCount);
  const uint16_t length = zk5blk::get16(variable.record.data(), zk5dml::kVariableElementLength);
  switch (type) {
    case 0:
      // Type 0 is described as single bytes, whatever its element length: 10 elements of 4 bytes
      // give count 40, type code 1 and element length 1.
      return std::make_tuple(static_cast<uint16_t>(valueSize(variable)), uint16_t{1}, uint16_t{1});
    case 1:
    case 5:
      // Here the elements keep their length: 10 elements of 4 bytes give 10, 1 and 4.
      return std::make_tuple(count, uint16_t{1}, length);
    case 2:
    case 4:
    case 7:
      // The element length picks the type code, 3 for two bytes and 5 for four. Another length has
      // no descriptor, so writeValue refuses it.
      if (length == 2 || length == 4) return std::make_tuple(count, static_cast<uint16_t>(length == 2 ? 3 : 5), length);
      return std::nullopt;
    case 3:
      // Same scheme with 6 for four bytes and 7 for eight: 5 elements of 8 bytes give 5, 7 and 8.
      if (length == 4 || length == 8) return std::make_tuple(count, static_cast<uint16_t>(length == 4 ? 6 : 7), length);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void writeValue(ZK5_EnvStore& store, const Route& r, Call& call) {
  void* header = need(call.header);
  const Definition variable = variableNamed(store, r, call, zk5dm::nameOfRecordAt(header, ZK5_DM_VALUE_NAME));
  const uint16_t length = zk5blk::get16(header, ZK5_DM_WRITE_LENGTH);
  const auto* value = static_cast<const uint8_t*>(need(zk5blk::farField(header, ZK5_DM_WRITE_VALUE)));
  const void* block = zk5blk::farField(call.rds, ZK5_DM_RDS_WRITE_BLOCK);
  const void* descriptor = block != nullptr ? zk5blk::farField(block, ZK5_DM_WRITE_BLOCK_DESCRIPTOR) : nullptr;
  const auto expected = descriptorFor(variable);
  // The order of the tests matters: the descriptor is read and the expected one taken out only
  // once both are known to exist. The length and the three descriptor words must match exactly; a
  // shorter value is not padded.
  if (descriptor == nullptr || !expected || length != valueSize(variable) ||
      std::make_tuple(zk5blk::get16(descriptor, ZK5_DM_DESCRIPTOR_COUNT),
                      zk5blk::get16(descriptor, ZK5_DM_DESCRIPTOR_TYPE),
                      zk5blk::get16(descriptor, ZK5_DM_DESCRIPTOR_ELEMENT)) != *expected) {
    refuse(ZK5_DM_RC_REFUSED);
  }
  // A connection without a device does not stop the write, and the garbage flag is not looked at
  // here.
  if (const auto device = zk5dm::deviceOf(store, r, connectionOfRoute(store, r)))
    zk5dm::deviceAnswers(device->behaviour);
  ZK5_EnvTransaction transaction(store);
  Definition d = reread(store, r, variable);
  d.value = Bytes(value, value + length);
  // The layer knows what it has just written, so a mode 0 read returns the new value at once.
  d.cache = d.value;
  zk5dm::updateDefinition(store, r.node, d);
  transaction.commit();
}

}  // namespace

namespace zk5dm {

void readValue(ZK5_EnvStore& store, const Route& r, Call& call) {
  void* header = need(call.header);
  void* reply = need(call.reply);
  const Definition variable = variableNamed(store, r, call, nameOfRecordAt(header, ZK5_DM_VALUE_NAME));
  const uint16_t mode = zk5blk::get16(header, ZK5_DM_VALUE_MODE);
  const uint16_t areaSize = zk5blk::get16(header, ZK5_DM_VALUE_AREA_SIZE);
  auto* area = static_cast<uint8_t*>(need(zk5blk::farField(reply, ZK5_DM_VALUE_REPLY_AREA)));
  call.note("mode", std::to_string(mode));
  // Mode 0 reads the cache and mode 1 the device; there is no other.
  if (mode > 1) refuse(ZK5_DM_RC_BAD_REQUEST);
  Bytes value;
  bool garbage = false;
  if (mode == 1) {
    // From the device: it answers by its behaviour, and the layer keeps what it read.
    if (const auto device = deviceOf(store, r, connectionOfRoute(store, r)))
      garbage = deviceAnswers(device->behaviour).garbage;
    ZK5_EnvTransaction transaction(store);
    Definition d = reread(store, r, variable);
    // Tested on the fresh copy, so a value written during the device's pause is the one returned
    // and cached.
    if (!d.value) refuse(ZK5_DM_RC_NO_VALUE);
    d.cache = d.value;
    updateDefinition(store, r.node, d);
    transaction.commit();
    value = *d.value;
  } else {
    // Mode 0 needs neither the connection's definition nor its device, and it changes nothing in
    // the store.
    if (!variable.cache) refuse(ZK5_DM_RC_NO_VALUE);
    value = *variable.cache;
  }
  // A small area cuts the value: 40 bytes into an area of 16 copy 16, and the length word says 16,
  // not 40. A caller that needs the full size gets it from valueLength.
  const size_t copied = std::min<size_t>(value.size(), areaSize);
  if (copied > 0) std::memcpy(area, value.data(), copied);
  zk5blk::put16(reply, ZK5_DM_VALUE_REPLY_LENGTH, garbage ? kGarbageLength : static_cast<uint16_t>(copied));
}

void connect(ZK5_EnvStore& store, const Route& r, Call& call) {
  void* header = need(call.header);
  const Owned o = owned(r, nameOfRecordAt(header, ZK5_DM_CONNECT_NAME));
  const std::string parameter = farTextOrRefuse(zk5blk::getFar(header, ZK5_DM_CONNECT_PARAMETER), zk5dml::kTextLimit);
  call.note("name", o.name);
  call.noteText(parameter);
  ZK5_EnvTransaction transaction(store);
  auto connection = findDefinition(store, r.node, o.dataManager, zk5dml::kConnection, "", o.name);
  if (!connection) refuse(ZK5_DM_RC_NOT_FOUND);
  // Tested before the connected flag, so a connection whose device is gone gets this code even
  // when it is connected.
  if (!deviceOf(store, r, *connection)) refuse(ZK5_DM_RC_NO_DEVICE);
  if (connection->connected) {
    // Neither case changes the connection; the code tells the caller whether the existing one has
    // the parameter it asked for.
    refuse(connection->parameter == parameter ? ZK5_DM_RC_CONNECTED_SAME : ZK5_DM_RC_CONNECTED_OTHER);
  }
  connection->connected = true;
  connection->parameter = parameter;
  updateDefinition(store, r.node, *connection);
  transaction.commit();
}

void disconnect(ZK5_EnvStore& store, const Route& r, Call& call) {
  void* header = need(call.header);
  const Owned o = owned(r, nameOfRecordAt(header, ZK5_DM_CONNECT_NAME));
  const uint16_t mode = zk5blk::get16(header, ZK5_DM_DISCONNECT_MODE);
  call.note("name", o.name);
  call.note("mode", std::to_string(mode));
  // Read outside a transaction, because the device may pause before the change is made.
  auto connection = findDefinition(store, r.node, o.dataManager, zk5dml::kConnection, "", o.name);
  if (!connection) refuse(ZK5_DM_RC_NOT_FOUND);
  if (!connection->connected) refuse(ZK5_DM_RC_NOT_CONNECTED);
  // Mode 1 leaves a device that does not answer; mode 0 waits for its answer.
  if (mode != 1) {
    if (const auto device = deviceOf(store, r, *connection)) deviceAnswers(device->behaviour);
  }
  ZK5_EnvTransaction transaction(store);
  Definition d = reread(store, r, *connection);
  // Tested again, since another call may have disconnected it during the pause.
  if (!d.connected) refuse(ZK5_DM_RC_NOT_CONNECTED);
  // The parameter is left in place; the next successful connect overwrites it.
  d.connected = false;
  updateDefinition(store, r.node, d);
  transaction.commit();
}

// Returns nullptr for a service that is not handled here. The six command services share one
// handler, which tells them apart by call.service and takes whatever is not named in its switch as
// a compare, so a new command needs its own case there.
Handler deviceService(uint16_t service) {
  switch (service) {
    case ZK5_DM_SVC_START:
    case ZK5_DM_SVC_STOP:
    case ZK5_DM_SVC_STATUS:
    case ZK5_DM_SVC_UPLOAD:
    case ZK5_DM_SVC_DOWNLOAD:
    case ZK5_DM_SVC_COMPARE:
      return command;
    case ZK5_DM_SVC_VALUE_LENGTH:
      return valueLength;
    case ZK5_DM_SVC_READ_VALUE:
      return readValue;
    case ZK5_DM_SVC_WRITE_VALUE:
      return writeValue;
    default:
      return nullptr;
  }
}

}  // namespace zk5dm
