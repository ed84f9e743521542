#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

const FixedClock &fixedClock()
{
    static const FixedClock fixed(QDateTime(QDate(2009, 3, 11), QTime(15, 0), Qt::UTC));
    return fixed;
}

// Loads the dictionary as a copy, so that nothing enters the class-wide tables.
template<class T>
void checkDocument(const QVariantMap &dictionary)
{
    T document;
    if (!document.loadWithDictionary(dictionary, AllocationLinking::Copy))
        return;
    document.refreshAttributedInfo();
    (void)document.statementInfo();
    (void)document.headerText();
    (void)document.unpaidBalance();
    const QVariantMap written = document.dictionary();
    T again;
    if (!again.loadWithDictionary(written, AllocationLinking::Copy) || again.dictionary() != written)
        __builtin_trap();
}

} // namespace

// Any property list loads as an archived document or a payment (or is refused) without
// crashing, and what it loaded as reads back to the same stored form; any bytes read as
// a keyed archive of account activities do not crash either.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("juvo.*=false"));
        Clock::setCurrent(&fixedClock());
        ArchivedInvoice::registerArchiveClasses();
        JUVPayment::registerArchiveClasses();
        return true;
    }();
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    PropertyList::Limits limits;
    limits.maxDepth = 64;
    limits.maxObjects = 100'000;
    const std::optional<QVariant> stored = PropertyList::fromData(bytes, nullptr, limits);
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        const QVariantMap dictionary = stored->toMap();
        checkDocument<ArchivedInvoice>(dictionary);
        checkDocument<ArchivedStatement>(dictionary);
        checkDocument<InvoiceReminder>(dictionary);
        const PaymentPtr payment = JUVPayment::initWithDictionary(dictionary, AllocationLinking::Copy);
        payment->refreshAttributedInfo();
        (void)payment->overdue();
        const QVariantMap written = payment->dictionary();
        if (JUVPayment::initWithDictionary(written, AllocationLinking::Copy)->dictionary() != written)
            __builtin_trap();
    }
    static const QStringList allowed = ArchivedInvoice::archiveClassNames() + JUVPayment::archiveClassNames();
    if (const ArchivablePtr object = KeyedUnarchiver::unarchivedObject(bytes, allowed)) {
        if (auto activity = std::dynamic_pointer_cast<AccountActivity>(object))
            (void)activity->statementInfo();
    }
    return 0;
}
