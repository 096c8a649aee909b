#pragma once
// Session parameters of the backup client: which DVR (looked up in the record store),
// its address and port, the product kind, the time span, channel and search mode from
// the command line, and the client's own settings file config/RemoteBackup.ini.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "dvr_protocol.h"
#include "engine_view.h"
#include "stolvar/stolvar.h"
#include "zelvo/folder_name.h"

namespace zelvo::ostrel {

using zelvo::stolvar::IDataManager;
using zelvo::stolvar::IServerTable;
using zelvo::stolvar::SERVER_RECORD;

inline constexpr int kDefaultDvrPort = 6800;
inline constexpr size_t kMaxBackupPathChars = 511;
// Seconds without a new block of the running file before it is given up ("Block Timeout").
inline constexpr int kDefaultBlockTimeout = 5;
inline constexpr int kMaxBlockTimeout = 24 * 3600;
// Block requests out at once ("Request Window"): 1 is one block in flight, as DVRs
// expect; more is for far DVRs only, since some firmware fails when asked so fast.
inline constexpr int kDefaultRequestWindow = 1;
inline constexpr int kMaxRequestWindow = 64;

// FindServer modes.
inline constexpr int kFindById = 0;
inline constexpr int kFindByName = 1;

// The six values of a command line "/id:../product:../sdate:../edate:../ch:../evid:NN".
struct CommandLineValues {
    std::string id;
    std::string product;
    std::string sdate;
    std::string edate;
    std::string ch;
    std::string evid;
};

// Cuts `text` into its six values. The keys must all be present, in this order; each
// value runs to the start of the next key, "/evid:" takes (at most) two characters, and
// trailing white space is removed from every value but the id. False when a key is
// missing or out of order (the text is then not a command line of this program).
bool SplitCommandLine(std::string_view text, CommandLineValues* values);

// Local calendar time of "YYYYMMDDhhmmss" (second = the rest), daylight saving decided
// by the system. Fields are read by their leading digits; 0 when the time cannot be
// represented.
time_t LocalTimeFromStamp(std::string_view stamp);

// The program's command line as one text: the arguments after the program name joined
// by single spaces.
std::string JoinCommandArguments(int argc, const char* const* argv);

// The name of a DVR's backup folder (zelvo/folder_name.h).
using zelvo::SafeFolderName;

// The backup folder when the settings name none: the program folder + "Backup", or for an
// installed copy the user's videos folder + "Zelvo Backup".
std::string DefaultBackupPath(const std::string& appDir);

class EngineProbe;

class CSessionParams {
  public:
    // `view` shows the parameters' messages and owns the server tree and the
    // search-mode list; null for none (messages are answered IDOK).
    explicit CSessionParams(IEngineView* view = nullptr);
    ~CSessionParams();
    CSessionParams(const CSessionParams&) = delete;
    CSessionParams& operator=(const CSessionParams&) = delete;

    // GetDataManager and GetTable(3, 0); false when there is no server table.
    bool OpenStore();
    // Releases the server table (Release(1)) and forgets its records. The data manager
    // itself is released by the program at exit (ReleaseDataManager). Also run by the
    // destructor.
    void CloseStore();

    // Fills m_listServers from the store.
    void LoadServers();
    // Mode kFindById looks up `id`, kFindByName looks up `name`; null otherwise or
    // when there is no such record.
    const SERVER_RECORD* FindServer(int id, const std::string& name, int mode);

    // The program's own command line; a record that the store does not know is told
    // (QuestionKind::NoServerInfo). Returns whether the parameters were taken.
    bool ParseCommandLine(std::string_view text);
    // A command line handed over by a second start; shows nothing.
    bool ParseCommandText(std::string_view text);
    // Takes the server selected in the server tree as the session's DVR. When its
    // record is not found the session keeps its previous DVR, name included, and
    // false is returned.
    bool SelectServer(int mode);

    // A server table to read instead of the store's; CloseStore releases it as it
    // would the store's (set null first to keep it).
    void SetServerTable(IServerTable* table) { m_pServerTable = table; }

    void LoadOptions();
    // False when the settings file could not be written.
    bool SaveOptions();
    std::filesystem::path OptionsFilePath() const;
    // Control port of record `id` from section "PORT" (default 6800 when the key is
    // missing); nullopt with `error` naming the file, section and key when the value is
    // not a number from 1 to 65533 (the data port is P+2). ParseCommandLine,
    // ParseCommandText and SelectServer then show `error` and keep the previous DVR.
    std::optional<int> PortOf(int32_t id, std::string* error = nullptr) const;

    // The session's DVR as the command line or the server tree chose it.
    int ServerId() const { return m_nServerId; }
    // The id of the record whose name and address the session uses (the command line's,
    // or the one the server tree chose); its backup folder is marked with it.
    int32_t RecordId() const { return m_nRecordId; }
    const std::string& ServerName() const { return m_strServerName; }
    const std::string& Address() const { return m_strAddress; }
    int Port() const { return m_nPort; }
    int DvrKind() const { return m_nDvrKind; }
    // The login reply names the kind anew.
    void SetDvrKind(int kind) { m_nDvrKind = kind; }
    time_t TimeStart() const { return m_timeStart; }
    time_t TimeEnd() const { return m_timeEnd; }
    // The span in the command line's own fields, as SpanSeconds (meaningful while
    // TimeStart() is not 0): spans compare with the DVR's fields, not through the zone.
    int64_t SpanFrom() const { return m_nSpanFrom; }
    int64_t SpanTo() const { return m_nSpanTo; }
    // Channel index, 0-based; the session's connect, the channel tree and the running
    // file choose it anew.
    int Channel() const { return m_nChannel; }
    void SetChannel(int channel) { m_nChannel = channel; }
    // Index of the search mode, as the search-mode list chose it.
    int SearchMode() const { return m_nSearchMode; }
    void SetSearchMode(int mode) { m_nSearchMode = mode; }
    // The records LoadServers read, in the store's order.
    const std::list<const SERVER_RECORD*>& Servers() const { return m_listServers; }

    // The options of the settings file.
    const std::string& BackupPath() const { return m_strBackupPath; }
    void SetBackupPath(std::string path) { m_strBackupPath = std::move(path); }
    uint16_t FtSpeed() const { return m_wFtSpeed; }
    void SetFtSpeed(uint16_t speed) { m_wFtSpeed = speed; }
    // Seconds without a new block before the running file is given up (1..86400); a
    // file that has started keeps the value it started with.
    int BlockTimeout() const { return m_nBlockTimeout; }
    void SetBlockTimeout(int seconds) {
        m_nBlockTimeout = std::clamp(seconds, 1, kMaxBlockTimeout);
    }
    // Block requests out at once (1..64); a file that has started keeps the value it
    // started with.
    int RequestWindow() const { return m_nRequestWindow; }
    void SetRequestWindow(int blocks) {
        m_nRequestWindow = std::clamp(blocks, 1, kMaxRequestWindow);
    }
    // Program folder with its trailing '/'.
    const std::string& AppDir() const { return m_strAppDir; }
    void SetAppDir(std::string dir) { m_strAppDir = std::move(dir); }

  private:
    friend class EngineProbe;

    bool ParseText(std::string_view text, bool showMissing);
    // The window services, through the view (none without one).
    // A question or notice of the view; Ok without a view.
    Answer Ask(const Question& question);
    // Refills the search-mode list for `kind` (three entries for VADA, six otherwise)
    // and selects `mode`.
    void RefillSearchModes(int kind, int mode);
    // Text of the selected item of the server tree ("" when none).
    std::string SelectedServerText() const;

    int m_nServerId = 0;
    int32_t m_nRecordId = 0;
    std::string m_strServerName;
    std::string m_strAddress;
    int m_nPort = kDefaultDvrPort;
    int m_nDvrKind = dvr::DVR_KIND_DVR;
    time_t m_timeStart = 0;
    time_t m_timeEnd = 0;
    int64_t m_nSpanFrom = 0;
    int64_t m_nSpanTo = 0;
    int m_nChannel = 0;
    int m_nSearchMode = 0;
    std::string m_strBackupPath;
    uint16_t m_wFtSpeed = 1;
    int m_nBlockTimeout = kDefaultBlockTimeout;
    int m_nRequestWindow = kDefaultRequestWindow;
    IDataManager* m_pDataManager = nullptr;
    IServerTable* m_pServerTable = nullptr;
    std::list<const SERVER_RECORD*> m_listServers;
    std::string m_strAppDir;
    IEngineView* m_pView;
    bool m_bStoreOpened = false;
};

}  // namespace zelvo::ostrel
