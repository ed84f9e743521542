/*
 * Puts the question about an unknown certificate to the user as a warning alert, built from
 * title() and text(), and turns the button pressed into a yes or no without remembering it here.
 */
#include "network/wire/NetTrustQuestion.h"

#include "foundation/interface/UserInterfaceServices.h"

#include <QCoreApplication>

bool NetTrustQuestion::trustNewService(const Service &service) const
{
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Warning, title(), text(service),
        {QCoreApplication::translate("NetTrustQuestion", "Don't Connect"), QCoreApplication::translate("NetTrustQuestion", "Trust and Connect")});
    // The answer is the button's place in the list above, so swapping the two buttons would turn a
    // refusal into trust. Any answer but 1 refuses.
    return answer == 1;
}

QString NetTrustQuestion::title()
{
    return QCoreApplication::translate("NetTrustQuestion", "New Server Certificate");
}

QString NetTrustQuestion::text(const Service &service)
{
    const QString where = service.name.isEmpty()
        ? QCoreApplication::translate("NetTrustQuestion", "the server at %1, port %2").arg(service.host).arg(service.port)
        : QCoreApplication::translate("NetTrustQuestion", "the server \"%1\" at %2, port %3").arg(service.name, service.host).arg(service.port);
    // One arg() call fills both places, so a "%2" left inside `where` is not taken for the
    // fingerprint's place.
    return QCoreApplication::translate("NetTrustQuestion",
                                       "Juvo has not connected to %1 before. Before you give it your password, check on the server that "
                                       "its certificate's SHA-256 fingerprint is:\n\n%2\n\nIf the fingerprints differ, someone may be "
                                       "posing as the server: do not connect.")
        .arg(where, service.fingerprint);
}
