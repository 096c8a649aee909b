#pragma once
// Test helpers: a fixture that gives each test its own temporary home, runtime, state
// and data folders (removed afterwards), and waiting on a condition while the Qt event
// loop runs, instead of sleeping.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zelvo::test {

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv final {
  public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets TZ for the life of the object and makes the C library read it (the machine's
// clock and zone files are left alone).
class ScopedTimeZone final {
  public:
    explicit ScopedTimeZone(const std::string& zone) {
        m_env.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        m_env.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<ScopedEnv> m_env;
};

class SandboxedTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder of this test; HOME, XDG_* and STOLVAR_DB point inside it.
    const std::filesystem::path& Sandbox() const { return m_root; }
    // Writes `text` to Sandbox()/relative (parents created) and returns the full path.
    std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& text);

  private:
    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Runs the event loop until `done()` holds or `timeout` passes; returns done().
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The other half of WaitFor: runs the event loop for `period` and returns true when
// `happened()` stayed false all that time, as in
//   EXPECT_TRUE(NothingHappensFor(300ms, [&] { return view.Count("ended") > 0; }));
// for a message that must not be sent or a timer that must not fire. It returns false
// as soon as the thing happens, so a failing test fails at once; a passing one always
// takes the whole period. Choose the period for the slowest way it could still happen
// (a timer's interval, a peer's answer): a loaded machine only makes the check weaker,
// never makes it fail. Without a `happened`, it only lets the event loop run.
bool NothingHappensFor(
    std::chrono::milliseconds period, const std::function<bool()>& happened = [] { return false; });

// Folder of the built programs and libraries (ZELVO_BIN_DIR, else the test's own).
std::filesystem::path BinDir();

// Resident memory of this process in bytes (VmRSS), or -1 when it cannot be read.
int64_t ResidentBytes();

// A free TCP port on 127.0.0.1 (bound and released; good enough for tests), or 0 when
// the kernel gives none.
int FreeLoopbackPort();

// Reads a whole file; empty when missing.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace zelvo::test
