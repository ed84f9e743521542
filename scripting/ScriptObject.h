#pragma once

#include <QDBusError>
#include <QObject>
#include <QString>

class ScriptingService;

// One object of the scripting tree, named by the identifier of what it stands for; its
// adaptor reads everything afresh on each call, so the object never holds a stale copy.
// The adaptors answer refusals through it.
class ScriptObject : public QObject
{
    Q_OBJECT

public:
    ScriptObject(ScriptingService &service, QString identifier, QObject *parent = nullptr);

    ScriptingService &service() const { return m_service; }
    QString identifier() const { return m_identifier; }
    // What holds it, where the service finds it only through its holder: a to-do's
    // project, a document's or payment's client.
    QString owner() const { return m_owner; }
    void setOwner(const QString &owner) { m_owner = owner; }

    // Answers the current D-Bus call with the error instead of its result; a call from
    // this process only leaves a log line.
    void fail(QDBusError::ErrorType type, const QString &reason) const;
    // The error for a call the window refused, with its reason.
    void refuse(const QString &reason) const { fail(QDBusError::AccessDenied, reason); }
    void invalid(const QString &reason) const { fail(QDBusError::InvalidArgs, reason); }
    // What the object stands for is gone.
    void gone(const QString &what) const;
    // Whether the user's permission rule is in force; refuses the call with the reason
    // when it is.
    bool forbids(const QString &rule, const QString &reason) const;

private:
    ScriptingService &m_service;
    QString m_identifier;
    QString m_owner;
};
