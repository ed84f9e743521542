#pragma once

// Conversions between Qt and ICU; included by sources only, ICU stays private.

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace IcuText {

inline icu::Locale locale(const QLocale &locale)
{
    return icu::Locale(locale.name().toLatin1().constData());
}

// Read-only alias: no copy of the text, which must outlive the result.
inline icu::UnicodeString alias(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

inline icu::UnicodeString copy(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

inline QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace IcuText
