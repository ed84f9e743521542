#pragma once

#include "foundation/dates/Clock.h"
#include "foundation/richtext/PageSetup.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

// A data folder of its own, a clock standing at 2009-03-11 15:00 in New York and the
// US English locale, for the life of one test; empties the class-wide tables after it.
class ModelFixture
{
public:
    ModelFixture()
        : m_clock(QDateTime(QDate(2009, 3, 11), QTime(15, 0)))
        , m_scopedClock(m_clock)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root.path());
        QDir().mkpath(DataFolder::savePath());
        ArchivedInvoice::registerArchiveClasses();
        JUVPayment::registerArchiveClasses();
    }

    ~ModelFixture()
    {
        ArchivedInvoice::removeAllInvoices();
        PageSetup::resetShared();
    }

    FixedClock &clock() { return m_clock; }
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
    FixedClock m_clock;
    ScopedHook<Clock> m_scopedClock;
};
