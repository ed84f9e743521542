#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class ScriptObject;

// A client of the client list: its name and balance, its projects and its account, and
// the insertions a script may make into them. Everything is asked of the data service at
// each call; what it refuses is the call's error.
class ClientAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Client")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(QString ScriptBalance READ scriptBalance)
    Q_PROPERTY(QList<QDBusObjectPath> Projects READ projects)
    Q_PROPERTY(QList<QDBusObjectPath> OpenProjects READ openProjects)
    Q_PROPERTY(QList<QDBusObjectPath> ArchivedInvoices READ archivedInvoices)
    Q_PROPERTY(QList<QDBusObjectPath> ArchivedEstimates READ archivedEstimates)
    Q_PROPERTY(QList<QDBusObjectPath> Payments READ payments)

public:
    explicit ClientAdaptor(ScriptObject *object);

    // A client's name in scripts: first and last name with one blank between those it
    // has, else its company.
    static QString scriptName(const ClientSpec &client);

    QString uniqueID() const;
    QString name() const;
    QString scriptBalance() const;
    QList<QDBusObjectPath> projects() const;
    QList<QDBusObjectPath> openProjects() const;
    QList<QDBusObjectPath> archivedInvoices() const;
    QList<QDBusObjectPath> archivedEstimates() const;
    QList<QDBusObjectPath> payments() const;

public Q_SLOTS:
    // A new project at the end of the client's projects, with the values given ("Name",
    // "Number", "Notes", "StartDate", "DueDate"); the new project's object.
    QDBusObjectPath InsertProject(const QVariantMap &values);
    // Money received from the client, not yet allocated to invoices: "Amount" (decimal text,
    // more than zero) and "DateReceived" (now when left out); the new payment's object.
    QDBusObjectPath InsertPayment(const QVariantMap &values);

private:
    std::shared_ptr<ClientSpec> client() const;
    QList<QDBusObjectPath> projectsWhere(bool openOnly) const;
    QList<QDBusObjectPath> activities(const QString &type) const;

    ScriptObject &m_object;
};
