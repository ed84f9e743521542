/*
 * Gives the All Clients row its fixed, translated name and icon, and registers the class for
 * archiving during static initialisation.
 */
#include "transfer/clients/AllClientSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

const QString AllClientSpec::ArchiveClassName = u"AllClientSpec"_s;

namespace {
// Has to stay below ArchiveClassName, which registering reads: statics of one file are initialised
// from top to bottom.
const bool g_allClientSpecRegistered = (AllClientSpec::registerArchiveClass(), true);
}

void AllClientSpec::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<AllClientSpec>(ArchiveClassName, {u"ClientSpec"_s, u"NSObject"_s});
}

QString AllClientSpec::clientName() const
{
    return QCoreApplication::translate("ClientSpec", "All Clients");
}

ClientListEntry::Image AllClientSpec::clientImage() const
{
    return {u"all_client_small"_s, {}, {}};
}
