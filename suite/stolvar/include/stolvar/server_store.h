#pragma once
// Read and write access to the record database, used by the server table and by the
// `zelvo-servers` tool. Every statement is parameterised.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stolvar/stolvar.h"

struct sqlite3;

namespace zelvo::stolvar {

// $STOLVAR_DB, else $XDG_DATA_HOME/zelvo/stolvar.db, else ~/.local/share/zelvo/stolvar.db.
STOLVAR_API std::filesystem::path DatabasePath();

struct ServerRow {
    int32_t id = 0;
    std::string name;
    std::string address;
    std::string user;
    std::string password;
};

// Checks that every text fits its record field (and holds no NUL); the message names
// the field that does not.
STOLVAR_API bool ValidateRow(const ServerRow& row, std::string* error);
// Copies a validated row into a record.
STOLVAR_API void FillRecord(const ServerRow& row, SERVER_RECORD* record);

class STOLVAR_API ServerStore final {
  public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens the database at `path`. ReadWrite creates it (and its folder, mode 0700)
    // with mode 0600 when missing. A file open to group or others is refused.
    // Null with `error` set on failure; a missing file in ReadOnly mode is an error too.
    static std::unique_ptr<ServerStore> Open(const std::filesystem::path& path, Mode mode,
                                             std::string* error);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // The database file, as Open was given it.
    const std::filesystem::path& Path() const { return m_path; }

    // All rows ordered by id.
    bool List(std::vector<ServerRow>* rows, std::string* error);
    // Inserts the row or replaces the one with the same id; refuses rows that do not fit.
    bool Put(const ServerRow& row, std::string* error);
    // Removes the row with this id; `removed` tells whether there was one.
    bool Remove(int32_t id, bool* removed, std::string* error);

  private:
    ServerStore(sqlite3* db, std::filesystem::path path) : m_db(db), m_path(std::move(path)) {}
    sqlite3* m_db;
    std::filesystem::path m_path;  // named in every error
};

}  // namespace zelvo::stolvar
