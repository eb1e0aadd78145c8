// A host's SQLite database, read only: opened read-only with a busy
// timeout, never written and never made to create a file. A database in
// WAL mode whose host has it open has its -wal and -shm files beside it and
// is read through them; one without them (the host closed it, and SQLite
// folded the WAL back in) is opened as immutable, so that no -wal or -shm
// file is made for the door's read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace door {

// How long a read waits for a host's writer to let go of the database.
constexpr int HostDatabaseBusyMs = 3000;

class HostDatabase {
  public:
    HostDatabase() = default;
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;
    ~HostDatabase();

    // "" when open, else why not (missing, not SQLite, ...).
    std::string Open(const std::string& path);

    // Runs the query with its integer and text parameters (text for a
    // parameter whose text is set) and gives each row to the callback. ""
    // or SQLite's reason (no such table, locked past the wait, ...).
    struct Parameter {
        int64_t Number = 0;
        std::string Text;
        bool IsText = false;
    };
    std::string Query(const char* sql, const std::vector<Parameter>& parameters,
                      const std::function<void(sqlite3_stmt*)>& row);

  private:
    sqlite3* db_ = nullptr;
};

// A column's text ("" for NULL) and number.
std::string ColumnText(sqlite3_stmt* statement, int column);
int64_t ColumnNumber(sqlite3_stmt* statement, int column);

}  // namespace door
