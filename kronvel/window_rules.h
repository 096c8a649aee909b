#pragma once
// The rules behind the window that need no widgets: the "show" key of the command
// line, whether the window hides at start, the platform's show commands, and the
// conversion of the template's dialog units to pixels.

#include <QRect>
#include <cstdint>
#include <string>
#include <string_view>

class QFontMetrics;

namespace kronvel {

// The value of the last "show" pair of the command line (keys match with case).
std::string ShowArgument(std::string_view commandLine);

// Unless the command line said exactly "true", a "SHOW" setting of 0 hides the window.
bool HideAtStart(const std::string& strShow, int showSetting);

enum class ShowAction { Hide, Normal, Minimize, Maximize, Ignore };
// SW_HIDE 0 hides; 1, 4, 5, 8, 9, 10 show normally; 2, 6, 7, 11 minimise; 3 maximises.
ShowAction ShowActionFor(uintptr_t showCommand);

// Dialog units to pixels with the dialog font's base units: x by a quarter of the
// average character width, y by an eighth of the character height.
QRect DialogUnitsToPixels(const QRect& units, const QFontMetrics& metrics);

}  // namespace kronvel
