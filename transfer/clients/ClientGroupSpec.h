#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"
#include "foundation/richtext/AttributedText.h"
#include "model/clients/ClientListEntry.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClientGroupSpec;
class ClientSpec;

using ClientGroupSpecPtr = std::shared_ptr<ClientGroupSpec>;

// The copy of a client group: in the client outline it stands in a client's place and
// answers the same questions, computing its figures from its members. It holds no
// projects and changes no stored data.
class ClientGroupSpec
    : public KeyValueObject
    , public Archivable
    , public std::enable_shared_from_this<ClientGroupSpec>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString addressBookId READ addressBookId WRITE setAddressBookId)
    Q_PROPERTY(bool isClientGroup READ isClientGroup WRITE setIsClientGroup)
    Q_PROPERTY(bool clientAvailable READ clientAvailable WRITE setClientAvailable)
    Q_PROPERTY(int clientStatus READ clientStatus WRITE setClientStatus)
    Q_PROPERTY(QString clientName READ clientName)
    Q_PROPERTY(QString displayClientName READ displayClientName)
    Q_PROPERTY(Decimal balance READ balance)
    Q_PROPERTY(Decimal overdueBalance READ overdueBalance)
    Q_PROPERTY(qint64 numberOverdueInvoices READ numberOverdueInvoices)
    Q_PROPERTY(qint64 numberOverdueStatements READ numberOverdueStatements)
    Q_PROPERTY(qint64 numberOverdueItems READ numberOverdueItems)
    Q_PROPERTY(double unbilledProjectsTotal READ unbilledProjectsTotal)
    Q_PROPERTY(qint64 numberOfOpenProjects READ numberOfOpenProjects)
    Q_PROPERTY(Decimal displayBalance READ balance)
    Q_PROPERTY(qint64 displayNumberOverdueInvoices READ numberOverdueInvoices)
    Q_PROPERTY(QVariant permissionsBalance READ permissionsBalanceValue)
    Q_PROPERTY(QVariant permissionsOverdueBalance READ permissionsOverdueBalanceValue)
    Q_PROPERTY(QVariant permissionsUnbilledProjectsTotal READ permissionsUnbilledProjectsTotalValue)
    Q_PROPERTY(bool hasBalance READ hasBalance)
    Q_PROPERTY(bool hasOverdueBalance READ hasOverdueBalance)
    Q_PROPERTY(bool hasOverdueInvoicesOrNonZeroBalance READ hasOverdueInvoicesOrNonZeroBalance)
    Q_PROPERTY(bool timerRunning READ timerRunning)
    Q_PROPERTY(bool expandable READ expandable)
    Q_PROPERTY(bool isAllClient READ isAllClient)
    Q_PROPERTY(bool canAddProject READ canAddProject)
    Q_PROPERTY(QColor color READ color)

public:
    static const QString ArchiveClassName;

    ClientGroupSpec();
    ~ClientGroupSpec() override;

    static void registerArchiveClass();
    // The names an unarchiver of group copies allows (members and projects included).
    static QStringList archiveClassNames();
    QString archiveClassName() const override { return ArchiveClassName; }
    // The whole copy as one dictionary under "dictionary".
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    static ClientGroupSpecPtr initWithData(const QByteArray &data);
    // Takes the values of a stored group's dictionary by key; unknown keys are skipped.
    void setValuesForKeysWithDictionary(const QVariantMap &dictionary);

    // Members.
    const QList<std::shared_ptr<ClientSpec>> &children() const { return m_children; }
    std::shared_ptr<ClientSpec> childAtIndex(qsizetype index) const;
    // Each member takes the group as its parent; the title is rebuilt.
    void setChildren(const QList<std::shared_ptr<ClientSpec>> &children);
    void insertObjectInChildrenAtIndex(const std::shared_ptr<ClientSpec> &client, qsizetype index);

    // Names and flags.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString addressBookId() const { return m_uniqueIdentifier; }
    void setAddressBookId(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString clientName() const { return m_name; }
    QString displayClientName() const { return m_name; }
    bool isClientGroup() const { return m_isClientGroup; }
    void setIsClientGroup(bool group) { m_isClientGroup = group; }
    bool clientAvailable() const { return m_clientAvailable; }
    void setClientAvailable(bool available) { m_clientAvailable = available; }
    // The most urgent status among the members: overdue, then pending, then open, then
    // settled; 1 (no projects) when none of the members has one of them.
    int clientStatus() const;
    void setClientStatus(int status) { m_clientStatus = status; }
    bool expandable() const { return true; }
    bool isAllClient() const { return false; }
    bool canAddProject() const { return false; }

    // Sums over the members; members without figures count as zero.
    Decimal balance() const;
    Decimal overdueBalance() const;
    qint64 numberOverdueInvoices() const;
    qint64 numberOverdueStatements() const;
    qint64 numberOverdueItems() const { return numberOverdueStatements() + numberOverdueInvoices(); }
    double unbilledProjectsTotal() const;
    qint64 numberOfOpenProjects() const;
    bool hasBalance() const { return !balance().isZero(); }
    bool hasOverdueBalance() const { return overdueBalance().isPositive(); }
    // Nothing while the user's permission rules hide the figure.
    std::optional<Decimal> permissionsBalance() const;
    std::optional<Decimal> permissionsOverdueBalance() const;
    std::optional<double> permissionsUnbilledProjectsTotal() const;
    bool timerRunning() const;
    bool hasOverdueInvoicesOrNonZeroBalance() const;

    // Outline.
    void refreshDisplayClientNameAttributedString();
    AttributedText displayClientNameAttributedString() const { return m_displayClientNameAttributedString; }
    void setDisplayClientNameAttributedString(const AttributedText &title) { m_displayClientNameAttributedString = title; }
    // Whatever the display option: red, blue or black.
    QColor color() const;
    // The folder icon of the icon theme, fitting 20 by 20 points.
    ClientListEntry::Image clientImage() const;
    // A group without overdue invoices sorts before one with them; otherwise by status.
    int compareClientStatus(int otherStatus) const;

private:
    QVariant permissionsBalanceValue() const;
    QVariant permissionsOverdueBalanceValue() const;
    QVariant permissionsUnbilledProjectsTotalValue() const;

    QString m_name;
    QString m_uniqueIdentifier;
    bool m_isClientGroup = false;
    bool m_clientAvailable = false;
    AttributedText m_displayClientNameAttributedString;
    QList<std::shared_ptr<ClientSpec>> m_children;
    int m_clientStatus = 0;
};

Q_DECLARE_METATYPE(ClientGroupSpecPtr)
