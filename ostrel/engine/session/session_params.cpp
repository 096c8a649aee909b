#include "session_params.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "span_stamp.h"
#include "utf8_cut.h"
#include "zelvo/numbers.h"
#include "zelvo/paths.h"
#include "zelvo/profile.h"
#include "zelvo/text_convert.h"
#include "zelvo/user_folders.h"

namespace zelvo::ostrel {
namespace {

constexpr std::array<std::string_view, 6> kKeys = {
    "/id:", "/product:", "/sdate:", "/edate:", "/ch:", "/evid:"};
constexpr char kOptionsFile[] = "config/RemoteBackup.ini";
constexpr char kSectionOption[] = "OPTION";
constexpr char kSectionPort[] = "PORT";
constexpr char kKeyFtSpeed[] = "FT Speed";
constexpr char kKeyBackupPath[] = "Backup Path";
constexpr char kKeyBlockTimeout[] = "Block Timeout";
constexpr char kKeyRequestWindow[] = "Request Window";
std::string TrimTrailingSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// The control port P takes P+2 with it for the data link.
constexpr int kHighestControlPort = 65533;

// A setting's number: `def` when the key is missing; nullopt with `error` naming the
// file, section and key when the value is not a whole decimal number from `low` to
// `high` (the platform's reader would take "abc" as 0 and "7000x" as 7000 without a
// word).
std::optional<int> ReadNumberSetting(const std::filesystem::path& file, const char* section,
                                     const std::string& key, int low, int high, int def,
                                     std::string* error) {
    // Values are trimmed single lines, so a line break stands for "no such key".
    const std::string value = zelvo::ProfileReadString(file, section, key, "\n");
    if (value == "\n") return def;
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, number);
    if (!value.empty() && ec == std::errc() && ptr == end && number >= low && number <= high)
        return number;
    *error = file.string() + ", section [" + section + "], key \"" + key + "\": \"" + value +
             "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high);
    return std::nullopt;
}

int FieldOf(std::string_view stamp, size_t pos, size_t count) {
    if (pos >= stamp.size()) return 0;
    return zelvo::ParseLeadingInt32(stamp.substr(pos, count));
}

}  // namespace

bool SplitCommandLine(std::string_view text, CommandLineValues* values) {
    std::array<size_t, kKeys.size()> starts{};
    size_t from = 0;
    for (size_t k = 0; k < kKeys.size(); ++k) {
        const size_t at = text.find(kKeys[k], from);
        if (at == std::string_view::npos) return false;
        starts[k] = at;
        from = at + kKeys[k].size();
    }
    auto valueOf = [&](size_t k) {
        const size_t begin = starts[k] + kKeys[k].size();
        return text.substr(begin, starts[k + 1] - begin);
    };
    values->id = std::string(valueOf(0));
    values->product = TrimTrailingSpace(valueOf(1));
    values->sdate = TrimTrailingSpace(valueOf(2));
    values->edate = TrimTrailingSpace(valueOf(3));
    values->ch = TrimTrailingSpace(valueOf(4));
    values->evid = TrimTrailingSpace(text.substr(starts[5] + kKeys[5].size(), 2));
    return true;
}

time_t LocalTimeFromStamp(std::string_view stamp) {
    std::tm tm{};
    tm.tm_year = FieldOf(stamp, 0, 4) - 1900;
    tm.tm_mon = FieldOf(stamp, 4, 2) - 1;
    tm.tm_mday = FieldOf(stamp, 6, 2);
    tm.tm_hour = FieldOf(stamp, 8, 2);
    tm.tm_min = FieldOf(stamp, 10, 2);
    tm.tm_sec = FieldOf(stamp, 12, std::string_view::npos);
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

std::string JoinCommandArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

CSessionParams::CSessionParams(IEngineView* view)
    : m_strAppDir(zelvo::ProgramFolderWithSlash()), m_pView(view) {}

CSessionParams::~CSessionParams() {
    CloseStore();
}

bool CSessionParams::OpenStore() {
    CloseStore();
    m_pDataManager = GetDataManager();
    m_bStoreOpened = true;
    if (m_pDataManager) m_pServerTable = m_pDataManager->GetTable(zelvo::stolvar::kTableServers, 0);
    return m_pServerTable != nullptr;
}

void CSessionParams::CloseStore() {
    m_listServers.clear();
    if (m_pServerTable) m_pServerTable->Release(1);
    m_pServerTable = nullptr;
    if (m_bStoreOpened) ReleaseDataManager();
    m_bStoreOpened = false;
    m_pDataManager = nullptr;
}

void CSessionParams::LoadServers() {
    m_listServers.clear();
    if (!m_pServerTable) return;
    m_pServerTable->Prepare(0);
    for (int i = 0; i < m_pServerTable->GetCount(); ++i) {
        const SERVER_RECORD* record = nullptr;
        if (m_pServerTable->GetAt(i, &record) && record) m_listServers.push_back(record);
    }
}

const SERVER_RECORD* CSessionParams::FindServer(int id, const std::string& name, int mode) {
    if (!m_pServerTable) return nullptr;
    m_pServerTable->Prepare(0);
    const SERVER_RECORD* record = nullptr;
    if (mode == kFindById) {
        m_pServerTable->FindById(id, &record);
    } else if (mode == kFindByName) {
        m_pServerTable->FindByName(name.c_str(), &record);
    }
    return record;
}

bool CSessionParams::ParseCommandLine(std::string_view text) {
    return ParseText(text, true);
}

bool CSessionParams::ParseCommandText(std::string_view text) {
    return ParseText(text, false);
}

bool CSessionParams::ParseText(std::string_view text, bool showMissing) {
    if (text.empty()) return false;
    CommandLineValues values;
    if (!SplitCommandLine(text, &values)) return false;

    m_nServerId = zelvo::ParseLeadingInt32(values.id);
    const SERVER_RECORD* record = FindServer(m_nServerId, "", kFindById);
    if (!record) {
        if (showMissing) Ask({.kind = QuestionKind::NoServerInfo, .serverId = m_nServerId});
        return false;
    }
    // A port that cannot be one stops here, named, instead of failing later as an
    // unanswered connect to some other port.
    std::string portError;
    const std::optional<int> port = PortOf(record->nId, &portError);
    if (!port) {
        Ask({.kind = QuestionKind::BadSetting, .detail = portError, .fatal = true});
        return false;
    }
    m_nPort = *port;
    m_strAddress = record->szAddress;
    m_strServerName = record->szName;
    m_nRecordId = record->nId;

    m_nDvrKind = values.product == "VADA" ? dvr::DVR_KIND_VADA : dvr::DVR_KIND_DVR;
    RefillSearchModes(m_nDvrKind, m_nSearchMode);

    if (values.sdate.compare(0, 4, "0000") != 0) {
        m_timeStart = LocalTimeFromStamp(values.sdate);
        m_timeEnd = LocalTimeFromStamp(values.edate);
        // The zone may move a local time that it skips (mktime makes 02:30 of the night the
        // clocks go forward 03:30); the DVR's clock does not.
        m_nSpanFrom = SpanSeconds(ReadSpanStamp(values.sdate));
        m_nSpanTo = SpanSeconds(ReadSpanStamp(values.edate));
    } else {
        m_timeStart = 0;
        m_timeEnd = 0;
        m_nSpanFrom = 0;
        m_nSpanTo = 0;
    }
    // The engine indexes channels and mode bits with these: keep them in range.
    // A channel index names one of the 32 bits of a channel mask; anything else would
    // overflow the channel number (index + 1) or wrap in the one-byte channel field.
    const int channel = zelvo::ParseLeadingInt32(values.ch);
    m_nChannel = channel >= 0 && channel < dvr::kMaxChannels ? channel : 0;
    const int mode = zelvo::ParseLeadingInt32(values.evid);
    m_nSearchMode = mode >= 0 && mode < dvr::kSearchModeCount ? mode : 0;
    return true;
}

bool CSessionParams::SelectServer(int mode) {
    const std::string name = SelectedServerText();
    const SERVER_RECORD* record = FindServer(0, name, mode);
    if (!record) return false;
    std::string portError;
    const std::optional<int> port = PortOf(record->nId, &portError);
    if (!port) {
        Ask({.kind = QuestionKind::BadSetting, .detail = portError, .fatal = true});
        return false;
    }
    m_strServerName = name;
    m_nRecordId = record->nId;
    m_nPort = *port;
    m_strAddress = record->szAddress;
    return true;
}

std::filesystem::path CSessionParams::OptionsFilePath() const {
    // An installed copy starts from the shipped example settings.
    return zelvo::SeededFile(m_strAppDir, kOptionsFile);
}

std::string DefaultBackupPath(const std::string& appDir) {
    // An installed program folder is not the user's to fill with recordings.
    if (!zelvo::InstalledPrefix().empty()) return (zelvo::VideosFolder() / "Zelvo Backup").string();
    return appDir + "Backup";
}

std::optional<int> CSessionParams::PortOf(int32_t id, std::string* error) const {
    std::string ignored;
    return ReadNumberSetting(OptionsFilePath(), kSectionPort, std::to_string(id), 1,
                             kHighestControlPort, kDefaultDvrPort, error ? error : &ignored);
}

void CSessionParams::LoadOptions() {
    const auto file = OptionsFilePath();
    // A pace that is no number keeps the default pace: read as 0 it would be unpaced, which
    // some DVRs do not stand.
    std::string error;
    const std::optional<int> speed =
        ReadNumberSetting(file, kSectionOption, kKeyFtSpeed, 0, UINT16_MAX, 1, &error);
    if (!speed) Ask({.kind = QuestionKind::BadSetting, .detail = error + "; 1 is used"});
    m_wFtSpeed = static_cast<uint16_t>(speed.value_or(1));
    m_strBackupPath = CutToUtf8Chars(zelvo::ProfileReadString(file, kSectionOption, kKeyBackupPath,
                                                              DefaultBackupPath(m_strAppDir)),
                                     kMaxBackupPathChars);
    // Not written back: the Option dialog has no field for it.
    const int timeout =
        zelvo::ProfileReadInt(file, kSectionOption, kKeyBlockTimeout, kDefaultBlockTimeout);
    SetBlockTimeout(timeout > 0 ? timeout : kDefaultBlockTimeout);
    // Not written back either. A value that is no number keeps one block in flight.
    const std::optional<int> window =
        ReadNumberSetting(file, kSectionOption, kKeyRequestWindow, 1, kMaxRequestWindow,
                          kDefaultRequestWindow, &error);
    if (!window) Ask({.kind = QuestionKind::BadSetting, .detail = error + "; 1 is used"});
    SetRequestWindow(window.value_or(kDefaultRequestWindow));
}

bool CSessionParams::SaveOptions() {
    const auto file = OptionsFilePath();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return zelvo::ProfileWriteString(file, kSectionOption, kKeyFtSpeed,
                                     std::to_string(m_wFtSpeed)) &&
           zelvo::ProfileWriteString(file, kSectionOption, kKeyBackupPath, m_strBackupPath);
}

Answer CSessionParams::Ask(const Question& question) {
    return m_pView ? m_pView->Ask(question) : Answer::Ok;
}

void CSessionParams::RefillSearchModes(int kind, int mode) {
    if (m_pView) m_pView->FillSearchModes(kind, mode);
}

std::string CSessionParams::SelectedServerText() const {
    return m_pView ? m_pView->SelectedServerName() : std::string();
}

}  // namespace zelvo::ostrel
