#pragma once

#include "foundation/Hook.h"
#include "model/clients/Client.h"

#include <QString>
#include <QUrl>

// What the data conversions leave to the application shell: the conversion of the old
// templates and what the start-up load does when the user declines the upgrade. The
// headless defaults convert nothing, log the page and quit the event loop.
class UpgradeHooks : public Hook<UpgradeHooks>
{
public:
    virtual ~UpgradeHooks() = default;

    virtual void upgradeToJuvo3() const { }
    virtual void openProductPage(const QUrl &address) const;
    virtual void quitApplication() const;
};

// The one-time conversions of stored data of older versions. They change the stored model
// of this process directly and write its files, so they run only inside the data service.
class UpdateController
{
public:
    // The notice's answers.
    static constexpr int Onward = 1;
    static constexpr int QuitToEdit = 0;
    static constexpr int QuitToDownload = -1;

    // Writes the search item file of every project of every client.
    static void createMetadataFilesForSpotlight();
    // Data of version 3 or lower: invoice numbers move down by one and every paid invoice
    // becomes a payment. Sets the version to 4.
    static void createPaymentsFromPastInvoices();
    static bool clientAlreadyHasPaymentsAdded(Client &client);
    // The notice about the project status that follows the job events; answers one of
    // Onward, QuitToEdit or QuitToDownload.
    static int run2point2UpdateNoticePanel();
};
