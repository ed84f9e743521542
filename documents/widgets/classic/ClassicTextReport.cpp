/*
 * Builds a text report on clients, their projects and events in the editable document inherited
 * from the invoice window. The projects of the selected clients are fetched first; setClients()
 * then lays down the template's head, cuts its marked blocks out, remembers where they stood and
 * inserts filled copies of the RTF snippets there. Sums are taken per project and added up per
 * client and over all clients. The remembered points are plain character positions, so the text
 * above them must not change until the last client is in; the overall sums are filled in only
 * after that.
 */
#include "documents/widgets/classic/ClassicTextReport.h"

#include "documents/classic/ClassicInvoiceText.h"
#include "documents/tags/FillText.h"
#include "documents/widgets/classic/ClassicTemplate.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/text/TagReplacement.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString trReport(const char *text)
{
    return QCoreApplication::translate("ClassicTextReport", text);
}

const QString ClientBegin = u"<$BEGIN CLIENT LINE>"_s;
const QString ClientEnd = u"<$END CLIENT LINE>"_s;
const QString ProjectBegin = u"<$BEGIN PROJECT LINE>"_s;
const QString ProjectEnd = u"<$END PROJECT LINE>"_s;
const QString JobEventBegin = u"<$BEGIN JOB EVENT LINE>"_s;
const QString JobEventEnd = u"<$END JOB EVENT LINE>"_s;

QString money(const Decimal &amount)
{
    return formattedCurrencyValue(amount.toDouble());
}

// Amounts arrive as doubles but are added up as decimals, so a long report does not gather binary
// rounding errors; money() goes back to double only to format the finished sum.
Decimal decimalOf(double value)
{
    return makeDecimalFromNumber(QVariant(value));
}

// Cuts from the start of `begin` through the end of `end`; a cursor where the block was,
// or a null one without the block.
QTextCursor cutBlock(QTextDocument &document, const QString &begin, const QString &end)
{
    const QTextCursor found = document.find(TagReplacement::localizedForm(begin), 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return {};
    const QTextCursor last = document.find(TagReplacement::localizedForm(end), found.selectionStart(), QTextDocument::FindCaseSensitively);
    QTextCursor cut(&document);
    cut.setPosition(found.selectionStart());
    // Without an end tag only the begin tag is cut, and the text after it stays.
    cut.setPosition(last.isNull() ? found.selectionEnd() : last.selectionEnd(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    return cut;
}

} // namespace

ClassicTextReport::Sums &ClassicTextReport::Sums::operator+=(const Sums &other)
{
    earnings += other.earnings;
    tax1 += other.tax1;
    tax2 += other.tax2;
    hours += other.hours;
    minutes += other.minutes;
    return *this;
}

// Minutes are summed without carrying, so the carry is made here: 1 hour and 75 minutes give
// "02:15". Hours do not wrap at 24 and take more than two digits when they need them.
QString ClassicTextReport::Sums::time() const
{
    return QString::asprintf("%.2lld:%.2lld", hours + minutes / 60, minutes % 60);
}

QVariantMap ClassicTextReport::shippedTemplate()
{
    return ClassicTemplate::dictionary(ClassicTemplate::ReportFolder);
}

// The report belongs to no single client or project, so the base gets an empty client and no
// project. The window has no report text until setClients() is called.
ClassicTextReport::ClassicTextReport(const QVariantMap &templateDictionary)
    : ClassicInvoiceWindow(ClientSpec(), nullptr, templateDictionary)
{
    setupToolbar(false);
    // Qt puts its modified mark in place of "[*]" while the window is flagged as modified.
    setWindowTitle(trReport("Text Report") + u"[*]"_s);
    setHasMultiplePages(true, true);
}

ClassicTextReport *ClassicTextReport::openForSelectedClients()
{
    const ClientListController *list = ClientListController::sharedInstance();
    // Without a client list the selection counts as empty and ends in the same alert.
    const QList<std::shared_ptr<ClientSpec>> selected = list ? list->currentClients() : QList<std::shared_ptr<ClientSpec>>();
    if (selected.isEmpty()) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, trReport("Text Report"),
                                                  trReport("Select the clients to report on."));
        return nullptr;
    }
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QList<ReportClient> clients;
    for (const auto &client : selected) {
        const auto projects = gateway.projectSpecsForClientWithId(client->uniqueIdentifier());
        // An empty project list is passed on without a second request, so that client still gets
        // its portion with zero sums. If either request fails, the whole report is given up before
        // a window exists.
        const auto reported = projects && !projects->isEmpty() ? gateway.projectSpecsForReportFromProjects(*projects) : projects;
        if (!reported) {
            UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, trReport("Text Report"),
                                                      trReport("The projects of %1 could not be read from the data service.").arg(client->clientName()));
            return nullptr;
        }
        clients.append({client, *reported});
    }
    auto *report = new ClassicTextReport;
    report->setClients(clients);
    report->show();
    report->raise();
    report->activateWindow();
    return report;
}

void ClassicTextReport::removeUnwantedStrings()
{
    // Cursors follow the later cuts, so each point is where its block was once all are cut.
    const QTextCursor client = cutBlock(*m_document, ClientBegin, ClientEnd);
    // A block lying inside one already cut went with it, so it is not found here and gets no
    // point. Cutting a block higher up shifts the points below it: a client block cut at 100 ends
    // up at 70 once 30 characters at 20 are gone.
    const QTextCursor project = cutBlock(*m_document, ProjectBegin, ProjectEnd);
    const QTextCursor jobEvent = cutBlock(*m_document, JobEventBegin, JobEventEnd);
    // -1 stands for a block the head does not have; 0 is a valid point at the very start.
    m_clientInsertionPoint = client.isNull() ? -1 : client.position();
    m_projectInsertionPoint = project.isNull() ? -1 : project.position();
    m_jobEventInsertionPoint = jobEvent.isNull() ? -1 : jobEvent.position();
}

ClassicTextReport::Sums ClassicTextReport::projectSums(const ProjectSpec &project) const
{
    Sums sums;
    for (const auto &event : ClassicInvoiceText::resolveChildrenForEvents(invoiceEvents(project))) {
        // An expanded group adds nothing of its own to the sums, while a collapsed one counts with
        // its own earnings, taxes and time.
        const bool expandedGroup = event->jobEventType() == JobEventGroupSpec::GroupType && event->expanded();
        if (expandedGroup)
            continue;
        sums.earnings += decimalOf(event->jobEventEarnings());
        sums.tax1 += decimalOf(event->earningsFromTaxes1());
        sums.tax2 += decimalOf(event->earningsFromTaxes2());
        // Events of other types count with their money only; their hours and minutes stay out of
        // the time.
        if (event->jobEventType() == JobEventGroupSpec::TimedType || event->jobEventType() == JobEventGroupSpec::GroupType) {
            sums.hours += event->hours();
            sums.minutes += event->minutes();
        }
    }
    return sums;
}

// Fills a copy of the snippet on its own, inserts it at the position and returns how many
// characters it took up, so that the caller can go on right behind it. A snippet that cannot be
// read inserts nothing and returns 0.
qsizetype ClassicTextReport::insertSnippet(const QString &key, qsizetype position, const std::function<void(QTextDocument &)> &fillSnippet)
{
    QTextDocument snippet;
    if (!RtfReader().read(m_templateDictionary.value(key).toByteArray(), &snippet))
        return 0;
    // Filling comes before measuring, because the replaced tags change the length.
    fillSnippet(snippet);
    QTextCursor end(&snippet);
    end.movePosition(QTextCursor::End);
    // The added paragraph break keeps the following text out of the snippet's last line.
    // characterCount() also counts the document's closing separator, which is not inserted: "AB"
    // with its break counts 4 and takes up 3.
    end.insertBlock();
    const qsizetype length = snippet.characterCount() - 1;
    QTextCursor cursor(m_document);
    // The last valid cursor position is one less than the character count.
    cursor.setPosition(int(std::clamp<qsizetype>(position, 0, m_document->characterCount() - 1)));
    cursor.insertFragment(QTextDocumentFragment(&snippet));
    return length;
}

void ClassicTextReport::setClients(const QList<ReportClient> &clients)
{
    QTextCursor group(m_document);
    // One edit block makes the whole build a single undo step.
    group.beginEditBlock();
    // The head goes into an empty document only; text already there is kept and searched for the
    // blocks instead.
    if (m_document->isEmpty()) {
        QTextDocument head;
        if (RtfReader().read(m_templateDictionary.value(ClassicInvoiceText::HeadKey).toByteArray(), &head))
            QTextCursor(m_document).insertFragment(QTextDocumentFragment(&head));
    }
    setPrintAttributes(m_templateDictionary.value(ClassicTemplate::PrintAttributesKey).toMap());
    removeUnwantedStrings();
    const bool projectLines = m_templateDictionary.contains(ClassicTemplate::ProjectLineKey);
    Sums all;
    for (const ReportClient &each : clients) {
        Sums clientSums;
        QList<Sums> sums;
        // A client's sums are needed before its projects are inserted, because its own portion
        // shows them. They are kept by index for the project portions below.
        for (const auto &project : each.projects) {
            sums.append(projectSums(*project));
            clientSums += sums.last();
        }
        all += clientSums;
        // Each client goes above the one before; without a client block, at the project block.
        qsizetype projectPoint = m_projectInsertionPoint;
        // The client point stays the same for each client, so a new portion pushes the earlier
        // ones down.
        if (m_clientInsertionPoint >= 0) {
            const std::optional<ContactCard> card = ClientSpec::addressBookRecordForClientWithId(each.client->uniqueIdentifier());
            const qsizetype length = insertSnippet(ClassicTemplate::ClientLineKey, m_clientInsertionPoint, [&](QTextDocument &portion) {
                ClassicInvoiceText::replaceNameAndAddressForClient(card, portion);
                ClassicInvoiceText::replaceOrDelete(portion, u"<CLIENT TOTAL>"_s, money(clientSums.earnings));
                ClassicInvoiceText::replaceOrDelete(portion, u"<CLIENT TOTAL TIME>"_s, clientSums.time());
                ClassicInvoiceText::replaceOrDelete(portion, u"<CLIENT TAX1>"_s, money(clientSums.tax1));
                ClassicInvoiceText::replaceOrDelete(portion, u"<CLIENT TAX2>"_s, money(clientSums.tax2));
            });
            // With the client point at 50 and a portion of 30 characters, the client's projects
            // start at 80. Each of them is inserted at 80 again, above the one before.
            projectPoint = m_clientInsertionPoint + length;
        }
        // Without a project snippet or a point for it the client's events are not listed either,
        // though they still count in the sums.
        if (!projectLines || projectPoint < 0)
            continue;
        for (qsizetype index = 0; index < each.projects.size(); ++index) {
            const ProjectSpec &project = *each.projects.at(index);
            const qsizetype length = insertSnippet(ClassicTemplate::ProjectLineKey, projectPoint, [&](QTextDocument &portion) {
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT NO.>"_s, project.projectNumber());
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT NAME>"_s, project.projectName());
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT DATE>"_s, CalendarDate::localizedMediumFormatString(project.projectDueDate()));
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT START DATE>"_s, CalendarDate::localizedMediumFormatString(project.projectStartDate()));
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT SHORT DATE>"_s, CalendarDate::localizedShortFormatString(project.projectDueDate()));
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT START SHORT DATE>"_s,
                                                    CalendarDate::localizedShortFormatString(project.projectStartDate()));
                ClassicInvoiceText::replaceOrDelete(portion, u"<PROJECT NOTES>"_s, project.projectNotes());
                ClassicInvoiceText::replaceOrDelete(portion, u"<TOTAL TIME>"_s, sums.at(index).time());
            });
            if (!m_templateDictionary.contains(ClassicInvoiceText::JobEventLineKey))
                continue;
            // The lines start right behind the project's portion: a portion of 20 characters at 80
            // puts them at 100.
            qsizetype position = projectPoint + length;
            ClassicInvoiceText lines(*m_document, m_templateDictionary, each.projects.at(index));
            for (const auto &event : ClassicInvoiceText::resolveChildrenForEvents(invoiceEvents(project)))
                lines.insertJobEventLine(*event, position);
        }
    }
    // These tags may stand above the insertion points, so replacing them earlier would have
    // shifted the points; the totals are also complete only now.
    ClassicInvoiceText::replaceOrDelete(*m_document, u"<SUM TIME>"_s, all.time());
    ClassicInvoiceText::replaceOrDelete(*m_document, u"<SUM TOTAL>"_s, money(all.earnings));
    ClassicInvoiceText::replaceOrDelete(*m_document, u"<SUM TAX1>"_s, money(all.tax1));
    ClassicInvoiceText::replaceOrDelete(*m_document, u"<SUM TAX2>"_s, money(all.tax2));
    FillText::releaseHeld(*m_document);
    group.endEditBlock();
}

// Asks on every close, whether or not the text was edited. Answers are button indexes: only "Don't
// Save" (1) lets the window close at once. "Save" (0) also returns false, and closing follows
// through closeSaved() once the file is written, so a cancelled save dialog leaves the report
// open.
bool ClassicTextReport::shouldClose()
{
    const int answer = UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, trReport("Save Report"),
                                                                 trReport("Do you want to save this report?"),
                                                                 {trReport("Save"), trReport("Don't Save"), trReport("Cancel")}, 2);
    if (answer == 1)
        return true;
    if (answer == 0) {
        // The save dialog once the alert is gone; the window closes once the file is written.
        QTimer::singleShot(0, this, [this] {
            if (saveAsRTFWithDialog())
                closeSaved();
        });
    }
    return false;
}

QString ClassicTextReport::documentKind() const
{
    return trReport("Text Report");
}

QString ClassicTextReport::mailLabel() const
{
    return trReport("E-Mail your report.");
}
