#pragma once
// Every control of our windows carries its template id, in decimal, as its objectName:
// tests and tools find a control by the id the dialog templates give it, and one
// spelling of that name keeps the windows and their tests in step. QtCore only, so
// the widget-free libraries may name what their windows show.

#include <QObject>
#include <QString>

namespace zelvo {

// objectName of control `id`.
inline QString ControlName(int id) {
    return QString::number(id);
}

// Gives `object` the objectName of control `id` and returns it.
template <typename T>
T* WithId(T* object, int id) {
    object->setObjectName(ControlName(id));
    return object;
}

// The control `id` among the children of `parent` (a dialog, a menu), or null.
template <typename T>
T* FindControl(const QObject* parent, int id) {
    return parent->findChild<T*>(ControlName(id));
}

}  // namespace zelvo
