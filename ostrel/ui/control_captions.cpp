#include "control_captions.h"

#include <QLabel>
#include <QPushButton>

#include "ostrel_ids.h"
#include "zelvo/control_names.h"

namespace zelvo::ostrel {

void SetControlCaptions(QWidget* window, const std::vector<std::pair<int, std::string>>& captions) {
    for (const auto& [id, text] : captions) {
        const QString name = ControlName(id);
        const QString caption = QString::fromStdString(text);
        if (auto* label = window->findChild<QLabel*>(name))
            label->setText(caption);
        else if (auto* button = window->findChild<QPushButton*>(name))
            button->setText(caption);
    }
    // A screen reader names every control after the caption it stands by.
    zelvo::NameControlsFromCaptions(window);
}

}  // namespace zelvo::ostrel
