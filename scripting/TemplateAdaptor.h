#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

#include <memory>

class JUVTemplate;
class ScriptObject;

// A template of the library: its name and its kind.
class TemplateAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Template")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(QString Kind READ kind)

public:
    explicit TemplateAdaptor(ScriptObject *object);

    QString uniqueID() const;
    QString name() const;
    // "Invoice", "Report" or "Statement", as the library names its kinds.
    QString kind() const;

private:
    std::shared_ptr<JUVTemplate> templateOf() const;

    ScriptObject &m_object;
};
