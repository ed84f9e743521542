/*
 * Builds the form in which one archived document is edited and works out what the user changed in
 * it. The constructor fills the fields from the document and enables those it lets the user
 * change. On Save the changed amounts are checked first; then the map from values(), with the
 * notes and the changed fields, goes to the commit callback. The document itself is not written
 * here: it stays the reference the fields are compared with, so filling and comparing must use the
 * same texts and fallbacks.
 */
#include "panes/billing/BillingInspectorView.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "model/accounts/ArchivedInvoice.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// No amount gives an empty text. changedAmounts() compares each field with this same text, so a
// field left alone still matches what it was filled with.
QString amountFieldText(const std::optional<Decimal> &amount)
{
    return amount ? stringRepresentation(*amount) : QString();
}

} // namespace

BillingInspectorView::BillingInspectorView(const AccountActivityPtr &document, Commit commit, Commit cancel, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_commit(std::move(commit))
    , m_cancel(std::move(cancel))
{
    setObjectName(u"billingInspector"_s);
    const auto *invoice = dynamic_cast<const ArchivedInvoice *>(document.get());
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_date = new QDateTimeEdit(document->date());
    m_date->setCalendarPopup(true);
    // A document without a valid due date shows its date here. values() falls back in the same
    // way, so that borrowed date is not sent as a change.
    m_dueDate = new QDateTimeEdit(document->dueDate().isValid() ? document->dueDate() : document->date());
    m_dueDate->setCalendarPopup(true);
    m_number = new QLineEdit(document->invoiceNumber());
    m_amount = new QLineEdit(amountFieldText(document->amount()));
    m_tax1 = new QLineEdit(amountFieldText(document->taxes1()));
    m_tax2 = new QLineEdit(amountFieldText(document->taxes2()));
    m_status = new QComboBox;
    m_status->addItems({tr("Open"), tr("Paid"), tr("Canceled")});
    // The index in the list doubles as the status number that values() sends, so the order of the
    // items matters. A status outside 0 to 2 is pulled to the nearer end.
    m_status->setCurrentIndex(qBound(0, document->status(), 2));
    m_status->setEnabled(document->canEditStatus());
    m_notes = new QPlainTextEdit(document->notes());
    m_notes->setFixedHeight(60);
    // The cast gives null for an activity that is no ArchivedInvoice; both tax fields are then
    // disabled and the amount stays enabled.
    const bool taxes = invoice && invoice->canEditTaxes();
    const bool reminder = invoice && invoice->isReminder();
    m_amount->setEnabled(!reminder);
    m_tax1->setEnabled(taxes);
    m_tax2->setEnabled(taxes);
    const QList<std::pair<QString, QWidget *>> rows{{tr("Date:"), m_date},  {tr("Due:"), m_dueDate}, {tr("Number:"), m_number}, {tr("Amount:"), m_amount},
                                                    {tr("Tax 1:"), m_tax1}, {tr("Tax 2:"), m_tax2},  {tr("Status:"), m_status}, {tr("Notes:"), m_notes}};
    for (const auto &[label, field] : rows)
        form->addRow(label, field);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(u"cancelInvoiceEdit"_s);
    auto *save = new QPushButton(tr("Save"));
    save->setObjectName(u"commitInvoiceEdit"_s);
    save->setDefault(true);
    // The cancel callback has the same type as the commit one, so it is handed an empty map.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel({});
    });
    connect(save, &QPushButton::clicked, this, &BillingInspectorView::commitInvoiceEdit);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(save);
    layout->addLayout(buttons);
}

int BillingInspectorView::editablePropertyTagForIdentifier(const QString &identifier)
{
    static const QHash<QString, int> tags{{u"date"_s, DateTag},     {u"dueDate"_s, DueDateTag}, {u"amount"_s, AmountTag},
                                          {u"number"_s, NumberTag}, {u"tax1"_s, Tax1Tag},       {u"tax2"_s, Tax2Tag}};
    return tags.value(identifier, DateTag);
}

QWidget *BillingInspectorView::fieldWithTag(int tag) const
{
    switch (tag) {
    case DueDateTag:
        return m_dueDate;
    case AmountTag:
        return m_amount;
    case NumberTag:
        return m_number;
    case NotesTag:
        return m_notes;
    case Tax1Tag:
        return m_tax1;
    case Tax2Tag:
        return m_tax2;
    default:
        return m_date;
    }
}

QVariantMap BillingInspectorView::values() const
{
    // The notes always travel: a replacement without them clears them. The rest only
    // when changed, so that a value the user left alone is never refused.
    QVariantMap values{{u"notes"_s, m_notes->toPlainText()}};
    if (m_date->dateTime() != m_document->date())
        values.insert(u"date"_s, m_date->dateTime());
    if (m_dueDate->dateTime() != (m_document->dueDate().isValid() ? m_document->dueDate() : m_document->date()))
        values.insert(u"dueDate"_s, m_dueDate->dateTime());
    // Spaces around the number are cut before comparing, so a blank typed after it is not a
    // change.
    if (const QString number = m_number->text().trimmed(); number != m_document->invoiceNumber())
        values.insert(u"invoiceNumber"_s, number);
    // Documents keep their amounts as numbers, at the cent as they show; text that is no
    // amount is refused before anything is sent.
    for (const auto &[field, key] : changedAmounts()) {
        // A caller that skips the check in commitInvoiceEdit() gets a map without the amount that
        // could not be read.
        if (const std::optional<Decimal> typed = typedCurrencyAmount(field->text()))
            values.insert(key, typed->toDouble());
    }
    if (m_status->isEnabled() && m_status->currentIndex() != m_document->status())
        values.insert(u"status"_s, m_status->currentIndex());
    return values;
}

QList<std::pair<QLineEdit *, QString>> BillingInspectorView::changedAmounts() const
{
    const QList<std::tuple<QLineEdit *, QString, std::optional<Decimal>>> amounts{
        {m_amount, u"invoiceAmount"_s, m_document->amount()}, {m_tax1, u"taxes1"_s, m_document->taxes1()}, {m_tax2, u"taxes2"_s, m_document->taxes2()}};
    QList<std::pair<QLineEdit *, QString>> changed;
    for (const auto &[field, key, stored] : amounts) {
        // Texts are compared, not numbers, so the same amount typed in another form counts as
        // changed. A disabled field is left out whatever it shows.
        if (field->isEnabled() && field->text() != amountFieldText(stored))
            changed.append({field, key});
    }
    return changed;
}

void BillingInspectorView::commitInvoiceEdit()
{
    // The first changed amount that cannot be read stops the save: it is named in the alert, gets
    // the focus, and nothing is committed, not even the other fields.
    for (const auto &[field, key] : changedAmounts()) {
        if (!typedCurrencyAmount(field->text())) {
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Not an Amount"),
                                                      tr("\"%1\" is not an amount of money. Type a number such as 100.00.").arg(field->text().trimmed()));
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (m_commit)
        m_commit(values());
}
