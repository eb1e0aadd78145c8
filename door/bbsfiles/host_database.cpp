// The host's SQLite databases through libsqlite3, read only. See
// host_database.h for why a WAL database without its -wal and -shm files is
// opened as immutable.
//
// libsqlite3 is loaded when the first database is opened, not linked: most
// hosts keep no database, and loading it at every start cost a third of the
// door's memory at its prompt and a fifth of its start.
#include "door/bbsfiles/host_database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace door {

namespace {

constexpr char Magic[] = "SQLite format 3";  // and its NUL: the first 16 bytes

// The library's functions the reads use, found when it is loaded.
struct SqliteLibrary {
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_errstr) errstr = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_bind_text) bind_text = nullptr;
    decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_column_text) column_text = nullptr;
    decltype(&sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&sqlite3_column_int64) column_int64 = nullptr;
};

SqliteLibrary Sqlite;  // filled by LoadSqlite; a database opens only after it

constexpr char SqliteSoname[] = "libsqlite3.so.0";

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loads libsqlite3 once: "" when every function was found, else why not.
const std::string& LoadSqlite() {
    static const std::string problem = [] {
        void* library = dlopen(SqliteSoname, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::string(dlerror());
        SqliteLibrary found;
        bool all = Find(library, "sqlite3_open_v2", found.open_v2) &&
                   Find(library, "sqlite3_close_v2", found.close_v2) &&
                   Find(library, "sqlite3_busy_timeout", found.busy_timeout) &&
                   Find(library, "sqlite3_errmsg", found.errmsg) &&
                   Find(library, "sqlite3_errstr", found.errstr) &&
                   Find(library, "sqlite3_prepare_v2", found.prepare_v2) &&
                   Find(library, "sqlite3_bind_text", found.bind_text) &&
                   Find(library, "sqlite3_bind_int64", found.bind_int64) &&
                   Find(library, "sqlite3_step", found.step) &&
                   Find(library, "sqlite3_finalize", found.finalize) &&
                   Find(library, "sqlite3_column_text", found.column_text) &&
                   Find(library, "sqlite3_column_bytes", found.column_bytes) &&
                   Find(library, "sqlite3_column_int64", found.column_int64);
        if (!all) return std::string(SqliteSoname) + " lacks " + dlerror();
        Sqlite = found;
        return std::string();
    }();
    return problem;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The path as an SQLite URI: the characters a URI gives a meaning escaped.
std::string UriPath(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char Hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += Hex[static_cast<uint8_t>(c) >> 4];
            uri += Hex[static_cast<uint8_t>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

// The file's first 20 bytes: "" when they are an SQLite header (WAL set
// when its read and write versions are 2), else why not.
std::string ReadHeader(const std::string& path, bool& wal) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? "there is no such file" : std::strerror(errno);
    struct stat st {};
    unsigned char header[20] = {};
    ssize_t got = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return "it is not a regular file";
    }
    got = read(fd, header, sizeof header);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, Magic, sizeof Magic) != 0)
        return "it is not an SQLite database";
    wal = header[18] == 2 || header[19] == 2;
    return {};
}

// SQLite's reason, and for a lock the wait it outlasted.
std::string Reason(sqlite3* db, int rc) {
    std::string reason = Sqlite.errmsg(db);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        reason += " (held by the host for more than " + std::to_string(HostDatabaseBusyMs / 1000) +
                  " seconds)";
    return reason;
}

}  // namespace

HostDatabase::~HostDatabase() {
    if (db_ != nullptr) Sqlite.close_v2(db_);
}

std::string HostDatabase::Open(const std::string& path) {
    bool wal = false;
    if (std::string problem = ReadHeader(path, wal); !problem.empty()) return problem;
    if (const std::string& problem = LoadSqlite(); !problem.empty())
        return "SQLite cannot be loaded: " + problem;
    bool walFiles = Exists(path + "-wal") && Exists(path + "-shm");
    std::string uri = UriPath(path) + (wal && !walFiles ? "?immutable=1" : "?mode=ro");
    int opened = Sqlite.open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (opened != SQLITE_OK) {
        std::string problem = db_ != nullptr ? Sqlite.errmsg(db_) : Sqlite.errstr(opened);
        Sqlite.close_v2(db_);
        db_ = nullptr;
        return problem;
    }
    Sqlite.busy_timeout(db_, HostDatabaseBusyMs);
    return {};
}

std::string HostDatabase::Query(const char* sql, const std::vector<Parameter>& parameters,
                                const std::function<void(sqlite3_stmt*)>& row) {
    if (db_ == nullptr) return "not open";
    sqlite3_stmt* statement = nullptr;
    if (int rc = Sqlite.prepare_v2(db_, sql, -1, &statement, nullptr); rc != SQLITE_OK) {
        std::string problem = Reason(db_, rc);
        Sqlite.finalize(statement);
        return problem;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        int at = static_cast<int>(i) + 1;
        if (parameters[i].IsText)
            Sqlite.bind_text(statement, at, parameters[i].Text.data(),
                              static_cast<int>(parameters[i].Text.size()), SQLITE_TRANSIENT);
        else
            Sqlite.bind_int64(statement, at, parameters[i].Number);
    }
    int step;
    while ((step = Sqlite.step(statement)) == SQLITE_ROW) row(statement);
    std::string problem;
    if (step != SQLITE_DONE) problem = Reason(db_, step);
    Sqlite.finalize(statement);
    return problem;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = Sqlite.column_text(statement, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(Sqlite.column_bytes(statement, column)));
}

int64_t ColumnNumber(sqlite3_stmt* statement, int column) {
    return Sqlite.column_int64(statement, column);
}

}  // namespace door
