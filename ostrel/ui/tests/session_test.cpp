// The main window against the DVR simulator: the start with a command line, the
// transfer into AVI files, the cancel of a waiting row, and a second start handing its
// command line over.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "channel_tree_ctrl.h"
#include "draw_calendar.h"
#include "dvrsim_process.h"
#include "engine_probe.h"
#include "modal_helper.h"
#include "ostrel_app.h"
#include "ostrel_dlg.h"
#include "ostrel_ids.h"
#include "transfer_list_ctrl.h"
#include "zelvo/message_box.h"
#include "zelvo/profile.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel {

using namespace dvr;

namespace {

using namespace std::chrono_literals;
using zelvo::test::WaitFor;

// Plays whole sessions: a simulated DVR serves files, the window connects, scans, transfers and
// writes AVI files, and the results are compared with the simulator's own listing. A typical test
// starts a DVR, stores its record and port with AddServer and the options with SetOptions, and
// then calls Open, because the window begins its session from the command line. After that it
// alternates input with WaitFor, which lets the window work until a condition holds. The listing
// follows the arguments of the DVR started last. Command lines and expected file names are built
// on kDay.
constexpr char kDay[] = "2026-01-05";

// Turns the listing's form into that of the command line: 2026-01-05 without '-' is 20260105.
std::string Compact(std::string text, char drop) {
    std::erase(text, drop);
    return text;
}

class SessionWindowTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        m_appDir =
            std::make_unique<zelvo::test::ScopedEnv>("ZELVO_APP_DIR", (Sandbox() / "app").string());
        // Made here because AddServer and SetOptions write the settings file before a window
        // exists.
        std::filesystem::create_directories(Sandbox() / "app" / "config");
        zelvo::SetMessageBoxHook([this](const QString& text, const QString&, int flags) {
            m_boxes.push_back(text.toStdString());
            // An answer set by the test wins. Otherwise the low four bits of the flags decide,
            // which hold the button set apart from the icon bits: Yes/No/Cancel gets No, the rest
            // get OK.
            auto answer = m_answers.find(text.toStdString());
            if (answer != m_answers.end()) return answer->second;
            return (flags & 0xF) == zelvo::MB_YESNOCANCEL ? zelvo::IDNO : zelvo::IDOK;
        });
    }
    void TearDown() override {
        // The window goes first, while boxes are still answered and the simulators still run; the
        // sandbox goes last, after the things that use its files.
        m_dialog.reset();
        zelvo::SetMessageBoxHook({});
        m_dvrs.clear();
        m_appDir.reset();
        SandboxedTest::TearDown();
    }

    // A DVR record of the store and its control port in the settings.
    void AddServer(int id, const std::string& name, int port) {
        // A failed ASSERT leaves just this helper, so the calling test would go on and fail later
        // at the connect.
        QProcess add;
        add.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-servers").string()),
                  {"add", QString::number(id), QString::fromStdString(name), "127.0.0.1", "admin"});
        add.write("\n");  // dvrsim's password is empty
        // Ends the tool's input, so it cannot sit waiting for more than the one password line.
        add.closeWriteChannel();
        ASSERT_TRUE(add.waitForFinished(10000));
        ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
        ASSERT_TRUE(
            zelvo::ProfileWriteString(Options(), "PORT", std::to_string(id), std::to_string(port)));
    }
    // Each start replaces the arguments that ChannelOneFiles lists from, so with two DVRs the one
    // whose files are needed must be started last. The returned reference stays valid when more
    // are started, because the vector holds pointers.
    zelvo::dvrsim::testing::DvrsimProcess& StartDvr(const QStringList& arguments) {
        m_dvrArguments = arguments;
        m_dvrs.push_back(std::make_unique<zelvo::dvrsim::testing::DvrsimProcess>(arguments));
        EXPECT_TRUE(m_dvrs.back()->IsListening()) << m_dvrs.back()->ErrorText();
        return *m_dvrs.back();
    }
    // Files of channel 1 on the first day, in list order.
    std::vector<zelvo::dvrsim::testing::ListedFile> ChannelOneFiles() {
        QStringList arguments = m_dvrArguments;
        // The simulator is run once more with the same arguments plus --list, which yields the
        // days, start times and SHA-256 sums to compare with.
        arguments.prepend("--list");
        std::vector<zelvo::dvrsim::testing::ListedFile> files;
        for (const auto& file : zelvo::dvrsim::testing::ParseListing(
                 zelvo::dvrsim::testing::RunDvrsim(arguments).out)) {
            // Channels count from 1 in the listing and from 0 in the command line, where the same
            // channel is ch:0.
            if (file.date == kDay && file.channel == 1) files.push_back(file);
        }
        return files;
    }
    void SetOptions(int speed) {
        ASSERT_TRUE(
            zelvo::ProfileWriteString(Options(), "OPTION", "FT Speed", std::to_string(speed)));
        ASSERT_TRUE(zelvo::ProfileWriteString(Options(), "OPTION", "Backup Path",
                                              (Sandbox() / "backup").string()));
    }
    // The command line of record `id` for channel index 0 from the start of file
    // `first` to the start of file `last` of `files`.
    static std::string CommandLine(int id,
                                   const std::vector<zelvo::dvrsim::testing::ListedFile>& files,
                                   size_t first, size_t last) {
        // For a first file at 09:30:00 this gives sdate:20260105093000. The end is the start time
        // of the last file, and that file still belongs to the span.
        const std::string day = Compact(kDay, '-');
        return "/id:" + std::to_string(id) + "/product:DVR/sdate:" + day +
               Compact(files[first].start, ':') + "/edate:" + day +
               Compact(files[last].start, ':') + "/ch:0/evid:00";
    }
    // Zeros for both times ask for no span; a test that connects this way waits for
    // STATE_DAYS_LOADED instead of for files.
    static std::string NoSpan(int id) {
        return "/id:" + std::to_string(id) +
               "/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00";
    }
    COstrelDlg& Open(const std::string& commandLine) {
        m_dialog = std::make_unique<COstrelDlg>(commandLine);
        m_dialog->OnInitDialog();
        m_dialog->show();
        return *m_dialog;
    }
    COstrelEngine& Engine() { return m_dialog->Engine(); }
    // Returns at once if the state already holds, so it proves nothing about a step that starts
    // and ends in the same state.
    bool WaitForState(int state, std::chrono::milliseconds timeout = 15s) {
        return WaitFor([&] { return Engine().UiState() == state; }, timeout);
    }
    template <typename W>
    W* Control(int id) {
        return m_dialog->findChild<W*>(ControlName(id));
    }
    CTransferListCtrl* List() { return Control<CTransferListCtrl>(IDC_TRANSFER_LIST); }
    // Column 3 holds the state text; columns 0 and 1 hold the server and the channel.
    QString ListState(int row) { return List()->CellText(row, 3); }
    // The ticked file items of channel 1, by their texts.
    std::vector<std::string> TickedFiles() {
        std::vector<std::string> ticked;
        // A missing channel gives the same empty list as a channel without ticks, so an empty
        // result alone does not show that the tree was filled.
        const TreeItem* channel = FindChildByText(Engine().ChannelTree().Root(), "Channel 01");
        if (!channel) return ticked;
        for (const auto& file : channel->children) {
            if (CChannelTreeModel::IsTicked(file.get())) ticked.push_back(file->text);
        }
        return ticked;
    }
    // Gives for example backup/north/2026_01_05-09_30_00-01.avi. The day and channel 01 are fixed,
    // so files of other days or channels need a name built elsewhere.
    std::filesystem::path Avi(const std::string& server,
                              const zelvo::dvrsim::testing::ListedFile& file) {
        std::string day = kDay;
        std::replace(day.begin(), day.end(), '-', '_');
        std::string start = file.start;
        std::replace(start.begin(), start.end(), ':', '_');
        return Sandbox() / "backup" / server / (day + "-" + start + "-01.avi");
    }
    static std::string Sha256(const std::filesystem::path& path) {
        QFile file(QString::fromStdString(path.string()));
        // A missing or unreadable file gives an empty text, which cannot equal a SHA-256 sum and
        // so fails the comparison.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }
    // Runs a second Ostrel with `commandLine` until it ends, serving this window.
    int SecondStart(const std::string& commandLine) {
        QProcess second;
        second.start(QString::fromStdString((zelvo::test::BinDir() / "Ostrel").string()),
                     {QString::fromStdString(commandLine)});
        if (!second.waitForStarted(10000)) return -1;
        // waitForFinished would block this thread while the second program waits for this window
        // to take its command line; WaitFor lets both go on. -1 means that it did not start or did
        // not end in time.
        if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20s)) return -1;
        return second.exitCode();
    }
    std::filesystem::path Options() { return Sandbox() / "app" / "config" / "RemoteBackup.ini"; }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count(m_boxes.begin(), m_boxes.end(), text));
    }

    std::unique_ptr<zelvo::test::ScopedEnv> m_appDir;
    std::vector<std::unique_ptr<zelvo::dvrsim::testing::DvrsimProcess>> m_dvrs;
    QStringList m_dvrArguments;
    std::unique_ptr<COstrelDlg> m_dialog;
    std::vector<std::string> m_boxes;
    // Answers by the exact text of a box; an entry must be there before the box can appear.
    std::map<std::string, int> m_answers;
};

struct Usability {
    int id;
    bool enabled;
};
void ExpectUsable(QWidget* dialog, std::initializer_list<Usability> table, int state) {
    for (const Usability& u : table) {
        QWidget* widget = dialog->findChild<QWidget*>(ControlName(u.id));
        ASSERT_NE(widget, nullptr) << u.id;
        EXPECT_EQ(widget->isEnabled(), u.enabled) << "control " << u.id << " in state " << state;
    }
}

TEST_F(SessionWindowTest, StartTicksTheSpanAndTransferWritesTheFiles) {
    auto& dvr = StartDvr({"--files-per-channel", "3", "--file-size", "40000"});
    AddServer(3, "north", dvr.Port());
    SetOptions(5);
    const auto files = ChannelOneFiles();
    ASSERT_EQ(files.size(), 3u);
    Open(CommandLine(3, files, 0, 1));
    // The test has not waited since Open, so the connection has not yet moved the window out of
    // its idle state.
    ExpectUsable(m_dialog.get(),
                 {{IDC_SERVER_TREE, true},
                  {IDC_CALENDAR, false},
                  {IDC_CHANNEL_TREE, false},
                  {IDC_TRANSFER, false},
                  {IDC_STOP, false},
                  {IDC_OPTION, true},
                  {IDC_SEARCH_MODE, false}},
                 STATE_IDLE);

    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));
    auto text = [](const zelvo::dvrsim::testing::ListedFile& f) {
        std::string t = f.start;
        std::replace(t.begin(), t.end(), ':', '_');
        return t;
    };
    // Files 0 and 1 are ticked, the second because the span includes its end; file 2 starts later
    // and is not.
    EXPECT_EQ(TickedFiles(), (std::vector<std::string>{text(files[0]), text(files[1])}));
    EXPECT_TRUE(CServerTreeModel::IsConnected(m_dialog->ServerTree().FindServerItem("north")));
    ExpectUsable(m_dialog.get(),
                 {{IDC_SERVER_TREE, true},
                  {IDC_CALENDAR, true},
                  {IDC_CHANNEL_TREE, true},
                  {IDC_TRANSFER, true},
                  {IDC_STOP, false},
                  {IDC_OPTION, true},
                  {IDC_SEARCH_MODE, true}},
                 STATE_FILES_LOADED);

    QTest::mouseClick(Control<QWidget>(IDC_TRANSFER), Qt::LeftButton);
    // Checked without waiting: the click itself starts the job, locks the trees and leaves Stop as
    // the one usable control of those listed.
    EXPECT_EQ(Engine().UiState(), STATE_TRANSFERRING);
    ExpectUsable(m_dialog.get(),
                 {{IDC_SERVER_TREE, false},
                  {IDC_CALENDAR, false},
                  {IDC_CHANNEL_TREE, false},
                  {IDC_TRANSFER, false},
                  {IDC_STOP, true},
                  {IDC_OPTION, false},
                  {IDC_SEARCH_MODE, false}},
                 STATE_TRANSFERRING);
    ASSERT_EQ(List()->model()->rowCount(), 2);
    EXPECT_EQ(ListState(0), QString("Transmitting"));
    EXPECT_EQ(ListState(1), QString("Waiting"));
    EXPECT_EQ(List()->CellText(0, 0), QString("north"));
    EXPECT_EQ(List()->CellText(0, 1), QString("1"));

    // The row is watched during the wait, so the check does not depend on what the list shows once
    // the queue is empty.
    bool sawCompleted = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (ListState(0) == "Completed") sawCompleted = true;
            return Engine().UiState() == STATE_QUEUE_EMPTY;
        },
        20s));
    EXPECT_TRUE(sawCompleted);
    for (size_t i = 0; i < 2; ++i) {
        // Equal sums mean that the AVI holds the same bytes that the simulator lists for that
        // file.
        EXPECT_EQ(Sha256(Avi("north", files[i])), files[i].sha256) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(Avi("north", files[2])));
    EXPECT_TRUE(TickedFiles().empty());  // the job unticks everything at its end
    EXPECT_TRUE(m_boxes.empty());
}

// The progress line shows, at each event of the job, the texts that the window's
// dialog gives them: the file's name, its percent and the counter of KB and files.
TEST_F(SessionWindowTest, AJobShowsTheTextsOfItsEventsAsTheyCome) {
    auto& dvr = StartDvr({"--files-per-channel", "3", "--file-size", "40000"});
    AddServer(3, "north", dvr.Port());
    SetOptions(5);
    const auto files = ChannelOneFiles();
    ASSERT_EQ(files.size(), 3u);
    Open(CommandLine(3, files, 0, 1));
    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));

    auto* name = Control<QLabel>(IDC_FILE_TEXT);
    auto* percent = Control<QLabel>(IDC_PERCENT_TEXT);
    auto* counter = Control<QLabel>(IDC_COUNTER_TEXT);
    auto* bar = Control<QProgressBar>(IDC_PROGRESS);
    ASSERT_TRUE(name && percent && counter && bar);
    // These counts show that the observer ran; without them a job that sent no events would pass.
    int requested = 0;
    int progressed = 0;
    int resets = 0;
    bool ended = false;
    // The window has already handled an event when the observer sees it, so the labels can be
    // compared at once. It is set before the click so as not to miss the first event.
    m_dialog->Adapter().SetObserver([&](const EngineEvent& event) {
        char text[128];
        if (const auto* file = std::get_if<FileRequested>(&event)) {
            ++requested;
            std::snprintf(text, sizeof text, "File - %04d_%02d_%02d-%s.avi", file->day.year,
                          file->day.month, file->day.day, file->name.c_str());
            EXPECT_EQ(name->text().toStdString(), text);
        } else if (const auto* p = std::get_if<Progress>(&event)) {
            // The last block can be partial, so blocks times block size is capped at the file
            // size: a file of 40000 bytes ends at 39 KB, not above it.
            const int64_t shown = std::min<int64_t>(p->blockSize * p->position, p->fileSize);
            // A running file counts itself, so the first of two shows (1/2); a reset event shows
            // just the completed ones.
            std::snprintf(text, sizeof text, "%lld/%lld KB - (%d/%d)",
                          static_cast<long long>(shown / 1024),
                          static_cast<long long>(p->fileSize / 1024),
                          p->filesCompleted + (p->reset ? 0 : 1), p->jobFiles);
            EXPECT_EQ(counter->text().toStdString(), text);
            // The bar stops at its end; the position may pass the whole blocks by one.
            EXPECT_EQ(bar->value(), std::min(p->position, std::max<int64_t>(p->range, 1)));
            if (p->reset) {
                ++resets;
                EXPECT_EQ(percent->text(), QString());
                return;
            }
            ++progressed;
            EXPECT_EQ(bar->maximum(), std::max<int64_t>(p->range, 1));
            // Position 3 of 8 gives 37.50 %, and 9 of 8 stays at 100. A range of 0 counts as
            // complete, which also avoids the division.
            const double share = p->range > 0
                                     ? std::min(100.0, 100.0 * static_cast<double>(p->position) /
                                                           static_cast<double>(p->range))
                                     : 100.0;
            std::snprintf(text, sizeof text, "%3.2f %%", share);
            EXPECT_EQ(percent->text().toStdString(), text);
        } else if (const auto* state = std::get_if<StateChanged>(&event);
                   state && state->usable.state == STATE_QUEUE_EMPTY) {
            ended = true;
            EXPECT_EQ(name->text(), QString());
            EXPECT_EQ(percent->text(), QString());
            EXPECT_EQ(counter->text(), QString());
        }
    });
    QTest::mouseClick(Control<QWidget>(IDC_TRANSFER), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Engine().UiState() == STATE_QUEUE_EMPTY; }, 20s));
    // The observer refers to locals of this test, and the window outlives them until TearDown.
    m_dialog->Adapter().SetObserver({});
    EXPECT_EQ(requested, 2);
    EXPECT_GE(progressed, 2);  // at least one figure per file
    EXPECT_GE(resets, 1);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(m_boxes.empty());
}

// Keyboard only: pick another day on the calendar, then another search mode. The trees
// keep the picked day, and TRANSFER saves the files that they show.
TEST_F(SessionWindowTest, ModeChangeAfterAPickedDayKeepsThatDay) {
    // Every channel has Continuous on every day; Motion only some (on 7 January channels
    // 1 and 3).
    auto& dvr = StartDvr({"--files-per-channel", "2", "--file-size", "20000", "--modes", "0,1"});
    AddServer(3, "north", dvr.Port());
    SetOptions(1);
    const auto files = ChannelOneFiles();
    ASSERT_EQ(files.size(), 2u);
    Open(CommandLine(3, files, 0, 1));
    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));

    auto* calendar = Control<CDrawCalendar>(IDC_CALENDAR);
    ASSERT_NE(calendar, nullptr);
    calendar->setFocus();
    ASSERT_TRUE(WaitFor([&] { return calendar->hasFocus(); }));
    // Two steps to the right lead from 5 to 7 January; Return picks the day.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return})
        QTest::keyClick(calendar, key);
    // The calendar is locked while the picked day is scanned, and has the focus back after.
    ASSERT_TRUE(WaitFor([&] {
        // The state was STATE_FILES_LOADED before the keys too, so waiting for it could end too
        // early. The searched day together with the unlocked calendar marks the end of the new
        // scan.
        return EngineProbe::m_dateSearchDay(Engine()) == CivilDate{2026, 1, 7} &&
               calendar->isEnabled();
    }));
    EXPECT_EQ(Engine().UiState(), STATE_FILES_LOADED);
    EXPECT_TRUE(calendar->hasFocus());

    auto* modes = Control<QComboBox>(IDC_SEARCH_MODE);
    ASSERT_NE(modes, nullptr);
    modes->setFocus();
    ASSERT_TRUE(WaitFor([&] { return modes->hasFocus(); }));
    QTest::keyClick(modes, Qt::Key_Down);  // Continuous to Motion
    // The mode is taken over while the key is handled, so it can be checked without a wait.
    EXPECT_EQ(Engine().Params().SearchMode(), kModeMotion);
    EXPECT_TRUE(calendar->hasFocus());
    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));
    EXPECT_EQ(Engine().Calendar().SelectedDate(), (CivilDate{2026, 1, 7}));

    // Each channel item holds that channel's files of 7 January, nothing is ticked.
    QStringList listing = m_dvrArguments;
    listing.prepend("--list");
    std::map<int, std::vector<zelvo::dvrsim::testing::ListedFile>> seventh;
    for (const auto& file :
         zelvo::dvrsim::testing::ParseListing(zelvo::dvrsim::testing::RunDvrsim(listing).out)) {
        // Bit 1 of the mask stands for mode 1, Motion, the second of the two modes that the
        // simulator was given.
        if (file.date == "2026-01-07" && (file.modeMask & 0x02))
            seventh[file.channel].push_back(file);
    }
    ASSERT_FALSE(seventh.empty());
    const TreeItem* root = Engine().ChannelTree().Root();
    // Equal counts together with the lookups below show that a channel without Motion files on
    // that day has no item at all.
    ASSERT_EQ(root->children.size(), seventh.size());
    for (const auto& [channel, listed] : seventh) {
        char name[32];
        std::snprintf(name, sizeof name, "Channel %02d", channel);
        const TreeItem* item = FindChildByText(root, name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_EQ(item->children.size(), listed.size()) << name;
        for (size_t i = 0; i < listed.size(); ++i) {
            std::string text = listed[i].start;
            std::replace(text.begin(), text.end(), ':', '_');
            EXPECT_EQ(item->children[i]->text, text) << name;
            EXPECT_FALSE(CChannelTreeModel::IsTicked(item->children[i].get()));
        }
    }

    // Tick the last channel whole and transfer.
    const int channel = seventh.rbegin()->first;
    char channelText[32];
    std::snprintf(channelText, sizeof channelText, "Channel %02d", channel);
    TreeItem* ticked = FindChildByText(Engine().ChannelTree().Root(), channelText);
    ASSERT_NE(ticked, nullptr);
    Engine().ModelsForWidgets().channelTree->ToggleCheck(ticked);
    QTest::mouseClick(Control<QWidget>(IDC_TRANSFER), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(STATE_QUEUE_EMPTY, 20s));
    for (const auto& file : seventh[channel]) {
        char name[64];
        std::string start = file.start;
        std::replace(start.begin(), start.end(), ':', '_');
        // Built by hand, as Avi would put in the first day and channel 01.
        std::snprintf(name, sizeof name, "2026_01_07-%s-%02d.avi", start.c_str(), channel);
        EXPECT_EQ(Sha256(Sandbox() / "backup" / "north" / name), file.sha256) << name;
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SessionWindowTest, CancelOfASelectedWaitingRow) {
    auto& dvr = StartDvr({"--files-per-channel", "3", "--file-size", "400000"});
    AddServer(3, "north", dvr.Port());
    SetOptions(15);
    const auto files = ChannelOneFiles();
    ASSERT_EQ(files.size(), 3u);
    Open(CommandLine(3, files, 0, 2));
    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));
    ASSERT_EQ(TickedFiles().size(), 3u);
    Control<QWidget>(IDC_TRANSFER)->setFocus();
    QTest::mouseClick(Control<QWidget>(IDC_TRANSFER), Qt::LeftButton);
    ASSERT_EQ(List()->model()->rowCount(), 3);

    auto* list = List();
    // The row is selected first, and the menu event is then sent to a point inside that same row.
    list->selectRow(2);
    const QPoint point = list->visualRect(list->model()->index(2, 2)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point,
                                list->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(list->viewport(), &menuEvent);
    ASSERT_NE(list->PopupMenu(), nullptr);
    list->PopupMenu()->findChild<QAction*>(ControlName(ID_TRANSFER_CANCEL))->trigger();
    ASSERT_TRUE(WaitFor([&] { return ListState(2) == "Canceled"; }, 5s));
    // The total drops from 3 to 2, so the job can reach its end without the canceled file.
    EXPECT_EQ(EngineProbe::m_nJobTotal(Engine()), 2);
    EXPECT_EQ(ListState(0), QString("Transmitting"));  // the running file goes on

    ASSERT_TRUE(WaitForState(STATE_QUEUE_EMPTY, 30s));
    EXPECT_EQ(Sha256(Avi("north", files[0])), files[0].sha256);
    EXPECT_EQ(Sha256(Avi("north", files[1])), files[1].sha256);
    EXPECT_FALSE(std::filesystem::exists(Avi("north", files[2])));
}

TEST_F(SessionWindowTest, SecondStartHandsOverItsCommandLine) {
    auto& first = StartDvr({});
    auto& second = StartDvr({});
    AddServer(3, "north", first.Port());
    AddServer(4, "south", second.Port());
    zelvo::SingleInstanceLock lock;
    // The test holds the lock as a running Ostrel would, so the second program finds it taken and
    // sends its command line to this window. Created also shows that no other instance held it.
    ASSERT_EQ(lock.Acquire(kSingleInstanceName), zelvo::SingleInstanceLock::Result::Created);
    Open(NoSpan(3));
    ASSERT_TRUE(first.WaitForLogLine("data SEARCH day-list"));
    ASSERT_TRUE(WaitFor([&] { return Engine().UiState() == STATE_DAYS_LOADED; }));

    // The second program has ended with 0 by the next line, so the login that follows comes from
    // this window.
    EXPECT_EQ(SecondStart(NoSpan(4)), 0);
    ASSERT_TRUE(second.WaitForLogLine("ctrl LOGIN user=admin ok"));
    ASSERT_TRUE(second.WaitForLogLine("data SEARCH day-list"));
    // Switching to another record closes the old data connection, and just the new server stays
    // marked as connected.
    EXPECT_TRUE(first.WaitForLogLine("data closed"));
    EXPECT_EQ(Engine().Params().ServerName(), "south");
    ASSERT_TRUE(WaitFor([&] {
        return CServerTreeModel::IsConnected(m_dialog->ServerTree().FindServerItem("south"));
    }));
    EXPECT_FALSE(CServerTreeModel::IsConnected(m_dialog->ServerTree().FindServerItem("north")));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SessionWindowTest, SecondStartDuringATransferWhoseQuestionIsCancelledChangesNothing) {
    // This one must start first: the listing follows the DVR started last, which has to be the one
    // that transfers.
    auto& other = StartDvr({});
    auto& dvr = StartDvr({"--files-per-channel", "2", "--file-size", "300000"});
    AddServer(3, "north", dvr.Port());
    AddServer(4, "south", other.Port());
    SetOptions(10);
    const auto files = ChannelOneFiles();
    ASSERT_EQ(files.size(), 2u);
    zelvo::SingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire(kSingleInstanceName), zelvo::SingleInstanceLock::Result::Created);
    Open(CommandLine(3, files, 0, 1));
    ASSERT_TRUE(WaitForState(STATE_FILES_LOADED));
    QTest::mouseClick(Control<QWidget>(IDC_TRANSFER), Qt::LeftButton);
    // The position has moved on by at least two, so the second start meets a job that is really
    // under way.
    ASSERT_TRUE(WaitFor([&] { return Engine().ProgressPos() >= 2; }));

    const std::string question = "File transport is not completed. Continue this later?";
    // Without this entry the hook would answer No or OK, not Cancel.
    m_answers[question] = zelvo::IDCANCEL;
    EXPECT_EQ(SecondStart(NoSpan(4)), 0);
    EXPECT_EQ(Count(question), 1);
    EXPECT_EQ(Engine().UiState(), STATE_TRANSFERRING);
    EXPECT_EQ(Engine().Params().ServerName(), "north");
    // The cancelled question must stop the switch before a connection to the other DVR is made,
    // and the transfer must keep its one data connection.
    EXPECT_TRUE(other.LogLinesWith("connect").empty());
    EXPECT_EQ(dvr.LogLinesWith("data connect").size(), 1u);

    ASSERT_TRUE(WaitForState(STATE_QUEUE_EMPTY, 30s));
    // The whole second file shows that the question did not disturb the rest of the job.
    EXPECT_EQ(Sha256(Avi("north", files[1])), files[1].sha256);
}

TEST_F(SessionWindowTest, PortCommandOfTheServerTreeWritesTheKeyOfTheRecord) {
    AddServer(12, "east", 7000);
    // Overwrites the 7000 of AddServer, so the 7100 shown later must come from this value of key
    // 12.
    ASSERT_TRUE(zelvo::ProfileWriteString(Options(), "PORT", "12", "7100"));
    Open(NoSpan(99));  // not in the store: the window stays idle
    auto* tree = Control<CServerTreeCtrl>(IDC_SERVER_TREE);
    TreeItem* east = m_dialog->ServerTree().FindServerItem("east");
    ASSERT_NE(east, nullptr);
    const QPoint point = tree->LabelRect(east).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, point);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point,
                                tree->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(tree->viewport(), &menuEvent);
    ASSERT_NE(tree->PopupMenu(), nullptr);
    QString shown;
    QString title;
    // Queued before trigger, which returns after the dialog has closed.
    test::WhenModal(
        [&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(ControlName(IDC_PORT_EDIT));
            shown = edit->text();
            title = dialog->windowTitle();
            edit->setText("7200");
            dialog->findChild<QPushButton*>(ControlName(IDC_OK))->click();
        },
        m_dialog.get());
    tree->PopupMenu()->findChild<QAction*>(ControlName(ID_SERVER_PORT))->trigger();
    EXPECT_EQ(shown, QString("7100"));
    EXPECT_EQ(title, QString("east"));
    EXPECT_EQ(zelvo::ProfileReadString(Options(), "PORT", "12", ""), "7200");
    EXPECT_EQ(Engine().Params().Port(), 6800);  // read again at the next connect only
}

}  // namespace
}  // namespace zelvo::ostrel
