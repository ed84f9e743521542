#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/numbers/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class JobEventGroupSpec;
class ProjectSpec;
class QTextDocument;

// The text of a classic invoice, built in the window's document from a classic template
// (its dictionary holds the head as "Invoice RTF Data" and the line as "RTF Job Event
// Line", both RTF): the head, the placed fields, the client's card tags, one line per job
// event and per unbilled retainer event at the job event block, the total time and the
// totals. Tags are replaced as written (letter case counts), in their localized form.
// Dates come from the injected clock.
class ClassicInvoiceText
{
public:
    static inline const QString HeadKey = QStringLiteral("Invoice RTF Data");
    static inline const QString JobEventLineKey = QStringLiteral("RTF Job Event Line");

    // Where the job event block's lines go while none is marked: past any text.
    static constexpr qsizetype NoInsertionPoint = qsizetype(1) << 31;
    // The character format property that marks the invoice number where the text shows it,
    // so that a window can put another number in its place.
    static constexpr int InvoiceNumberProperty = 0x100000 + 71;

    ClassicInvoiceText(QTextDocument &document, const QVariantMap &templateDictionary, const std::shared_ptr<ProjectSpec> &project);

    // The whole opening: head, placed fields, the client's card (fetched through the data
    // service), the job event block, lines and totals.
    void build(const QList<std::shared_ptr<JobEventGroupSpec>> &events, const QString &clientIdentifier);

    // The number "<INVOICE NO.>" shows; without one, the "invoiceNumber" user default.
    void setInvoiceNumber(const QString &number) { m_invoiceNumber = number; }
    // Puts the number in place of the one shown wherever the text marks it; the count of
    // places.
    static int replaceShownInvoiceNumber(QTextDocument &document, const QString &number);

    void createTopOfInvoice();
    void replaceUserPlacedStrings(bool replace);
    static void replaceNameAndAddressForClient(const std::optional<ContactCard> &card, QTextDocument &document);
    void removeUnwantedStrings();
    void createMiddleOfInvoice(const QList<std::shared_ptr<JobEventGroupSpec>> &events);
    // The list with the children of each expanded group right after the group.
    static QList<std::shared_ptr<JobEventGroupSpec>> resolveChildrenForEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &events);
    // Removes the tag's first occurrence and the character after it, unless that is a
    // blank.
    static void deleteLineWithString(const QString &tag, QTextDocument &document);
    // Every occurrence of the tag, letter case counting, in the tag's character format; with
    // no value, the tag's line as `deleteLineWithString` removes it.
    static void replaceOrDelete(QTextDocument &document, const QString &tag, const QString &value);

    // The event's line of the "RTF Job Event Line" snippet inserted at the position, which
    // moves past it.
    void insertJobEventLine(const JobEventGroupSpec &event, qsizetype &position) { insertLine(event, position); }

    // Not part of the opening: the column headers, the foot, the project's notes.
    void createInvoiceColumnNames();
    void createBottomOfInvoice();
    void insertProjectNotes();

    qsizetype jobEventInsertionPoint() const { return m_jobEventInsertionPoint; }
    // The grand total written for "<TOTAL AMOUNT>".
    Decimal invoiceAmount() const { return m_invoiceAmount; }
    QDateTime dueDate() const { return m_dueDate; }
    // The job events and retainer events the invoice bills.
    QStringList billedIdentifiers() const { return m_billedIdentifiers; }

private:
    void insertLine(const JobEventGroupSpec &event, qsizetype &position);
    Decimal insertRetainerEvents();
    void replaceTotals(const Decimal &total, const Decimal &totalWithoutDiscount, const Decimal &invoicedUnpaid, const Decimal &tax1, const Decimal &tax2,
                       const Decimal &retainerShown);

    QTextDocument &m_document;
    QVariantMap m_templateDictionary;
    std::shared_ptr<ProjectSpec> m_project;
    qsizetype m_jobEventInsertionPoint = NoInsertionPoint;
    Decimal m_invoiceAmount;
    QDateTime m_dueDate;
    QStringList m_billedIdentifiers;
    QString m_invoiceNumber;
};
