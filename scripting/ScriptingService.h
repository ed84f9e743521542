#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ScriptObject;

// The scripting tree on a bus: the application object at its root, and below it one
// object a client, project, job event, to-do, invoice, payment or template, made when a
// list or a command first names it. Each edition owns a name of its own, so that each runs
// once and scripts can tell them apart.
//
// The service answers the tree's calls itself and hands them to the objects' adaptors: a
// refused property read or write must be an error with its reason, which Qt's own
// property handling cannot answer.
class ScriptingService : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static const QString ServiceName; // "com.zyrsoftware.Juvo"
    static const QString NetworkServiceName; // "com.zyrsoftware.Juvo.Network"
    static const QString PropertiesInterface; // "org.freedesktop.DBus.Properties"

    enum class Kind { Client, Project, JobEvent, ToDo, Invoice, Payment, Template };
    Q_ENUM(Kind)

    explicit ScriptingService(QDBusConnection connection, QObject *parent = nullptr);
    ~ScriptingService() override;

    // Registers the tree, then the edition's name; false with the reason when either is
    // taken.
    bool start(bool network, QString *error = nullptr);
    QDBusConnection connection() const { return m_connection; }

    // The object of that identifier, made on first use; "/" for an empty identifier. The
    // owner is what holds it (ScriptObject::owner), for the kinds found through it.
    QDBusObjectPath path(Kind kind, const QString &identifier, const QString &owner = {});
    QList<QDBusObjectPath> paths(Kind kind, const QStringList &identifiers, const QString &owner = {});
    // The identifier a path of the kind names; empty for any other path.
    static QString identifierOf(Kind kind, const QDBusObjectPath &path);
    static QString folderOf(Kind kind);
    static QString interfaceOf(Kind kind);

    // Emits PropertiesChanged for the values of one interface of an object.
    void announce(const QString &path, const QString &interface, const QVariantMap &changed) const;
    // The error the call being answered ends with instead of its result; false when no
    // call is being answered.
    bool failCall(QDBusError::ErrorType type, const QString &reason);

    // QDBusVirtualObject
    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    ScriptObject *make(Kind kind, const QString &identifier);
    ScriptObject *objectAt(const QString &path) const;
    QDBusMessage answerProperties(const QDBusMessage &message, ScriptObject &object);
    QDBusMessage answerMethod(const QDBusMessage &message, ScriptObject &object);
    // The adaptor of the object that serves the interface; null for another interface.
    QObject *adaptorFor(ScriptObject &object, const QString &interface) const;

    // The calls being answered, innermost last: an answer may wait on the data service,
    // whose event loop may bring the next call.
    struct Call
    {
        std::optional<QDBusError::ErrorType> error;
        QString reason;
    };
    QList<Call *> m_calls;

    QDBusConnection m_connection;
    QString m_name;
    ScriptObject *m_application = nullptr;
    QHash<QString, ScriptObject *> m_objects;
};
