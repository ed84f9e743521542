#pragma once

#include "network/checkout/CheckoutClient.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the service answers a check-in.
enum class CheckInStatus : qint64 {
    Accepted = 0,
    // The client asking is not registered, or went away.
    ClientGone = 1,
    // No check-out of that identifier is kept.
    NoCheckout = 2,
    // Another user made the check-out.
    OtherUser = 3,
    // What came back does not read.
    BadData = 4,
    // The merge could not write what it merged; the check-out is kept.
    NotMerged = 5,
};

// The service's snapshot of one check-out: copies of the clients and projects as they were
// taken, named by the identifier of the client list that took them, and the user who took
// them. It is kept as one file in "Checkouts" of the data folder until the check-in, which
// merges against it and moves it to "Old-Checkouts".
class Checkout
{
    Q_DECLARE_TR_FUNCTIONS(Checkout)

public:
    static const QString CheckoutsFolderName; // "Checkouts"
    static const QString OldCheckoutsFolderName; // "Old-Checkouts"
    static const QString CheckoutOwnersFolderName; // "Checkout-Owners"

    // No clients and a new identifier.
    Checkout();

    static QString checkoutDirectory();
    static QString oldCheckoutDirectory();

    // The file's dictionary: "uniqueIdentifier", "user" and "clients" (a keyed archive of
    // the client copies with their project copies); once used, "checkInDigest" and the
    // conflicts not answered yet ("conflicts").
    QVariantMap dictionary() const;
    // Nothing when the clients do not read back.
    static std::optional<Checkout> loadWithDictionary(const QVariantMap &dictionary);
    // The record of that identifier in "Checkouts"; nothing when there is none or the file
    // is bad (logged). Identifiers of no stored form name no file.
    static std::optional<Checkout> loadCheckoutWithId(const QString &identifier);
    // Whether "Checkouts" holds a file of that identifier, readable or not.
    static bool checkoutFileExists(const QString &identifier);
    // The record of that identifier that a check-in already used, from "Old-Checkouts".
    static std::optional<Checkout> loadUsedCheckoutWithId(const QString &identifier);
    // Atomic; false (logged) when the identifier names no file or the write failed.
    bool writeCheckoutToDisk() const;
    // The used record in "Old-Checkouts", written over atomically; false (logged) when it
    // cannot be written.
    bool writeUsedCheckoutToDisk() const;
    // Moves the file to "Old-Checkouts", replacing an older one of the same name, and drops
    // its owner record. When the move fails both stay where they are and the answer is false.
    bool moveToOldCheckoutsDirectory() const;

    // The owner record: the user who made the check-out, in a small file of its own in
    // "Checkout-Owners", so that a snapshot that no longer reads still names who may check
    // it in. Atomic; false (logged) when it cannot be written.
    bool writeOwnerToDisk() const;
    // The user the owner record of that identifier names; nothing when there is none or it
    // does not read, or names another check-out.
    static std::optional<QString> ownerOfCheckoutWithId(const QString &identifier);
    // Drops the owner record of that identifier, once no snapshot is left for it to name.
    static void removeOwnerOfCheckoutWithId(const QString &identifier);

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    // The name the user who made the check-out logged in with.
    QString user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    // The digest of the clients the check-in that used this snapshot sent: the same
    // check-in sent again gets the same answer, and nothing else is merged against it.
    QByteArray checkInDigest() const { return m_checkInDigest; }
    void setCheckInDigest(const QByteArray &digest) { m_checkInDigest = digest; }

    // One push of job events changed on both sides: the returned versions of one
    // project's list. The check-in keeps them with its digest until its client answers
    // each, so the same check-in sent again (after a restart lost them from memory) offers
    // them anew. The server's side is not kept: each offer takes it from the stored events,
    // so an edit made since is what the client may choose.
    struct Conflict
    {
        QByteArray remoteEvents;
        QByteArray project;
        int eventCode = 0;
    };
    const QList<Conflict> &conflicts() const { return m_conflicts; }
    void setConflicts(const QList<Conflict> &conflicts) { m_conflicts = conflicts; }

    const QList<CheckoutClientPtr> &clients() const { return m_clients; }
    // An index out of range appends.
    void insertInClients(const CheckoutClientPtr &client, qsizetype index);
    void addCheckoutClient(const CheckoutClientPtr &client) { insertInClients(client, m_clients.size()); }
    CheckoutClientPtr checkoutClientForId(const QString &identifier) const { return m_checkoutClientsDict.value(identifier); }
    // The project copies of every client, client by client.
    QList<ProjectPtr> projects() const;

private:
    static QString ownersDirectory();
    static std::optional<Checkout> loadCheckoutFrom(const QString &folder, const QString &identifier);
    bool writeTo(const QString &folder) const;
    // The file of the identifier in the folder; nothing for an identifier of no stored form.
    std::optional<QString> pathIn(const QString &folder) const;

    QString m_uniqueIdentifier;
    QString m_user;
    QByteArray m_checkInDigest;
    QList<Conflict> m_conflicts;
    QList<CheckoutClientPtr> m_clients;
    QHash<QString, CheckoutClientPtr> m_checkoutClientsDict;
};
