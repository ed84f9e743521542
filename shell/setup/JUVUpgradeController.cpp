/*
 * Moves templates held as lists in the user defaults to the data service, one insert request per
 * entry. The upgrade hook passes the standard defaults to upgradeTemplates, which runs
 * upgradeTemplateList once per key. The stored list itself records the progress, so an interrupted
 * run resumes when called again. The other two hooks run a supplied function or fall back to Qt.
 */
#include "shell/setup/JUVUpgradeController.h"

#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/ShellLogging.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

// These strings address data already stored: with a changed key the list would not be found, and
// upgradeTemplateList would return true with nothing converted.
const QString JUVUpgradeController::InvoiceTemplatesKey = u"Array of Invoice Templates"_s;
const QString JUVUpgradeController::ReportTemplatesKey = u"textReportTemplates"_s;

PageSetup JUVUpgradeController::printInfoFromOldPrintAttributes(const QVariantMap &attributes)
{
    // A missing attribute reads as 0, which leaves the paper empty but is an acceptable margin.
    const auto number = [&attributes](const QString &key) { return attributes.value(key).toDouble(); };
    const QSizeF paper(number(u"PaperSizeWidth"_s), number(u"PaperSizeHeight"_s));
    const QMarginsF margins(number(u"LeftMargin"_s), number(u"TopMargin"_s), number(u"RightMargin"_s), number(u"BottomMargin"_s));
    const auto orientation = attributes.value(u"PaperOrientation"_s).toInt() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Margins that exactly use up the paper fail too: on a width of 600, 300 and 300 give the
    // default, 299 and 300 pass.
    if (paper.isEmpty() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0
        || margins.left() + margins.right() >= paper.width() || margins.top() + margins.bottom() >= paper.height())
        return PageSetup();
    return PageSetup(QPageLayout(QPageSize(paper, QPageSize::Point), orientation, margins, QPageLayout::Point));
}

bool JUVUpgradeController::upgradeTemplateList(Defaults &defaults, const QString &key, int templateType)
{
    QVariantList remaining = defaults.objectForKey(key).toList();
    // An absent key counts as done even without a connection; a stored empty list needs one before
    // its key is removed below.
    if (!defaults.objectForKey(key).isValid())
        return true;
    NetClientController &connection = NetClientController::sharedInstance();
    // A connection that stands, whatever the edition: the service keeps what is sent.
    if (!connection.connection() || !connection.connection()->isConnected()) {
        qCInfo(lcShell).noquote() << "not connected to server, couldn't upgrade" << key;
        return false;
    }
    // The first refusal ends the run: if the second of three entries is refused, the second and
    // third stay stored.
    while (!remaining.isEmpty()) {
        const QVariantMap old = remaining.constFirst().toMap();
        const JUVTemplatePtr converted = JUVTemplate::create();
        converted->setTemplateFormat(JUVTemplate::RichTextFormat);
        converted->setTemplateType(templateType);
        // Report entries are read under these same names; only templateType sets them apart.
        converted->setName(old.value(u"Invoice Template Name"_s).toString());
        converted->setRTFData(old.value(u"Invoice RTF Data"_s).toByteArray());
        converted->setPrintInfoData(printInfoFromOldPrintAttributes(old.value(u"Invoice Print Attributes"_s).toMap()).data());
        if (!connection.gateway().insertNewTemplate(converted->dictionaryToSendToServer())) {
            qCWarning(lcShell).noquote() << "the service refused the old template" << converted->name() << "; the rest waits for a later run";
            return false;
        }
        // Taken out as soon as it is kept, so that a later run never adds it twice.
        remaining.removeFirst();
        defaults.setValue(key, remaining);
    }
    defaults.removeObjectForKey(key);
    return true;
}

void JUVUpgradeController::upgradeTemplates(Defaults &defaults)
{
    // The report list is tried even when this one returns false.
    upgradeTemplateList(defaults, InvoiceTemplatesKey, JUVTemplate::InvoiceType);
    upgradeTemplateList(defaults, ReportTemplatesKey, JUVTemplate::ReportType);
}

ShellUpgradeHooks::ShellUpgradeHooks(OpenPage openPage, Quit quit)
    : m_openPage(std::move(openPage))
    , m_quit(std::move(quit))
{
}

void ShellUpgradeHooks::upgradeToJuvo3() const
{
    JUVUpgradeController::upgradeTemplates(Defaults::standard());
}

void ShellUpgradeHooks::openProductPage(const QUrl &address) const
{
    // Calling an empty std::function would throw.
    if (m_openPage)
        m_openPage(address);
    else
        QDesktopServices::openUrl(address);
}

void ShellUpgradeHooks::quitApplication() const
{
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}
