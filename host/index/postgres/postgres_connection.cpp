// libpq, loaded on first use through a table of the calls this file makes,
// and the connection, result and parameter wrappers over it.
#include "index/postgres/postgres_connection.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace host::index::postgres {
namespace {

// The calls of libpq this file makes, by the same names: inside this
// namespace they are these pointers, filled from the library once.
#define TRELLAN_LIBPQ(name) decltype(&::name) name = nullptr
TRELLAN_LIBPQ(PQbackendPID);
TRELLAN_LIBPQ(PQclear);
TRELLAN_LIBPQ(PQconnectdb);
TRELLAN_LIBPQ(PQconninfoFree);
TRELLAN_LIBPQ(PQconninfoParse);
TRELLAN_LIBPQ(PQerrorMessage);
TRELLAN_LIBPQ(PQexec);
TRELLAN_LIBPQ(PQexecParams);
TRELLAN_LIBPQ(PQexecPrepared);
TRELLAN_LIBPQ(PQfinish);
TRELLAN_LIBPQ(PQgetisnull);
TRELLAN_LIBPQ(PQgetlength);
TRELLAN_LIBPQ(PQgetvalue);
TRELLAN_LIBPQ(PQntuples);
TRELLAN_LIBPQ(PQprepare);
TRELLAN_LIBPQ(PQresultErrorField);
TRELLAN_LIBPQ(PQresultErrorMessage);
TRELLAN_LIBPQ(PQresultStatus);
TRELLAN_LIBPQ(PQsetNoticeProcessor);
TRELLAN_LIBPQ(PQstatus);
TRELLAN_LIBPQ(PQtransactionStatus);
#undef TRELLAN_LIBPQ

struct LibPqRow {
    const char* name;
    void** slot;
};
#define TRELLAN_ROW(name) {#name, reinterpret_cast<void**>(&name)}
const LibPqRow libPqTable[] = {
    TRELLAN_ROW(PQbackendPID),     TRELLAN_ROW(PQclear),          TRELLAN_ROW(PQconnectdb),          TRELLAN_ROW(PQconninfoFree),
    TRELLAN_ROW(PQconninfoParse),  TRELLAN_ROW(PQerrorMessage),       TRELLAN_ROW(PQexec),
    TRELLAN_ROW(PQexecParams),     TRELLAN_ROW(PQexecPrepared),       TRELLAN_ROW(PQfinish),
    TRELLAN_ROW(PQgetisnull),      TRELLAN_ROW(PQgetlength),          TRELLAN_ROW(PQgetvalue),
    TRELLAN_ROW(PQntuples),        TRELLAN_ROW(PQprepare),            TRELLAN_ROW(PQresultErrorField),
    TRELLAN_ROW(PQresultErrorMessage), TRELLAN_ROW(PQresultStatus),   TRELLAN_ROW(PQsetNoticeProcessor),
    TRELLAN_ROW(PQstatus),         TRELLAN_ROW(PQtransactionStatus),
};
#undef TRELLAN_ROW

// Loads libpq and its calls, once; empty, or what went wrong.
const std::string& LoadLibPq()
{
    static std::once_flag once;
    static std::string problem;
    std::call_once(once, [] {
        void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            problem = std::string("cannot load PostgreSQL's client library (libpq.so.5, Debian's libpq5): ") + dlerror();
            return;
        }
        for (const LibPqRow& row : libPqTable)
            if (!(*row.slot = dlsym(library, row.name)))
                problem = std::string("libpq.so.5 has no ") + row.name;
    });
    return problem;
}

// Type oids of the built-in types, as the server's catalog fixes them.
constexpr Oid boolOid = 16, byteaOid = 17, int8Oid = 20, textOid = 25;

std::uint64_t BigEndian(const char* bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// NOTICEs (a query in which the server's parser finds no word, say) are
// not for the user.
void IgnoreNotice(void*, const char*) {}

}  // namespace

std::string WithoutPassword(const std::string& location)
{
    if (!LoadLibPq().empty())
        return WithoutSecrets(location, location);
    PQconninfoOption* options = PQconninfoParse(location.c_str(), nullptr);
    if (!options)
        return "(a PostgreSQL connection string that libpq cannot read)";
    std::string shown;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (option->val && *option->val && std::strcmp(option->keyword, "password") != 0)
            shown += (shown.empty() ? "" : " ") + std::string(option->keyword) + "=" + option->val;
    PQconninfoFree(options);
    return shown;
}

std::string WithoutSecrets(std::string message, const std::string& location)
{
    std::vector<std::string> secrets;
    // A URI's password: "scheme://user:secret@host".
    if (const size_t scheme = location.find("://"); scheme != std::string::npos) {
        const size_t end = location.find_first_of("/?", scheme + 3);
        const std::string authority = location.substr(scheme + 3, end == std::string::npos ? end : end - scheme - 3);
        const size_t at = authority.rfind('@'), colon = authority.find(':');
        if (at != std::string::npos && colon < at)
            secrets.push_back(authority.substr(colon + 1, at - colon - 1));
    }
    // "password=secret" words, in URIs' parameters too, quoted or not.
    for (size_t at = location.find("password"); at != std::string::npos; at = location.find("password", at + 1)) {
        size_t value = location.find_first_not_of(' ', at + 8);
        if (value == std::string::npos || location[value] != '=')
            continue;
        value = location.find_first_not_of(' ', value + 1);
        if (value == std::string::npos)
            break;
        const bool quoted = location[value] == '\'';
        const size_t end = location.find_first_of(quoted ? "'" : " &", value + quoted);
        secrets.push_back(location.substr(value + quoted, end == std::string::npos ? end : end - value - quoted));
    }
    for (const std::string& secret : secrets)
        for (size_t at; !secret.empty() && (at = message.find(secret)) != std::string::npos;)
            message.replace(at, secret.size(), "********");
    return message;
}

Result::~Result()
{
    if (result)
        PQclear(result);
}

int Result::Rows() const
{
    return result ? PQntuples(result) : 0;
}

Result& Result::operator=(Result&& other) noexcept
{
    if (this != &other) {
        if (result)
            PQclear(result);
        result = other.result;
        other.result = nullptr;
    }
    return *this;
}

bool Result::Ok() const
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string Result::State() const
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::int64_t Result::Integer(int row, int column) const
{
    if (PQgetisnull(result, row, column))
        return 0;
    const int size = PQgetlength(result, row, column);
    const std::uint64_t value = BigEndian(PQgetvalue(result, row, column), size);
    // Widened with its sign.
    const int shift = 64 - 8 * size;
    return shift > 0 && shift < 64 ? static_cast<std::int64_t>(value << shift) >> shift
                                   : static_cast<std::int64_t>(value);
}

double Result::Real(int row, int column) const
{
    if (PQgetisnull(result, row, column))
        return 0;
    const std::uint64_t bits = BigEndian(PQgetvalue(result, row, column), 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view Result::Bytes(int row, int column) const
{
    return {PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column))};
}

Params& Params::Add(Oid type, std::string value, bool null)
{
    types.push_back(type);
    values.push_back(std::move(value));
    nulls.push_back(null);
    return *this;
}

Params& Params::NullText()
{
    return Add(textOid, std::string(), true);
}

Params& Params::Integer(std::int64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) >> 8))
        bytes[i] = static_cast<char>(value & 0xFF);
    return Add(int8Oid, std::move(bytes));
}

Params& Params::Boolean(bool value)
{
    return Add(boolOid, std::string(1, value ? '\1' : '\0'));
}

Params& Params::Text(std::string_view value)
{
    return Add(textOid, std::string(value));
}

Params& Params::Bytes(std::string_view value)
{
    return Add(byteaOid, std::string(value));
}

bool Connection::Open(const std::string& location)
{
    Close();
    if (!(lastError = LoadLibPq()).empty())
        return false;
    connection = PQconnectdb(location.c_str());
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return false;
    PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
    return true;
}

bool Connection::Alive()
{
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return false;
    return Execute("SELECT 1") || PQstatus(connection) == CONNECTION_OK;
}

bool Connection::Broken() const
{
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

bool Connection::ThroughPooler()
{
    // The server process the connection began with (its key data, which a
    // pooler makes up) against the one that answers.
    Result answer = Query("SELECT pg_backend_pid()");
    return answer.Ok() && answer.Rows() == 1 && answer.Integer(0, 0) != PQbackendPID(connection);
}

bool Connection::InTransaction() const
{
    return connection && PQtransactionStatus(connection) == PQTRANS_INTRANS;
}

void Connection::Close()
{
    if (connection)
        PQfinish(connection);
    connection = nullptr;
    prepared.clear();
}

std::string Connection::LastError() const
{
    std::string error = !lastError.empty() ? lastError : connection ? PQerrorMessage(connection) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
        error.pop_back();
    // One line: libpq's messages go on over indented lines.
    for (size_t at; (at = error.find_first_of("\n\t")) != std::string::npos;)
        error.replace(at, error.find_first_not_of("\n\t ", at) == std::string::npos
                              ? error.size() - at
                              : error.find_first_not_of("\n\t ", at) - at,
                      " ");
    return error;
}

Result Connection::Checked(PGresult* raw)
{
    Result result(raw);
    if (result.Ok()) {
        lastError.clear();
        lastState.clear();
    } else {
        const char* message = raw ? PQresultErrorMessage(raw) : nullptr;
        lastError = message && *message ? message : PQerrorMessage(connection);
        lastState = result.State();
    }
    return result;
}

namespace {

std::atomic<bool> dropping{false};
std::mutex dropGuard;
long dropSkip = 0, dropCount = 0, sent = 0;

}  // namespace

void DropConnections(int skip, int count)
{
    std::lock_guard<std::mutex> lock(dropGuard);
    dropSkip = skip;
    dropCount = count;
    sent = 0;
    dropping.store(skip != 0 || count != 0, std::memory_order_relaxed);
}

long StatementsSent()
{
    std::lock_guard<std::mutex> lock(dropGuard);
    return sent;
}

void Connection::DropWhenDue()
{
    if (!dropping.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> lock(dropGuard);
        const long index = sent++;
        if (index < dropSkip || (dropCount >= 0 && index >= dropSkip + dropCount))
            return;
    }
    PQclear(PQexec(connection, "SELECT pg_terminate_backend(pg_backend_pid())"));
}

bool Connection::Execute(const char* sql)
{
    DropWhenDue();
    return Checked(PQexec(connection, sql)).Ok();
}

namespace {

struct Arrays {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
};

Arrays ArraysOf(const std::vector<std::string>& values, const std::vector<bool>& nulls)
{
    Arrays arrays;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& value = values[i];
        arrays.values.push_back(nulls[i] ? nullptr : value.data());
        arrays.lengths.push_back(static_cast<int>(value.size()));
        arrays.formats.push_back(1);
    }
    return arrays;
}

}  // namespace

Result Connection::Query(const std::string& sql, const Params& params)
{
    DropWhenDue();
    const Arrays arrays = ArraysOf(params.values, params.nulls);
    return Checked(PQexecParams(connection, sql.c_str(), static_cast<int>(params.values.size()),
                                params.types.data(), arrays.values.data(), arrays.lengths.data(),
                                arrays.formats.data(), 1));
}

Result Connection::Prepared(const char* name, const char* sql, const Params& params)
{
    DropWhenDue();
    if (!prepared.count(name)) {
        Result made = Checked(PQprepare(connection, name, sql, static_cast<int>(params.types.size()),
                                        params.types.data()));
        if (!made.Ok())
            return made;
        prepared.insert(name);
    }
    const Arrays arrays = ArraysOf(params.values, params.nulls);
    return Checked(PQexecPrepared(connection, name, static_cast<int>(params.values.size()), arrays.values.data(),
                                  arrays.lengths.data(), arrays.formats.data(), 1));
}

}  // namespace host::index::postgres
