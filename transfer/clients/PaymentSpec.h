/*
 * Declares a read-only copy of a payment that can be archived and read by property name. It is
 * filled either from a stored payment or from an archive, and has no public setters for single
 * fields. C++ callers get the amounts as optionals, while the properties give them as QVariant.
 */
#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// A forward declaration is enough, as the payment is only taken by reference here.
class JUVPayment;

// The copy of a stored payment: its amount, what remains of it to allocate, when it
// came and its notes.
class PaymentSpec
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString notes READ notes)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier)
    Q_PROPERTY(QVariant amount READ amountValue)
    Q_PROPERTY(QVariant remainingAmount READ remainingAmountValue)
    Q_PROPERTY(QDateTime dateReceived READ dateReceived)
    Q_PROPERTY(bool canEditTime READ canEditTime)

public:
    static const QString ArchiveClassName;

    PaymentSpec() = default;
    explicit PaymentSpec(const JUVPayment &payment);

    // Does nothing if the name is already registered, so it may be called repeatedly.
    static void registerArchiveClass();
    QString archiveClassName() const override { return ArchiveClassName; }
    // Each value only when it is set.
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    static std::shared_ptr<PaymentSpec> initWithData(const QByteArray &data);

    QString notes() const { return m_notes; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    std::optional<Decimal> amount() const { return m_amount; }
    std::optional<Decimal> remainingAmount() const { return m_remainingAmount; }
    QDateTime dateReceived() const { return m_dateReceived; }
    // Fixed for every payment copy; it does not depend on the stored data.
    bool canEditTime() const { return false; }

private:
    // Used by the amount properties; an unset amount becomes an invalid QVariant.
    QVariant amountValue() const;
    QVariant remainingAmountValue() const;

    QString m_notes;
    QString m_uniqueIdentifier;
    // Empty means not known, which is different from an amount of 0.
    std::optional<Decimal> m_amount;
    std::optional<Decimal> m_remainingAmount;
    QDateTime m_dateReceived;
};
