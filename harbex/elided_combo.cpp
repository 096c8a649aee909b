#include "elided_combo.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace zelvo::harbex {

int CElidedComboBox::TextRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(1, 0, -1, 0)
        .width();
}

QString CElidedComboBox::ShownText() const {
    // The end of a path tells most: the folder itself.
    return fontMetrics().elidedText(currentText(), Qt::ElideLeft, TextRoom());
}

void CElidedComboBox::showPopup() {
    // The list opens as wide as its longest entry; the box itself keeps its width.
    QAbstractItemView* list = view();
    const int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list->setMinimumWidth(std::max(width(), widest));
    QComboBox::showPopup();
}

void CElidedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace zelvo::harbex
