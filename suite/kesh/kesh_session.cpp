/*
 * Runs a session with a DVR: login, list of recording days, size estimate and export into an
 * ExportWriter. Calls from the application store values under m_mutex and queue tasks; one worker
 * thread, started by the first task, runs them in order and is the one that uses the network
 * links. Results go back through the callback, which runs on the worker with m_mutex released. An
 * eventfd wakes the worker from its waits for a new task, a stop or a shutdown. Each network step
 * returns an Outcome, and the running task turns it into the notification and the clean-up.
 */
#include "kesh_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "dvr_answers.h"
#include "list_assembly.h"

namespace zelvo::kesh {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time between keep-alives on the control link; it also bounds how long IdleWait() sleeps while
// connected.
constexpr auto kKeepAliveInterval = 20s;
constexpr auto kBlockRetry = 1s;  // a block request is repeated after this long
// Unusable answers in a row to the request of one block before the export gives up: a
// DVR that answers so again and again never will.
constexpr int kBadBlockLimit = 4;
// Answers with another block's number; some are late repeats of blocks asked twice.
constexpr int kWrongNumberLimit = 16;
// The transfer request, the block count and the expected block length must all use this same
// value, or good blocks would be refused.
constexpr uint16_t kBlockSize = dvr::kDefaultBlockSize;

// Merges the channel masks of all search modes. With mask 1 for mode 0 and mask 4 for mode 1,
// field[3] is 1 | 4 = 5 and field[4] is 1 | 2 = 3. Years are stored from 1970, so 55 becomes 2025.
KeshDateRecord ToDateRecord(const dvr::DayEntry& entry, int position) {
    KeshDateRecord record{};
    record.field[0] = entry.date.year + 1970;
    record.field[1] = entry.date.month;
    record.field[2] = entry.date.day;
    uint32_t channels = 0;
    int32_t modes = 0;
    for (int m = 0; m < dvr::kSearchModeCount; ++m) {
        channels |= entry.masks[static_cast<size_t>(m)];
        if (entry.masks[static_cast<size_t>(m)] != 0) modes |= 1 << m;
    }
    record.field[3] = static_cast<int32_t>(channels);
    record.field[4] = modes;
    record.field[5] = position;
    return record;
}

// A span end is a listed day and a second of it, midnight of the next day included.
bool IsSpanPoint(int dateIndex, int seconds, size_t days) {
    return dateIndex >= 0 && static_cast<size_t>(dateIndex) < days && seconds >= 0 &&
           seconds <= 86400;
}

}  // namespace

// Both links watch the same eventfd, so one write interrupts whichever the worker waits on.
// m_wakeFd has to be declared before the links in the class, as members are initialised in that
// order.
KeshSession::KeshSession(SessionKind kind, SetupViewFactory views)
    : m_kind(kind),
      m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_views(views),
      m_control(m_wakeFd),
      m_data(m_wakeFd) {}

KeshSession::~KeshSession() {
    Shutdown();
    // Closed last, since the worker polls this descriptor until it has ended.
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// The flags come first, then the queue is emptied, then the worker is woken and joined; a callback
// already running is waited for. It must not be called on the worker thread, which would join
// itself. A second call finds no thread and no view left.
void KeshSession::Shutdown() {
    m_silent = true;
    m_shutdown = true;
    {
        std::lock_guard lock(m_mutex);
        // Queue() tests m_shutdown under the same lock, so after this block neither a task nor a
        // thread can be added.
        m_tasks.clear();
    }
    Wake();
    if (m_worker.joinable()) m_worker.join();
    SetupView* view = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Once swapped out, ShowInView() can no longer reach the view, and it can be released
        // without the lock.
        std::swap(view, m_view);
    }
    if (view) view->Release();
}

// Both values change under one lock, so that Notify() never pairs a new function with an old
// context.
void KeshSession::SetCallback(KeshNotifyFn fn, void* context) {
    std::lock_guard lock(m_mutex);
    m_callback = fn;
    m_context = context;
}

// Only stores the login; it takes effect with the next connect. The highest port accepted is
// 65533, whose data port 65535 is the last that exists. A null user or password becomes an empty
// text.
int KeshSession::SetLogin(const char* address, int port, const char* user, const char* password,
                          int timeoutSeconds) {
    // The data port is P+2, so P must leave room for it.
    const char* refused = !address || !*address ? "no DVR address was given"
                          : port <= 0 || port > 65533
                              ? "the DVR port must lie between 1 and 65533 (the data port is P+2)"
                              : nullptr;
    if (refused) {
        SetReason(refused);
        ShowFailureInView("Login refused");
        return kErrArgument;
    }
    {
        std::lock_guard lock(m_mutex);
        m_address = address;
        m_port = port;
        m_user = user ? user : "";
        m_password = password ? password : "";
        // Kept between 1 and 120 seconds: 0 becomes 1 and 500 becomes 120.
        m_timeout = std::chrono::seconds(std::clamp(timeoutSeconds, 1, 120));
        m_loginSet = true;
    }
    ShowInView(SetupConnectingText(address, port));
    return kOk;
}

int KeshSession::Connect() {
    std::string address;
    int port = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loginSet) {
            m_reason = "no DVR address was given";
            return kErrState;
        }
        address = m_address;
        port = m_port;
    }
    // When already connected, RunConnect() merely confirms it, so the view keeps its text.
    if (!m_connected) ShowInView(SetupConnectingText(address, port));
    return Queue(Task::Connect);
}

int KeshSession::Queue(Task task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown) return kErrState;
        // Tasks run one after the other, in the order asked.
        m_tasks.push_back(task);
        // Started under the lock, so that two callers cannot both start a worker.
        if (!m_worker.joinable()) m_worker = std::thread(&KeshSession::WorkerLoop, this);
    }
    // After the push, so that a worker woken by this finds the task in the queue.
    Wake();
    return kOk;
}

// Adds 1 to the eventfd's counter. Several wake-ups may merge into one, which is enough because
// the worker looks at its flags and its queue afterwards.
void KeshSession::Wake() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        auto n = ::write(m_wakeFd, &one, sizeof one);
}

// One read sets the whole counter back to 0. The descriptor is non-blocking, so with nothing
// pending this returns at once.
void KeshSession::DrainWake() {
    uint64_t count = 0;
    if (m_wakeFd >= 0) [[maybe_unused]]
        auto n = ::read(m_wakeFd, &count, sizeof count);
}

std::string KeshSession::Reason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

void KeshSession::SetReason(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    m_reason = reason;
}

int KeshSession::DateCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_days.size());
}

// An index belongs to the day list of the last successful connect; LoadDayList() replaces that
// list as a whole.
int KeshSession::DateRecord(int index, KeshDateRecord* record) const {
    std::lock_guard lock(m_mutex);
    if (!record || index < 0 || index >= static_cast<int>(m_days.size())) return kErrArgument;
    *record = ToDateRecord(m_days[static_cast<size_t>(index)], index);
    return kOk;
}

int KeshSession::SetChannels(uint32_t bits) {
    if (bits == 0) return kErrArgument;
    std::lock_guard lock(m_mutex);
    // Channel 1 is bit 0, so channel 3 alone is 1 << 2 = 4.
    m_span.channels = bits;
    return kOk;
}

int KeshSession::SetFrom(int dateIndex, int seconds) {
    std::lock_guard lock(m_mutex);
    if (!IsSpanPoint(dateIndex, seconds, m_days.size())) return kErrArgument;
    // The span lies within one day, which is chosen here; SetTo() stores only the second at which
    // it ends.
    m_span.dateIndex = dateIndex;
    m_span.from = seconds;
    return kOk;
}

int KeshSession::SetTo(int dateIndex, int seconds) {
    std::lock_guard lock(m_mutex);
    if (!IsSpanPoint(dateIndex, seconds, m_days.size())) return kErrArgument;
    m_span.to = seconds;
    return kOk;
}

int KeshSession::SetTarget(const char* path) {
    // Only absolute paths: a relative one would land wherever the caller happens to run.
    if (!path || path[0] != '/' || std::string_view(path).size() >= 4096) return kErrArgument;
    std::string target = path;
    // A trailing slash names a folder, but a package needs a file name. The path begins with '/',
    // so back() has a character to read.
    if (m_kind == SessionKind::Package && target.back() == '/') return kErrArgument;
    std::lock_guard lock(m_mutex);
    m_target = std::move(target);
    return kOk;
}

int KeshSession::SetReplace(int replace) {
    if (replace != 0 && replace != 1) return kErrArgument;
    std::lock_guard lock(m_mutex);
    m_nextExisting = replace == 1 ? ExistingTarget::Replace : ExistingTarget::Keep;
    return kOk;
}

int KeshSession::Estimate() {
    // Gives an immediate answer. If the link goes away before the task runs, the task itself
    // reports the failure.
    if (m_kind == SessionKind::Setup || !m_connected) return kErrState;
    return Queue(Task::Estimate);
}

int KeshSession::Start() {
    if (m_kind == SessionKind::Setup || !m_connected) return kErrState;
    {
        std::lock_guard lock(m_mutex);
        if (m_target.empty()) {
            m_reason = "no export target was given";
            return kErrState;
        }
        // The answer holds for this start only, whatever it meets.
        m_exportExisting = m_nextExisting;
        m_nextExisting = ExistingTarget::Keep;
        // A package replaces a file of its name as a whole: only when the caller said so.
        if (m_kind == SessionKind::Package && m_exportExisting == ExistingTarget::Keep &&
            PathExists(m_target)) {
            m_reason = m_target + " exists already";
            // This is the early answer; a file that turns up during the export is dealt with when
            // the package gets its final name.
            return kErrTargetExists;
        }
    }
    // A stop asked for before this start no longer counts. Cleared before queueing, so that a
    // Stop() after this call is not wiped out here.
    m_stopRequested = false;
    return Queue(Task::Export);
}

double KeshSession::EstimatedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_estimatedBytes;
}

std::string KeshSession::CurrentName() const {
    std::lock_guard lock(m_mutex);
    return m_currentName;
}

// The flag is set before the wake-up, because WaitFrame() reads it right after being woken.
// Nothing is waited for, so a callback may call this too.
int KeshSession::Stop() {
    m_stopRequested = true;
    Wake();
    return kOk;
}

// Earlier tasks finish first; to end a running export sooner, call Stop() before this.
int KeshSession::Disconnect() {
    return Queue(Task::Disconnect);
}

int KeshSession::SetWindow(void* window) {
    if (m_kind != SessionKind::Setup || !window) return kErrArgument;
    if (!m_views) {
        SetReason("this build of the library has no set-up view");
        return kErrState;
    }
    // The view receives a function that queues a disconnect. It holds a pointer to this session,
    // so the view must be released before the session ends, as Shutdown() does.
    SetupView* view = m_views(window, [this] { Disconnect(); });
    if (!view) return kErrArgument;
    SetupView* old = nullptr;
    {
        std::lock_guard lock(m_mutex);
        old = m_view;
        m_view = view;
        // A view attached late shows the latest text at once. Under the lock no newer text can
        // slip in between.
        view->Show(m_viewText);
    }
    if (old) old->Release();
    return kOk;
}

// The text is kept even without a view, for a later SetWindow(). Show() runs with m_mutex held, so
// it should not call back into the session.
void KeshSession::ShowInView(std::string text) {
    std::lock_guard lock(m_mutex);
    m_viewText = std::move(text);
    if (m_view) m_view->Show(m_viewText);
}

// Reads the stored reason, so SetReason() has to come first.
void KeshSession::ShowFailureInView(const std::string& what) {
    ShowInView(SetupFailedText(what, Reason()));
}

// Copies the callback under the lock and calls it without, so that the callback may call into the
// session, for instance to read the reason, without a deadlock.
void KeshSession::Notify(int type, int value) {
    KeshNotifyFn fn = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        fn = m_callback;
        context = m_context;
    }
    if (fn && !m_silent) fn(context, type, value);
}

// --- worker -----------------------------------------------------------------------------

void KeshSession::WorkerLoop() {
    while (!m_shutdown) {
        std::optional<Task> task;
        {
            std::lock_guard lock(m_mutex);
            if (!m_tasks.empty()) {
                task = m_tasks.front();
                m_tasks.pop_front();
            }
        }
        if (!task) {
            IdleWait();
            continue;
        }
        // The wake-up that announced this task may still be pending and would interrupt its first
        // wait. A stop or shutdown is not lost, as both are also kept as flags.
        DrainWake();
        switch (*task) {
            case Task::Connect:
                RunConnect();
                break;
            case Task::Estimate:
                RunEstimate();
                break;
            case Task::Export:
                RunExport();
                break;
            case Task::Disconnect:
                RunDisconnect();
                break;
        }
    }
    // Done here, on the thread that uses the links, so that no other thread closes one in the
    // middle of a read.
    CloseLinks();
}

void KeshSession::IdleWait() {
    // poll() skips negative descriptors, so a link that is not open simply takes no part.
    pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {m_control.Fd(), POLLIN, 0}, {m_data.Fd(), POLLIN, 0}};
    // Without a connection no keep-alive is due, and -1 waits until something wakes the worker.
    int timeout = -1;
    if (m_connected) {
        const auto due = m_lastKeepAlive + kKeepAliveInterval;
        // Time left to the next keep-alive: 15 s after the last one this is 5000 ms. An overdue
        // one gives 0, because a negative value would make poll() wait without limit.
        timeout = static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
    }
    const int n = ::poll(fds, 3, timeout);
    if (n < 0) return;
    if (fds[0].revents & POLLIN) DrainWake();
    // Between tasks the DVR has nothing to say; reading tells whether a link went away.
    for (DvrConnection* link : {&m_control, &m_data}) {
        const pollfd& fd = link == &m_control ? fds[1] : fds[2];
        if (!link->IsOpen() || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const uint8_t* frame = nullptr;
        size_t size = 0;
        DvrConnection::Status status;
        // Reads past leftovers, such as blocks still arriving for a stopped file, until nothing
        // more is there.
        do {
            status = link->Receive(0ms, &frame, &size);
        } while (status == DvrConnection::Status::Ok);
        if (status == DvrConnection::Status::Closed || status == DvrConnection::Status::Failed) {
            LinkLost("the DVR closed the connection");
            // LinkLost() has closed both links, so the remaining poll results no longer mean
            // anything.
            return;
        }
    }
    if (m_connected) KeepAliveIfDue();
}

void KeshSession::KeepAliveIfDue() {
    if (!m_control.IsOpen() || Clock::now() - m_lastKeepAlive < kKeepAliveInterval) return;
    // Set before the send, so that an attempt that does not get through is not repeated on every
    // pass but only after the next interval.
    m_lastKeepAlive = Clock::now();
    if (m_control.Send(dvr::BuildKeepAlive(), m_timeout) == DvrConnection::Status::Closed) {
        LinkLost("the DVR closed the control connection");
    }
}

void KeshSession::CloseLinks() {
    m_control.Close();
    m_data.Close();
    m_connected = false;
}

void KeshSession::LinkLost(const std::string& reason) {
    // Read before CloseLinks() clears it, so that a lost connection is reported once, and only if
    // the session was up. A failed connect is reported by RunConnect().
    const bool wasConnected = m_connected;
    CloseLinks();
    SetReason(reason);
    if (!wasConnected) return;
    ShowFailureInView("Connection lost");
    Notify(NotifyDisconnect, -1);
}

KeshSession::Outcome KeshSession::Interrupted() const {
    // Shutdown outranks a stop, because nothing is reported any more after it.
    if (m_shutdown) return Outcome::Shutdown;
    if (m_stopRequested) return Outcome::Stopped;
    return Outcome::Ok;
}

KeshSession::Outcome KeshSession::SendFrame(DvrConnection& link, const dvr::Frame& frame) {
    switch (link.Send(frame, m_timeout)) {
        case DvrConnection::Status::Ok:
            return Outcome::Ok;
        case DvrConnection::Status::Woken:
            // A wake-up other than a shutdown does not end the send. It is drained, or it would
            // interrupt the second attempt as well; a stop stays recorded in m_stopRequested.
            DrainWake();
            if (m_shutdown) return Outcome::Shutdown;
            return link.Send(frame, m_timeout) == DvrConnection::Status::Ok ? Outcome::Ok
                                                                            : Outcome::LinkLost;
        default:
            SetReason("the connection to the DVR was lost");
            return Outcome::LinkLost;
    }
}

// Returns the first frame of one of the given types and drops others, as remains of an earlier
// transfer may still arrive. The frame is valid until the next Receive() on the link. Error means
// that the time ran out while the link is still up; LinkLost means that it is gone.
KeshSession::Outcome KeshSession::WaitFrame(DvrConnection& link,
                                            std::initializer_list<uint16_t> types,
                                            std::chrono::milliseconds timeout,
                                            const uint8_t** frame, size_t* size, const char* what) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (m_shutdown) return Outcome::Shutdown;
        // During an export the traffic runs over the data link, so the control link gets its
        // keep-alives from here.
        if (&link == &m_data) KeepAliveIfDue();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            SetReason(std::string("the DVR did not answer ") + what);
            return Outcome::Error;
        }
        // Waits one second at most per pass, so that the keep-alive check comes round even when,
        // say, 30 s are left.
        switch (link.Receive(std::min<std::chrono::milliseconds>(left, 1000ms), frame, size)) {
            case DvrConnection::Status::Ok:
                if (std::find(types.begin(), types.end(), dvr::FrameType(*frame)) != types.end()) {
                    return Outcome::Ok;
                }
                break;  // not what we wait for: dropped
            case DvrConnection::Status::Woken:
                DrainWake();
                if (m_shutdown) return Outcome::Shutdown;
                if (m_stopRequested) return Outcome::Stopped;
                // Woken because a task was queued: it waits for its turn, and this wait goes on to
                // the same deadline.
                break;
            case DvrConnection::Status::Timeout:
                break;
            case DvrConnection::Status::Closed:
            case DvrConnection::Status::Failed:
                SetReason(std::string("the DVR closed the connection while waiting for ") + what);
                return Outcome::LinkLost;
        }
    }
}

DvrConnection::Status KeshSession::ConnectLink(DvrConnection& link, const std::string& address,
                                               int port, std::string* error) {
    for (;;) {
        const DvrConnection::Status status = link.Connect(address, port, m_timeout, error);
        if (status != DvrConnection::Status::Woken || m_shutdown) return status;
        // The wake-up of a task queued meanwhile (its caller wakes the worker after the
        // task is queued, so the worker may have taken the task first): connect again.
        DrainWake();
    }
}

KeshSession::Outcome KeshSession::Login() {
    std::string address, user, password;
    int port = 0;
    {
        // Copied in one go, so that a SetLogin() during the connect cannot mix old and new values.
        std::lock_guard lock(m_mutex);
        address = m_address;
        port = m_port;
        user = m_user;
        password = m_password;
    }
    std::string error;
    if (ConnectLink(m_control, address, port, &error) != DvrConnection::Status::Ok) {
        SetReason(error);
        return m_shutdown ? Outcome::Shutdown : Outcome::Error;
    }
    if (const Outcome o = SendFrame(m_control, dvr::BuildLogin(user, password)); o != Outcome::Ok) {
        return o;
    }
    const uint8_t* frame = nullptr;
    size_t size = 0;
    const Outcome o = WaitFrame(m_control, {dvr::DVR_LOGIN_REPLY_VADA, dvr::DVR_LOGIN_REPLY_DVR},
                                m_timeout, &frame, &size, "the login (wrong user or password?)");
    if (o != Outcome::Ok) return o;
    const auto reply = dvr::ReadLoginReply(frame, size);
    if (!reply) {
        SetReason("the DVR sent a malformed login reply");
        return Outcome::Error;
    }
    m_identity = {reply->type, reply->channelCount, reply->version};
    // LoadDayList() needs this to read the day list, so the login has to come first.
    m_layout = reply->layout;
    // The interval starts with the login, so the first keep-alive is due 20 s from now.
    m_lastKeepAlive = Clock::now();
    return Outcome::Ok;
}

KeshSession::Outcome KeshSession::LoadDayList() {
    if (const Outcome o = SendFrame(m_data, dvr::BuildDayListRequest()); o != Outcome::Ok) return o;
    // Assembled in a local list that replaces m_days only when complete; after a failure the
    // earlier days are still there.
    std::vector<dvr::DayEntry> days;
    dvr::ListAssembly assembly;
    for (;;) {
        const uint8_t* frame = nullptr;
        size_t size = 0;
        const Outcome o = WaitFrame(m_data, {dvr::DVR_DAY_LIST, dvr::DVR_DAY_LIST_EX}, m_timeout,
                                    &frame, &size, "the day list request");
        if (o != Outcome::Ok) return o;
        const auto part = dvr::ReadDayListPart(frame, size, m_layout);
        if (!part) continue;  // a part of the wrong layout is dropped
        const auto added = assembly.Add(days, part->partIndex, part->lastPart, part->entries);
        if (added == dvr::ListPartResult::Complete) break;
        if (added == dvr::ListPartResult::Refused) {
            SetReason("the DVR sent a broken day list: " + assembly.Reason());
            return Outcome::Error;
        }
    }
    days = UsableDays(std::move(days), m_identity.channels, m_layout);
    std::lock_guard lock(m_mutex);
    m_days = std::move(days);
    return Outcome::Ok;
}

void KeshSession::RunConnect() {
    // A second connect is answered as a success and leaves the open links alone.
    if (m_connected) {
        Notify(NotifyConnect, 0);
        return;
    }
    m_stopRequested = false;
    Outcome o = Login();
    // A set-up session needs the control link only; the day list and the files come over the data
    // link.
    if (o == Outcome::Ok && m_kind != SessionKind::Setup) {
        std::string address;
        int port = 0;
        {
            std::lock_guard lock(m_mutex);
            address = m_address;
            // The data port lies two above the control port: 9000 leads to 9002.
            port = m_port + 2;
        }
        std::string error;
        if (ConnectLink(m_data, address, port, &error) != DvrConnection::Status::Ok) {
            SetReason(error);
            o = m_shutdown ? Outcome::Shutdown : Outcome::Error;
        } else {
            o = LoadDayList();
        }
    }
    // No view or callback is served during a shutdown; WorkerLoop() closes the links.
    if (o == Outcome::Shutdown) return;
    if (o != Outcome::Ok) {
        CloseLinks();
        ShowFailureInView("Connection failed");
        Notify(NotifyConnect, -1);
        return;
    }
    // Set before the notifications, so that a callback which asks for an estimate or an export at
    // once is not refused.
    m_connected = true;
    Notify(NotifyConnect, 0);
    if (m_kind == SessionKind::Setup) {
        ShowInView(SetupDvrText(m_identity));
        Notify(NotifySetupLoad, 0);
    } else {
        Notify(NotifyDateList, DateCount());
    }
}

void KeshSession::RunDisconnect() {
    CloseLinks();
    ShowInView(SetupEndedText());
    // Also when the links were already gone: whoever asked waits for this answer.
    Notify(NotifyDisconnect, 0);
}

KeshSession::Outcome KeshSession::RequestFileList(int modeIndex, int channel,
                                                  const dvr::DvrDate& day,
                                                  std::vector<dvr::FileEntry>* list) {
    if (const Outcome o = SendFrame(m_data, dvr::BuildFileListRequest(modeIndex, channel, day));
        o != Outcome::Ok) {
        return o;
    }
    // Cleared here, so that the caller can use one vector for many requests without mixing their
    // entries.
    list->clear();
    dvr::ListAssembly assembly;
    for (;;) {
        const uint8_t* frame = nullptr;
        size_t size = 0;
        const Outcome o = WaitFrame(m_data, {dvr::DVR_FILE_LIST}, m_timeout, &frame, &size,
                                    "a file list request");
        if (o != Outcome::Ok) return o;
        auto part = dvr::ReadFileListPart(frame, size);
        // A frame that cannot be read as a part is skipped; the wait for the next one starts with
        // a fresh timeout.
        if (!part) continue;
        MarkNonRecordings(part->entries, dvr::LoadLe16(frame + 12) > dvr::kFileListEntries);
        const auto added = assembly.Add(*list, part->partIndex, part->lastPart, part->entries);
        if (added == dvr::ListPartResult::Complete) return Outcome::Ok;
        if (added == dvr::ListPartResult::Refused) {
            SetReason("the DVR sent a broken file list: " + assembly.Reason());
            return Outcome::Error;
        }
    }
}

// Asks for the file list of each chosen channel and search mode of the day and gathers what
// overlaps the span. An empty result is still Ok; RunExport() turns it into an error, while
// RunEstimate() reports a size of 0.
KeshSession::Outcome KeshSession::CollectRecordings(const Span& span,
                                                    std::vector<Recording>* chosen,
                                                    dvr::DvrDate* day) {
    dvr::DayEntry entry;
    {
        std::lock_guard lock(m_mutex);
        // Checked again although SetFrom() did so, since a connect in between may have brought a
        // shorter day list.
        if (span.dateIndex < 0 || span.dateIndex >= static_cast<int>(m_days.size())) {
            m_reason = "no recording date was chosen";
            return Outcome::Error;
        }
        // A copy, so that the requests below run without the lock.
        entry = m_days[static_cast<size_t>(span.dateIndex)];
    }
    *day = entry.date;
    chosen->clear();
    std::vector<dvr::FileEntry> list;
    for (int channel = 1; channel <= dvr::kMaxChannels; ++channel) {
        const uint32_t bit = 1u << (channel - 1);
        if (!(span.channels & bit)) continue;
        for (int mode = 0; mode < dvr::kSearchModeCount; ++mode) {
            // The day's mask tells where recordings exist, which saves a request for each empty
            // combination.
            if (!(entry.masks[static_cast<size_t>(mode)] & bit)) continue;
            if (const Outcome o = RequestFileList(mode, channel, entry.date, &list);
                o != Outcome::Ok) {
                return o;
            }
            AddOverlapping(*chosen, channel, mode, list, span.from, span.to);
        }
    }
    // Orders by channel, then by start time. The sort is stable, so recordings with equal starts
    // stay in the order of their search modes.
    std::stable_sort(chosen->begin(), chosen->end(), [](const Recording& a, const Recording& b) {
        if (a.channel != b.channel) return a.channel < b.channel;
        return std::tie(a.start.hour, a.start.minute, a.start.second) <
               std::tie(b.start.hour, b.start.minute, b.start.second);
    });
    return Outcome::Ok;
}

// Learns the size by starting a transfer, since the DVR names it in its first answer. The transfer
// is left open: the caller goes on to request blocks or sends a transfer stop.
KeshSession::Outcome KeshSession::AskFileSize(const Recording& recording, const dvr::DvrDate& day,
                                              uint32_t* size) {
    // The DVR picks a file by its index in the list asked for last: name the list first.
    std::vector<dvr::FileEntry> list;
    if (const Outcome o = RequestFileList(recording.modeIndex, recording.channel, day, &list);
        o != Outcome::Ok) {
        return o;
    }
    if (const Outcome o =
            SendFrame(m_data, dvr::BuildTransferStart(recording.fileIndex, kBlockSize));
        o != Outcome::Ok) {
        return o;
    }
    for (;;) {
        const uint8_t* frame = nullptr;
        size_t length = 0;
        const Outcome o = WaitFrame(m_data, {dvr::DVR_FILE_INFO}, m_timeout, &frame, &length,
                                    "a transfer request");
        if (o != Outcome::Ok) return o;
        // The length is tested first, as the fields are read from the frame afterwards. Other
        // answers are skipped.
        if (length < dvr::kFileInfoSize || dvr::FrameSub(frame) != dvr::kFileInfoSub) continue;
        *size = dvr::LoadLe32(frame + 12);  // 0: the DVR has no such file
        return Outcome::Ok;
    }
}

void KeshSession::RunEstimate() {
    Span span;
    {
        std::lock_guard lock(m_mutex);
        span = m_span;
        // Reset first, so that a failed estimate leaves 0 and not the figure of an earlier one.
        m_estimatedBytes = 0;
    }
    std::vector<Recording> chosen;
    dvr::DvrDate day;
    Outcome o = CollectRecordings(span, &chosen, &day);
    if (o == Outcome::Ok) Notify(NotifyEstimateBegin, static_cast<int>(chosen.size()));
    uint64_t total = 0;
    for (size_t i = 0; o == Outcome::Ok && i < chosen.size(); ++i) {
        uint32_t size = 0;
        o = AskFileSize(chosen[i], day, &size);
        if (o != Outcome::Ok) break;
        // Ends the transfer that AskFileSize() opened, before the next file is asked for.
        o = SendFrame(m_data, dvr::BuildTransferStop());
        total += size;
        // Shifting by 20 gives whole MB: 5,000,000 bytes count as 4. Capped because the callback
        // takes an int.
        Notify(NotifyEstimateSize, static_cast<int>(std::min<uint64_t>(total >> 20, INT32_MAX)));
    }
    if (o == Outcome::Shutdown) return;
    if (o == Outcome::Ok) {
        {
            std::lock_guard lock(m_mutex);
            m_estimatedBytes = static_cast<double>(total);
        }
        Notify(NotifyEstimateEnd, 0);
        return;
    }
    Notify(NotifyEstimateEnd, -1);
    // The end of the estimate is reported before the disconnect, so the caller sees its task
    // finish first. The reason already stored is passed on.
    if (o == Outcome::LinkLost) LinkLost(Reason());
}

// One file: its size and the writer's start, the blocks one after the other, the end.
KeshSession::Outcome KeshSession::TransferFile(const Recording& recording, const dvr::DvrDate& day,
                                               ExportWriter& writer) {
    const std::string name = RecordingFileName(recording, day);
    uint32_t size = 0;
    if (const Outcome o = AskFileSize(recording, day, &size); o != Outcome::Ok) return o;
    if (size == 0) {
        SetReason("the DVR no longer has the recording " + name);
        return Outcome::Error;
    }
    std::string reason;
    if (!writer.BeginFile(name, size, &reason)) {
        SetReason(reason);
        return Outcome::Error;
    }
    {
        std::lock_guard lock(m_mutex);
        m_currentName = writer.CurrentPath();
    }
    // On a failure the unfinished file stays with the writer, and RunExport() decides between
    // Stop() and Abandon().
    if (const Outcome o = ReceiveBlocks(name, size, writer); o != Outcome::Ok) return o;
    if (const Outcome o = SendFrame(m_data, dvr::BuildTransferStop()); o != Outcome::Ok) return o;
    if (!writer.EndFile(&reason)) {
        SetReason(reason);
        return Outcome::Error;
    }
    return Outcome::Ok;
}

KeshSession::Outcome KeshSession::ReceiveBlocks(const std::string& name, uint32_t size,
                                                ExportWriter& writer) {
    BlockProgress progress{name, size, dvr::BlockCount(size, kBlockSize)};
    progress.lastProgress = Clock::now();
    // Only the first request is sent here. OnBlockFrame() asks for each following block, and
    // OnBlockSilence() repeats a request without an answer.
    if (const Outcome o = SendFrame(m_data, dvr::BuildBlockRequest(progress.next));
        o != Outcome::Ok) {
        return o;
    }
    // progress.next is the block wanted now. It moves on only after that block is written, so the
    // file grows in order and without gaps.
    while (progress.next <= progress.blocks) {
        // Catches a stop whose wake-up was already drained elsewhere, for instance during a send.
        if (const Outcome o = Interrupted(); o != Outcome::Ok) return o;
        const uint8_t* frame = nullptr;
        size_t length = 0;
        // Waits for kBlockRetry and not m_timeout, so Error means just one second of silence here
        // and leads to a repeated request.
        const Outcome o = WaitFrame(m_data, {dvr::DVR_DATA_BLOCK}, kBlockRetry, &frame, &length,
                                    "a block request");
        // Error: no block in time.
        const Outcome step = o == Outcome::Error ? OnBlockSilence(progress)
                             : o == Outcome::Ok  ? OnBlockFrame(frame, length, writer, progress)
                                                 : o;
        if (step != Outcome::Ok) return step;
    }
    return Outcome::Ok;
}

KeshSession::Outcome KeshSession::OnBlockSilence(BlockProgress& progress) {
    // Ask again, and give up when the DVR stays silent.
    if (Clock::now() - progress.lastProgress > m_timeout) {
        SetReason("the DVR stopped sending " + progress.name);
        return Outcome::Error;
    }
    return SendFrame(m_data, dvr::BuildBlockRequest(progress.next));
}

// Accepts a block only when both its number and its length are the expected ones. A dropped frame
// returns Ok, which lets ReceiveBlocks() wait for the next.
KeshSession::Outcome KeshSession::OnBlockFrame(const uint8_t* frame, size_t length,
                                               ExportWriter& writer, BlockProgress& progress) {
    // A DVR that answers quickly but never usefully: bounded by count and by time.
    if (Clock::now() - progress.lastProgress > m_timeout) {
        SetReason("the DVR sent no usable block " + std::to_string(progress.next) + " of " +
                  progress.name);
        return Outcome::Error;
    }
    const auto block = dvr::ReadDataBlock(frame, length);
    if (!block || block->blockNumber != progress.next) {
        // Not the block asked for: dropped.
        if (++progress.wrongNumbers > kWrongNumberLimit) {
            SetReason("the DVR keeps sending other blocks than block " +
                      std::to_string(progress.next) + " of " + progress.name);
            return Outcome::Error;
        }
        // No new request: the one for the wanted block is still open, and OnBlockSilence() repeats
        // it if need be.
        return Outcome::Ok;
    }
    if (block->payloadLength != dvr::BlockPayloadLength(progress.size, kBlockSize, progress.next)) {
        // The fourth bad block in a row ends the export; the first three are asked for again.
        if (++progress.badBlocks >= kBadBlockLimit) {
            SetReason(std::string("the DVR keeps sending ") +
                      (block->payloadLength == 0 ? "empty blocks" : "blocks of the wrong length") +
                      " (block " + std::to_string(progress.next) + " of " + progress.name + ")");
            return Outcome::Error;
        }
        return SendFrame(m_data, dvr::BuildBlockRequest(progress.next));
    }
    // Ask for the next block before writing this one, so the DVR works meanwhile.
    if (progress.next < progress.blocks) {
        if (const Outcome o = SendFrame(m_data, dvr::BuildBlockRequest(progress.next + 1));
            o != Outcome::Ok) {
            return o;
        }
    }
    std::string reason;
    if (!writer.Write(block->payload, block->payloadLength, &reason)) {
        SetReason(reason);
        return Outcome::Error;
    }
    // A block counts as progress only once written, so this is where the time limit starts anew.
    progress.lastProgress = Clock::now();
    ReportFileProgress(m_fileIndex, progress.next, progress.blocks);
    progress.badBlocks = 0;
    progress.wrongNumbers = 0;
    ++progress.next;
    return Outcome::Ok;
}

// Gives each file 100 units while the total fits: 3 files make 300. For 1000 files it is 65535 /
// 1000 = 65 units each, 65000 in all. The inner max avoids a division by zero.
void KeshSession::BeginProgress(size_t files) {
    constexpr int kUnitsPerFile = 100;
    constexpr int kMaxUnits = 65535;  // the caller's progress bar range is 16 bits wide
    const int count = static_cast<int>(std::min<size_t>(files, kMaxUnits));
    m_unitsPerFile = std::clamp(kMaxUnits / std::max(count, 1), 1, kUnitsPerFile);
    m_totalUnits = count * m_unitsPerFile;
    m_lastUnit = 0;
    Notify(NotifyBackupBegin, m_totalUnits);
}

// With 3 files of 100 units, block 50 of 200 in the second file (index 1) gives 100 + 25 + 1 =
// 126. The end of the last file would give 301 and is held at 300.
void KeshSession::ReportFileProgress(size_t file, uint64_t done, uint64_t whole) {
    // "Current unit, from 1": the unit being worked on, never beyond the total.
    const uint64_t base = static_cast<uint64_t>(file) * static_cast<uint64_t>(m_unitsPerFile);
    const uint64_t within = whole == 0 ? 0 : done * static_cast<uint64_t>(m_unitsPerFile) / whole;
    const int unit = static_cast<int>(
        std::min<uint64_t>(base + within + 1, static_cast<uint64_t>(m_totalUnits)));
    // Reports only a higher unit, so the value never falls back and the many blocks within one
    // unit cause no extra callbacks.
    if (unit <= m_lastUnit) return;
    m_lastUnit = unit;
    Notify(NotifyBackupProgress, unit);
}

void KeshSession::RunExport() {
    Span span;
    std::string target;
    ExistingTarget existing = ExistingTarget::Keep;
    {
        std::lock_guard lock(m_mutex);
        // Works on copies, so that the application can already set values for a later export.
        span = m_span;
        target = m_target;
        existing = m_exportExisting;
        m_currentName.clear();
    }
    std::unique_ptr<ExportWriter> writer = m_kind == SessionKind::Package
                                               ? MakePackageWriter(target, existing)
                                               : MakeAviFolderWriter(target);
    std::vector<Recording> chosen;
    dvr::DvrDate day;
    // Collected before the writer opens its target, so that an empty choice creates nothing on
    // disk.
    Outcome o = CollectRecordings(span, &chosen, &day);
    if (o == Outcome::Ok && chosen.empty()) {
        SetReason("no recordings of the chosen channels in the chosen span");
        o = Outcome::Error;
    }
    std::string reason;
    if (o == Outcome::Ok && !writer->Open(&reason)) {
        SetReason(reason);
        o = Outcome::Error;
    }
    if (o == Outcome::Ok) {
        BeginProgress(chosen.size());
        {
            std::lock_guard lock(m_mutex);
            m_currentName = writer->CurrentPath();
        }
        for (size_t i = 0; o == Outcome::Ok && i < chosen.size(); ++i) {
            // Kept in a member because OnBlockFrame() needs it to place a block in the overall
            // progress.
            m_fileIndex = i;
            // Moves to the first unit of this file, 201 for index 2 at 100 units each, unless the
            // previous file's last block has reported it already.
            ReportFileProgress(i, 0, 1);
            o = TransferFile(chosen[i], day, *writer);
        }
        if (o == Outcome::Ok && !writer->Finish(&reason)) {
            SetReason(reason);
            o = Outcome::Error;
        }
    }
    switch (o) {
        case Outcome::Ok: {
            std::lock_guard lock(m_mutex);
            m_currentName = writer->CurrentPath();
            break;
        }
        case Outcome::Stopped: {
            // Whatever the DVR still sends for the stopped file is read past later.
            SendFrame(m_data, dvr::BuildTransferStop());
            if (!writer->Stop(&reason)) {
                SetReason(reason);
                // The whole recordings could not be kept, so this is reported as a failure and no
                // longer as a stop.
                o = Outcome::Error;
            }
            std::lock_guard lock(m_mutex);
            m_currentName = writer->CurrentPath();
            break;
        }
        default:
            // Reached after errors, a lost link and a shutdown alike: the unfinished output is
            // removed.
            writer->Abandon();
            break;
    }
    // A stop that came too late for this export must not end the next task.
    m_stopRequested = false;
    if (o == Outcome::Shutdown) return;
    Notify(NotifyBackupEnd, o == Outcome::Ok ? 0 : o == Outcome::Stopped ? 1 : -1);
    // After the end of the export, so that the caller learns of its result before the disconnect.
    if (o == Outcome::LinkLost) LinkLost(Reason());
}

}  // namespace zelvo::kesh
