#pragma once
// Kronvel.ini in the current folder (section "CLIENT") and the process-wide values it
// feeds. LoadSettings and SaveSettings move values between the file, these values and
// the window's fields, and re-arm the schedule.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvo::kronvel {

inline constexpr int IDC_ADDRESS = 1000;
inline constexpr int IDC_HOURS = 1001;
inline constexpr int IDC_RANGE_MIN = 1002;
inline constexpr int IDC_RANGE_MAX = 1003;

inline constexpr int kDefaultTimerHours = 24;
inline constexpr int kDefaultRangeMin = 3;
inline constexpr int kDefaultRangeMax = 3600;
inline constexpr size_t kMaxServerChars = 259;

// Server address as last loaded (at most 259 characters).
extern std::string g_szServer;
// Schedule period in hours; 0 means no schedule.
extern int32_t g_nTimerHours;
// Correction range in seconds; also read by the networking thread, hence atomic.
extern std::atomic<int32_t> g_nRangeMin;
extern std::atomic<int32_t> g_nRangeMax;

// What the two operations need of the window.
class SettingsForm {
  public:
    virtual ~SettingsForm() = default;
    virtual std::string FieldText(int id) const = 0;
    virtual void SetFieldText(int id, const std::string& text) = 0;
    virtual void StartScheduleTimer(int32_t hours) = 0;
    virtual void StopScheduleTimer() = 0;
    // Tells the user why a MIN above MAX was not taken (the old range stays).
    virtual void ShowRangeRefused(const std::string& why) = 0;
};

// "Kronvel.ini" in the current folder, found without regard to letter case; for an
// installed copy $XDG_CONFIG_HOME/zelvo/Kronvel.ini (seeded from share/zelvo when shipped).
std::filesystem::path SettingsFile();

void LoadSettings(SettingsForm& form);
void SaveSettings(SettingsForm& form);

// The keys read only at window start: "NTP" and "SHOW" (default 0).
int ReadNtpSetting();
int ReadShowSetting();

}  // namespace zelvo::kronvel
