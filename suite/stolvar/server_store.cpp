/*
 * Keeps the records in one SQLite file and turns them into fixed-size SERVER_RECORDs. Open creates
 * the file if writing is asked for, checks its type and mode, and only then lets SQLite open it;
 * the store owns that connection until it is destroyed. List, Put and Remove each prepare their
 * own statement and finalize it before they return. Put validates a row before writing it, whereas
 * List returns rows as they are stored, so a reader must call ValidateRow before FillRecord.
 */
#include "stolvar/server_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelvo::stolvar {
namespace fs = std::filesystem;

namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS servers ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " password TEXT NOT NULL)";

// The file must be a regular file that neither group nor others can read or write: it
// holds the DVR passwords, and a record written by someone else could send the login
// to another host.
bool CheckPrivate(const fs::path& path, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path.string() + " is not a regular file";
        return false;
    }
    // Only read and write bits count: 0640 leaves 0040 and is refused, while 0600 and 0711 leave
    // nothing and pass.
    if ((st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        *error = path.string() +
                 " is open to group or others; it holds DVR passwords, so it is refused "
                 "(chmod 600 it)";
        return false;
    }
    return true;
}

// Creates the file with mode 0600 before SQLite opens it, so that it never exists
// with wider rights (SQLite gives its journals the database's mode).
bool CreatePrivate(const fs::path& path, std::string* error) {
    std::error_code ec;
    const fs::path folder = path.parent_path();
    // A bare file name such as "stolvar.db" has an empty parent path, so there is no folder to
    // create.
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            *error = "cannot create the folder " + folder.string() + " of " + path.string() + ": " +
                     ec.message();
            return false;
        }
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // O_EXCL makes the call fail if the file is already there, so success means that this call
    // created it. The umask can only take bits away from 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // An existing file is fine at this point, but its mode is left as it was; Open runs
        // CheckPrivate next to judge it.
        if (errno == EEXIST) return true;
        *error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

// sqlite3_open_v2 leaves a null handle only when it cannot allocate one, hence the fixed text for
// that case.
std::string SqliteError(sqlite3* db, const std::string& what) {
    return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// Owns one prepared statement. If preparing fails the pointer stays null, which callers test
// through operator bool, and the reason stays with the connection for sqlite3_errmsg. Finalizing
// null does nothing. A Statement must be gone before its connection is closed, since sqlite3_close
// refuses while statements are open.
class Statement final {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, so `text` need
// not outlive the call.
bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

// The text is fetched before its length because sqlite3_column_text may convert the value, and the
// length must be that of the converted text. Using the length also keeps a NUL inside the text,
// which ValidateRow can then find. An SQL NULL becomes an empty string.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

bool FitsField(const std::string& text, size_t size, const char* field, std::string* error) {
    if (text.find('\0') != std::string::npos) {
        *error = std::string(field) + " contains a NUL character";
        return false;
    }
    // One byte is kept for the terminator: with size 118, a text of 117 bytes fits and one of 118
    // does not. Bytes are counted, not characters, so an accented letter in UTF-8 takes two.
    if (text.size() >= size) {
        *error = std::string(field) + " is too long: " + std::to_string(text.size()) +
                 " bytes, at most " + std::to_string(size - 1);
        return false;
    }
    return true;
}

// Clearing the whole field does more than terminate the text: equal texts give equal bytes to the
// end of the field, which the server table's byte comparison relies on.
void CopyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    text.copy(field, std::min(text.size(), size - 1));  // the NUL is already there
}

}  // namespace

// A variable that is set but empty counts as unset. Without HOME the path starts at the current
// folder.
fs::path DatabasePath() {
    if (const char* db = std::getenv("STOLVAR_DB"); db && *db) return fs::path(db);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "zelvo" / "stolvar.db";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "zelvo" / "stolvar.db";
}

// Stops at the first field that fails, so `error` describes that one only. The pointer must not be
// null.
bool ValidateRow(const ServerRow& row, std::string* error) {
    return FitsField(row.name, kServerNameSize, "name", error) &&
           FitsField(row.address, kServerAddressSize, "address", error) &&
           FitsField(row.user, kServerUserSize, "user", error) &&
           FitsField(row.password, kServerPasswordSize, "password", error);
}

void FillRecord(const ServerRow& row, SERVER_RECORD* record) {
    // Also zeroes nReserved, which is not set below and would otherwise differ at random between
    // equal records.
    std::memset(record, 0, sizeof(*record));
    record->nId = row.id;
    CopyField(record->szName, sizeof(record->szName), row.name);
    CopyField(record->szAddress, sizeof(record->szAddress), row.address);
    CopyField(record->szUser, sizeof(record->szUser), row.user);
    CopyField(record->szPassword, sizeof(record->szPassword), row.password);
}

std::unique_ptr<ServerStore> ServerStore::Open(const fs::path& path, Mode mode,
                                               std::string* error) {
    // Lets a caller pass null for `error`, while the helpers below can write to it without a test.
    std::string ignored;
    if (!error) error = &ignored;
    std::error_code ec;
    if (mode == Mode::ReadWrite) {
        if (!CreatePrivate(path, error)) return nullptr;
    } else if (!fs::exists(path, ec)) {
        *error = "no record store at " + path.string() + " (add records with zelvo-servers)";
        return nullptr;
    }
    // Runs after CreatePrivate so that both a new and an existing file are checked, and before
    // SQLite touches the file.
    if (!CheckPrivate(path, error)) return nullptr;

    sqlite3* db = nullptr;
    // stat in CheckPrivate follows symbolic links, whereas NOFOLLOW makes SQLite refuse a path
    // that contains one. FULLMUTEX lets threads share the connection.
    const int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = SqliteError(db, "cannot open " + path.string());
        // SQLite usually returns a handle even when opening fails, and it must be closed; the
        // message is taken from it first.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to two seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    if (mode == Mode::ReadWrite) {
        char* message = nullptr;
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
            *error =
                "cannot create the table of " + path.string() + ": " + (message ? message : "");
            sqlite3_free(message);
            sqlite3_close(db);
            return nullptr;
        }
    }
    return std::unique_ptr<ServerStore>(new ServerStore(db, path));
}

ServerStore::~ServerStore() {
    sqlite3_close(m_db);
}

// `rows` is emptied first; if reading fails midway, it keeps the rows read so far, so use it only
// when the result is true.
bool ServerStore::List(std::vector<ServerRow>* rows, std::string* error) {
    rows->clear();
    Statement stmt(m_db, "SELECT id, name, address, user, password FROM servers ORDER BY id");
    if (!stmt) {
        // A store that was created but never written has no table yet: no records.
        if (std::strstr(sqlite3_errmsg(m_db), "no such table")) return true;
        *error = SqliteError(m_db, "cannot read the records of " + m_path.string());
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const sqlite3_int64 id = sqlite3_column_int64(stmt.get(), 0);
        // SQLite ids have 64 bits. An id such as 2147483648 is left out, since the cast would turn
        // it into another number.
        if (id < INT32_MIN || id > INT32_MAX) continue;
        rows->push_back({static_cast<int32_t>(id), ColumnText(stmt.get(), 1),
                         ColumnText(stmt.get(), 2), ColumnText(stmt.get(), 3),
                         ColumnText(stmt.get(), 4)});
    }
    if (rc != SQLITE_DONE) {
        *error = SqliteError(m_db, "cannot read the records of " + m_path.string());
        return false;
    }
    return true;
}

bool ServerStore::Put(const ServerRow& row, std::string* error) {
    if (!ValidateRow(row, error)) return false;
    Statement stmt(m_db,
                   "INSERT OR REPLACE INTO servers (id, name, address, user, password) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)");
    // The chain stops at the first failure, so a null statement is not bound. Outside a
    // transaction the single INSERT commits on its own when the step is done.
    if (!stmt || sqlite3_bind_int64(stmt.get(), 1, row.id) != SQLITE_OK ||
        !BindText(stmt.get(), 2, row.name) || !BindText(stmt.get(), 3, row.address) ||
        !BindText(stmt.get(), 4, row.user) || !BindText(stmt.get(), 5, row.password) ||
        sqlite3_step(stmt.get()) != SQLITE_DONE) {
        *error = SqliteError(m_db, "cannot store the record in " + m_path.string());
        return false;
    }
    return true;
}

// Deleting an id that is not there still succeeds, with `removed` false. On failure `removed` is
// not written.
bool ServerStore::Remove(int32_t id, bool* removed, std::string* error) {
    Statement stmt(m_db, "DELETE FROM servers WHERE id = ?1");
    if (!stmt || sqlite3_bind_int64(stmt.get(), 1, id) != SQLITE_OK ||
        sqlite3_step(stmt.get()) != SQLITE_DONE) {
        *error = SqliteError(m_db, "cannot remove the record from " + m_path.string());
        return false;
    }
    *removed = sqlite3_changes(m_db) > 0;
    return true;
}

}  // namespace zelvo::stolvar
