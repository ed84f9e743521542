#pragma once

#include "model/clients/ClientListEntry.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

// The fields of an archived document in the billing list's pop-up inspector: dates,
// number, amount, taxes, status and notes. Save hands the values the user may change to
// the pane; the status is offered only where the document allows it.
class BillingInspectorView : public QWidget
{
    Q_OBJECT

public:
    enum Tag { DateTag = 1, DueDateTag = 2, AmountTag = 3, NumberTag = 4, NotesTag = 5, Tax1Tag = 6, Tax2Tag = 7 };
    using Commit = std::function<void(const QVariantMap &values)>;

    BillingInspectorView(const AccountActivityPtr &document, Commit commit, Commit cancel, QWidget *parent = nullptr);

    // The field that gets the keyboard for a billing list column: "date" 1, "dueDate" 2,
    // "amount" 3, "number" 4, "tax1" 6, "tax2" 7, any other 1.
    static int editablePropertyTagForIdentifier(const QString &identifier);
    QWidget *fieldWithTag(int tag) const;

    // The values as the service takes them: dates, number, amounts as numbers, the
    // status when it may change, notes.
    QVariantMap values() const;
    void commitInvoiceEdit();

private:
    // The amount fields the user changed, with the keys they are sent under.
    QList<std::pair<QLineEdit *, QString>> changedAmounts() const;
    AccountActivityPtr m_document;
    Commit m_commit;
    Commit m_cancel;
    QDateTimeEdit *m_date = nullptr;
    QDateTimeEdit *m_dueDate = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_tax1 = nullptr;
    QLineEdit *m_tax2 = nullptr;
    QComboBox *m_status = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};
