/*
 * Answers client questions for all rows at once by asking each other row of the shared list and
 * joining the answers. Most lists go through otherEntries and joined, and nothing is cached, so
 * each call reflects the rows as they are then. Projects differ: the rows load theirs first, then
 * the projects folder itself is listed, which also finds projects that no row names.
 */
#include "model/clients/AllClient.h"

#include "foundation/io/SplicedFile.h"
#include "model/clients/ClientList.h"

#include <QDir>
#include <QFileInfo>

#include <typeinfo>

using namespace Qt::StringLiterals;

const QString AllClient::Identifier = u"all_client_identifier"_s;

namespace {
const QString ImageName = u"all_client_small"_s;
const QString FinderFileName = u".DS_Store"_s;
const QString DeletedClientsFolderName = u"Deleted"_s;

// Calls the getter through a member pointer, so each row's own override answers. Lists are
// appended in row order and duplicates stay.
template<class T, class Getter>
QList<T> joined(const QList<ClientEntryPtr> &entries, Getter getter)
{
    QList<T> all;
    for (const ClientEntryPtr &entry : entries)
        all.append(((*entry).*getter)());
    return all;
}
} // namespace

AllClient::AllClient()
{
    // Replaces the identifier generated by the base constructor with the fixed one, so the row is
    // found under the same key in every run.
    Client::setUniqueIdentifier(Identifier);
    setStoredClientName(tr("All"));
}

QList<ClientEntryPtr> AllClient::otherEntries()
{
    QList<ClientEntryPtr> others;
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients()) {
        const ClientListEntry &candidate = *entry;
        // Tests the exact type of the object behind the pointer. If this row stayed in the list,
        // invoices and the other joined questions would call themselves without end.
        if (typeid(candidate) != typeid(AllClient))
            others.append(entry);
    }
    return others;
}

QString AllClient::clientName() const
{
    return tr("All Clients");
}

ClientListEntry::Image AllClient::clientImage() const
{
    return {ImageName, {}, {}};
}

void AllClient::setClientAvailable(bool available)
{
    setClientAvailable(available, false);
}

void AllClient::setClientAvailable(bool available, bool)
{
    // The base class version also writes the list and refreshes connected users; neither happens
    // here.
    storeClientAvailable(available);
}

QList<ArchivedInvoicePtr> AllClient::invoices()
{
    return joined<ArchivedInvoicePtr>(otherEntries(), &ClientListEntry::invoices);
}

QList<ArchivedInvoicePtr> AllClient::estimates()
{
    return joined<ArchivedInvoicePtr>(otherEntries(), &ClientListEntry::estimates);
}

QList<ArchivedInvoicePtr> AllClient::statements()
{
    return joined<ArchivedInvoicePtr>(otherEntries(), &ClientListEntry::statements);
}

QList<ArchivedInvoicePtr> AllClient::invoiceReminders()
{
    return joined<ArchivedInvoicePtr>(otherEntries(), &ClientListEntry::invoiceReminders);
}

QList<PaymentPtr> AllClient::payments()
{
    return joined<PaymentPtr>(otherEntries(), &ClientListEntry::payments);
}

QStringList AllClient::projectIds() const
{
    QStringList identifiers;
    for (const ClientEntryPtr &entry : otherEntries())
        identifiers.append(entry->projectIds());
    return identifiers;
}

QList<ProjectPtr> AllClient::specProjects()
{
    // Called for its effects, the loading and the claiming of projects without a known client; the
    // answers are dropped because the folder listing below covers them.
    for (const ClientEntryPtr &entry : otherEntries())
        entry->specProjects();
    QList<ProjectPtr> projects;
    const QDir folder(Project::projectSavePath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)) {
        if (name == FinderFileName || name == DeletedClientsFolderName || SplicedFile::isRedoLog(name))
            continue;
        // The file of a save that a killed process left goes here, once it is certain that
        // no save still writes it.
        if (SplicedFile::isTemporary(name)) {
            SplicedFile::removeLeftover(folder.filePath(name));
            continue;
        }
        // A project kept in both file forms is listed once.
        const ProjectPtr project = Project::projectForId(QFileInfo(name).completeBaseName());
        // The file name up to its last dot serves as the identifier: "a.b.ext" asks for "a.b".
        // Entries that give no project are passed over.
        if (project && !projects.contains(project))
            projects.append(project);
    }
    return projects;
}
