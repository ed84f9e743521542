/*
 * Fills a QTextDocument with an invoice by inserting template text and replacing bracketed tags
 * with values from the project, the client's card, the user defaults and the job events. The build
 * step runs the others in a fixed order: the head brings the tags in, the placed fields and client
 * tags are filled, the job event block is cut and its position kept, then lines and totals follow.
 * That position is a plain number, so a replacement above it would shift the block away from it.
 * Values go in held, and a final FillText::releaseHeld turns them into ordinary text.
 */
#include "documents/classic/ClassicInvoiceText.h"

#include "documents/tags/FillText.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/settings/Defaults.h"
#include "foundation/text/TagReplacement.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace {

// Looks the text up under a fixed context name, since a free function has no class to take one
// from. Without a translation the text comes back as given.
QString trClassic(const char *text)
{
    return QCoreApplication::translate("ClassicInvoiceText", text);
}

// Every occurrence of the tag's localized form, letter case counting, keeping the tag's
// character format. The value's brackets stay held until the text is built, so no later
// tag or marker is found in it.
void replaceExactly(QTextDocument &document, const QString &tag, const QString &value, int markProperty = 0)
{
    const QString form = TagReplacement::localizedForm(tag);
    QTextCursor cursor(&document);
    for (;;) {
        // Each search starts behind the value just inserted, so the loop ends even when a value
        // contains its own tag.
        cursor = document.find(form, cursor, QTextDocument::FindCaseSensitively);
        if (cursor.isNull())
            return;
        // charFormat() describes the character before the cursor, so the position one past the
        // tag's start gives the format of its first character. For a tag at 40 that is 41;
        // position 40 could describe the text in front instead.
        QTextCursor first(&document);
        first.setPosition(cursor.selectionStart() + 1);
        QTextCharFormat format = first.charFormat();
        if (markProperty)
            format.setProperty(markProperty, true);
        // Inserting over the selection removes the tag, so an empty value simply deletes it.
        cursor.insertText(FillText::heldValue(value), format);
    }
}

QString money(const Decimal &amount)
{
    // Amounts become double only here, for display; the sums themselves stay in Decimal.
    return formattedCurrencyValue(amount.toDouble());
}

// A discount rate is a percentage, never an amount.
QString percent(double rate)
{
    // The rate is already in percent and is not scaled: 7.5 reads 7.50% under an English locale.
    return QLocale().toString(rate, 'f', 2) + u'%';
}

Decimal decimalOf(double value)
{
    return makeDecimalFromNumber(QVariant(value));
}

// Decides which events get a line and enter the totals. A group that is itself no longer unbilled
// still counts while it reports uninvoiced children.
bool isBilledHere(const JobEventGroupSpec &event)
{
    return event.jobEventPaid() == JobEventGroupSpec::Unbilled || (event.jobEventType() == JobEventGroupSpec::GroupType && event.containsUninvoicedChildren());
}

// An expanded group serves as a heading, because its children follow as lines of their own and
// carry the figures. insertLine blanks its amounts and createMiddleOfInvoice keeps it out of the
// sums, so both have to use this same test.
bool isExpandedGroup(const JobEventGroupSpec &event)
{
    return event.jobEventType() == JobEventGroupSpec::GroupType && event.expanded();
}

} // namespace

ClassicInvoiceText::ClassicInvoiceText(QTextDocument &document, const QVariantMap &templateDictionary, const std::shared_ptr<ProjectSpec> &project)
    : m_document(document)
    , m_templateDictionary(templateDictionary)
    , m_project(project)
{
}

// The block's position is taken only after the placed fields and client tags are filled, since
// those change the length of the text above it. Held values are released last, when no tag search
// is left that could take part of a value for a tag.
void ClassicInvoiceText::build(const QList<std::shared_ptr<JobEventGroupSpec>> &events, const QString &clientIdentifier)
{
    createTopOfInvoice();
    replaceUserPlacedStrings(true);
    replaceNameAndAddressForClient(clientIdentifier.isEmpty() ? std::nullopt : ClientSpec::addressBookRecordForClientWithId(clientIdentifier), m_document);
    removeUnwantedStrings();
    createMiddleOfInvoice(events);
    FillText::releaseHeld(m_document);
}

// The new number takes the format of the run's first character, mark included, so it can be
// replaced again later. An empty number leaves no marked character behind, and a later call finds
// nothing at that place.
int ClassicInvoiceText::replaceShownInvoiceNumber(QTextDocument &document, const QString &number)
{
    // The marked runs first, then each replaced from the last, so positions stay valid.
    QList<std::pair<int, int>> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().boolProperty(InvoiceNumberProperty))
                continue;
            // Qt splits text into fragments wherever the format changes, so one number can span
            // several. Touching ones are joined: a fragment at 40 of length 3 and one at 43 of
            // length 2 become a single run at 40 of length 5.
            if (!runs.isEmpty() && runs.last().first + runs.last().second == fragment.position())
                runs.last().second += fragment.length();
            else
                runs.append({fragment.position(), fragment.length()});
        }
    }
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        QTextCursor cursor(&document);
        cursor.setPosition(run->first);
        cursor.setPosition(run->first + run->second, QTextCursor::KeepAnchor);
        QTextCursor first(&document);
        first.setPosition(run->first + 1);
        cursor.insertText(number, first.charFormat());
    }
    return int(runs.size());
}

// Uses the template's head if there is one and otherwise writes the user's own contact card. A
// head that cannot be read leaves the document as it is and does not bring the card in.
void ClassicInvoiceText::createTopOfInvoice()
{
    QTextCursor start(&m_document);
    const QByteArray head = m_templateDictionary.value(HeadKey).toByteArray();
    if (!head.isEmpty()) {
        QTextDocument headDocument;
        if (RtfReader().read(head, &headDocument))
            start.insertFragment(QTextDocumentFragment(&headDocument));
        return;
    }
    const std::optional<ContactCard> me = AddressBook::sharedAddressBook().me();
    if (!me)
        return;
    QString address = me->firstName + u' ' + me->lastName + u'\n' + me->organization + u'\n';
    // Empty parts are left out together with their separators. A full address ends as a street
    // line, then city, comma, state and zip on one line, then the country.
    if (const std::optional<ContactCard::Address> primary = me->primaryAddress()) {
        if (!primary->street.isEmpty())
            address += primary->street + u'\n';
        if (!primary->city.isEmpty())
            address += primary->city + u", "_s;
        if (!primary->state.isEmpty())
            address += primary->state + u' ';
        if (!primary->zip.isEmpty())
            address += primary->zip + u'\n';
        address += primary->country;
    }
    // Line feeds become paragraph breaks on insertion. The text is held because the tag
    // replacements that follow search the whole document, this address included.
    start.insertText(FillText::heldValue(address));
}

// Passing false does nothing at all, so m_dueDate stays unset as well.
void ClassicInvoiceText::replaceUserPlacedStrings(bool replace)
{
    if (!replace)
        return;
    const Defaults &defaults = Defaults::standard();
    const QDateTime today = Clock::current().now();
    const QString daysKey = u"daysUntilInvoiceIsDue"_s;
    // Testing for a stored value first lets a stored 0 mean due today; only a missing setting
    // gives 14 days.
    m_dueDate = today.addDays(defaults.objectForKey(daysKey).isValid() ? defaults.integerForKey(daysKey) : 14);
    if (m_project) {
        replaceExactly(m_document, u"<PROJECT NO.>"_s, m_project->projectNumber());
        if (!m_project->projectName().isEmpty())
            replaceExactly(m_document, u"<PROJECT NAME>"_s, m_project->projectName());
    }
    // A number set through setInvoiceNumber wins over the stored default. Either one is marked
    // with InvoiceNumberProperty, which is how replaceShownInvoiceNumber finds it afterwards.
    if (!m_invoiceNumber.isEmpty())
        replaceExactly(m_document, u"<INVOICE NO.>"_s, m_invoiceNumber, InvoiceNumberProperty);
    else if (defaults.objectForKey(u"invoiceNumber"_s).isValid())
        replaceExactly(m_document, u"<INVOICE NO.>"_s, defaults.stringForKey(u"invoiceNumber"_s), InvoiceNumberProperty);
    // Despite their names, the project date tags show the current date of the injected clock.
    replaceExactly(m_document, u"<PROJECT DATE>"_s, CalendarDate::localizedMediumFormatString(today));
    replaceExactly(m_document, u"<PROJECT SHORT DATE>"_s, CalendarDate::localizedShortFormatString(today));
    replaceExactly(m_document, u"<INVOICE DUE DATE>"_s, CalendarDate::localizedMediumFormatString(m_dueDate));
    replaceExactly(m_document, u"<INVOICE SHORT DUE DATE>"_s, CalendarDate::localizedShortFormatString(m_dueDate));
    replaceOrDelete(m_document, u"<PROJECT NOTES>"_s, m_project ? m_project->projectNotes() : QString());
    const Decimal previous = m_project ? m_project->previousInvoiceAmount() : Decimal::fromInt(0);
    // A previous amount of zero removes the tag instead of printing a zero amount, whereas the
    // retainer balance below is printed even at zero and removed only when there is no project.
    replaceOrDelete(m_document, u"<PREVIOUS AMOUNT>"_s, previous.isZero() ? QString() : money(previous));
    replaceOrDelete(m_document, u"<RETAINER BALANCE>"_s, m_project ? money(decimalOf(m_project->retainerBalance())) : QString());
}

// Without a card an empty one stands in, so each client tag is removed through replaceOrDelete.
// The inserted values are still held on return; build releases them, and a caller using this on
// its own document has to do the same.
void ClassicInvoiceText::replaceNameAndAddressForClient(const std::optional<ContactCard> &card, QTextDocument &document)
{
    const ContactCard empty;
    const ContactCard &person = card ? *card : empty;
    const std::optional<ContactCard::Address> address = person.primaryAddress();
    // Trimming turns the lone blank between two empty names into an empty string, which removes
    // the tag, and drops the stray blank when only one name is set.
    const QString name = QString(person.firstName + u' ' + person.lastName).trimmed();
    replaceOrDelete(document, u"<CLIENT NAME>"_s, name);
    replaceOrDelete(document, u"<CLIENT COMPANY>"_s, person.organization);
    replaceOrDelete(document, u"<CLIENT ADDRESS>"_s, address ? address->street : QString());
    replaceOrDelete(document, u"<CLIENT CITY>"_s, address ? address->city : QString());
    replaceOrDelete(document, u"<CLIENT STATE>"_s, address ? address->state : QString());
    replaceOrDelete(document, u"<CLIENT ZIP>"_s, address ? address->zip : QString());
    replaceOrDelete(document, u"<CLIENT COUNTRY>"_s, address ? address->country : QString());
    replaceOrDelete(document, u"<CLIENT EMAIL>"_s, person.emails.isEmpty() ? QString() : person.emails.first().value);
    replaceOrDelete(document, u"<CLIENT PHONE>"_s, person.primaryPhone());
}

// Cuts the sample job event block out of the text and remembers where it stood. The lines
// themselves come from the template's separate line snippet, so nothing of the block needs to be
// kept.
void ClassicInvoiceText::removeUnwantedStrings()
{
    const QString begin = TagReplacement::localizedForm(u"<$BEGIN JOB EVENT LINE>"_s);
    const QString end = TagReplacement::localizedForm(u"<$END JOB EVENT LINE>"_s);
    const QTextCursor found = m_document.find(begin, 0, QTextDocument::FindCaseSensitively);
    // With the begin marker at 120 the insertion point is 121. Once both markers are gone, 120
    // holds the character that followed the end marker; if that is a paragraph break, the lines
    // start in the paragraph after it.
    m_jobEventInsertionPoint = found.isNull() ? NoInsertionPoint : found.selectionStart() + 1;
    // NoInsertionPoint is 2147483648 and fails this test, so the code inside can rely on a real
    // match.
    if (m_jobEventInsertionPoint < 100'000) {
        const QTextCursor last = m_document.find(end, found.selectionStart(), QTextDocument::FindCaseSensitively);
        if (!last.isNull()) {
            QTextCursor cut(&m_document);
            cut.setPosition(found.selectionStart());
            // The selection stops in front of the end marker, which the loop below removes.
            // Without an end marker nothing is cut, and only the markers and column tags
            // disappear.
            cut.setPosition(last.selectionStart(), QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
    }
    for (const char *tag : {"<$BEGIN JOB EVENT LINE>", "<$END JOB EVENT LINE>", "<DATE>", "<NAME>", "<SSTIME>", "<TIME>", "<RATE>", "<FEE>", "<NOTES>"})
        replaceExactly(m_document, QString::fromLatin1(tag), QString());
}

// Builds the line in a document of its own, so the tag replacements touch this event's copy of the
// snippet only. If the snippet cannot be read, nothing is inserted and position stays where it
// was.
void ClassicInvoiceText::insertLine(const JobEventGroupSpec &event, qsizetype &position)
{
    QTextDocument line;
    if (!RtfReader().read(m_templateDictionary.value(JobEventLineKey).toByteArray(), &line))
        return;
    if (isExpandedGroup(event)) {
        for (const char *tag : {"<DATE>", "<TIME>", "<RATE>", "<FEE>", "<SSTIME>"})
            replaceExactly(line, QString::fromLatin1(tag), QString());
    } else {
        const QString date = CalendarDate::localizedShortFormatString(event.jobEventStartDate());
        if (!date.isEmpty())
            replaceExactly(line, u"<DATE>"_s, date);
        const QDateTime start = event.jobEventStartDate();
        const QDateTime end = event.jobEventEndDate();
        // Only timed events with both ends valid show a span, on a 24-hour clock with padded
        // minutes: 9:05 to 17:30 gives (9:05-17:30). Otherwise the tag is emptied.
        replaceExactly(line, u"<SSTIME>"_s,
                       event.jobEventType() == JobEventGroupSpec::TimedType && start.isValid() && end.isValid()
                           ? QString::asprintf("(%d:%.2d-%d:%.2d)", start.time().hour(), start.time().minute(), end.time().hour(), end.time().minute())
                           : QString());
        replaceExactly(line, u"<TIME>"_s, event.jobEventTime());
        replaceExactly(line, u"<RATE>"_s, event.jobEventRateString());
        replaceExactly(line, u"<FEE>"_s, event.jobEventEarningsWithoutDiscountAppliedString());
    }
    // Name and notes are free text and may contain brackets; being held, a name that spells out
    // the notes tag is not filled by the next replacement.
    replaceExactly(line, u"<NAME>"_s, event.jobEventName());
    replaceExactly(line, u"<NOTES>"_s, event.jobEventNotes());
    QTextCursor endOfLine(&line);
    endOfLine.movePosition(QTextCursor::End);
    // The extra block ends the line with a paragraph break, so the next line starts on its own.
    endOfLine.insertBlock();
    // characterCount() includes the document's final separator, which is not part of the inserted
    // text. A line of 11 characters plus the new block counts 13 and moves the position by 12.
    const qsizetype length = line.characterCount() - 1;
    QTextCursor cursor(&m_document);
    // The last place a cursor can stand is characterCount() - 1. The cap also keeps a value as
    // large as NoInsertionPoint from being narrowed to int.
    cursor.setPosition(int(std::min<qsizetype>(position, m_document.characterCount() - 1)));
    cursor.insertFragment(QTextDocumentFragment(&line));
    position += length;
}

// Goes one level deep: a group among the children is listed, but its own children are not.
QList<std::shared_ptr<JobEventGroupSpec>> ClassicInvoiceText::resolveChildrenForEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &events)
{
    QList<std::shared_ptr<JobEventGroupSpec>> resolved;
    for (const std::shared_ptr<JobEventGroupSpec> &event : events) {
        resolved.append(event);
        if (isExpandedGroup(*event))
            resolved.append(event->children());
    }
    return resolved;
}

// Goes through the resolved events once, writing lines and adding up money, tax and time, and then
// fills the total tags. The insertions come before those replacements, because a total tag above
// the block would change length and make m_jobEventInsertionPoint wrong.
void ClassicInvoiceText::createMiddleOfInvoice(const QList<std::shared_ptr<JobEventGroupSpec>> &events)
{
    // Without a usable insertion point no job event lines are written, but the events still count
    // towards totals and billed identifiers.
    const bool writeLines = m_jobEventInsertionPoint <= 50'000;
    qsizetype position = std::min<qsizetype>(m_document.characterCount() - 1, m_jobEventInsertionPoint);
    const QList<std::shared_ptr<JobEventGroupSpec>> resolved = resolveChildrenForEvents(events);
    // The list grows only if some expanded group actually had children.
    const bool expandedAny = resolved.size() != events.size();
    Decimal total = Decimal::fromInt(0);
    Decimal totalWithoutDiscount = Decimal::fromInt(0);
    Decimal invoicedUnpaid = Decimal::fromInt(0);
    Decimal tax1 = Decimal::fromInt(0);
    Decimal tax2 = Decimal::fromInt(0);
    Decimal ownSecondTaxes = Decimal::fromInt(0);
    qint64 hours = 0;
    qint64 minutes = 0;
    const Decimal hundred = Decimal::fromInt(100);
    for (const std::shared_ptr<JobEventGroupSpec> &event : resolved) {
        // The billing test comes first, so an invoiced group with uninvoiced children is billed
        // here and does not also enter the open amount.
        if (isBilledHere(*event)) {
            if (writeLines)
                insertLine(*event, position);
            // Counting an expanded group as well as its children would double their earnings. A
            // collapsed group counts as a whole and is recorded under its own identifier, not
            // those of its children.
            if (!isExpandedGroup(*event)) {
                const Decimal earnings = decimalOf(event->jobEventEarnings());
                total += earnings;
                totalWithoutDiscount += decimalOf(event->jobEventEarningsWithoutDiscountApplied());
                // Each taxable event adds its own taxes at its own rates.
                if (event->taxable() == 1) {
                    // Rates are percentages: earnings of 200 at 7.5 add 15. The shares stay
                    // unrounded until the end, so three of 0.333 give 1.00 and not 0.99.
                    tax1 += earnings * makeDecimalFromNumber(QVariant(event->tax1())) / hundred;
                    tax2 += earnings * makeDecimalFromNumber(QVariant(event->tax2())) / hundred;
                }
                // Added up for each counted event, whatever its taxable flag, and used only if
                // compound taxes are switched on below.
                ownSecondTaxes += decimalOf(event->earningsFromTaxes2());
                m_billedIdentifiers.append(event->uniqueIdentifier());
            }
            // Only timed events and collapsed groups bring time; the children of an expanded group
            // bring their own.
            if (event->jobEventType() == JobEventGroupSpec::TimedType || (event->jobEventType() == JobEventGroupSpec::GroupType && !event->expanded())) {
                hours += event->hours();
                minutes += event->minutes();
            }
        } else if (event->jobEventPaid() == JobEventGroupSpec::Invoiced && !(expandedAny && event->expandable())) {
            invoicedUnpaid += decimalOf(event->jobEventEarningsPlusTax());
        }
    }
    // Has to run while the insertion point is still valid, thus before the total tags are
    // replaced.
    const Decimal retainerShown = insertRetainerEvents();

    // Whole hours are carried out of the minutes: 2 hours and 135 minutes show as 4:15.
    hours += minutes / 60;
    minutes %= 60;
    replaceExactly(m_document, u"<TOTAL TIME>"_s, QString::asprintf("%lld:%.2lld", hours, minutes));

    // With compound taxes the second tax is the sum the events worked out themselves, not the
    // plain rate on earnings.
    if (Defaults::standard().integerForKey(u"compoundTaxes"_s) == 1)
        tax2 = ownSecondTaxes;
    // Banker's rounding sends a half to the even digit, so 0.125 becomes 0.12 and 0.135 becomes
    // 0.14.
    replaceTotals(total, totalWithoutDiscount, invoicedUnpaid, tax1.rounded(2, Decimal::RoundingMode::Bankers), tax2.rounded(2, Decimal::RoundingMode::Bankers),
                  retainerShown);
}

// Starts again at the block's insertion point, so retainer lines end up above the job event lines
// already written there. The returned sum covers just the events that got this far.
Decimal ClassicInvoiceText::insertRetainerEvents()
{
    Decimal shown = Decimal::fromInt(0);
    if (!m_project)
        return shown;
    // The project copy lists its unbilled retainers; nothing is asked of the data service.
    qsizetype position = std::min<qsizetype>(m_document.characterCount() - 1, m_jobEventInsertionPoint);
    for (const std::shared_ptr<JobEventGroupSpec> &event : m_project->retainerEventsForInvoice()) {
        // A retainer event with no place for its line is neither added nor recorded as billed.
        if (event->jobEventPaid() != JobEventGroupSpec::Unbilled || m_jobEventInsertionPoint > 50'000)
            continue;
        shown += decimalOf(event->jobEventEarnings());
        insertLine(*event, position);
        m_billedIdentifiers.append(event->uniqueIdentifier());
    }
    return shown;
}

// Writes the amounts and settles the grand total, which depends on what the template shows: an
// unpaid balance counts only if its tag is present.
void ClassicInvoiceText::replaceTotals(const Decimal &total, const Decimal &totalWithoutDiscount, const Decimal &invoicedUnpaid, const Decimal &tax1,
                                       const Decimal &tax2, const Decimal &retainerShown)
{
    const Decimal zero = Decimal::fromInt(0);
    const Decimal retainerBalance = m_project ? decimalOf(m_project->retainerBalance()) : zero;
    replaceExactly(m_document, u"<SUBTOTAL AMOUNT>"_s, money(totalWithoutDiscount));
    Decimal unpaid = zero;
    // Retainer totals join the open amount only when some invoiced event is still unpaid.
    if (!invoicedUnpaid.isZero() && m_project)
        unpaid = invoicedUnpaid + decimalOf(m_project->unInvoicedRetainerTotal()) + decimalOf(m_project->invoicedRetainerTotal());
    const QString unpaidTag = TagReplacement::localizedForm(u"<UNPAID BALANCE>"_s);
    // Dropping the amount here keeps the grand total from including a sum the reader cannot see on
    // the invoice.
    if (m_document.find(unpaidTag, 0, QTextDocument::FindCaseSensitively).isNull())
        unpaid = zero;
    else
        replaceExactly(m_document, u"<UNPAID BALANCE>"_s, money(unpaid));
    replaceExactly(m_document, u"<TAX 1 AMOUNT>"_s, money(tax1));
    const Defaults &defaults = Defaults::standard();
    if (defaults.objectForKey(u"TaxRateFieldName"_s).isValid())
        replaceExactly(m_document, u"<TAX 1>"_s, defaults.stringForKey(u"TaxRateFieldName"_s));
    if (defaults.objectForKey(u"TaxRateFieldName2"_s).isValid())
        replaceExactly(m_document, u"<TAX 2>"_s, defaults.stringForKey(u"TaxRateFieldName2"_s));
    replaceExactly(m_document, u"<TAX 2 AMOUNT>"_s, money(tax2));
    // Retainer lines add to the total only while the project's balance is zero; otherwise the
    // balance alone goes in, so that the two are not added together.
    const Decimal extra = retainerBalance.isZero() ? retainerShown : zero;
    // A total of 900 with a first tax of 67.50 and an unpaid balance of 100, all else zero, gives
    // 1067.50.
    const Decimal grand = total + tax1 + tax2 + retainerBalance + unpaid + extra;
    const bool discounted = m_project && m_project->projectDiscounted() == 1;
    if (!discounted) {
        replaceExactly(m_document, u"<DISCOUNT>"_s, percent(0));
        replaceExactly(m_document, u"<DISCOUNT AMOUNT>"_s, money(zero));
        replaceExactly(m_document, u"<TAXABLE AMOUNT>"_s, money(totalWithoutDiscount));
        replaceExactly(m_document, u"<STOTAL+TAX AMOUNT>"_s, money(tax1 + tax2 + totalWithoutDiscount));
    } else {
        // The discount comes out negative: 900 after discount less 1000 before it shows as -100.
        replaceExactly(m_document, u"<DISCOUNT AMOUNT>"_s, money(total - totalWithoutDiscount));
        replaceExactly(m_document, u"<DISCOUNT>"_s, percent(m_project->projectDiscountRate()));
        replaceExactly(m_document, u"<TAXABLE AMOUNT>"_s, money(total));
        replaceExactly(m_document, u"<STOTAL+TAX AMOUNT>"_s, money(tax1 + tax2 + total));
    }
    replaceExactly(m_document, u"<TOTAL AMOUNT>"_s, money(grand));
    m_invoiceAmount = grand;
}

// For a tag alone on its line the character after it is the paragraph break, so the line closes
// up. A comma behind the tag goes too, while a blank or tab stays and keeps neighbouring fields
// apart.
void ClassicInvoiceText::deleteLineWithString(const QString &tag, QTextDocument &document)
{
    QTextCursor found = document.find(TagReplacement::localizedForm(tag), 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return;
    const int end = found.selectionEnd();
    // The document's final separator cannot be removed, so a tag at the very end goes alone.
    if (end < document.characterCount() - 1) {
        const QChar next = document.characterAt(end);
        if (next != u' ' && next != u'\t')
            found.setPosition(end + 1, QTextCursor::KeepAnchor);
    }
    found.removeSelectedText();
}

// Runs apart from build, after the template's header tags are in the document, and therefore
// releases its held values itself.
void ClassicInvoiceText::createInvoiceColumnNames()
{
    const Defaults &defaults = Defaults::standard();
    // A hidden column yields an empty string, which deletes its header tag. A visible one uses the
    // stored title, or the translated fallback if that is empty.
    const auto column = [&defaults](const char *key, const char *hide, const char *fallback) {
        if (hide && defaults.integerForKey(QString::fromLatin1(hide)) != 0)
            return QString();
        const QString text = defaults.stringForKey(QString::fromLatin1(key));
        return text.isEmpty() ? trClassic(fallback) : text;
    };
    QTextCursor all(&m_document);
    all.select(QTextCursor::Document);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    // Merging changes the alignment alone and keeps the other paragraph settings, but it does so
    // for the whole document.
    all.mergeBlockFormat(left);
    replaceExactly(m_document, u"<HD DATE>"_s, column("InvoiceColumnDate", "HideDate", "Date"));
    replaceExactly(m_document, u"<HD TIME>"_s, column("InvoiceColumnTime", "HideTime", "Time"));
    replaceExactly(m_document, u"<HD RATE>"_s, column("InvoiceColumnRate", "HideRate", "Rate"));
    replaceExactly(m_document, u"<HD EARNINGS>"_s, column("InvoiceColumnFee", "HideFee", "Fee"));
    replaceExactly(m_document, u"<HD NAME>"_s, column("InvoiceColumnName", nullptr, "Work Performed"));
    replaceExactly(m_document, u"<HD NOTES>"_s, trClassic("Notes"));
    FillText::releaseHeld(m_document);
}

// A missing or unreadable foot leaves the document unchanged. Tags in the foot are not filled
// here.
void ClassicInvoiceText::createBottomOfInvoice()
{
    const QByteArray foot = Defaults::standard().dataForKey(u"BottomInvoiceData"_s);
    QTextDocument footDocument;
    if (foot.isEmpty() || !RtfReader().read(foot, &footDocument))
        return;
    QTextCursor end(&m_document);
    end.movePosition(QTextCursor::End);
    end.insertFragment(QTextDocumentFragment(&footDocument));
}

void ClassicInvoiceText::insertProjectNotes()
{
    if (!m_project)
        return;
    QTextCursor end(&m_document);
    end.movePosition(QTextCursor::End);
    end.insertText(m_project->projectNotes());
    // The notes now end the document, so lines inserted from here on follow them.
    m_jobEventInsertionPoint = m_document.characterCount() - 1;
}

// An empty value does more than empty the tag, as it also takes the character behind it, but only
// at the first occurrence.
void ClassicInvoiceText::replaceOrDelete(QTextDocument &document, const QString &tag, const QString &value)
{
    if (value.isEmpty())
        deleteLineWithString(tag, document);
    else
        replaceExactly(document, tag, value);
}
