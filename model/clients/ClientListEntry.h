#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/Ordering.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/projects/Project.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class Client;
class ClientList;
class ClientListEntry;

using ClientEntryPtr = std::shared_ptr<ClientListEntry>;
using ClientPtr = std::shared_ptr<Client>;

// One row of the client list: a client, the All Clients row or a client group. The list,
// the All Clients row and the data service ask every row the same questions; a group
// answers them by combining its members. Rows are held by shared pointers (the list, a
// group and the class-wide client table share them).
class ClientListEntry
    : public KeyValueObject
    , public std::enable_shared_from_this<ClientListEntry>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString clientName READ clientName)
    Q_PROPERTY(QString displayClientName READ displayClientName)
    Q_PROPERTY(bool clientAvailable READ clientAvailable WRITE setClientAvailable)
    Q_PROPERTY(int clientStatus READ clientStatus WRITE setClientStatus)
    Q_PROPERTY(bool isAllClient READ isAllClient)
    Q_PROPERTY(bool expandable READ expandable)

public:
    // Status codes.
    enum Status { NoProjects = 1, Settled = 2, NeverComputed = 3, OpenWork = 4, Overdue = 5, ClientGroupStatus = 6 };

    // A row's picture: image data, or the name of an image of the application's
    // resources (or of the icon theme), with the box it is scaled to fit when given.
    struct Image
    {
        QString name;
        QByteArray data;
        QSize size;
        friend bool operator==(const Image &, const Image &) = default;
    };

    ~ClientListEntry() override;

    virtual QString uniqueIdentifier() const = 0;
    virtual void setUniqueIdentifier(const QString &identifier) = 0;
    virtual QString clientName() const = 0;
    QString displayClientName() const { return clientName(); }
    virtual bool clientAvailable() const = 0;
    virtual void setClientAvailable(bool available) = 0;
    virtual int clientStatus() const = 0;
    virtual void setClientStatus(int status) = 0;
    virtual bool isAllClient() const { return false; }
    virtual bool isClientGroup() const { return false; }
    virtual bool expandable() const { return false; }
    virtual Image clientImage() const = 0;

    // The list that holds the row; null for group members. Not owned.
    ClientList *delegate() const { return m_delegate; }
    void setDelegate(ClientList *list) { m_delegate = list; }

    // The members of a group; empty for a client.
    virtual QList<ClientPtr> children() const { return {}; }

    // The record of the clients file.
    virtual QVariantMap dictionary() = 0;

    // Projects.
    virtual QList<ProjectPtr> projects() const = 0;
    virtual QStringList projectIds() const = 0;
    virtual QList<ProjectPtr> allProjects() = 0;
    virtual bool loadProjects() = 0;
    // The projects whose value copies the row hands out, loaded as those copies need.
    virtual QList<ProjectPtr> specProjects() = 0;

    // Account.
    virtual QList<ArchivedInvoicePtr> invoices() = 0;
    virtual QList<ArchivedInvoicePtr> estimates() = 0;
    virtual QList<ArchivedInvoicePtr> statements() = 0;
    virtual QList<ArchivedInvoicePtr> invoiceReminders() = 0;
    virtual QList<PaymentPtr> payments() = 0;
    virtual QList<AccountActivityPtr> accountActivities() = 0;
    virtual QList<ArchivedInvoicePtr> overdueInvoices() = 0;
    virtual std::optional<Decimal> overdueBalance() = 0;
    virtual std::optional<Decimal> displayBalance() const = 0;
    virtual std::optional<qint64> displayNumberOverdueInvoices() const = 0;
    virtual void updateClientStatus() = 0;
    // False when a payments file could not be written.
    virtual bool writePaymentsToDisk() = 0;

    // Sort comparisons: -1, 0 or 1. An "Ascending" comparison compares the other row's
    // value with this one's, a "Descending" one this row's with the other's. Groups
    // compare by their name, shown flag and status like clients.
    using Comparison = Ordering::Comparison<ClientListEntry>;
    // The comparison with that operation name ("clientNameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);

private:
    ClientList *m_delegate = nullptr;
};

Q_DECLARE_METATYPE(ClientEntryPtr)
