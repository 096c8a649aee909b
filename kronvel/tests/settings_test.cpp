// Kronvel.ini to the process-wide values and the fields, and back.

#include "settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel {
namespace {

namespace fs = std::filesystem;

// A form held in memory. The timer is reduced to the hours it was last started with, empty once
// stopped, so a test can read its state as one value.
class FakeForm final : public SettingsForm {
  public:
    std::string FieldText(int id) const override {
        // A lookup with find, because operator[] would insert the missing field and cannot be used
        // in a const method. A field never set reads as empty text.
        const auto it = fields.find(id);
        return it == fields.end() ? "" : it->second;
    }
    void SetFieldText(int id, const std::string& text) override { fields[id] = text; }
    void StartScheduleTimer(int32_t hours) override { timerHours = hours; }
    void StopScheduleTimer() override {
        timerHours.reset();
        ++stops;
    }
    void ShowRangeRefused(const std::string& why) override { refusals.push_back(why); }

    std::vector<std::string> refusals;
    std::map<int, std::string> fields;
    std::optional<int32_t> timerHours;
    // Counts every stop, also one made while no timer runs, so tests compare it with an earlier
    // reading.
    int stops = 0;
};

class SettingsTest : public zelvo::test::SandboxedTest {
  protected:
    // The sandbox has to exist before it can become the current folder, where the settings code
    // looks for its file.
    void SetUp() override {
        SandboxedTest::SetUp();
        m_oldFolder = fs::current_path();
        fs::current_path(Sandbox());
        // None of these four values is a default, so a test that sees 24 or 3 afterwards knows
        // that LoadSettings stored it.
        g_szServer = "stale";
        g_nTimerHours = -1;
        g_nRangeMin = -1;
        g_nRangeMax = -1;
    }
    // Steps out of the sandbox before the base class tears it down, so that the process is not
    // left in a folder that may go away.
    void TearDown() override {
        fs::current_path(m_oldFolder);
        SandboxedTest::TearDown();
    }
    fs::path Ini() const { return Sandbox() / "Kronvel.ini"; }

    FakeForm form;

  private:
    fs::path m_oldFolder;
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndNothingIsWritten) {
    LoadSettings(form);
    EXPECT_EQ(g_szServer, "");
    EXPECT_EQ(g_nTimerHours, 24);
    EXPECT_EQ(g_nRangeMin.load(), 3);
    EXPECT_EQ(g_nRangeMax.load(), 3600);
    // Compares the whole map, so a field filled in beyond these four fails the test too.
    EXPECT_EQ(
        form.fields,
        (std::map<int, std::string>{
            {IDC_ADDRESS, ""}, {IDC_HOURS, "24"}, {IDC_RANGE_MIN, "3"}, {IDC_RANGE_MAX, "3600"}}));
    EXPECT_EQ(form.timerHours, 24);
    // The fields still hold what was loaded. With nothing changed, saving must not even create the
    // file.
    SaveSettings(form);
    EXPECT_FALSE(fs::exists(Ini()));
    EXPECT_EQ(ReadNtpSetting(), 0);
    EXPECT_EQ(ReadShowSetting(), 0);
}

TEST_F(SettingsTest, FileValuesAreReadWithoutRegardToTheFileNamesCase) {
    const std::string longHost(300, 'h');
    // The section and the server key are in lower case here and in upper case in the other tests;
    // both spellings must be found.
    WriteFile("kronvel.INI",
              "[client]\nserver=" + longHost + "\nTIMER=5\nMIN=1\nMAX=10\nSHOW=1\nNTP=2\n");
    LoadSettings(form);
    EXPECT_EQ(g_szServer, std::string(259, 'h'));  // at most 259 characters
    EXPECT_EQ(form.fields[IDC_ADDRESS], g_szServer);
    EXPECT_EQ(form.timerHours, 5);
    EXPECT_EQ(form.fields[IDC_RANGE_MIN], "1");
    EXPECT_EQ(form.fields[IDC_RANGE_MAX], "10");
    EXPECT_EQ(ReadShowSetting(), 1);
    EXPECT_EQ(ReadNtpSetting(), 2);
}

TEST_F(SettingsTest, ServerIsRewrittenOnlyWhenMoreThanItsCaseChanged) {
    const std::string original = "[CLIENT]\nSERVER=Time.Local:12300\nTIMER=24\n";
    WriteFile("Kronvel.ini", original);
    LoadSettings(form);
    // Differs from the loaded address only in case, so the file must stay as it was, byte for
    // byte.
    form.fields[IDC_ADDRESS] = "TIME.LOCAL:12300";
    SaveSettings(form);
    EXPECT_EQ(zelvo::test::ReadFile(Ini()), original);

    form.fields[IDC_ADDRESS] = "10.0.0.5:8000";
    SaveSettings(form);
    EXPECT_NE(zelvo::test::ReadFile(Ini()).find("SERVER=10.0.0.5:8000"), std::string::npos);
    EXPECT_EQ(g_szServer, "Time.Local:12300");  // keeps the value last loaded
}

TEST_F(SettingsTest, ZeroHoursStopsTheScheduleAndWritesZero) {
    LoadSettings(form);
    ASSERT_EQ(form.timerHours, 24);
    form.fields[IDC_HOURS] = "0";
    SaveSettings(form);
    EXPECT_FALSE(form.timerHours.has_value());
    EXPECT_EQ(g_nTimerHours, 0);
    // The whole file is compared: only the changed key is written, and the defaults of the others
    // are not added.
    EXPECT_EQ(zelvo::test::ReadFile(Ini()), "[CLIENT]\nTIMER=0\n");

    // Loaded again, the schedule stays off.
    LoadSettings(form);
    EXPECT_FALSE(form.timerHours.has_value());
    EXPECT_EQ(form.fields[IDC_HOURS], "0");
}

TEST_F(SettingsTest, ChangedNumbersAreStoredAndWritten) {
    LoadSettings(form);
    const int stopsBefore = form.stops;
    form.fields[IDC_HOURS] = "12";
    form.fields[IDC_RANGE_MIN] = "5";
    form.fields[IDC_RANGE_MAX] = "600";
    SaveSettings(form);
    EXPECT_EQ(form.timerHours, 12);
    // One stop for the change of hours. As timerHours holds 12 afterwards, the stop came before
    // the start; the other order would have left it empty.
    EXPECT_EQ(form.stops, stopsBefore + 1);
    EXPECT_EQ(g_nRangeMin.load(), 5);
    EXPECT_EQ(g_nRangeMax.load(), 600);
    const std::string text = zelvo::test::ReadFile(Ini());
    for (const char* line : {"TIMER=12", "MIN=5", "MAX=600"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The address was not touched, so its key stays out of the file.
    EXPECT_EQ(text.find("SERVER"), std::string::npos);
    EXPECT_TRUE(form.refusals.empty());

    // Saving the same values again writes nothing and leaves the timer alone.
    const auto written = fs::last_write_time(Ini());
    const int stops = form.stops;
    SaveSettings(form);
    EXPECT_EQ(fs::last_write_time(Ini()), written);
    EXPECT_EQ(form.stops, stops);
}

TEST_F(SettingsTest, MinAboveMaxIsRefusedInTheWindowAndInTheFile) {
    LoadSettings(form);
    // A minimum above the default maximum, the same with the maximum left empty, and a pair that
    // is wrong by only one.
    const struct {
        const char* min;
        const char* max;
    } refused[] = {{"5000", "3600"}, {"5000", ""}, {"4", "3"}};
    for (const auto& c : refused) {
        form.refusals.clear();
        // A valid change beside the refused pair. In the first round it makes SaveSettings create
        // the file that is read below.
        form.fields[IDC_HOURS] = "12";
        form.fields[IDC_RANGE_MIN] = c.min;
        form.fields[IDC_RANGE_MAX] = c.max;
        SaveSettings(form);
        ASSERT_EQ(form.refusals.size(), 1u) << c.min << ".." << c.max;
        // The old values stay, in force, in the file and back in the fields.
        EXPECT_EQ(g_nRangeMin.load(), kDefaultRangeMin);
        EXPECT_EQ(g_nRangeMax.load(), kDefaultRangeMax);
        EXPECT_EQ(form.fields[IDC_RANGE_MIN], std::to_string(kDefaultRangeMin));
        EXPECT_EQ(form.fields[IDC_RANGE_MAX], std::to_string(kDefaultRangeMax));
        EXPECT_EQ(zelvo::test::ReadFile(Ini()).find("MIN="), std::string::npos);
    }
    EXPECT_EQ(form.timerHours, 12);  // the other fields are still taken

    // A file with MIN above MAX keeps the range in force and says why.
    WriteFile("Kronvel.ini", "[CLIENT]\nMIN=10\nMAX=20\n");
    LoadSettings(form);
    EXPECT_EQ(g_nRangeMin.load(), 10);
    form.refusals.clear();
    WriteFile("Kronvel.ini", "[CLIENT]\nMIN=30\nMAX=20\n");
    LoadSettings(form);
    ASSERT_EQ(form.refusals.size(), 1u);
    EXPECT_NE(form.refusals[0].find("Kronvel.ini"), std::string::npos);
    EXPECT_EQ(g_nRangeMin.load(), 10);
    EXPECT_EQ(g_nRangeMax.load(), 20);
    // The field shows the range in force, not the 30 from the file.
    EXPECT_EQ(form.fields[IDC_RANGE_MIN], "10");
}

}  // namespace
}  // namespace zelvo::kronvel
