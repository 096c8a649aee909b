#pragma once
// The suite's store of DVR records (libStolvar.so). The backup client reads the server
// table through the interfaces below; `zelvo-servers` manages the records.
//
// The store is an SQLite database at $STOLVAR_DB, else $XDG_DATA_HOME/zelvo/stolvar.db
// (default ~/.local/share/zelvo/stolvar.db). It holds DVR passwords, so it is created
// with mode 0600 and refused when group or others may read or write it: the server
// table is then empty and the reason is written to standard error (and kept for
// StolvarOpenError). GetDataManager never returns null.

#include <cstddef>
#include <cstdint>

#define STOLVAR_API __attribute__((visibility("default")))

namespace zelvo::stolvar {

inline constexpr int kTableServers = 3;

// Field sizes in bytes, terminator included.
inline constexpr size_t kServerNameSize = 118;
inline constexpr size_t kServerAddressSize = 258;
inline constexpr size_t kServerUserSize = 51;
inline constexpr size_t kServerPasswordSize = 65;

// One DVR record as the store hands it out. Every text is NUL-terminated UTF-8.
struct SERVER_RECORD {
    int32_t nId;
    int32_t nReserved;
    char szName[kServerNameSize];
    char szAddress[kServerAddressSize];
    char szUser[kServerUserSize];
    char szPassword[kServerPasswordSize];
};

static_assert(offsetof(SERVER_RECORD, nId) == 0);
static_assert(offsetof(SERVER_RECORD, szName) == 8);
static_assert(offsetof(SERVER_RECORD, szAddress) == 126);
static_assert(offsetof(SERVER_RECORD, szUser) == 384);
static_assert(offsetof(SERVER_RECORD, szPassword) == 435);

// The server table. Records are owned by the table and stay valid, unchanged, until
// Release: Prepare re-reads the database but never frees a record handed out before.
class IServerTable {
  public:
    // Frees the table and every record it handed out.
    virtual void Release(int flags) = 0;
    // Re-reads the records from the database.
    virtual void Prepare(int flags) = 0;
    virtual int GetCount() = 0;
    // Record at `index` (records ordered by id); false and null out of range.
    virtual bool GetAt(int index, const SERVER_RECORD** record) = 0;
    // First record with exactly this name (letter case included), else null.
    virtual bool FindByName(const char* name, const SERVER_RECORD** record) = 0;
    virtual bool FindById(int id, const SERVER_RECORD** record) = 0;

  protected:
    ~IServerTable() = default;
};

class IDataManager {
  public:
    // A new table object for kTableServers (flags 0); null for any other table.
    virtual IServerTable* GetTable(int table, int flags) = 0;

  protected:
    ~IDataManager() = default;
};

}  // namespace zelvo::stolvar

extern "C" {
// The process's data manager, created on the first call; each call must be balanced
// by one ReleaseDataManager.
STOLVAR_API zelvo::stolvar::IDataManager* GetDataManager();
STOLVAR_API void ReleaseDataManager();
// Why the last table could not read the database ("" when it could).
STOLVAR_API const char* StolvarOpenError();
}
