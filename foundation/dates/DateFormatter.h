#pragma once

#include "foundation/text/TextRange.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <memory>

// Date text of a locale, both ways, over ICU: a pattern ("dd.MM.yyyy") or a style of
// the locale. Dates are read as local date-times of the system time zone.
class DateFormatter
{
public:
    enum class Style { NoStyle, Short, Medium, Long, Full };

    // Takes the current locale; no format until one is set.
    DateFormatter();
    virtual ~DateFormatter();
    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;

    QLocale locale() const;
    void setLocale(const QLocale &locale);
    // The pattern in use, the style's pattern after setDateStyle.
    QString dateFormat() const;
    virtual void setDateFormat(const QString &pattern);
    Style dateStyle() const;
    virtual void setDateStyle(Style style);
    // Lenient reading also takes other separators and rolls over days and months.
    bool isLenient() const;
    void setLenient(bool lenient);

    QString stringForObjectValue(const QDateTime &date) const;
    // Without a range the whole text, white space around it aside, must be a date;
    // with one, reads at range->location and sets range->length to what it read.
    virtual bool getObjectValue(QDateTime *date, QStringView text, TextRange *range = nullptr) const;

private:
    void rebuild();

    struct Private;
    std::unique_ptr<Private> d;
};
