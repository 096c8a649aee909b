#pragma once
// The rules behind the window that need no widgets: the "show" key of the command
// line, whether the window hides at start and the platform's show commands.

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo::kronvel {

// The value of the last "show" pair of the command line (keys match with case).
std::string ShowArgument(std::string_view commandLine);

// Unless the command line said exactly "true", a "SHOW" setting of 0 hides the window.
bool HideAtStart(const std::string& strShow, int showSetting);

enum class ShowAction { Hide, Normal, Minimize, Maximize, Ignore };
// SW_HIDE 0 hides; 1, 4, 5, 8, 9, 10 show normally; 2, 6, 7, 11 minimise; 3 maximises.
ShowAction ShowActionFor(uintptr_t showCommand);

}  // namespace zelvo::kronvel
