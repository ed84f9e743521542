#pragma once

#include "foundation/dates/DateFormatter.h"

// Date fields' formatter: besides its own format it reads the user's short date style
// leniently and completes digit entries ("15", "1205", "15.4") in the short style's
// day and month order, taking the missing month and year from today (the Clock).
class ZYRFDateFormatter : public DateFormatter
{
public:
    ZYRFDateFormatter();
    explicit ZYRFDateFormatter(const QString &dateFormat);
    ~ZYRFDateFormatter() override;

    void setDateFormat(const QString &pattern) override;
    void setDateStyle(Style style) override;
    // Rebuilds the short formatter and the flags from the locale's short date style.
    void updateFormatInfo();

    bool recognized() const { return m_recognized; }
    bool monthFirst() const { return m_monthFirst; }
    // Null when the short style's shape was not recognized.
    const DateFormatter *shortDateFormatter() const { return m_shortDateFormatter.get(); }

    bool getObjectValue(QDateTime *date, QStringView text, TextRange *range = nullptr) const override;
    // The digit entry completed to a full short date of today's month and year.
    QString completedDateText(QStringView text) const;

private:
    bool m_recognized = false;
    bool m_monthFirst = false;
    std::unique_ptr<DateFormatter> m_shortDateFormatter;
};
