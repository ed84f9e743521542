/*
 * Keeps a process-wide table from archived class names to their class chains and factories,
 * guarded by one mutex. Classes must be registered before their chain is asked for or an object is
 * created.
 */
#include "foundation/plist/Archivable.h"

#include <QHash>
#include <QMutex>

namespace {

struct Registration
{
    QStringList chain;
    Archivable::Factory factory;
};

struct Registry
{
    QMutex mutex;
    QHash<QString, Registration> classes;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

Archivable::~Archivable() = default;

void Archivable::registerClass(const QString &name, const QStringList &superclasses, Factory factory)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Registering a name again replaces its entry. "B" with superclasses "A" and "NSObject" stores
    // the chain B, A, NSObject.
    r.classes.insert(name, Registration{QStringList{name} + superclasses, std::move(factory)});
}

bool Archivable::isRegistered(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.classes.contains(name);
}

QStringList Archivable::classChain(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const auto it = r.classes.constFind(name);
    return it == r.classes.cend() ? QStringList() : it->chain;
}

std::shared_ptr<Archivable> Archivable::create(const QString &name)
{
    // The factory is copied out and runs after the lock is released, since one that used the
    // registry itself would deadlock on the non-recursive mutex.
    Archivable::Factory factory;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        const auto it = r.classes.constFind(name);
        if (it == r.classes.cend())
            return nullptr;
        factory = it->factory;
    }
    return factory();
}
