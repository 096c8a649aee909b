/*
 * Turns the start command line, a stored setting and a platform show code into decisions, in
 * functions that keep no state.
 */
#include "window_rules.h"

#include "zelvo/command_pairs.h"

namespace zelvo::kronvel {

std::string ShowArgument(std::string_view commandLine) {
    std::string show;
    for (const auto& [key, value] : zelvo::SplitCommandPairs(commandLine)) {
        // A later pair overwrites an earlier one, and no pair leaves the empty string, which
        // HideAtStart treats as not "true".
        if (key == "show") show = value;
    }
    return show;
}

bool HideAtStart(const std::string& strShow, int showSetting) {
    return strShow != "true" && showSetting == 0;
}

ShowAction ShowActionFor(uintptr_t showCommand) {
    switch (showCommand) {
        case 0:
            return ShowAction::Hide;
        case 1:
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
            return ShowAction::Normal;
        case 2:
        case 6:
        case 7:
        case 11:
            return ShowAction::Minimize;
        case 3:
            return ShowAction::Maximize;
        default:
            return ShowAction::Ignore;
    }
}

}  // namespace zelvo::kronvel
