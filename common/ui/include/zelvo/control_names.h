#pragma once
// Accessible names for the controls of a window, taken from their captions: a button
// or check box is named by its own text, any other control by the label that is its
// buddy, else by the label just left of it on the same row, else by the label just
// above it. "&" marks and a trailing ":" are left out. A name given by hand stays.

class QWidget;

namespace zelvo {

// Names the controls of `window` now (call again after its texts change).
void NameControlsFromCaptions(QWidget* window);

// NameControlsFromCaptions for every window of the application each time it is shown,
// so that texts set during a window's set-up are taken.
void NameEveryWindowsControls();

}  // namespace zelvo
