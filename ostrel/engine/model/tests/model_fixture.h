#pragma once
// A sandbox with a program folder, in a zone with daylight saving: what the language
// texts and the calendar are read and laid out against.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "zelvo/test/sandbox.h"

namespace zelvo::ostrel::test {

using zelvo::test::ScopedTimeZone;

class ModelTest : public zelvo::test::SandboxedTest {
  protected:
    void SetUp() override {
        SandboxedTest::SetUp();
        m_zone.emplace("Europe/Berlin");
        AppDir();
    }
    void TearDown() override {
        m_zone.reset();
        SandboxedTest::TearDown();
    }

    std::string AppDir() {
        const auto dir = Sandbox() / "app";
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }

    std::optional<ScopedTimeZone> m_zone;
};

}  // namespace zelvo::ostrel::test
