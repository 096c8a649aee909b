#pragma once
// One handle of the library: an export session (AVI files or a package) or a set-up
// session with one DVR. Calls come from the application's threads; the DVR work runs on
// the session's own worker thread, which also sends every notification.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvr_connection.h"
#include "dvr_protocol.h"
#include "export_writer.h"
#include "kesh/kesh_api.h"
#include "recording_selection.h"
#include "setup_view.h"

namespace zelvo::kesh {

enum class SessionKind { Setup = 0, Avi = 1, Package = 2 };

// Results of the calls (0 = success).
inline constexpr int kOk = 0;
inline constexpr int kErrArgument = KeshErrArgument;
inline constexpr int kErrState = KeshErrState;
inline constexpr int kErrTargetExists = KeshErrTargetExists;

class KeshSession final {
  public:
    // `views` makes the set-up view of SetWindow; without one, SetWindow is refused.
    explicit KeshSession(SessionKind kind, SetupViewFactory views = nullptr);
    ~KeshSession();
    KeshSession(const KeshSession&) = delete;
    KeshSession& operator=(const KeshSession&) = delete;

    SessionKind Kind() const { return m_kind; }

    void SetCallback(KeshNotifyFn fn, void* context);
    int SetLogin(const char* address, int port, const char* user, const char* password,
                 int timeoutSeconds);
    int Connect();
    bool Connected() const { return m_connected.load(); }
    std::string Reason() const;

    int DateCount() const;
    int DateRecord(int index, KeshDateRecord* record) const;
    int SetChannels(uint32_t bits);
    int SetFrom(int dateIndex, int seconds);
    int SetTo(int dateIndex, int seconds);
    int SetTarget(const char* path);
    int SetReplace(int replace);
    int Estimate();
    int Start();
    double EstimatedBytes() const;
    std::string CurrentName() const;
    int Stop();
    int Disconnect();

    // Set-up view inside `window` (a QWidget*), on the window's thread.
    int SetWindow(void* window);

    // Ends the worker (interrupting what it does) and sends no more notifications.
    void Shutdown();
    // True on the session's own worker thread (inside a notification).
    bool OnWorkerThread() const { return m_worker.get_id() == std::this_thread::get_id(); }

  private:
    enum class Task { Connect, Estimate, Export, Disconnect };
    enum class Outcome { Ok, Error, LinkLost, Stopped, Shutdown };

    struct Span {
        uint32_t channels = 1;
        int dateIndex = -1;
        int from = 0;
        int to = 0;
    };

    int Queue(Task task);
    void Wake();
    void DrainWake();
    void WorkerLoop();
    void IdleWait();
    void Notify(int type, int value);
    void SetReason(const std::string& reason);
    // What the set-up view shows, now and in a view made later.
    void ShowInView(std::string text);
    void ShowFailureInView(const std::string& what);

    void RunConnect();
    void RunEstimate();
    void RunExport();
    void RunDisconnect();
    void LinkLost(const std::string& reason);
    void CloseLinks();

    // Waits for a frame of one of the wanted types on `link`, sending keep-alives and
    // watching stop and shutdown. Other frames are dropped.
    Outcome WaitFrame(DvrConnection& link, std::initializer_list<uint16_t> types,
                      std::chrono::milliseconds timeout, const uint8_t** frame, size_t* size,
                      const char* what);
    Outcome SendFrame(DvrConnection& link, const dvr::Frame& frame);
    Outcome Interrupted() const;
    void KeepAliveIfDue();

    // Connects `link`; a wake-up that asks for no shutdown does not end the attempt.
    DvrConnection::Status ConnectLink(DvrConnection& link, const std::string& address, int port,
                                      std::string* error);
    Outcome Login();
    Outcome LoadDayList();
    Outcome RequestFileList(int modeIndex, int channel, const dvr::DvrDate& day,
                            std::vector<dvr::FileEntry>* list);
    Outcome CollectRecordings(const Span& span, std::vector<Recording>* chosen, dvr::DvrDate* day);
    Outcome AskFileSize(const Recording& recording, const dvr::DvrDate& day, uint32_t* size);
    Outcome TransferFile(const Recording& recording, const dvr::DvrDate& day, ExportWriter& writer);
    // The blocks of one file as they come: which one is due, and how the DVR answered
    // since the last usable one.
    struct BlockProgress {
        std::string name;  // the recording's file name, for reasons
        uint32_t size = 0;
        uint32_t blocks = 0;
        uint32_t next = 1;
        int badBlocks = 0;
        int wrongNumbers = 0;
        std::chrono::steady_clock::time_point lastProgress;
    };
    Outcome ReceiveBlocks(const std::string& name, uint32_t size, ExportWriter& writer);
    // No block came within the retry time; a block frame came.
    Outcome OnBlockSilence(BlockProgress& progress);
    Outcome OnBlockFrame(const uint8_t* frame, size_t length, ExportWriter& writer,
                         BlockProgress& progress);
    // Export progress in units finer than files: each file counts kUnitsPerFile units
    // (fewer with many files, so that the total fits 16 bits), reported as blocks land.
    void BeginProgress(size_t files);
    void ReportFileProgress(size_t file, uint64_t done, uint64_t whole);

    const SessionKind m_kind;
    int m_wakeFd = -1;

    mutable std::mutex m_mutex;  // guards everything below that has no atomic type
    KeshNotifyFn m_callback = nullptr;
    void* m_context = nullptr;
    std::string m_address;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    std::chrono::milliseconds m_timeout{10000};
    bool m_loginSet = false;
    std::string m_reason;
    std::vector<dvr::DayEntry> m_days;
    Span m_span;
    std::string m_target;
    // Asked for the next start, and taken by it for its export.
    ExistingTarget m_nextExisting = ExistingTarget::Keep;
    ExistingTarget m_exportExisting = ExistingTarget::Keep;
    double m_estimatedBytes = 0;
    std::string m_currentName;
    std::deque<Task> m_tasks;
    const SetupViewFactory m_views;
    SetupView* m_view = nullptr;
    std::string m_viewText;

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_shutdown{false};
    std::atomic<bool> m_silent{false};

    // Worker-thread state.
    int m_unitsPerFile = 1;
    int m_totalUnits = 0;
    int m_lastUnit = 0;
    size_t m_fileIndex = 0;
    DvrConnection m_control;
    DvrConnection m_data;
    DvrIdentity m_identity;
    dvr::DayListLayout m_layout = dvr::DayListLayout::Dvr;
    std::chrono::steady_clock::time_point m_lastKeepAlive;
    std::thread m_worker;
};

}  // namespace zelvo::kesh
