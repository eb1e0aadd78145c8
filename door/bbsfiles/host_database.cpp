// The host's SQLite databases through libsqlite3, read only. See
// host_database.h for why a WAL database without its -wal and -shm files is
// opened as immutable.
#include "door/bbsfiles/host_database.h"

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
    std::string reason = sqlite3_errmsg(db);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        reason += " (held by the host for more than " + std::to_string(HostDatabaseBusyMs / 1000) +
                  " seconds)";
    return reason;
}

}  // namespace

HostDatabase::~HostDatabase() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::string HostDatabase::Open(const std::string& path) {
    bool wal = false;
    if (std::string problem = ReadHeader(path, wal); !problem.empty()) return problem;
    bool walFiles = Exists(path + "-wal") && Exists(path + "-shm");
    std::string uri = UriPath(path) + (wal && !walFiles ? "?immutable=1" : "?mode=ro");
    int opened =
        sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (opened != SQLITE_OK) {
        std::string problem = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return problem;
    }
    sqlite3_busy_timeout(db_, HostDatabaseBusyMs);
    return {};
}

std::string HostDatabase::Query(const char* sql, const std::vector<Parameter>& parameters,
                                const std::function<void(sqlite3_stmt*)>& row) {
    if (db_ == nullptr) return "not open";
    sqlite3_stmt* statement = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr); rc != SQLITE_OK) {
        std::string problem = Reason(db_, rc);
        sqlite3_finalize(statement);
        return problem;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        int at = static_cast<int>(i) + 1;
        if (parameters[i].IsText)
            sqlite3_bind_text(statement, at, parameters[i].Text.data(),
                              static_cast<int>(parameters[i].Text.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(statement, at, parameters[i].Number);
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    std::string problem;
    if (step != SQLITE_DONE) problem = Reason(db_, step);
    sqlite3_finalize(statement);
    return problem;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

int64_t ColumnNumber(sqlite3_stmt* statement, int column) {
    return sqlite3_column_int64(statement, column);
}

}  // namespace door
