/*
 * Keeps a reminder as an archived invoice with one more stored value, the identifier of the
 * activity it is attached to. Loading and saving run the inherited step first and then handle that
 * one key. The number getters turn an empty stored number into no number, and the display text is
 * built from the type name and the date.
 */
#include "model/accounts/InvoiceReminder.h"

#include "foundation/dates/CalendarDate.h"
#include "model/accounts/FormatText.h"
#include "model/store/StoredDictionary.h"

using namespace Qt::StringLiterals;

namespace {
const QString AttachedActivityIDKey = u"attachedActivityID"_s;
}

QString InvoiceReminder::archiveClassName() const
{
    return u"InvoiceReminder"_s;
}

bool InvoiceReminder::loadWithDictionary(const QVariantMap &dictionary, AllocationLinking linking, QString *error)
{
    // Cleared before the inherited load, so a load that fails leaves no identifier from earlier
    // contents.
    m_attachedActivityID = QString();
    if (!ArchivedInvoice::loadWithDictionary(dictionary, linking, error))
        return false;
    m_attachedActivityID = StoredDictionary(dictionary, "invoice reminder").string(AttachedActivityIDKey);
    return true;
}

QVariantMap InvoiceReminder::dictionary() const
{
    QVariantMap dictionary = ArchivedInvoice::dictionary();
    // Only a null identifier leaves the key out; an empty one that is not null is still written.
    if (!m_attachedActivityID.isNull())
        dictionary.insert(AttachedActivityIDKey, m_attachedActivityID);
    return dictionary;
}

ArchivedInvoice *InvoiceReminder::networkVersion()
{
    return refreshNetworkVersion(std::make_shared<InvoiceReminder>(), false);
}

QString InvoiceReminder::invoiceNumber() const
{
    const QString stored = ArchivedInvoice::invoiceNumber();
    return stored.isEmpty() ? QString() : stored;
}

std::optional<qint64> InvoiceReminder::number() const
{
    // Relies on invoiceNumber() giving null for an empty number, so a reminder without one never
    // reaches the inherited conversion.
    if (invoiceNumber().isNull())
        return std::nullopt;
    return ArchivedInvoice::number();
}

QString InvoiceReminder::typeName() const
{
    return tr("Reminder");
}

AccountActivity::Image InvoiceReminder::image() const
{
    return {u"Reminder_Simple.png"_s, QSize(18, 18)};
}

QString InvoiceReminder::deleteMessageTitle() const
{
    return tr("Delete Reminder");
}

QString InvoiceReminder::deleteMessage() const
{
    return tr("Are you sure you want to delete the selected reminder?  This action can not be undone.");
}

void InvoiceReminder::refreshAttributedInfo()
{
    AttributedText info(fillFormat(tr("%@\n"), {typeName()}), mainTitleAttributes());
    info.append(fillFormat(tr("Created on %@"), {CalendarDate::localizedShortFormatString(date())}), subTitleAttributes());
    setAttributedInfo(info);
}
