#pragma once

#include "foundation/richtext/PageSetup.h"
#include "network/maintenance/UpdateController.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

class Defaults;

// Carries the invoice and report templates that older versions kept in the user defaults
// into template records of the data service.
class JUVUpgradeController
{
public:
    static const QString InvoiceTemplatesKey; // "Array of Invoice Templates"
    static const QString ReportTemplatesKey; // "textReportTemplates"

    // Both lists, while the connection stands; what is left waits for a later run.
    static void upgradeTemplates(Defaults &defaults);
    // Converts the list under the key: each template is taken out of the stored list once
    // the service confirmed it, and the key goes when none is left. False when the
    // connection is down or a template was refused; nothing is converted twice.
    static bool upgradeTemplateList(Defaults &defaults, const QString &key, int templateType);
    // Paper, orientation and margins of an old template's print attributes; the default
    // page set-up where the paper is missing or the margins leave no room.
    static PageSetup printInfoFromOldPrintAttributes(const QVariantMap &attributes);
};

// What the data service's upgrade of older data asks of the client program: the old
// templates converted, the product page opened in the browser, the program quit.
class ShellUpgradeHooks : public UpgradeHooks
{
public:
    using OpenPage = std::function<void(const QUrl &)>;
    using Quit = std::function<void()>;

    // Empty functions: the browser, and the application's quit.
    explicit ShellUpgradeHooks(OpenPage openPage = {}, Quit quit = {});

    void upgradeToJuvo3() const override;
    void openProductPage(const QUrl &address) const override;
    void quitApplication() const override;

private:
    OpenPage m_openPage;
    Quit m_quit;
};
