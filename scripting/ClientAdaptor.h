#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class JUVTemplate;
class ProjectSpec;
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
    // Fills the template for the projects of the client and stores the invoice as the
    // preview commits it, with no window: the stored invoice's object, or the call's error.
    static QDBusObjectPath generateInvoice(ScriptObject &object, const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects,
                                           const std::shared_ptr<JUVTemplate> &jobTemplate);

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
    // A document kept in the client's account without filling a template: "Amount"
    // (decimal text, zero or more), "InvoiceNumber" (the next number when left out),
    // "Date" (now when left out), "DueDate" (invoices only; the usual days after the date
    // when left out) and "Notes"; the new document's object.
    QDBusObjectPath InsertInvoice(const QVariantMap &values);
    QDBusObjectPath InsertEstimate(const QVariantMap &values);
    // An invoice of the client's open projects on the current template when it is an
    // invoice template, else the library's first; the stored invoice's object.
    QDBusObjectPath GenerateInvoice();

private:
    std::shared_ptr<ClientSpec> client() const;
    QList<QDBusObjectPath> projectsWhere(bool openOnly) const;
    QList<QDBusObjectPath> activities(const QString &type) const;
    QDBusObjectPath insertDocument(const QVariantMap &values, bool estimate);

    ScriptObject &m_object;
};
