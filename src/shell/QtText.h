#pragma once
// The program's 8-bit texts (ANSI code page) on Qt's widgets and back.
#include <QString>

#include <string>
#include <string_view>

QString ToQString(std::string_view ansi);
std::string FromQString(const QString& text);
