#pragma once

#include "foundation/plist/Archivable.h"
#include "model/clients/ClientListEntry.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class ClientGroup;
class GroupRate;
using ClientGroupPtr = std::shared_ptr<ClientGroup>;

// A named folder of clients in the client list. Its row stands for its members: it
// answers the client questions by joining or summing theirs. Groups do not nest. Stored
// in the clients file as a record carrying its members' client records.
class ClientGroup
    : public ClientListEntry
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_DECLARE_TR_FUNCTIONS(ClientGroup)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString addressBookId READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(bool isClientGroup READ isClientGroup WRITE setIsClientGroup)

public:
    static const QString ArchiveClassName;

    // Empty, with a new identifier and status 6.
    ClientGroup();
    ~ClientGroup() override;
    ClientGroup(const ClientGroup &) = delete;
    ClientGroup &operator=(const ClientGroup &) = delete;

    // A group read from its record (whose shape storedFormError accepts); its members are
    // entered into the class-wide client table.
    static ClientGroupPtr loadWithDictionary(const QVariantMap &record);
    static QString storedFormError(const QVariantMap &record);
    QVariantMap dictionary() override;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString uniqueIdentifier() const override { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) override { m_uniqueIdentifier = identifier; }
    bool isClientGroup() const override { return m_isClientGroup; }
    void setIsClientGroup(bool group) { m_isClientGroup = group; }
    int clientStatus() const override { return m_clientStatus; }
    // Posts nothing.
    void setClientStatus(int status) override { m_clientStatus = status; }
    bool clientAvailable() const override { return m_clientAvailable; }
    // Also sets every member's flag.
    void setClientAvailable(bool available) override;
    QString clientName() const override { return m_name; }
    bool expandable() const override { return true; }
    // A folder icon of the icon theme, fitting 20 by 20 points.
    Image clientImage() const override;

    // Groups do not nest and have no rate group of their own.
    ClientGroup *parent() const { return nullptr; }
    const GroupRate *groupRate() const { return nullptr; }
    void setGroupRate(const GroupRate *) { }

    // Members.
    QList<ClientPtr> children() const override { return m_children; }
    // The group becomes every member's parent.
    void setChildren(const QList<ClientPtr> &children);
    ClientPtr childAtIndex(qsizetype index) const;
    // An index past the end appends; the client enters the class-wide client table. Both
    // post the relationship change from the group, as the list does for its rows.
    void insertObjectInChildrenAtIndex(const ClientPtr &client, qsizetype index);
    // Takes a member out of the group, the table and the address-book group.
    void removeObjectInChildren(const ClientPtr &client);

    // Joined over the members, in member order.
    QList<ProjectPtr> projects() const override;
    QStringList projectIds() const override;
    QList<ProjectPtr> allProjects() override;
    QList<ProjectPtr> specProjects() override;
    QList<ArchivedInvoicePtr> invoices() override;
    QList<ArchivedInvoicePtr> estimates() override;
    QList<ArchivedInvoicePtr> statements() override;
    QList<ArchivedInvoicePtr> invoiceReminders() override;
    QList<PaymentPtr> payments() override;
    QList<AccountActivityPtr> accountActivities() override;
    QList<ArchivedInvoicePtr> overdueInvoices() override;
    // Summed over the members.
    std::optional<Decimal> overdueBalance() override;
    std::optional<Decimal> displayBalance() const override;
    std::optional<qint64> displayNumberOverdueInvoices() const override;
    // Sent to every member.
    bool loadProjects() override;
    void updateClientStatus() override;
    bool writePaymentsToDisk() override;

private:
    void readRecord(const QVariantMap &record);
    template<class T>
    QList<T> joined(QList<T> (ClientListEntry::*getter)()) const;

    QString m_name;
    QString m_uniqueIdentifier;
    bool m_clientAvailable = false;
    bool m_isClientGroup = true;
    int m_clientStatus = ClientGroupStatus;
    QList<ClientPtr> m_children;
};
