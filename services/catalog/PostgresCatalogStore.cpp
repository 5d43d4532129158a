/*
 * Implements the catalogue store over a libpq connection. Statements written with "?" are
 * rewritten to numbered placeholders, prepared once per session under generated names, and run
 * with every parameter sent as text; results are converted back by column type. EnsureConnected
 * opens or resets the connection and forgets the prepared names and the transaction flag.
 * FInTransaction, set by Begin and cleared by Commit, Rollback and any detected loss, stops Query
 * from reconnecting mid-transaction. Server errors are mapped by SQLSTATE to read-only and locked
 * messages.
 */
#include "services/catalog/PostgresCatalogStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <regex>

namespace vev {

namespace {

// The first line of libpq's message.
std::string FirstLine(const char* Message) {
  // A null message gives an empty line.
  std::string Text = Message ? Message : "";
  const size_t End = Text.find('\n');
  return End == std::string::npos ? Text : Text.substr(0, End);
}

// "?" placeholders become "$1", "$2" ... (the statements hold no "?" in literals).
std::string ServerPlaceholders(const std::string& Sql) {
  std::string Out;
  int N = 0;
  // Numbers follow the order of the marks, so "a = ? AND b = ?" becomes "a = $1 AND b = $2".
  for (char C : Sql)
    if (C == '?')
      Out += "$" + std::to_string(++N);
    else
      Out += C;
  return Out;
}

std::string ParamText(const TSqlValue& V) {
  if (const auto* F = std::get_if<double>(&V)) {
    char Text[40];
    // %.17g keeps enough digits for the text to read back as the same double, where SqlText would
    // cut it to six decimals.
    std::snprintf(Text, sizeof Text, "%.17g", *F);
    return Text;
  }
  return SqlText(V);
}

TSqlValue FieldValue(const PGresult* Result, int Row, int Column) {
  // SQL NULL becomes monostate before any text is read.
  if (PQgetisnull(Result, Row, Column)) return std::monostate{};
  const std::string Text(PQgetvalue(Result, Row, Column),
                         static_cast<size_t>(PQgetlength(Result, Row, Column)));
  // Built-in type OIDs of the server. numeric is read as a double, and every other type stays as
  // the server's text.
  switch (PQftype(Result, Column)) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
      return int64_t{std::strtoll(Text.c_str(), nullptr, 10)};
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      return std::strtod(Text.c_str(), nullptr);
    default:
      return Text;
  }
}

// Installed as the notice processor so that server notices are not printed.
void IgnoreNotice(void*, const char*) {}

}  // namespace

std::string ConnectionWithoutPassword(const std::string& Connection) {
  static const std::regex UrlPassword(R"(^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@)");
  // A quoted or bare value after password= is replaced, so "host=h password=pw" gives "host=h
  // password=***".
  static const std::regex KeyPassword(R"(password\s*=\s*('[^']*'|[^\s&]*))");
  std::string Text = std::regex_replace(Connection, UrlPassword, "$1@");
  return std::regex_replace(Text, KeyPassword, "password=***");
}

TPostgresCatalogStore::TPostgresCatalogStore(const std::string& Connection)
    : FConnection(Connection), FDescription(ConnectionWithoutPassword(Connection)) {
  // Connecting at once makes an unreachable server fail when the store is made.
  EnsureConnected();
}

TPostgresCatalogStore::~TPostgresCatalogStore() {
  if (FConn) PQfinish(FConn);
}

void TPostgresCatalogStore::EnsureConnected() {
  // A live connection is kept as it is.
  if (FConn && PQstatus(FConn) == CONNECTION_OK) return;
  // Prepared statements belong to the server session, so their names are dropped before a reset or
  // a new connection.
  FStatements.clear();
  FInTransaction = false;
  if (FConn)
    PQreset(FConn);
  else
    FConn = PQconnectdb(FConnection.c_str());
  if (!FConn || PQstatus(FConn) != CONNECTION_OK)
    throw ECatalogError("Cannot reach the catalog server " + FDescription + ": " +
                        FirstLine(FConn ? PQerrorMessage(FConn) : "out of memory"));
  PQsetNoticeProcessor(FConn, IgnoreNotice, nullptr);
}

std::string TPostgresCatalogStore::Prepared(const std::string& Sql) {
  const auto Found = FStatements.find(Sql);
  if (Found != FStatements.end()) return Found->second;
  // Names count up with the cache size (vev1, vev2 ...) and restart at vev1 after the cache is
  // cleared for a new session.
  const std::string Name = "vev" + std::to_string(FStatements.size() + 1);
  std::unique_ptr<PGresult, decltype(&PQclear)> Result(
      PQprepare(FConn, Name.c_str(), ServerPlaceholders(Sql).c_str(), 0, nullptr), PQclear);
  if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK) {
    const std::string Message = FirstLine(PQerrorMessage(FConn));
    if (PQstatus(FConn) != CONNECTION_OK)
      throw ECatalogError("The connection to the catalog server " + FDescription +
                          " was lost: " + Message);
    throw ECatalogError("Catalog error in " + FDescription + ": " + Message);
  }
  // Only a successful prepare is cached, so a failed one is tried again on the next call.
  FStatements.emplace(Sql, Name);
  return Name;
}

std::vector<TSqlRow> TPostgresCatalogStore::Query(const std::string& Sql,
                                                  const std::vector<TSqlValue>& Params) {
  // Inside a transaction a lost connection must not be replaced silently.
  if (!FInTransaction) EnsureConnected();
  // Reached inside a transaction when the connection has dropped; clearing the flag lets the next
  // call outside a transaction reconnect.
  if (PQstatus(FConn) != CONNECTION_OK) {
    FInTransaction = false;
    throw ECatalogError("The connection to the catalog server " + FDescription + " was lost");
  }
  const std::string Name = Prepared(Sql);
  std::vector<std::string> Texts;
  std::vector<const char*> Values;
  // Texts is filled completely first, so the c_str pointers taken below are not invalidated by
  // later growth.
  for (const TSqlValue& P : Params) Texts.push_back(ParamText(P));
  for (size_t I = 0; I < Params.size(); ++I)
    Values.push_back(std::holds_alternative<std::monostate>(Params[I]) ? nullptr
                                                                       : Texts[I].c_str());
  // Null lengths and formats with result format 0 mean text for every parameter and result.
  std::unique_ptr<PGresult, decltype(&PQclear)> Result(
      PQexecPrepared(FConn, Name.c_str(), static_cast<int>(Values.size()), Values.data(), nullptr,
                     nullptr, 0),
      PQclear);
  const ExecStatusType Status = PQresultStatus(Result.get());
  if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK) {
    const std::string Message = FirstLine(PQerrorMessage(FConn));
    if (PQstatus(FConn) != CONNECTION_OK) {
      FInTransaction = false;
      throw ECatalogError("The connection to the catalog server " + FDescription +
                          " was lost: " + Message);
    }
    const char* State = PQresultErrorField(Result.get(), PG_DIAG_SQLSTATE);
    // PostgreSQL SQLSTATE codes: 25006 is a read-only transaction, 55P03 an unavailable lock,
    // 40P01 a deadlock.
    if (State && std::string(State) == "25006")
      throw ECatalogError("The catalog " + FDescription + " is read-only");
    if (State && (std::string(State) == "55P03" || std::string(State) == "40P01"))
      throw ECatalogError("The catalog " + FDescription + " is locked by another program");
    throw ECatalogError("Catalog error in " + FDescription + ": " + Message);
  }
  std::vector<TSqlRow> Rows;
  for (int R = 0; R < PQntuples(Result.get()); ++R) {
    TSqlRow Row;
    for (int C = 0; C < PQnfields(Result.get()); ++C) Row.push_back(FieldValue(Result.get(), R, C));
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

void TPostgresCatalogStore::Begin() {
  // Begin goes through Query, so it may reconnect first; the flag is set only after BEGIN
  // succeeded.
  Query("BEGIN");
  FInTransaction = true;
}

void TPostgresCatalogStore::Commit() {
  // If COMMIT raises, the flag stays set and the Rollback in InTransaction clears it.
  Query("COMMIT");
  FInTransaction = false;
}

void TPostgresCatalogStore::Rollback() noexcept {
  // Uses PQexec directly so nothing can raise; after a lost connection the server has already
  // rolled back.
  if (FInTransaction && FConn && PQstatus(FConn) == CONNECTION_OK)
    PQclear(PQexec(FConn, "ROLLBACK"));
  FInTransaction = false;
}

std::vector<std::string> TPostgresCatalogStore::TableNames() {
  std::vector<std::string> Names;
  for (const TSqlRow& Row : Query("SELECT table_name FROM information_schema.tables"
                                  " WHERE table_schema = current_schema() ORDER BY table_name")) {
    // Lower-cased so that HasTable can compare against fixed lower-case names.
    std::string Name = SqlText(Row.at(0));
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Names.push_back(Name);
  }
  return Names;
}

}  // namespace vev
