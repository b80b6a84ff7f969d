// Rows of the device layer's definitions in the node store: the one place that reads and writes
// them, for the node description's seeding and for the device layer.
#include "ZK5ENVDML.h"

#include "ZK5ENVSTO.h"

namespace zk5dml {

namespace {

// SQL NULL becomes nullopt, while a blob of zero bytes stays a present but empty vector, so "none"
// and "empty" remain two different answers.
std::optional<std::vector<uint8_t>> optionalBlob(const ZK5_EnvStatement& statement, int column) {
  if (statement.columnIsNull(column)) return std::nullopt;
  return statement.columnBlob(column);
}

// The inverse of optionalBlob. The absent case is bound explicitly as NULL, so an update also
// clears a value the row held before.
void bindOptional(ZK5_EnvStatement& statement, int index, const std::optional<std::vector<uint8_t>>& bytes) {
  if (bytes) {
    statement.bindBlob(index, bytes->data(), bytes->size());
  } else {
    statement.bindNull(index);
  }
}

}  // namespace

std::optional<Definition> findDefinition(ZK5_EnvStore& store, const std::string& node, const std::string& dm,
                                         uint16_t kind, const std::string& connection, const std::string& name) {
  ZK5_EnvStatementLease select = store.kept(
      "SELECT record, texts, connected, parameter, status, status_text, program, behaviour, value, cache "
      "FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2 AND kind = ?3 AND connection = ?4 AND name = ?5");
  // All five key parts are needed: the same name may stand under another kind or connection.
  select->bind(1, node).bind(2, dm).bind(3, int64_t{kind}).bind(4, connection).bind(5, name);
  if (!select->step()) return std::nullopt;
  // Null for a code outside kKinds; the test below must come before any use of k.
  const Kind* k = kindOf(kind);
  Definition d;
  d.dataManager = dm;
  d.kind = kind;
  d.connection = connection;
  d.name = name;
  d.record = select->columnBlob(0);
  // A record of another length is no record of this kind, never read past its end.
  if (k == nullptr || d.record.size() != k->length) return std::nullopt;
  // The result has exactly textCount strings whatever the block holds: for a variable (2 slots), a
  // block of 'A', 0 gives "A" and an empty text.
  d.texts = decodeTexts(select->columnBlob(1), k->textCount);
  d.connected = select->columnInt(2) != 0;
  d.parameter = select->columnText(3);
  d.status = static_cast<uint16_t>(select->columnInt(4));
  d.statusText = select->columnBlob(5);
  d.program = optionalBlob(*select, 6);
  d.behaviour = select->columnText(7);
  d.value = optionalBlob(*select, 8);
  d.cache = optionalBlob(*select, 9);
  return d;
}

namespace {

// Serves both the insert and the update, so ?1 to ?5 must stay the key and ?6 to ?15 the contents,
// in this order, in both statements.
void bindRow(ZK5_EnvStatement& statement, const std::string& node, const Definition& d) {
  // Each text ends at its zero: "AB" and "" become the bytes 'A', 'B', 0, 0. A text with a zero
  // inside would come back as two and shift those after it.
  const std::vector<uint8_t> texts = encodeTexts(d.texts);
  statement.bind(1, node).bind(2, d.dataManager).bind(3, int64_t{d.kind}).bind(4, d.connection).bind(5, d.name);
  statement.bindBlob(6, d.record.data(), d.record.size()).bindBlob(7, texts.data(), texts.size());
  statement.bind(8, int64_t{d.connected ? 1 : 0}).bind(9, d.parameter).bind(10, int64_t{d.status});
  statement.bindBlob(11, d.statusText.data(), d.statusText.size());
  bindOptional(statement, 12, d.program);
  statement.bind(13, d.behaviour);
  bindOptional(statement, 14, d.value);
  bindOptional(statement, 15, d.cache);
}

}  // namespace

// The record's length is not checked here; a row written with a wrong one is answered as none by
// findDefinition.
void insertDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d) {
  ZK5_EnvStatementLease insert = store.kept(
      "INSERT INTO zk5_dm_definition (node, dm, kind, connection, name, record, texts, connected, parameter, "
      "status, status_text, program, behaviour, value, cache) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  bindRow(*insert, node, d);
  insert->run();
}

// The key only selects the row, so a changed name or connection in d does not rename it. When no
// row matches, nothing is written and the caller is not told.
void updateDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d) {
  ZK5_EnvStatementLease update = store.kept(
      "UPDATE zk5_dm_definition SET record = ?6, texts = ?7, connected = ?8, parameter = ?9, status = ?10, "
      "status_text = ?11, program = ?12, behaviour = ?13, value = ?14, cache = ?15 "
      "WHERE node = ?1 AND dm = ?2 AND kind = ?3 AND connection = ?4 AND name = ?5");
  bindRow(*update, node, d);
  update->run();
}

// Only the key fields of d count; its record and state need not match the row.
void deleteDefinition(ZK5_EnvStore& store, const std::string& node, const Definition& d) {
  store
      .kept("DELETE FROM zk5_dm_definition WHERE node = ?1 AND dm = ?2 AND kind = ?3 AND connection = ?4 AND name = ?5")
      ->bind(1, node)
      .bind(2, d.dataManager)
      .bind(3, int64_t{d.kind})
      .bind(4, d.connection)
      .bind(5, d.name)
      .run();
}

}  // namespace zk5dml
