#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>

class ScriptObject;

// The application at the root of the tree: the client list's clients and selection, the
// templates, the job event list's selection and the application monitor. Scripts neither
// add nor remove clients here.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Application")
    Q_PROPERTY(QList<QDBusObjectPath> Clients READ clients)
    Q_PROPERTY(QDBusObjectPath SelectedClient READ selectedClient WRITE setSelectedClient)
    Q_PROPERTY(QList<QDBusObjectPath> Templates READ templates)
    Q_PROPERTY(QDBusObjectPath CurrentTemplate READ currentTemplate WRITE setCurrentTemplate)
    Q_PROPERTY(QDBusObjectPath SelectedJobEvent READ selectedJobEvent)
    Q_PROPERTY(bool IsMonitoringApplications READ isMonitoringApplications WRITE setIsMonitoringApplications)
    Q_PROPERTY(QString UniqueID READ uniqueID)

public:
    static const QString UniqueID; // "JuvoApplicationID143"
    static const QString Interface; // "com.zyrsoftware.Juvo.Application"

    explicit ApplicationAdaptor(ScriptObject *object);

    QList<QDBusObjectPath> clients() const;
    QDBusObjectPath selectedClient() const;
    void setSelectedClient(const QDBusObjectPath &client);
    QList<QDBusObjectPath> templates() const;
    // The template a client's GenerateInvoice fills when it is an invoice template; "/"
    // for none, and writing "/" clears it.
    QDBusObjectPath currentTemplate() const;
    void setCurrentTemplate(const QDBusObjectPath &jobTemplate);
    QDBusObjectPath selectedJobEvent() const;
    bool isMonitoringApplications() const;
    void setIsMonitoringApplications(bool monitoring);
    QString uniqueID() const { return UniqueID; }

public Q_SLOTS:
    void ToggleMonitorApplications();

private:
    void announce(const QString &name, const QVariant &value) const;
    void announceMonitoring() const;

    ScriptObject &m_object;
};
