// libKesh.so against a DVR that lies in its lists: what is no recording is never
// offered as a date record nor exported as a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kesh_client.h"
#include "scripted_dvr.h"

namespace zelvo::kesh::test {
namespace {

namespace fs = std::filesystem;
using dvr::DayEntry;
using dvr::DvrDate;
using dvr::FileEntry;

constexpr uint32_t kFileSize = 20000;  // two blocks

DayEntry Day(int year, int month, int day, uint32_t continuousChannels) {
    return DayEntry{DvrDate{static_cast<uint8_t>(year - 1970), static_cast<uint8_t>(month),
                            static_cast<uint8_t>(day)},
                    {continuousChannels, 0, 0, 0, 0, 0}};
}

struct NonsenseCase {
    const char* name;
    uint16_t channelCount;  // as the login reply says
    std::vector<DayEntry> days;
    std::vector<FileEntry> files;       // the file list of every channel and day, one part
    uint16_t countField;                // written over the part's entry count (0: as built)
    std::vector<std::string> dates;     // the date records, "YYYY-MM-DD channel-bits"
    std::set<std::string> exported;     // an export of the first date, every channel
    std::vector<uint32_t> transferred;  // the file indexes asked for by that export
};

void PrintTo(const NonsenseCase& c, std::ostream* os) {
    *os << c.name;
}

class KeshDvrNonsenseTest : public zelvo::test::SandboxedTest,
                            public ::testing::WithParamInterface<NonsenseCase> {};

TEST_P(KeshDvrNonsenseTest, OnlyRecordingsAreOfferedAndExported) {
    const NonsenseCase& c = GetParam();
    DvrScript script;
    script.loginReply = dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_DVR, c.channelCount, 0x01000000);
    script.dayList = {
        dvr::BuildDayListPart(dvr::DayListLayout::Dvr, dvr::DVR_DAY_LIST, 0, 0, c.days)};
    script.fileList = [&c](int, int, const DvrDate& day) {
        dvr::Frame part = dvr::BuildFileListPart(0, 0, day, c.files);
        if (c.countField != 0) dvr::StoreLe16(part.data() + 12, c.countField);
        return std::vector<dvr::Frame>{part};
    };
    script.fileSize = kFileSize;
    ScriptedDvr dvr(script);
    ASSERT_NE(dvr.Port(), 0);

    KeshClient client(KeshKindAvi);
    ASSERT_EQ(kesh_set_login(client.Handle(), "127.0.0.1", dvr.Port(), "admin", "", 5), 0);
    ASSERT_EQ(kesh_backup_connect(client.Handle()), 0);
    ASSERT_EQ(client.WaitFor(NotifyConnect), 0) << client.Reason();
    ASSERT_EQ(client.WaitFor(NotifyDateList), static_cast<int>(c.dates.size()));

    std::vector<std::string> dates;
    for (int i = 0; i < kesh_backup_num_date(client.Handle()); ++i) {
        KeshDateRecord r{};
        ASSERT_EQ(kesh_backup_get_time(client.Handle(), i, &r), 0);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %x", r.field[0], r.field[1], r.field[2],
                      static_cast<unsigned>(r.field[3]));
        dates.emplace_back(text);
    }
    EXPECT_EQ(dates, c.dates);
    if (c.dates.empty()) {
        EXPECT_NE(kesh_backup_set_from(client.Handle(), 0, 0), 0);  // nothing to export
        return;
    }

    ASSERT_EQ(kesh_backup_set_cam(client.Handle(), ~0u, 0), 0);
    ASSERT_EQ(kesh_backup_set_from(client.Handle(), 0, 0), 0);
    ASSERT_EQ(kesh_backup_set_to(client.Handle(), 0, 86400), 0);
    const fs::path folder = Sandbox() / "export/";
    ASSERT_EQ(kesh_backup_set_name(client.Handle(), folder.c_str()), 0);
    ASSERT_EQ(kesh_backup_start(client.Handle()), 0);
    ASSERT_EQ(client.WaitFor(NotifyBackupEnd), 0) << client.Reason();

    std::set<std::string> exported;
    for (const auto& entry : fs::directory_iterator(folder)) {
        exported.insert(entry.path().filename().string());
        const std::string bytes = zelvo::test::ReadFile(entry.path());
        ASSERT_EQ(bytes.size(), kFileSize) << entry.path();
        for (size_t i = 0; i < bytes.size(); i += 997) {
            ASSERT_EQ(static_cast<uint8_t>(bytes[i]), ScriptedDvr::FileByte(i)) << i;
        }
    }
    EXPECT_EQ(exported, c.exported);
    EXPECT_EQ(dvr.TransferredIndexes(), c.transferred);
    for (const int channel : dvr.ListedChannels()) EXPECT_LE(channel, c.channelCount);
}

INSTANTIATE_TEST_SUITE_P(
    Kesh, KeshDvrNonsenseTest,
    ::testing::Values(
        NonsenseCase{"day_that_no_calendar_has",
                     4,
                     {Day(2015, 2, 31, 0b1), Day(2015, 2, 1, 0b1), Day(2015, 2, 29, 0b1)},
                     {{{8, 0, 0}, 300}},
                     0,
                     {"2015-02-01 1"},
                     {"CH01_20150201_080000.avi"},
                     {0}},
        NonsenseCase{"count_above_the_limit",
                     4,
                     {Day(2015, 2, 1, 0b1)},
                     {{{8, 0, 0}, 300}, {{9, 0, 0}, 300}},
                     0xFFFF,
                     {"2015-02-01 1"},
                     {"CH01_20150201_080000.avi", "CH01_20150201_090000.avi"},
                     {0, 1}},
        NonsenseCase{"no_channels", 0, {Day(2015, 2, 1, 0b1)}, {{{8, 0, 0}, 300}}, 0, {}, {}, {}},
        NonsenseCase{"channels_beyond_the_count",
                     2,
                     {Day(2015, 2, 1, 0b1111)},
                     {{{8, 0, 0}, 300}},
                     0,
                     {"2015-02-01 3"},
                     {"CH01_20150201_080000.avi", "CH02_20150201_080000.avi"},
                     {0, 0}},
        NonsenseCase{"times_that_are_no_times",
                     4,
                     {Day(2015, 2, 1, 0b1)},
                     {{{0, 99, 0}, 300}, {{25, 0, 0}, 300}, {{10, 0, 0}, 300}},
                     0,
                     {"2015-02-01 1"},
                     {"CH01_20150201_100000.avi"},
                     {2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvo::kesh::test
