#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KeyedArchiver;
class KeyedUnarchiver;

// An object that writes itself to a keyed archive and reads itself back, key by key.
// Each class registers its archived name and class chain once (registerClass); an
// unarchiver makes only registered classes that its caller allows.
class Archivable
{
public:
    virtual ~Archivable();

    // The name written as the archive's "$classname"; must be registered.
    virtual QString archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
    // Fills a freshly made object. Returning false (or calling coder.fail) rejects the
    // whole archive.
    virtual bool initWithCoder(KeyedUnarchiver &coder) = 0;

    using Factory = std::function<std::shared_ptr<Archivable>()>;

    // superclasses: the archived chain after the name itself, ending with "NSObject".
    static void registerClass(const QString &name, const QStringList &superclasses, Factory factory);
    template<typename T>
    static void registerClass(const QString &name, const QStringList &superclasses = {QStringLiteral("NSObject")})
    {
        registerClass(name, superclasses, []() -> std::shared_ptr<Archivable> { return std::make_shared<T>(); });
    }
    static bool isRegistered(const QString &name);
    // The name followed by its superclasses; empty for an unregistered name.
    static QStringList classChain(const QString &name);
    // Null for an unregistered name.
    static std::shared_ptr<Archivable> create(const QString &name);
};

using ArchivablePtr = std::shared_ptr<Archivable>;
Q_DECLARE_METATYPE(ArchivablePtr)
