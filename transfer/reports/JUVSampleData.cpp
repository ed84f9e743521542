/*
 * Fills model objects with fixed values and turns them into the copies that a template preview
 * shows. sampleJobEvents and sampleInvoices make the raw objects, sampleProject wraps the events
 * in a project copy, and clientSpecForPreview hangs two such projects and the statement rows on a
 * client copy. Names and notes pass through trSampleData, while invoice numbers stay untranslated.
 */
#include "transfer/reports/JUVSampleData.h"

#include "foundation/contacts/AddressBook.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// The context string is the key translations are looked up under, so changing it would leave the
// texts in their source wording.
QString trSampleData(const char *text)
{
    return QCoreApplication::translate("JUVSampleData", text);
}

QList<JobEventPtr> sampleJobEvents()
{
    auto taxed = std::make_shared<TimedJobEvent>();
    taxed->setJobEventName(trSampleData("Untitled"));
    taxed->setJobEventNotes(trSampleData("Taxed at 10% and 7.5%"));
    taxed->setHours(1);
    taxed->setJobEventRate(50);
    taxed->setTaxable(1);
    // The two rates are also spelled out in the notes text above, so change both together.
    taxed->setTax1(10);
    taxed->setTax2(7.5f);
    QList<JobEventPtr> events{taxed};
    // Both pairs need one type, here unsigned and double, or the braced list does not compile.
    for (const auto &[hours, rate] : {std::pair{1u, 10.0}, std::pair{2u, 100.0}}) {
        auto event = std::make_shared<TimedJobEvent>();
        event->setJobEventNotes(trSampleData("Some notes"));
        event->setHours(hours);
        event->setMinutes(0);
        event->setJobEventRate(rate);
        event->setTaxable(0);
        events.append(event);
    }
    return events;
}

QList<std::shared_ptr<ArchivedInvoice>> sampleInvoices()
{
    QList<std::shared_ptr<ArchivedInvoice>> invoices;
    for (const auto &[amount, number] : {std::pair{345.0, "104"}, std::pair{545.0, "105"}}) {
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setInvoiceAmount(amount);
        invoice->setInvoiceNumberText(QString::fromLatin1(number));
        invoices.append(invoice);
    }
    return invoices;
}

// Without a discount rate the setter is not called and the project keeps its own default.
std::shared_ptr<ProjectSpec> sampleProject(const QString &name, const QString &notes, std::optional<float> discountRate)
{
    Project project;
    project.setProjectNotes(notes);
    project.setProjectName(name);
    if (discountRate)
        project.setProjectDiscountRate(*discountRate);
    const QList<JobEventPtr> events = sampleJobEvents();
    project.addJobEvents(events);
    const std::shared_ptr<ProjectSpec> copy = ProjectSpec::initWithProjectForInvoice(project);
    // The project already holds these events, but the copy gets its own spec of each. Inserting at
    // the current size appends, so the taxed event stays first.
    for (const JobEventPtr &event : events)
        copy->insertInJobEvents(jobEventSpec(*event), copy->jobEvents().size());
    return copy;
}

} // namespace

std::shared_ptr<ClientSpec> JUVSampleData::clientSpecForPreview()
{
    const std::optional<ContactCard> me = AddressBook::sharedAddressBook().me();
    // With no card marked as the user's own, a blank client stands in, so the preview still gets
    // its projects and invoices.
    const ClientPtr client = me ? Client::initWithAddressBookRecord(*me) : std::make_shared<Client>();
    const std::shared_ptr<ClientSpec> copy = clientSpec(*client);
    const std::shared_ptr<ProjectSpec> first = projectSpecForPreview();
    copy->setStatementActivities(sampleStatementInfo());
    copy->insertInProjectSpecs(first, copy->projectSpecs().size());
    copy->insertInProjectSpecs(projectSpecForPreview2(), copy->projectSpecs().size());
    return copy;
}

std::shared_ptr<ProjectSpec> JUVSampleData::projectSpecForPreview()
{
    return sampleProject(trSampleData("A Preview Project"), trSampleData("Some project notes"), 0.2f);
}

std::shared_ptr<ProjectSpec> JUVSampleData::projectSpecForPreview2()
{
    return sampleProject(trSampleData("Another Project"), trSampleData("Project 2 notes are here"), std::nullopt);
}

QList<JobEventGroupSpecPtr> JUVSampleData::jobEventSpecsForPreview()
{
    // These events are made afresh and are not the ones inside the preview projects.
    return jobEventSpecsForJobEvents(sampleJobEvents());
}

QList<QVariantMap> JUVSampleData::sampleStatementInfo()
{
    QList<QVariantMap> info;
    for (const auto &invoice : sampleInvoices())
        info.append(invoice->statementInfo());
    return info;
}
