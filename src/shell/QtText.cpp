/*
 * Converts between ANSI bytes and QString by way of UTF-16, passing explicit lengths so that
 * neither direction relies on a terminating zero.
 */
#include "QtText.h"

#include "AnsiCodePage.h"

QString ToQString(std::string_view ansi) {
    const std::u16string wide = win::AnsiToUtf16(ansi);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString& text) {
    return win::Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<std::size_t>(text.size())));
}
