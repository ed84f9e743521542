/*
 * Takes the user through the job events that conflicted at check-in, pair by pair, and sends the
 * chosen versions to the server. runModalForSavedEvents() lines up the pairs, next() shows one and
 * counts it, and accept() records the version whose outline has the focus. After the last pair the
 * same button changes to sending, and updateServer() hands the choices and a copy of the project
 * to the gateway. Its outcomes end in closeUnanswered(), which drops the choices and closes the
 * window.
 */
#include "network/widgets/SyncConflictController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "network/NetLogging.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/widgets/SyncConflictOVDataSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString AcceptTitle = QStringLiteral("Accept");
const QString UpdateServerTitle = QStringLiteral("Update Server");

// Both outlines are built from this one list, so the two versions of an event can be compared
// column by column.
QList<SyncConflictOVDataSource::Column> conflictColumns()
{
    return {{QStringLiteral("jobEventName"), QObject::tr("Name")},
            {QStringLiteral("jobEventNotes"), QObject::tr("Notes")},
            {QStringLiteral("jobEventTime"), QObject::tr("Time")},
            {SyncConflictOVDataSource::JobEventRateColumn, QObject::tr("Rate")},
            {QStringLiteral("jobEventEarningsString"), QObject::tr("Earnings")},
            {SyncConflictOVDataSource::LastModifiedDateColumn, QObject::tr("Last Modified")}};
}

QTreeView *conflictOutline(SyncConflictOVDataSource *model, QWidget *parent)
{
    auto *outline = new QTreeView(parent);
    outline->setModel(model);
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The outline must be able to take the focus by click and by Tab, because userSelection()
    // reads the choice from it.
    outline->setFocusPolicy(Qt::StrongFocus);
    outline->header()->setStretchLastSection(true);
    outline->setMinimumHeight(110);
    return outline;
}

} // namespace

SyncConflictController::SyncConflictController(GatewaySource gateway, QWidget *parent)
    : QDialog(parent)
    , m_gateway(std::move(gateway))
{
    // Closing destroys the object, so it has to be created with new, and a caller must not use its
    // pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Despite the name runModalForSavedEvents(), nothing blocks: that call returns once the first
    // pair is shown, and the choices arrive through later clicks.
    setModal(false);
    setWindowTitle(tr("Check-In Conflicts"));

    m_projectField = new QLabel(this);
    m_eventField = new QLabel(this);
    QFont bold = m_projectField->font();
    bold.setBold(true);
    m_projectField->setFont(bold);
    m_ovDataSourceServer = new SyncConflictOVDataSource(conflictColumns(), this);
    m_ovDataSourceLocal = new SyncConflictOVDataSource(conflictColumns(), this);
    m_serverOutline = conflictOutline(m_ovDataSourceServer, this);
    m_localOutline = conflictOutline(m_ovDataSourceLocal, this);
    m_remainingSwitch = new QCheckBox(tr("Use this choice for all remaining job events"), this);
    m_infoField = new QLabel(this);
    m_acceptButton = new QPushButton(AcceptTitle, this);
    m_acceptButton->setDefault(true);
    // The focus tells which side the user picked: the controls must not take it.
    m_remainingSwitch->setFocusPolicy(Qt::NoFocus);
    m_acceptButton->setFocusPolicy(Qt::NoFocus);
    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        if (m_updating)
            updateServer();
        else
            accept();
    });

    auto *heading = new QHBoxLayout;
    heading->addWidget(m_projectField);
    heading->addStretch();
    heading->addWidget(m_eventField);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addWidget(new QLabel(tr("The server's version:"), this));
    layout->addWidget(m_serverOutline);
    layout->addWidget(new QLabel(tr("This computer's version:"), this));
    layout->addWidget(m_localOutline);
    auto *footer = new QGridLayout;
    footer->addWidget(m_remainingSwitch, 0, 0);
    footer->addWidget(m_infoField, 1, 0);
    footer->addWidget(m_acceptButton, 1, 1, Qt::AlignRight);
    layout->addLayout(footer);
    resize(720, 420);

    // Remembered from the start, so that updateServer() can tell whether it still talks over the
    // connection that brought the conflicts.
    m_connection = currentGateway().server().connection();
    // The check-in's own alert gives the reason.
    NotificationCenter::defaultCenter().addObserver(this, CheckoutController::CheckInFailedNotification, nullptr,
                                                    [this](const Notification &) { closeUnanswered(); });
}

SyncConflictController::~SyncConflictController() = default;

// Asked for anew on each call, so a reconnect shows up as a different connection. Without a source
// of its own the dialog uses the shared client's gateway.
NetClientGateway SyncConflictController::currentGateway() const
{
    return m_gateway ? m_gateway() : NetClientController::sharedInstance().gateway();
}

QString SyncConflictController::eventCodeString() const
{
    switch (m_eventCode) {
    case Project::EstimateList:
        return QStringLiteral("Estimate Job Events");
    case Project::RetainerList:
        return QStringLiteral("Retainer Job Events");
    default:
        return QStringLiteral("Job Events");
    }
}

QString SyncConflictController::infoText() const
{
    return m_infoField->text();
}

void SyncConflictController::setProgressText()
{
    m_infoField->setText(QStringLiteral("%1 of %2 job events resolved").arg(m_count).arg(m_totalCount));
}

void SyncConflictController::setButtonToUpdate(bool update)
{
    m_updating = update;
    m_acceptButton->setText(update ? UpdateServerTitle : AcceptTitle);
}

void SyncConflictController::runModalForSavedEvents(const QList<JobEventPtr> &savedEvents, const QList<JobEventPtr> &remoteEvents, const Project &project)
{
    // The heading is set only here, so m_eventCode must have its value before this call.
    m_eventField->setText(eventCodeString());
    m_projectField->setText(project.projectName());
    show();
    raise();
    // The server's version is the default choice.
    m_serverOutline->setFocus();

    // The pairs line up by position; a side without its partner has no pair.
    m_remoteEvents = remoteEvents.mid(0, savedEvents.size());
    // The two cuts leave both lists at the shorter length: with 3 saved and 2 remote events, the
    // first keeps 2 remote ones and this one 2 saved ones.
    m_savedEvents = savedEvents.mid(0, m_remoteEvents.size());
    m_count = 0;
    m_totalCount = int(m_savedEvents.size());
    {
        // The copy sent back must not take the stored project's place in this process.
        const DataManager::ClosedToAdditions closed;
        // Rebuilt from the dictionary as a separate object, so the display code that
        // updateServer() sets does not reach the caller's project.
        m_currentProject = Project::loadWithDictionary(project.dictionary());
    }
    setProgressText();
    // Without pairs this goes straight on to updateServer(), which finds no choices and closes the
    // window.
    next();
}

void SyncConflictController::next()
{
    if (m_count >= m_totalCount) {
        m_ovDataSourceServer->setEvents({});
        m_ovDataSourceLocal->setEvents({});
        updateServer();
        return;
    }
    // The saved events are the server's side and the remote ones this computer's; accept() relies
    // on the same assignment when it takes over the remaining pairs.
    m_ovDataSourceServer->setEvents({m_savedEvents.at(m_count)});
    m_ovDataSourceLocal->setEvents({m_remoteEvents.at(m_count)});
    m_serverOutline->expandAll();
    m_localOutline->expandAll();
    // From here on m_count includes the pair on screen, whose index is m_count - 1. With 3 pairs
    // the text reads "0 of 3" at first and "1 of 3" once the first is accepted, while the second
    // is already shown.
    ++m_count;
}

// Encodes the choice as 0 for the server's side or 1 for the local one, plus 2 when it applies to
// all remaining pairs: local side with the box checked gives 3. Focus anywhere but on the server's
// outline counts as local.
int SyncConflictController::userSelection() const
{
    const int side = focusWidget() == m_serverOutline ? 0 : 1;
    return side + (m_remainingSwitch->isChecked() ? 2 : 0);
}

void SyncConflictController::accept()
{
    // Nothing to decide before the first pair is shown or once the button has changed to sending.
    if (m_updating || m_count == 0)
        return;
    // The pair shown is the first one still open.
    const int shown = m_count - 1;
    switch (userSelection()) {
    case 0:
        // If the server's outline has no current event, the local version is taken instead.
        if (const JobEventPtr event = m_ovDataSourceServer->currentEvent())
            m_chosenEvents.append(event);
        else if (const JobEventPtr local = m_ovDataSourceLocal->currentEvent())
            m_chosenEvents.append(local);
        break;
    case 1:
        if (const JobEventPtr event = m_ovDataSourceLocal->currentEvent())
            m_chosenEvents.append(event);
        break;
    // With 5 pairs and the third on screen, shown is 2: three events are appended, and m_count
    // jumps from 3 to 5, which ends the walk.
    case 2:
        // Only the pairs not decided yet: an earlier choice must not be overwritten.
        m_chosenEvents.append(m_savedEvents.mid(shown));
        m_count = m_totalCount;
        break;
    case 3:
        m_chosenEvents.append(m_remoteEvents.mid(shown));
        m_count = m_totalCount;
        break;
    }
    setProgressText();
    // next() does not move the focus, so the side just picked is also the preset for the following
    // pair.
    if (m_count < m_totalCount)
        next();
    else
        setButtonToUpdate(true);
}

// Reached by the button after the last choice, or directly from next() when there were no pairs.
void SyncConflictController::updateServer()
{
    if (m_chosenEvents.isEmpty() || !m_currentProject) {
        closeUnanswered();
        return;
    }
    m_currentProject->setProjectDisplayCode(m_eventCode);
    const NetClientGateway gateway = currentGateway();
    // A connection that was never there is treated like one that has changed: the choices belong
    // to the check-in of the original connection and are not sent over another.
    if (!m_connection || gateway.server().connection() != m_connection) {
        closeUnanswered(tr("The connection to Juvo Server that brought these conflicts is gone, so they can no longer be answered. "
                           "Juvo Server keeps its versions of these job events."));
        return;
    }
    // Only Taken closes without a word; the other answers bring a reason, which the user sees in
    // an alert.
    switch (gateway.replaceEventsOnServer(KeyedArchiver::archivedObjects(m_chosenEvents), KeyedArchiver::archivedData(*m_currentProject))) {
    case NetClientGateway::Choices::Taken:
        closeUnanswered();
        break;
    case NetClientGateway::Choices::NotPermitted:
        closeUnanswered(tr("Your permissions on Juvo Server do not allow some of these changes. "
                           "It took the others and keeps its versions of those job events."));
        break;
    case NetClientGateway::Choices::NotWaited:
        closeUnanswered(tr("Juvo Server no longer waits for these choices (its check-in was not taken, or the service restarted). "
                           "It keeps its versions of these job events."));
        break;
    case NetClientGateway::Choices::Unanswered:
        closeUnanswered(tr("Juvo Server did not answer. It keeps its versions of these job events until it takes your choices."));
        break;
    }
}

// Also the normal way out after success: without a reason it just resets and closes. The observer
// of failed check-ins uses it that way too, as the user is told elsewhere.
void SyncConflictController::closeUnanswered(const QString &reason)
{
    // Emptied before the alert, so that a further updateServer() would find nothing to send.
    m_chosenEvents.clear();
    setButtonToUpdate(false);
    m_infoField->clear();
    if (!reason.isEmpty()) {
        qCWarning(lcNetClient).noquote() << "client: conflicts of" << m_projectField->text() << "not sent:" << reason;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Conflicts Not Sent"),
                                                  tr("The choices for “%1” were not sent. %2").arg(m_projectField->text(), reason), {tr("OK")});
    }
    // Stays last, since closing also schedules the deletion of this object.
    close();
}
