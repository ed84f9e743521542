/*
 * Fills a client copy from a stored client or from a keyed archive, and derives from its fields
 * the texts, sums, colours and icons an interface shows. Archives carry the copy between
 * processes: encodeWithCoder and initWithCoder use the same keys, and copy() is a round trip
 * through both. Project figures are summed from m_projectSpecs when asked, while the outline title
 * is a stored snapshot that refreshDisplayClientNameAttributedString must rebuild after a change.
 * User settings choose the form of the name and whether colour is used, and permission rules
 * withhold balances and earnings. Timers and fresh copies for invoices go through ConnectionHooks.
 */
#include "transfer/clients/ClientSpec.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/DurationText.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/FormatText.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/hooks/ConnectionHooks.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/Logging.h"
#include "transfer/clients/AllClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace CK = ClientKeys;

// Must stay above g_clientSpecRegistered: variables of one source file are initialised in the
// order of their definition, and the registration there reads this name.
const QString ClientSpec::ArchiveClassName = u"ClientSpec"_s;
const QString ClientSpec::AllClientIdentifier = u"all_client_identifier"_s;

namespace {

const QString ClientDisplayOptionKey = u"clientDisplayOption"_s;
const QString DisplayBalanceRule = u"displayBalance"_s;
const QString ProjectEarningsRule = u"projectEarnings"_s;

const QString ClientTimerImage = u"TimerForTable.tif"_s;
const QString UnlinkedImage = u"client_unlinked.png"_s;
const QString PersonImage = u"NSUser"_s;
const QString SettledImage = u"green.png"_s;
const QString PendingImage = u"yellow.png"_s;
const QString OpenImage = u"red.png"_s;

// The context is fixed to "ClientSpec", so a text is only found in a catalogue under that context;
// without a translation Qt returns the text itself.
QString trClientSpec(const char *text)
{
    return QCoreApplication::translate("ClientSpec", text);
}

QTextCharFormat attributes(qreal size, const QColor &color, bool italic = false)
{
    QTextCharFormat format;
    format.setFontPointSize(size);
    format.setForeground(color);
    if (italic)
        format.setFontItalic(true);
    return format;
}

// Only this file's own class: the names of other files may not be made yet.
const bool g_clientSpecRegistered = (ClientSpec::registerArchiveClass(), true);

} // namespace

ClientSpec::ClientSpec() = default;

// Takes a snapshot; later changes to the stored client do not reach the copy. The three
// dictionaries are merged, not replaced: an incoming key overwrites its old value, but keys that
// the client lacks would survive in a copy filled twice.
void ClientSpec::setValuesFromClient(Client &client)
{
    m_firstName = client.firstName();
    m_lastName = client.lastName();
    m_uniqueIdentifier = client.uniqueIdentifier();
    m_timerRunning = client.timerRunning();
    m_clientAvailable = client.clientAvailable();
    m_clientCompany = client.clientCompany();
    m_shouldCheckout = client.shouldCheckout();
    m_clientStatus = client.clientStatus();
    m_lastProjectNumber = client.lastProjectNumber();
    m_linkedToAB = client.linkedToAB();
    m_VATNumber = client.VATNumber();
    m_addressFull = client.addressFull();
    m_image = client.image();
    m_balance = client.balance();
    m_overdueBalance = client.overdueBalance();
    m_numberOverdueInvoices = client.numberOverdueInvoices();
    m_numberOverdueStatements = client.numberOverdueStatements();
    m_addressProperties.insert(client.addressProperties());
    m_communicationProperties.insert(client.communicationProperties());
    m_invoiceValues.insert(client.invoiceValues());
}

ClientSpec::~ClientSpec() = default;

// ---- Archives

void ClientSpec::registerArchiveClass()
{
    // The check lets this run repeatedly: once while the program's variables are initialised, and
    // again on each call of archiveClassNames().
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ClientSpec>(ArchiveClassName);
}

void ClientSpec::registerArchiveClasses()
{
    registerArchiveClass();
    AllClientSpec::registerArchiveClass();
    ProjectSpec::registerArchiveClass();
}

// Registers before it lists, so the classes behind the names are known when an unarchiver meets
// them. It reads names defined in other source files, so it must not run during static
// initialisation.
QStringList ClientSpec::archiveClassNames()
{
    registerArchiveClasses();
    return QStringList{ArchiveClassName, AllClientSpec::ArchiveClassName} + ProjectSpec::archiveClassNames();
}

// Values are stored by key, so a new field needs a line here and one in initWithCoder. The parent,
// delegate, statement activities, project time, analysis flag, basic name and title are not
// written; the last two are rebuilt on reading.
void ClientSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_lastName, CK::LastName);
    coder.encodeString(m_firstName, CK::FirstName);
    coder.encodeString(m_clientCompany, CK::ClientCompany);
    coder.encodeString(m_uniqueIdentifier, CK::UniqueIdentifier);
    coder.encodeBool(m_timerRunning, CK::TimerRunning);
    coder.encodeBool(m_clientAvailable, CK::ClientAvailable);
    coder.encodeObjectList(QList<ArchivablePtr>(m_projectSpecs.cbegin(), m_projectSpecs.cend()), CK::ProjectSpecs);
    // Writes the field itself, not the result of shouldCheckout(), so a mark that only a project
    // carries does not show in the client's own value.
    coder.encodeInt(m_shouldCheckout, CK::ShouldCheckout);
    coder.encodeString(m_lastProjectNumber, CK::LastProjectNumber);
    coder.encodeInt(m_clientStatus, CK::ClientStatus);
    coder.encodeBool(m_linkedToAB, CK::LinkedToAB);
    coder.encodeString(m_VATNumber, CK::VATNumber);
    coder.encodeValue(m_communicationProperties, CK::CommunicationProperties);
    coder.encodeValue(m_addressProperties, CK::AddressProperties);
    coder.encodeValue(m_invoiceValues, CK::InvoiceValues);
    // The image and the two counts below are left out when absent, so the reader can tell an
    // unknown count from a count of zero.
    if (!m_image.isNull())
        coder.encodeData(m_image, CK::Image);
    // The receiving side reads an absent balance as zero; writing the zero keeps a copy
    // the same through any number of archives.
    coder.encodeDecimal(m_balance.value_or(Decimal()), CK::Balance);
    coder.encodeDecimal(m_overdueBalance.value_or(Decimal()), CK::OverdueBalance);
    if (m_numberOverdueInvoices)
        coder.encodeInt(*m_numberOverdueInvoices, CK::NumberOverdueInvoices);
    if (m_numberOverdueStatements)
        coder.encodeInt(*m_numberOverdueStatements, CK::NumberOverdueStatements);
    coder.encodeString(m_addressFull, CK::AddressFull);
}

// Reads the names first, then what is derived from them. A failure returns false with the fields
// partly filled, so the object should be dropped then.
bool ClientSpec::initWithCoder(KeyedUnarchiver &coder)
{
    // Keeps "not in the archive" apart from 0, matching the conditional writes in encodeWithCoder.
    const auto count = [&coder](const QString &key) -> std::optional<qint64> {
        if (!coder.containsValueForKey(key))
            return std::nullopt;
        return coder.decodeInt(key);
    };
    // An absent key gives an invalid value, which passes and merges nothing. A value of another
    // type marks the coder as failed, which the hasError() check further down turns into a false
    // result.
    const auto dictionary = [&coder](const QString &key, QVariantMap &into) {
        const QVariant value = coder.decodeValue(key);
        if (value.isValid() && value.typeId() != QMetaType::QVariantMap)
            coder.fail(u"the value of \"%1\" is no dictionary"_s.arg(key));
        into.insert(value.toMap());
    };
    m_lastName = coder.decodeString(CK::LastName);
    m_firstName = coder.decodeString(CK::FirstName);
    m_clientCompany = coder.decodeString(CK::ClientCompany);
    m_uniqueIdentifier = coder.decodeString(CK::UniqueIdentifier);
    m_timerRunning = coder.decodeBool(CK::TimerRunning);
    m_clientAvailable = coder.decodeBool(CK::ClientAvailable);
    const QList<ArchivablePtr> projects = coder.decodeObjectList(CK::ProjectSpecs);
    for (qsizetype i = 0; i < projects.size(); ++i) {
        // One entry of another type rejects the whole client. The identifier has been read by now,
        // so the message can name the client.
        auto project = std::dynamic_pointer_cast<ProjectSpec>(projects.at(i));
        if (!project) {
            coder.fail(u"a project of client %1 is no project copy"_s.arg(m_uniqueIdentifier));
            return false;
        }
        // Goes through the insertion method rather than a plain append, so that each project is
        // given its delegate and the change is posted. Index i equals the current size when the
        // list starts empty, which keeps the archived order.
        insertInProjectSpecs(project, i);
    }
    m_shouldCheckout = int(coder.decodeInt(CK::ShouldCheckout));
    m_lastProjectNumber = coder.decodeString(CK::LastProjectNumber);
    m_clientStatus = int(coder.decodeInt(CK::ClientStatus));
    m_linkedToAB = coder.decodeBool(CK::LinkedToAB);
    m_VATNumber = coder.decodeString(CK::VATNumber);
    m_addressFull = coder.decodeString(CK::AddressFull);
    // A missing balance reads as zero; a number of another kind as a decimal.
    m_balance = coder.containsValueForKey(CK::Balance) ? coder.decodeDecimal(CK::Balance) : Decimal();
    m_overdueBalance = coder.containsValueForKey(CK::OverdueBalance) ? coder.decodeDecimal(CK::OverdueBalance) : Decimal();
    m_numberOverdueInvoices = count(CK::NumberOverdueInvoices);
    m_numberOverdueStatements = count(CK::NumberOverdueStatements);
    // Needs the first name, last name and company read above. The result follows the reader's name
    // setting, so the same archive can give different basic names for different users.
    m_basicClientName = clientName();
    m_image = coder.decodeData(CK::Image);
    dictionary(CK::CommunicationProperties, m_communicationProperties);
    dictionary(CK::AddressProperties, m_addressProperties);
    dictionary(CK::InvoiceValues, m_invoiceValues);
    if (coder.hasError())
        return false;
    // Comes last because the title combines the name, both overdue counts, the balance and the
    // balance permission.
    refreshDisplayClientNameAttributedString();
    return true;
}

// Returns an empty array after logging when archiving fails, so callers must test for empty data
// before sending it.
QByteArray ClientSpec::data() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    if (archive.isEmpty())
        qCWarning(lcSpec).noquote() << "cannot archive the copy of client" << m_uniqueIdentifier << error;
    return archive;
}

ClientSpecPtr ClientSpec::initWithData(const QByteArray &data)
{
    QString error;
    // The allowed names include project copies, so an archive whose root is a project can be read
    // without an error. The cast then yields null, and the log says "not a client".
    auto client = std::dynamic_pointer_cast<ClientSpec>(KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error));
    if (!client)
        qCWarning(lcSpec).noquote() << "cannot read a client copy:" << (error.isEmpty() ? u"not a client"_s : error);
    return client;
}

// Fields that encodeWithCoder leaves out start at their defaults in the result, and an absent
// balance comes back as zero. The result is null when the archive cannot be read back as a client.
ClientSpecPtr ClientSpec::copy() const
{
    return initWithData(data());
}

QList<QVariantMap> ClientSpec::overdueStatementActivities() const
{
    QList<QVariantMap> overdue;
    // Keeps the rows' order. A row without an "overdue" entry converts to false and is skipped.
    std::copy_if(m_statementActivities.cbegin(), m_statementActivities.cend(), std::back_inserter(overdue),
                 [](const QVariantMap &row) { return row.value(u"overdue"_s).toBool(); });
    return overdue;
}

// ---- Projects

void ClientSpec::setProjectSpecs(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    // Swaps the list only: no delegate is set or cleared and no change is posted, unlike the
    // insert, remove and replace methods below.
    m_projectSpecs = projects;
}

void ClientSpec::insertInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qsizetype index)
{
    if (!project)
        return;
    // lock() gives null when no shared pointer owns this client yet, where shared_from_this()
    // would throw. The project then has no delegate.
    project->setDelegate(weak_from_this().lock());
    // An index outside the list means append: 7 in a list of two becomes 2. The corrected index is
    // also the one that is posted.
    if (index < 0 || index > m_projectSpecs.size())
        index = m_projectSpecs.size();
    m_projectSpecs.insert(index, project);
    notifyKeyedRelationshipValueAdded(this, CK::Projects, QVariant::fromValue(project), quint32(index));
}

void ClientSpec::removeInProjectSpecs(const std::shared_ptr<ProjectSpec> &project, qsizetype index)
{
    // Shared pointers compare by address, so only that very object matches. If it is not in the
    // list, its delegate stays untouched and nothing is posted.
    if (!project || !m_projectSpecs.removeOne(project))
        return;
    project->setDelegate(nullptr);
    notifyKeyedRelationshipValueRemoved(this, CK::Projects, QVariant::fromValue(project), quint32(index));
}

void ClientSpec::replaceObjectInProjectSpecsAtIndex(qsizetype index, const std::shared_ptr<ProjectSpec> &project)
{
    // Unlike insertion, the index must name an existing entry; the size itself is refused, as is a
    // null project.
    if (!project || index < 0 || index >= m_projectSpecs.size()) {
        qCWarning(lcSpec) << "client" << m_uniqueIdentifier << "has no project at" << index << "to replace";
        return;
    }
    // The old entry is released before the new one is attached. If both are the same object, it
    // therefore ends with this client as its delegate; the reverse order would leave it with none.
    m_projectSpecs.at(index)->setDelegate(nullptr);
    m_projectSpecs[index] = project;
    project->setDelegate(weak_from_this().lock());
    notifyKeyedRelationshipValueAdded(this, CK::Projects, QVariant::fromValue(project), quint32(index));
}

QList<std::shared_ptr<ProjectSpec>> ClientSpec::openProjects() const
{
    QList<std::shared_ptr<ProjectSpec>> open;
    for (const auto &project : m_projectSpecs) {
        if (project->projectStatus() == ProjectSpec::Open)
            open.append(project);
    }
    return open;
}

// Counts open projects only, whereas totalEarnings() adds the same project value over all of them.
double ClientSpec::unbilledProjectsTotal() const
{
    double sum = 0;
    for (const auto &project : openProjects())
        sum += project->projectEarnings();
    return sum;
}

std::optional<double> ClientSpec::permissionsUnbilledProjectsTotal() const
{
    // The rule is a prohibition: when it is set, the figure is withheld. An empty result therefore
    // means "not allowed", while a permitted client without open projects gives 0.
    if (InterfaceHooks::current().permissionRuleIsSet(ProjectEarningsRule))
        return std::nullopt;
    return unbilledProjectsTotal();
}

int ClientSpec::hours() const
{
    int sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->hours();
    return sum;
}

int ClientSpec::minutes() const
{
    // A raw sum that may pass 59; totalTime() does the carry.
    int sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->minutes();
    return sum;
}

float ClientSpec::quantity() const
{
    float sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->quantity();
    return sum;
}

double ClientSpec::earningsFromTaxes1() const
{
    double sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->earningsFromTaxes1();
    return sum;
}

double ClientSpec::earningsFromTaxes2() const
{
    double sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->earningsFromTaxes2();
    return sum;
}

double ClientSpec::totalEarnings() const
{
    double sum = 0;
    for (const auto &project : m_projectSpecs)
        sum += project->projectEarnings();
    return sum;
}

QString ClientSpec::totalTime()
{
    // Works on local sums, so hours() and minutes() keep giving uncarried values. Projects of 1 h
    // 50 min and 2 h 30 min sum to 3 and 80, which carry to 4 h 20 min.
    int hours = this->hours();
    int minutes = this->minutes();
    const float quantity = this->quantity();
    carryMinutes(hours, minutes);
    const QString clock = durationText(hours, minutes);
    // The quantity goes in front only when it is positive. projectTime() returns this stored text,
    // so it is empty until totalTime() has run and is not updated when projects change.
    m_projectTime = quantity > 0 ? localizedQuantityPrefix(quantity) + clock : clock;
    return m_projectTime;
}

bool ClientSpec::checkTimerRunning() const
{
    // Looks at the interface's project list, not at this client's m_projectSpecs or its
    // m_timerRunning flag, so the answer is not specific to this client.
    const auto projects = InterfaceHooks::current().projectListProjects();
    return std::any_of(projects.cbegin(), projects.cend(), [](const ProjectSpecPtr &p) { return p->timerRunning(); });
}

int ClientSpec::shouldCheckout()
{
    // Reading can change the field: one marked project turns 0 into 1, and the 1 stays after that
    // project is unmarked or removed. setShouldCheckout(0) clears the client and its projects
    // together.
    const bool marked = std::any_of(m_projectSpecs.cbegin(), m_projectSpecs.cend(), [](const ProjectSpecPtr &p) { return p->shouldCheckout() != 0; });
    if (m_shouldCheckout == 0 && marked)
        m_shouldCheckout = 1;
    return m_shouldCheckout;
}

void ClientSpec::setShouldCheckout(int checkout)
{
    m_shouldCheckout = checkout;
    for (const auto &project : std::as_const(m_projectSpecs))
        project->setShouldCheckout(checkout);
}

uint ClientSpec::includeInAnalysis()
{
    // Recomputed from the projects on each read, so the mark does not stick as the check-out mark
    // does. Without projects the answer is 0, whatever was set before.
    m_includeInAnalysis
        = std::any_of(m_projectSpecs.cbegin(), m_projectSpecs.cend(), [](const ProjectSpecPtr &p) { return p->includeInAnalysis() != 0; }) ? 1 : 0;
    return m_includeInAnalysis;
}

void ClientSpec::setIncludeInAnalysis(uint include)
{
    m_includeInAnalysis = include;
    for (const auto &project : std::as_const(m_projectSpecs))
        project->setIncludeInAnalysis(include);
}

// ---- Names

QString ClientSpec::clientName() const
{
    // The "filled" flags ask for non-empty text, but bothSet asks only for non-null text. A
    // QString can be empty without being null, so the two tests differ for a name set to "".
    const bool companyFilled = !m_clientCompany.isEmpty();
    const bool firstFilled = !m_firstName.isEmpty();
    const bool lastFilled = !m_lastName.isEmpty();
    const bool bothSet = !m_firstName.isNull() && !m_lastName.isNull();
    // Used by forms 1 and 2 when a name part is null: the last name if filled, else the first
    // name, else the company, which may itself be empty.
    const auto fallbacks = [&]() -> QString {
        if (firstFilled && !lastFilled)
            return m_firstName;
        if (lastFilled)
            return m_lastName;
        return m_clientCompany;
    };
    // For first name "Ann", last name "Lee" and company "Shop", 0 gives "Shop", 1 gives "Lee,
    // Ann", 2 gives "Ann Lee" and 3 gives "Shop (Ann Lee)". With no company, 0 falls through to
    // form 1.
    switch (Defaults::standard().integerForKey(CK::ClientsSortedByName)) {
    case 0:
        if (companyFilled)
            return m_clientCompany;
        [[fallthrough]];
    case 1:
        return bothSet ? fillFormat(u"%@, %@"_s, {m_lastName, m_firstName}) : fallbacks();
    case 2:
        return bothSet ? fillFormat(u"%@ %@"_s, {m_firstName, m_lastName}) : fallbacks();
    case 3:
        if (companyFilled && lastFilled && firstFilled)
            return fillFormat(u"%@ (%@ %@)"_s, {m_clientCompany, m_firstName, m_lastName});
        if (lastFilled && firstFilled)
            return fillFormat(u"%@ %@"_s, {m_firstName, m_lastName});
        // Reached when the full company-and-person form and the full person name are both
        // impossible. A non-null company wins over a single name part: "Shop" with only a last
        // name shows "Shop".
        if (!m_clientCompany.isNull())
            return m_clientCompany;
        if (lastFilled)
            return m_lastName;
        if (firstFilled)
            return m_firstName;
        return trClientSpec("No name");
    default:
        return trClientSpec("No name");
    }
}

QString ClientSpec::clientNameForInvoice() const
{
    // Ignores the user's name setting, so documents name a client the same way for each user. The
    // tests are for null, so an empty but set last name still takes this branch.
    if (!m_lastName.isNull())
        return m_firstName.isNull() ? m_lastName : fillFormat(u"%@ %@"_s, {m_firstName, m_lastName});
    if (!m_firstName.isNull())
        return m_firstName;
    // A company's card names no person: its documents are addressed to the company.
    return m_clientCompany.isEmpty() ? u"no name"_s : m_clientCompany;
}

QString ClientSpec::clientStreet() const
{
    return m_addressProperties.value(CK::Street).toString();
}

std::optional<QString> ClientSpec::clientAddress() const
{
    // Asks the address book at each call, while clientStreet() reads the address stored in the
    // copy; the two can differ.
    const std::optional<ContactCard> card = AddressBook::sharedAddressBook().personForUniqueId(uniqueIdentifier());
    if (!card)
        return std::nullopt;
    const std::optional<ContactCard::Address> address = card->primaryAddress();
    // A card without a primary address gives a null string, which is distinct from the empty
    // optional that means no card was found.
    return address ? address->street : QString();
}

QVariant ClientSpec::clientAddressValue() const
{
    const std::optional<QString> street = clientAddress();
    // Keeps that distinction for key-value access: no card is an invalid variant, a card without
    // an address is a valid variant holding a null string.
    return street ? QVariant(*street) : QVariant();
}

std::optional<ContactCard> ClientSpec::addressBookRecordForClientWithId(const QString &clientIdentifier)
{
    return ConnectionHooks::current().addressBookClientForClientId(clientIdentifier);
}

QString ClientSpec::clientCity() const
{
    return m_addressProperties.value(CK::City).toString();
}

QString ClientSpec::clientState() const
{
    return m_addressProperties.value(CK::State).toString();
}

QString ClientSpec::clientZipCode() const
{
    return m_addressProperties.value(CK::ZipCode).toString();
}

QString ClientSpec::clientCountry() const
{
    return m_addressProperties.value(CK::Country).toString();
}

QString ClientSpec::clientEmail() const
{
    return m_communicationProperties.value(CK::Email).toString();
}

QString ClientSpec::clientPhone() const
{
    return m_communicationProperties.value(CK::Phone).toString();
}

AttributedText ClientSpec::attributedClientEmail() const
{
    const QString email = clientEmail();
    if (email.isEmpty())
        return {};
    return AttributedText(email, attributes(11, Qt::blue));
}

// ---- Balances

qint64 ClientSpec::numberOverdueItems() const
{
    // Reads the fields directly, so a subclass that overrides numberOverdueInvoices() does not
    // change this sum. Unknown counts add 0.
    return m_numberOverdueStatements.value_or(0) + m_numberOverdueInvoices.value_or(0);
}

std::optional<Decimal> ClientSpec::displayBalance() const
{
    // balance() is virtual, so a subclass may answer nothing; that is treated like zero here.
    const std::optional<Decimal> value = balance();
    if (!value || value->isZero())
        return std::nullopt;
    return value;
}

std::optional<qint64> ClientSpec::displayNumberOverdueInvoices() const
{
    const std::optional<qint64> count = numberOverdueInvoices();
    if (!count || *count == 0)
        return std::nullopt;
    return count;
}

bool ClientSpec::hasBalance() const
{
    return !balanceOrZero().isZero();
}

bool ClientSpec::hasOverdueBalance() const
{
    // Only a positive amount counts, whereas hasBalance() is also true for a negative one.
    return overdueBalance().isPositive();
}

std::optional<Decimal> ClientSpec::permissionsBalance() const
{
    // As with project earnings, a set rule hides the value. An empty result means hidden, while a
    // permitted zero balance is returned as 0.
    if (InterfaceHooks::current().permissionRuleIsSet(DisplayBalanceRule))
        return std::nullopt;
    return balance();
}

std::optional<Decimal> ClientSpec::permissionsOverdueBalance() const
{
    if (InterfaceHooks::current().permissionRuleIsSet(DisplayBalanceRule))
        return std::nullopt;
    return overdueBalance();
}

bool ClientSpec::hasOverdueInvoicesOrNonZeroBalance() const
{
    // Overdue invoices count whatever the permissions are. A balance on its own counts only when
    // the user may see it, so a client with 0 overdue invoices and a hidden balance of 50 answers
    // false.
    if (displayNumberOverdueInvoices().value_or(0) > 0)
        return true;
    if (balanceOrZero().isZero())
        return false;
    return permissionsBalance().has_value();
}

QString ClientSpec::tableViewToolTipForBalance() const
{
    return fillFormat(trClientSpec("%@ has a balance of %@."), {clientName(), localizedString(balanceOrZero())});
}

QString ClientSpec::tableViewToolTipForOverdueInvoices() const
{
    return fillFormat(trClientSpec("%@ has %d overdue invoices."), {clientName(), QString::number(numberOverdueInvoices().value_or(0))});
}

// ---- Outline

void ClientSpec::refreshDisplayClientNameAttributedString()
{
    // Nothing in the setters calls this, so whoever changes a name, a balance or a count has to
    // call it to bring the title up to date. The name comes from the virtual displayClientName().
    setDisplayClientNameAttributedString(outlineTitle(displayClientName(), m_numberOverdueStatements.value_or(0), displayNumberOverdueInvoices().value_or(0),
                                                      balanceOrZero(), permissionsBalance().has_value()));
}

AttributedText ClientSpec::outlineTitle(const QString &name, qint64 overdueStatements, qint64 overdueInvoices, const Decimal &balance, bool balanceShown)
{
    AttributedText title(name.isNull() ? u""_s : name, mainTitleAttributes());
    const qint64 s = overdueStatements;
    const qint64 i = overdueInvoices;
    // Decides whether a second line already exists, which controls the line break and the leading
    // comma of the balance part below.
    const bool overdueLine = s >= 1 || i >= 1;
    if (overdueLine) {
        title.append(u"\n"_s, mainTitleAttributes());
        QString line;
        // Two statements alone give "2 overdue statements" and one invoice alone gives "1 overdue
        // invoice". With two statements and three invoices the kinds are merged into "5 overdue
        // items".
        if (s > 0 && i == 0)
            line = fillFormat(s == 1 ? trClientSpec("%d overdue statement") : trClientSpec("%d overdue statements"), {QString::number(s)});
        else if (i > 0 && s == 0)
            line = fillFormat(i == 1 ? trClientSpec("%d overdue invoice") : trClientSpec("%d overdue invoices"), {QString::number(i)});
        else
            line = fillFormat(trClientSpec("%d overdue items"), {QString::number(i + s)});
        title.append(line, subtitleAlertAttributes());
    }
    // With overdue items the balance continues their line as ", balance …"; without them it starts
    // the second line itself. A zero or hidden balance adds nothing, so a client with neither part
    // keeps a one-line title.
    if (!balance.isZero() && balanceShown) {
        if (!overdueLine)
            title.append(u"\n"_s, mainTitleAttributes());
        const QString text = fillFormat(overdueLine ? trClientSpec(", balance %@") : trClientSpec("balance %@"), {localizedString(balance)});
        title.append(text, balance.isNegative() ? subtitleLowAlertAttributes() : subtitleModerateAlertAttributes());
    }
    return title;
}

QColor ClientSpec::outlineColor(qint64 overdueInvoices, const Decimal &balance)
{
    // Tested first, so an overdue invoice with a negative balance is still red. Two overdue
    // invoices with a zero balance give black, as does a negative balance with nothing overdue.
    if (overdueInvoices >= 1 && !balance.isZero())
        return Qt::red;
    if (balance.isPositive())
        return Qt::blue;
    return Qt::black;
}

QColor ClientSpec::color() const
{
    // Setting 0 turns colouring off, so the figures are not looked at.
    if (Defaults::standard().integerForKey(ClientDisplayOptionKey) == 0)
        return Qt::black;
    return outlineColor(numberOverdueInvoices().value_or(0), balanceOrZero());
}

ClientListEntry::Image ClientSpec::clientImage() const
{
    // The order is the priority: a running timer hides the unlinked mark, and an unlinked client
    // shows that mark even when it has a picture. The generic person is left for linked clients
    // without one.
    if (m_timerRunning)
        return {ClientTimerImage, {}, {}};
    if (!m_linkedToAB)
        return {UnlinkedImage, {}, {}};
    if (!m_image.isEmpty())
        return {{}, m_image, {}};
    return {PersonImage, {}, {}};
}

QString ClientSpec::clientStatusImage() const
{
    switch (m_clientStatus) {
    case 2:
        return SettledImage;
    case 3:
        return PendingImage;
    case 4:
    case 5:
        return OpenImage;
    // Other status values, such as the initial 0, have no picture and give a null string.
    default:
        return {};
    }
}

const QTextCharFormat &ClientSpec::mainTitleAttributes()
{
    // Built on first use and then shared, as in the five methods below, so the returned reference
    // stays valid for later callers.
    static const QTextCharFormat format = attributes(11, Qt::black);
    return format;
}

const QTextCharFormat &ClientSpec::subtitleAttributes()
{
    static const QTextCharFormat format = attributes(10, Qt::gray);
    return format;
}

const QTextCharFormat &ClientSpec::subtitleItalicAttributes()
{
    static const QTextCharFormat format = attributes(10, Qt::gray, true);
    return format;
}

const QTextCharFormat &ClientSpec::subtitleAlertAttributes()
{
    static const QTextCharFormat format = attributes(10, QColor::fromRgbF(0.8f, 0.2f, 0.2f, 1.0f));
    return format;
}

const QTextCharFormat &ClientSpec::subtitleModerateAlertAttributes()
{
    static const QTextCharFormat format = attributes(10, QColor::fromRgbF(0.1f, 0.2f, 0.7f, 1.0f));
    return format;
}

const QTextCharFormat &ClientSpec::subtitleLowAlertAttributes()
{
    static const QTextCharFormat format = attributes(10, Qt::darkGray);
    return format;
}

// ---- Timers

void ClientSpec::startTimer(QObject *) const
{
    // Only passes the identifier on; m_timerRunning of this copy is not changed here.
    ConnectionHooks::current().startTimerOnClientWithId(m_uniqueIdentifier);
}

void ClientSpec::stopAllTimers(QObject *sender) const
{
    // Works on the service's current projects rather than on m_projectSpecs, so timers of projects
    // this copy does not hold are stopped too, while the flags of the held copies stay as they
    // were.
    const QByteArray data = ConnectionHooks::current().projectsForClient(m_uniqueIdentifier);
    if (data.isEmpty())
        return;
    QString error;
    const auto value = KeyedUnarchiver::unarchivedValue(data, &error, ProjectSpec::archiveClassNames());
    // Unreadable data or a value that is no list ends up as an empty list, and nothing is stopped.
    // Entries that are not project copies are skipped.
    for (const QVariant &item : value.value_or(QVariant()).toList()) {
        if (const auto project = std::dynamic_pointer_cast<ProjectSpec>(item.value<ArchivablePtr>()); project && project->timerRunning())
            project->stopAllTimers(sender);
    }
}

// ---- Comparisons

int ClientSpec::compareClientStatus(const ClientSpec &other) const
{
    // Status 5 on either side makes the overdue counts decide alone: two such clients with 2
    // overdue invoices each compare equal even if their balances differ.
    if (m_clientStatus == 5 || other.clientStatus() == 5)
        return Ordering::compare(numberOverdueInvoices().value_or(0), other.numberOverdueInvoices().value_or(0));
    // Status decides only when both balances are zero. With 0 against 50 the balances are compared
    // instead, whatever the two statuses are.
    if (balanceOrZero().isZero() && other.balanceOrZero().isZero())
        return Ordering::compare(m_clientStatus, other.clientStatus());
    return Ordering::compare(balanceOrZero(), other.balanceOrZero());
}

ClientSpec::Comparison ClientSpec::comparisonNamed(const QString &name)
{
    // Built once, on the first call. "clientStatusImage" sorts by the status number, not by the
    // name of the picture.
    static const auto table
        = Ordering::Table<ClientSpec>()
              .add(u"clientName"_s, &ClientSpec::clientName, Ordering::compareTextsAbsentFirst)
              .add(u"clientStatusImage"_s, &ClientSpec::m_clientStatus, &ClientSpec::clientStatus, Ordering::natural)
              .add(u"compareClientStatus:"_s, [](const ClientSpec &receiver, const ClientSpec &other) { return receiver.compareClientStatus(other); });
    Comparison comparison = table.named(name);
    // All Clients sorts before every client, whichever way the names are ordered.
    if (comparison && name.startsWith(u"clientName"_s)) {
        return [comparison](const ClientSpec &receiver, const ClientSpec &other) { return receiver.isAllClient() ? -1 : comparison(receiver, other); };
    }
    return comparison;
}

// ---- Invoice building

ClientSpecPtr ClientSpec::clientSpecForInvoiceFromClientSpec(const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    // Only the identifier of the given client is used; its other values come anew from the
    // service.
    const QByteArray data = ConnectionHooks::current().clientSpecForId(client.uniqueIdentifier());
    ClientSpecPtr fresh = data.isEmpty() ? nullptr : initWithData(data);
    if (!fresh)
        return nullptr;
    for (qsizetype i = 0; i < projects.size(); ++i)
        fresh->insertInProjectSpecs(projects.at(i), i);
    return fresh;
}

QList<ClientSpecPtr> ClientSpec::clientSpecsForInvoiceFromClientSpecs(const QList<ClientSpecPtr> &clients)
{
    QList<ClientSpecPtr> fresh;
    for (const ClientSpecPtr &client : clients) {
        // A copy of the list, not a reference: the next line empties the client's own list, and
        // the projects must outlive that.
        const QList<std::shared_ptr<ProjectSpec>> projects = client->projectSpecs();
        client->setProjectSpecs({});
        // A client the service does not answer is left out, so the result can be shorter than the
        // input and must not be matched to it by index.
        if (ClientSpecPtr copy = clientSpecForInvoiceFromClientSpec(*client, projects))
            fresh.append(copy);
    }
    return fresh;
}
