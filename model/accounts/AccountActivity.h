#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/richtext/AttributedText.h"

#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The common face of a client's account activities (archived invoices and estimates,
// statements, reminders and payments), so that one mixed list can be sorted, filtered,
// listed, exported and sent alike. Answers that do not apply are nil (an empty optional,
// a null text, an invalid date), 0 or false. Amounts are negative for payments and
// allocations, positive for documents.
class AccountActivity : public KeyValueObject
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString activityType READ activityType WRITE setActivityType)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier)
    Q_PROPERTY(QDateTime date READ date)
    Q_PROPERTY(QDateTime dueDate READ dueDate)
    Q_PROPERTY(QString invoiceNumber READ invoiceNumber)
    Q_PROPERTY(QVariant number READ numberValue)
    Q_PROPERTY(QVariant amount READ amountValue)
    Q_PROPERTY(QVariant amountForBalance READ amountForBalanceValue)
    Q_PROPERTY(QVariant balance READ balanceValue)
    Q_PROPERTY(QVariant displayBalance READ displayBalanceValue)
    Q_PROPERTY(int status READ status WRITE setStatus)
    Q_PROPERTY(QString statusName READ statusName)
    Q_PROPERTY(bool overdue READ overdue)
    Q_PROPERTY(int daysOverdue READ daysOverdue)
    Q_PROPERTY(QString typeName READ typeName)
    Q_PROPERTY(QString headerText READ headerText)
    Q_PROPERTY(QString shortDateString READ shortDateString)
    Q_PROPERTY(QString notes READ notes WRITE setNotes)
    Q_PROPERTY(bool canEdit READ canEdit)
    Q_PROPERTY(bool canEditStatus READ canEditStatus)
    Q_PROPERTY(bool isStatement READ isStatement)
    Q_PROPERTY(bool isCancelled READ isCancelled)
    Q_PROPERTY(QString deleteMessageTitle READ deleteMessageTitle)
    Q_PROPERTY(QString deleteMessage READ deleteMessage)

public:
    // Activity types, the "activityType" of every stored form.
    static inline const QString ActivityTypeInvoice = QStringLiteral("activityTypeInvoice");
    static inline const QString ActivityTypeEstimate = QStringLiteral("activityTypeEstimate");
    static inline const QString ActivityTypeStatement = QStringLiteral("activityTypeStatement");
    static inline const QString ActivityTypeInvoiceReminder = QStringLiteral("activityTypeInvoiceReminder");
    static inline const QString ActivityTypePayment = QStringLiteral("activityTypePayment");

    // Status codes.
    enum Status { Open = 0, Paid = 1, Canceled = 2 };

    // An image of the application's resources, by name, and the box it is scaled to fit.
    struct Image
    {
        QString name;
        QSize size;
        friend bool operator==(const Image &, const Image &) = default;
    };

    virtual QString activityType() const = 0;
    // Ignores its argument, so generic edits carrying the key do no harm.
    void setActivityType(const QString &) { }

    virtual QString uniqueIdentifier() const = 0;
    virtual QString clientIdentifier() const = 0;
    virtual QDateTime date() const = 0;
    virtual QDateTime dueDate() const = 0;
    virtual QString invoiceNumber() const = 0;
    virtual std::optional<qint64> number() const = 0;
    virtual QString notes() const = 0;
    virtual void setNotes(const QString &notes) = 0;

    virtual std::optional<Decimal> amount() const = 0;
    // The contribution to the client's running balance.
    virtual std::optional<Decimal> amountForBalance() const = 0;
    // The client's running balance after this activity, set when the client lists them.
    virtual std::optional<Decimal> balance() const = 0;
    virtual void setBalance(const std::optional<Decimal> &balance) = 0;
    virtual std::optional<Decimal> displayBalance() const { return balance(); }
    virtual std::optional<Decimal> taxes1() const = 0;
    virtual std::optional<Decimal> taxes2() const = 0;
    virtual std::optional<Decimal> totalTaxes() const = 0;

    virtual int status() const = 0;
    virtual void setStatus(int status) = 0;
    bool isCancelled() const { return status() == Canceled; }
    virtual QString statusName() const = 0;
    virtual bool overdue() const = 0;
    virtual int daysOverdue() const = 0;

    virtual QString typeName() const = 0;
    virtual QString headerText() const = 0;
    virtual QString shortDateString() const = 0;
    virtual Image image() const = 0;
    virtual QColor textColor() const = 0;
    virtual QString deleteMessageTitle() const = 0;
    virtual QString deleteMessage() const = 0;
    virtual bool canEdit() const { return true; }
    virtual bool canEditStatus() const = 0;
    virtual bool isStatement() const { return false; }

    // The client the interface bills the activity to, as its client list names it: a plain
    // field, never stored or sent. A client other than the activity's own is ignored, so
    // no text names the wrong client.
    void setClientSpec(const QString &clientIdentifier, const QString &clientName);
    // The billed client's name, else the client list's name of the activity's client;
    // empty when neither knows one.
    QString billedClientName() const;

    // The two display texts of the activity list, rebuilt by refreshAttributedInfo().
    AttributedText attributedInfo() const { return m_attributedInfo; }
    void setAttributedInfo(const AttributedText &text) { m_attributedInfo = text; }
    AttributedText attributedBalance() const { return m_attributedBalance; }
    void setAttributedBalance(const AttributedText &text) { m_attributedBalance = text; }
    virtual void refreshAttributedBalance() = 0;
    virtual void refreshAttributedInfo() = 0;

    // What asking the data service to delete the activity takes.
    virtual QVariantMap recordInfo() const = 0;
    // The activity for statements and reports; nil values are present as invalid variants.
    virtual QVariantMap statementInfo() const = 0;
    // The copy the data service sends to clients; owned by the receiver.
    virtual AccountActivity *networkVersion() = 0;

protected:
    // The values of the keys, nil answers (null texts, invalid dates) as invalid variants.
    QVariantMap valuesForKeysWithNullMarkers(const QStringList &keys) const;

private:
    QVariant numberValue() const;
    QVariant amountValue() const;
    QVariant amountForBalanceValue() const;
    QVariant balanceValue() const;
    QVariant displayBalanceValue() const;

    AttributedText m_attributedInfo;
    AttributedText m_attributedBalance;
    QString m_clientSpecIdentifier;
    QString m_clientSpecName;
};

using AccountActivityPtr = std::shared_ptr<AccountActivity>;

// A decimal answer as a key value: invalid for nil.
QVariant decimalValue(const std::optional<Decimal> &value);
