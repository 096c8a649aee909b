#pragma once
// Texts from the language file put on a window's controls.

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zelvo::ostrel {

// Sets each (control id, text) pair on the label or push button of `window` that has
// that id; ids without such a control are skipped. Then names the window's controls
// for assistive technology from their captions.
void SetControlCaptions(QWidget* window, const std::vector<std::pair<int, std::string>>& captions);

}  // namespace zelvo::ostrel
