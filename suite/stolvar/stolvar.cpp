// The data manager and its server table over the record database.

#include "stolvar/stolvar.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stolvar/server_store.h"

namespace zelvo::stolvar {
namespace {

// Guards g_openError, g_manager and g_references. It is not recursive: SetOpenError takes it, so
// code that reaches Prepare must not hold it.
std::mutex g_mutex;
std::string g_openError;

void SetOpenError(const std::string& error) {
    std::lock_guard lock(g_mutex);
    // Writes a reason only when it differs from the last one, so repeated Prepare calls on the
    // same missing store print one line. A successful read sets "", after which the same reason is
    // printed again.
    if (!error.empty() && error != g_openError)
        std::fprintf(stderr, "stolvar: %s\n", error.c_str());
    g_openError = error;
}

bool SameRecord(const SERVER_RECORD& a, const SERVER_RECORD& b) {
    // Comparing raw bytes works because FillRecord zeroes the unused ones and the struct has no
    // padding: 435 + 65 = 500, a multiple of 4.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Holds records in two lists: m_records owns each one until Release, and m_current points to those
// that are visible now. The private destructor leaves Release as the way to destroy a table.
class ServerTable final : public IServerTable {
  public:
    void Release(int) override { delete this; }

    void Prepare(int) override {
        std::string error;
        std::vector<ServerRow> rows;
        auto store = ServerStore::Open(DatabasePath(), ServerStore::Mode::ReadOnly, &error);
        if (!store || !store->List(&rows, &error)) {
            SetOpenError(error);
            // The table becomes empty, but m_records is untouched, so pointers handed out earlier
            // stay valid.
            m_current.clear();
            return;
        }
        SetOpenError("");
        // Built aside because Keep still searches m_current for unchanged records while the loop
        // runs.
        std::vector<const SERVER_RECORD*> next;
        next.reserve(rows.size());
        for (const ServerRow& row : rows) {
            // A row that does not fit is left out and the others are kept; this does not change
            // g_openError.
            if (!ValidateRow(row, &error)) {
                std::fprintf(stderr, "stolvar: record %d skipped: %s\n", row.id, error.c_str());
                continue;
            }
            SERVER_RECORD record;
            FillRecord(row, &record);
            next.push_back(Keep(record));
        }
        m_current = std::move(next);
    }

    int GetCount() override { return static_cast<int>(m_current.size()); }

    bool GetAt(int index, const SERVER_RECORD** record) override {
        if (index < 0 || index >= GetCount()) {
            if (record) *record = nullptr;
            return false;
        }
        if (record) *record = m_current[static_cast<size_t>(index)];
        return record != nullptr;
    }

    bool FindByName(const char* name, const SERVER_RECORD** record) override {
        if (!record) return false;
        *record = nullptr;
        if (!name) return false;
        // Records are in id order, so among equal names the lowest id wins.
        for (const SERVER_RECORD* r : m_current) {
            if (std::strcmp(r->szName, name) == 0) {
                *record = r;
                return true;
            }
        }
        return false;
    }

    bool FindById(int id, const SERVER_RECORD** record) override {
        if (!record) return false;
        *record = nullptr;
        for (const SERVER_RECORD* r : m_current) {
            if (r->nId == id) {
                *record = r;
                return true;
            }
        }
        return false;
    }

  private:
    ~ServerTable() = default;

    // A record handed out earlier stays as it was; a changed row gets a new record.
    const SERVER_RECORD* Keep(const SERVER_RECORD& record) {
        for (const SERVER_RECORD* old : m_current) {
            if (SameRecord(*old, record)) return old;
        }
        // Each record has its own allocation, so its address stays fixed. Changed rows add
        // records, and memory is freed only at Release.
        m_records.push_back(std::make_unique<SERVER_RECORD>(record));
        return m_records.back().get();
    }

    std::deque<std::unique_ptr<SERVER_RECORD>> m_records;  // everything handed out
    std::vector<const SERVER_RECORD*> m_current;           // the rows of the last Prepare
};

class DataManager final : public IDataManager {
  public:
    IServerTable* GetTable(int table, int flags) override {
        if (table != kTableServers || flags != 0) return nullptr;
        auto* servers = new ServerTable();
        // Fills the table before it is returned; if the database cannot be read, the caller gets
        // an empty table, not null.
        servers->Prepare(0);
        return servers;
    }
    ~DataManager() = default;
};

std::unique_ptr<DataManager> g_manager;
int g_references = 0;

}  // namespace
}  // namespace zelvo::stolvar

// The entries keep their C names outside the namespace; the state they share is its.
using zelvo::stolvar::DataManager;
using zelvo::stolvar::g_manager;
using zelvo::stolvar::g_mutex;
using zelvo::stolvar::g_openError;
using zelvo::stolvar::g_references;
using zelvo::stolvar::IDataManager;

extern "C" {

IDataManager* GetDataManager() {
    std::lock_guard lock(g_mutex);
    if (!g_manager) g_manager = std::make_unique<DataManager>();
    ++g_references;
    return g_manager.get();
}

void ReleaseDataManager() {
    std::lock_guard lock(g_mutex);
    // A surplus call does nothing. Tables do not belong to the manager and outlive it until their
    // own Release.
    if (g_references > 0 && --g_references == 0) g_manager.reset();
}

const char* StolvarOpenError() {
    // Each thread gets its own copy, valid until that thread calls again; a pointer into
    // g_openError could be invalidated by another thread's SetOpenError.
    static thread_local std::string copy;
    std::lock_guard lock(g_mutex);
    copy = g_openError;
    return copy.c_str();
}
}
