#pragma once
// A drop-down list of a fixed width that shows its current entry elided at its start
// when it is longer than the box, and opens a list wide enough for whole entries. The
// drive list uses it, so that a long mount path neither widens the box nor pushes the
// free-space text beside it out of the window.

#include <QComboBox>

namespace zelvo::harbex {

class CElidedComboBox final : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;

    // The current entry as the closed box shows it.
    QString ShownText() const;
    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int TextRoom() const;
};

}  // namespace zelvo::harbex
