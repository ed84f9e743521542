/*
 * Adapts the shared setup wizard to the server by opening it straight at its finish page with a
 * text of its own. needsShowing decides whether it is due, and prepareForStart then either
 * announces an upgrade or adds the default templates. storeSetup records that it has been shown,
 * while upgrade converts the stored data and runs the remaining upgrade hooks.
 */
#include "app/server/JUVFirstRunController_Server.h"

#include "app/server/ServerLogging.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplateList.h"
#include "network/maintenance/UpdateController.h"
#include "network/service/ServerController.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

JUVFirstRunController_Server::JUVFirstRunController_Server(ServerController &service, QWidget *parent)
    : JUVFirstRunController(parent)
    , m_service(service)
{
    setWindowTitle(tr("Juvo Server Setup Assistant"));
    QWizardPage *welcome = page(FinishPage);
    welcome->setTitle(tr("Welcome to Juvo Server"));
    welcome->setSubTitle(tr("Juvo Server keeps the clients, projects and templates of your workgroup."));
    m_welcomeText = new QLabel;
    m_welcomeText->setObjectName(QStringLiteral("welcomeText"));
    m_welcomeText->setWordWrap(true);
    // The page's own note tells of a client's settings; the server's text takes its place.
    if (auto *note = welcome->findChild<QLabel *>(QStringLiteral("finishNote")))
        note->hide();
    // A page without a box layout gets one whose stretch keeps the text, inserted at index 0, at
    // the top.
    auto *layout = qobject_cast<QBoxLayout *>(welcome->layout());
    if (!layout) {
        layout = new QVBoxLayout(welcome);
        layout->addStretch();
    }
    layout->insertWidget(0, m_welcomeText);
    // The card, rates and clients belong to each user's own program.
    setStartId(FinishPage);
}

bool JUVFirstRunController_Server::needsShowing()
{
    // A pending upgrade brings the assistant back even when it has been shown before.
    return !Defaults::standard().boolForKey(ShownKey) || upgradingUser();
}

void JUVFirstRunController_Server::prepareForStart()
{
    startOver();
    if (upgradingUser()) {
        m_welcomeText->setText(tr("It found data of an earlier version, which the next page upgrades."));
    } else {
        addDefaultTemplates();
        m_welcomeText->setText(tr("It has added a default invoice template and a default report template. Change them from any connected Juvo "
                                  "Client; add clients in the server's window or from the clients."));
    }
    // Centres the window on its screen's usable area: for 1920 by 1040 at the origin and a window
    // of 600 by 400, (959, 519) less (299, 199) gives (660, 320).
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
}

int JUVFirstRunController_Server::addDefaultTemplates()
{
    JUVTemplateList &list = JUVTemplateList::sharedTemplateList();
    int added = 0;
    for (const int kind : {JUVTemplate::InvoiceType, JUVTemplate::ReportType}) {
        // Shown again after an unfinished first run, it adds no second copy.
        if (!list.orderedTemplates(kind).isEmpty())
            continue;
        const JUVTemplatePtr made = JUVTemplate::create();
        made->setTemplateType(kind);
        made->loadDefaultTemplate();
        // The index matches the position of the insertion below: in an empty list the invoice gets
        // 0 and the report 1.
        made->setIndex(int(list.templates().size()));
        // Written before it joins the list, so a failed write leaves nothing in memory that the
        // disk lacks; that kind is tried again at the next start.
        if (!made->writeToDisk()) {
            qCWarning(lcServer) << "could not write the default template of kind" << kind;
            continue;
        }
        list.insertObjectInTemplatesAtIndex(made, list.templates().size());
        ++added;
    }
    return added;
}

void JUVFirstRunController_Server::storeSetup()
{
    // Until this is stored, needsShowing keeps answering true.
    Defaults::standard().setValue(ShownKey, true);
}

void JUVFirstRunController_Server::continueSetupIfNecessary()
{
    // The document monitor runs beside each user's own program, not the server.
}

void JUVFirstRunController_Server::upgrade()
{
    // A failure is only logged, and the hooks below still run. This update isn't guarded by the
    // key, so each call starts it.
    if (!m_service.runUpdateToJuvo3())
        qCWarning(lcServer) << "there might have been an error upgrading";
    Defaults &defaults = Defaults::standard();
    if (!defaults.boolForKey(UpgradeCompleteKey)) {
        UpgradeHooks::current().upgradeToJuvo3();
        // Set after the hooks return, so an upgrade cut short inside them runs them again, while a
        // finished one doesn't repeat them.
        defaults.setValue(UpgradeCompleteKey, true);
    }
}
