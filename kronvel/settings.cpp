/*
 * Moves the settings between an ini file, process-wide variables and the form's fields. Loading
 * goes from the file through the variables to the fields and restarts the schedule. Saving goes
 * from the fields to the file and writes only values that differ from the variables. SettingsFile
 * works the path out on each call, so without an installed prefix it follows the current folder.
 */
#include "settings.h"

#include <QString>

#include "sync_rules.h"
#include "zelvo/numbers.h"
#include "zelvo/paths.h"
#include "zelvo/profile.h"
#include "zelvo/text_convert.h"

namespace zelvo::kronvel {

std::string g_szServer;
int32_t g_nTimerHours = kDefaultTimerHours;
std::atomic<int32_t> g_nRangeMin{kDefaultRangeMin};
std::atomic<int32_t> g_nRangeMax{kDefaultRangeMax};

namespace {

constexpr const char* kSection = "CLIENT";

// The limit counts wide characters rather than UTF-8 bytes, so the cut cannot fall inside a
// multi-byte sequence; text within the limit is returned as it came.
std::string CutToChars(const std::string& text, size_t maxChars) {
    std::wstring wide = zelvo::Utf8ToWide(text);
    if (wide.size() <= maxChars) return text;
    wide.resize(maxChars);
    return zelvo::WideToUtf8(wide);
}

void WriteInt(const char* key, int32_t value) {
    zelvo::ProfileWriteString(SettingsFile(), kSection, key, std::to_string(value));
}

// Takes a number field; stores and writes it when it differs from `current`.
bool SaveNumber(SettingsForm& form, int id, const char* key, int32_t current, int32_t* changed) {
    const int32_t value = zelvo::ParseLeadingInt32(form.FieldText(id));
    if (value == current) return false;
    *changed = value;
    WriteInt(key, value);
    return true;
}

}  // namespace

std::filesystem::path SettingsFile() {
    // An installed copy keeps its settings with the user's, not in whatever folder it was
    // started from.
    if (!zelvo::InstalledPrefix().empty())
        return zelvo::SeededFile(zelvo::ConfigFolder(), "Kronvel.ini");
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    // The error-code overload does not throw when the current folder cannot be determined; the
    // relative path "." then stands in for it.
    if (ec) folder = ".";
    return zelvo::FindCaseBlind(folder, "Kronvel.ini");
}

void LoadSettings(SettingsForm& form) {
    const auto file = SettingsFile();
    g_szServer =
        CutToChars(zelvo::ProfileReadString(file, kSection, "SERVER", ""), kMaxServerChars);
    form.SetFieldText(IDC_ADDRESS, g_szServer);

    // The old timer is stopped before the new period is known, because a period of 0 starts none
    // and would otherwise leave the old one running.
    form.StopScheduleTimer();
    g_nTimerHours = zelvo::ProfileReadInt(file, kSection, "TIMER", kDefaultTimerHours);
    if (g_nTimerHours != 0) form.StartScheduleTimer(g_nTimerHours);
    form.SetFieldText(IDC_HOURS, std::to_string(g_nTimerHours));

    // A MIN above MAX in the file is refused as in the window: the range in force stays.
    const int32_t rangeMin = zelvo::ProfileReadInt(file, kSection, "MIN", kDefaultRangeMin);
    const int32_t rangeMax = zelvo::ProfileReadInt(file, kSection, "MAX", kDefaultRangeMax);
    // The range variables are untouched at this point, so a form that reports the range in force
    // while showing the refusal reads the old bounds.
    if (const auto why = RangeRefusal(rangeMin, rangeMax, file.filename().string())) {
        form.ShowRangeRefused(*why);
    } else {
        g_nRangeMin = rangeMin;
        g_nRangeMax = rangeMax;
    }
    form.SetFieldText(IDC_RANGE_MIN, std::to_string(g_nRangeMin.load()));
    form.SetFieldText(IDC_RANGE_MAX, std::to_string(g_nRangeMax.load()));
}

void SaveSettings(SettingsForm& form) {
    const std::string address = form.FieldText(IDC_ADDRESS);
    // Letter case alone is no change: "HOST" against a loaded "host" writes nothing.
    if (QString::fromStdString(address).compare(QString::fromStdString(g_szServer),
                                                Qt::CaseInsensitive) != 0) {
        zelvo::ProfileWriteString(SettingsFile(), kSection, "SERVER", address);
    }

    int32_t value = 0;
    // The timer is re-armed only when the hours differ, so saving other fields leaves the running
    // period undisturbed.
    if (SaveNumber(form, IDC_HOURS, "TIMER", g_nTimerHours, &value)) {
        g_nTimerHours = value;
        form.StopScheduleTimer();
        if (value != 0) form.StartScheduleTimer(value);
    }
    // Both bounds are judged together before either is stored.
    const int32_t rangeMin = zelvo::ParseLeadingInt32(form.FieldText(IDC_RANGE_MIN));
    const int32_t rangeMax = zelvo::ParseLeadingInt32(form.FieldText(IDC_RANGE_MAX));
    // The address and the hours have already been handled by now; a refused range puts only the
    // two range fields back.
    if (const auto why = RangeRefusal(rangeMin, rangeMax)) {
        form.ShowRangeRefused(*why);
        form.SetFieldText(IDC_RANGE_MIN, std::to_string(g_nRangeMin.load()));
        form.SetFieldText(IDC_RANGE_MAX, std::to_string(g_nRangeMax.load()));
        return;
    }
    if (SaveNumber(form, IDC_RANGE_MIN, "MIN", g_nRangeMin, &value)) g_nRangeMin = value;
    if (SaveNumber(form, IDC_RANGE_MAX, "MAX", g_nRangeMax, &value)) g_nRangeMax = value;
}

int ReadNtpSetting() {
    return zelvo::ProfileReadInt(SettingsFile(), kSection, "NTP", 0);
}

int ReadShowSetting() {
    return zelvo::ProfileReadInt(SettingsFile(), kSection, "SHOW", 0);
}

}  // namespace zelvo::kronvel
