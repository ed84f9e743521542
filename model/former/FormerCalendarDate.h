#pragma once

#include "foundation/plist/Archivable.h"

#include <QDateTime>

class KeyedUnarchiver;

// The former product's archived calendar dates ("NSCalendarDate"): a moment kept under
// "NS.time" as seconds from 2001-01-01 UTC. Its time zone and format are not read.
class FormerCalendarDate : public Archivable
{
public:
    static const QString ArchiveClassName;

    static void registerArchiveClass();

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    QDateTime dateTime() const { return m_dateTime; }
    void setDateTime(const QDateTime &dateTime) { m_dateTime = dateTime; }

    // The date under the key, archived as a plain date or a calendar date, in local
    // time; null when absent. Any other value fails the archive.
    static QDateTime decodeDate(KeyedUnarchiver &coder, const QString &key);

private:
    QDateTime m_dateTime;
};
