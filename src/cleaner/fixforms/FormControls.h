#pragma once
// Small helpers the cleaner's and the managers' windows build their
// controls with. GUI thread only.
#include "QtText.h"

#include <QLineEdit>
#include <QWidget>

#include <string_view>

// A control with its layout name, as the translator and the tests find it.
template <class T> T* NamedControl(QWidget* parent, const char* name) {
    auto* control = new T(parent);
    control->setObjectName(name);
    return control;
}

// A read-only edit shows the start of a long path, not its end.
inline void ShowEditText(QLineEdit* edit, std::string_view text) {
    edit->setText(ToQString(text));
    edit->setCursorPosition(0);
}
