#include "foundation/plist/PropertyList.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"

#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

void writeClientsFile(const QByteArray &bytes)
{
    QFile file(ClientList::filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the clients file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    QDir().mkpath(ClientList::savePath());
    return 0;
}

// Any bytes read as the clients file (and so any client and group record in it) are
// refused whole or loaded without crashing. What a loaded list writes loads again, and
// from then on reading and writing keep it as it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeClientsFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    {
        ClientList list;
        if (list.loadClients()) {
            const QByteArray first = PropertyList::toXml(list.dictionary());
            writeClientsFile(first);
            if (!list.loadClients())
                __builtin_trap();
            const QByteArray second = PropertyList::toXml(list.dictionary());
            writeClientsFile(second);
            if (!list.loadClients() || PropertyList::toXml(list.dictionary()) != second)
                __builtin_trap();
        }
    }
    Client::removeAllClients();
    return 0;
}
