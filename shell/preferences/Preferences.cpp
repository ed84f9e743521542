/*
 * Builds the preferences dialog, fills its controls from the defaults and the network service, and
 * writes them back when it closes. The constructor creates the panes and records controls by key
 * in m_controls; openPreferences then shows a pane and calls loadPrefs, and closing calls
 * savePrefs once. Some controls instead apply at once through their own handlers, and loadPrefs
 * takes care not to set those off. Values kept by the service, such as the next invoice number and
 * the tax options, go through the gateway. A second constructor builds the Clients pane alone.
 */
#include "shell/preferences/Preferences.h"

#include "foundation/SharedInstances.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/templates/UserInfoTags.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/ShellLogging.h"
#include "shell/sheets/CardPickerSheet.h"
#include "shell/tray/DocMonitorStatusItemController.h"
#include "shell/tray/StatusItemController.h"
#include "transfer/projects/ProjectFilter.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

// These strings are the names under which values are stored, and several also name the controls in
// m_controls. A changed string would no longer find the value a user has saved.
const QString Preferences::DaysUntilInvoiceIsDueKey = u"daysUntilInvoiceIsDue"_s;
const QString Preferences::InvoiceNumberKey = u"invoiceNumber"_s;
const QString Preferences::PingConnectedUsersKey = u"pingConnectedUsersValue"_s;
const QString Preferences::ClientsSortedByNameKey = u"clientsSortedByName"_s;
const QString Preferences::ProjectNumbersKey = u"projectNumbersIncrementSelection"_s;
const QString Preferences::CheckForUpdateKey = u"checkForUpdateOnLaunch"_s;
const QString Preferences::ChosenCurrencyKey = u"ChosenCurrency"_s;

namespace {

const QString ShowStatusItemKey = u"showStatusItem"_s;
const QString DocMonitorStatusItemKey = u"docMonitorStatusItem"_s;
const QString OnlyOneTimerKey = u"onlyAllowOneTimer"_s;
const QString AutoRoundKey = u"autoRound"_s;
const QString EditDatesKey = u"editDatesWithCalendar"_s;
const QString IdleTimeKey = u"IdleTimeValue"_s;
const QString AutosaveKey = u"AutosaveValue"_s;
const QString LeaveProjectsOpenKey = u"leaveProjectsOpenAfterInvoicing"_s;
const QString StartHourKey = u"StartHour"_s;
const QString EndHourKey = u"EndHour"_s;
const QString CompoundTaxesKey = u"compoundTaxes"_s;
const QString SumEachEventTaxKey = u"sumEachEventTax"_s;
const QString OnLaunchKey = u"OnLaunchOptions"_s;
const QString DockAnimationKey = u"IconAndDockAnimation"_s;
const QString FirstInvoiceNumber = u"100"_s;
constexpr int DefaultPingMinutes = 4;

SharedInstance<Preferences> &sharedSlot()
{
    static constinit SharedInstance<Preferences> slot(SharedInstances::Stage::Interface);
    return slot;
}

// Asked for anew at each call, so a handler connected when a pane was built uses the gateway that
// is current at the click.
NetClientGateway gateway()
{
    return NetClientController::sharedInstance().gateway();
}

// Radio buttons in a group, each with its tag as its id.
QButtonGroup *radioGroup(QWidget *owner, QFormLayout *form, const QString &title, const QList<std::pair<int, QString>> &choices)
{
    auto *group = new QButtonGroup(owner);
    auto *column = new QVBoxLayout;
    for (const auto &[tag, text] : choices) {
        auto *button = new QRadioButton(text, owner);
        // The tag becomes the button's id, which is the number that is stored and that check looks
        // up again.
        group->addButton(button, tag);
        column->addWidget(button);
    }
    form->addRow(title, column);
    return group;
}

// A slider's value beside it, as minutes; 0 reads as "Off" where the slider goes down to it.
QString sliderValueText(int minutes)
{
    return minutes == 0 ? Preferences::tr("Off") : Preferences::tr("%n min", nullptr, minutes);
}

void showSliderValue(const QSlider *slider)
{
    // The label is found by the slider's object name plus "Value" under the same parent, so both
    // must have been set as addSliderRow does it.
    if (auto *value = slider->parentWidget()->findChild<QLabel *>(slider->objectName() + u"Value"_s))
        value->setText(sliderValueText(slider->value()));
}

void addSliderRow(QFormLayout *form, const QString &title, QSlider *slider)
{
    auto *value = new QLabel(slider->parentWidget());
    // The slider needs its object name and its parent before it comes here, as the label's name
    // and parent are taken from them.
    value->setObjectName(slider->objectName() + u"Value"_s);
    // Wide enough for the longest text, so that the slider keeps its length as it moves.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(sliderValueText(slider->maximum())) + 4);
    // The label is the connection's context object, so the connection ends when the label is
    // destroyed.
    QObject::connect(slider, &QSlider::valueChanged, value, [slider] { showSliderValue(slider); });
    showSliderValue(slider);
    auto *row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(value);
    form->addRow(title, row);
}

} // namespace

void Preferences::check(QButtonGroup *group, int tag)
{
    // A tag without a button, such as an unknown stored number, leaves the selection as it is.
    if (QAbstractButton *button = group->button(tag))
        button->setChecked(true);
}

// Sets up defaults in two ways: some are registered as fallbacks, others are written to the store.
// The four registered ones can be left out once the due days are stored, because savePrefs stores
// the other three before it.
void Preferences::registerDefaults(Defaults &defaults)
{
    // Registered only until the user first saves the preferences, which stores the due days.
    if (!defaults.hasStoredValue(DaysUntilInvoiceIsDueKey))
        defaults.registerDefaults({{DaysUntilInvoiceIsDueKey, 14}, {AutoRoundKey, 0}, {OnlyOneTimerKey, 1}, {ShowStatusItemKey, 1}});
    // These are stored, not just registered, and only where no value exists, so a user's own tax
    // name or a switch turned off is kept.
    const QList<std::pair<QString, QVariant>> stored
        = {{u"TaxRateFieldName"_s, tr("Tax 1")}, {u"TaxRateFieldName2"_s, tr("Tax 2")}, {u"notifySyncDeletes"_s, true}, {DocMonitorStatusItemKey, true}};
    for (const auto &[key, value] : stored) {
        if (!defaults.hasStoredValue(key))
            defaults.setValue(key, value);
    }
}

// Passes the stored code to the currency formatting; currencyChosen does the same when the user
// picks another.
void Preferences::applyChosenCurrency(const Defaults &defaults)
{
    setChosenCurrency(defaults.stringForKey(ChosenCurrencyKey));
}

QDateTime Preferences::begFiscalYear()
{
    return ProjectFilter::fiscalYearStart(Defaults::standard(), Clock::current().now());
}

QDateTime Preferences::endFiscalYear()
{
    return ProjectFilter::fiscalYearEnd(Defaults::standard(), Clock::current().now());
}

QVariantList Preferences::invoiceTemplates()
{
    // The static keeps the result of the first call, so a change to the stored array is not seen
    // again by this process.
    static const QVariantList templates = Defaults::standard().arrayForKey(u"Array of Invoice Templates"_s);
    return templates;
}

QImage Preferences::fittedLogo(const QImage &image)
{
    // Exceeding either limit scales the image to fit inside the square box with its proportions
    // kept: a picture twice as wide as high fills the width and half the height. Smaller images
    // pass unchanged and are not enlarged.
    if (image.height() > TallLogo || image.width() > WideLogo)
        return image.scaled(LogoBox, LogoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A null image means failure. The suffix, in any case, decides between the PDF renderer and the
// image reader; the error text is optional.
QImage Preferences::readLogo(const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf"_s) {
        QPdfDocument pdf;
        // A document that loads but has no pages is refused too, since the first page is rendered
        // below.
        if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() < 1) {
            if (error)
                *error = tr("The PDF file could not be read.");
            return {};
        }
        // The first page at 72 dots an inch: its size in points.
        return pdf.render(0, pdf.pagePointSize(0).toSize());
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

Preferences &Preferences::sharedInstance()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<Preferences>();
    return *slot;
}

void Preferences::resetSharedInstance()
{
    sharedSlot().reset();
}

Preferences::Preferences(QWidget *parent)
    : QDialog(parent)
{
    registerDefaults(Defaults::standard());
    buildFrame();
    addPaneItem(General, tr("General"));
    addPane(General, tr("General Preferences"), buildGeneralPane());
    // The network client's invoice numbers and the single-user edition's network pane stay
    // without an item, as the edition leaves nothing to set there.
    const bool network = isNetworkClient();
    // Must be set before the Invoices and Network panes are built: both read it, so that exactly
    // one of them gets the tax controls.
    m_taxesInNetworkPane = network || !ApplicationHooks::current().singleUserVersion();
    if (!network)
        addPaneItem(Invoices, tr("Invoices"));
    // Built even when it has no toolbar item, because loadPrefs and savePrefs use its controls
    // without checking that they exist.
    addPane(Invoices, tr("Invoice Options"), buildInvoicesPane());
    addPaneItem(Workday, tr("Workday"));
    addPane(Workday, tr("Workday Preferences"), buildWorkdayPane());
    addPaneItem(Clients, tr("Clients"));
    addPane(Clients, tr("Client Options"), buildClientsPane(true));
    if (network || !ApplicationHooks::current().singleUserVersion())
        addPaneItem(Network, tr("Network"));
    // Like the Invoices pane, always built: the ping slider and the address labels are read and
    // written whether or not the pane can be reached.
    addPane(Network, tr("Network Preferences"), buildNetworkPane());
    addPaneItem(Advanced, tr("Advanced"));
    addPane(Advanced, tr("Advanced Options"), buildAdvancedPane());
}

// Builds the Clients pane without the user's card and registers no defaults. openPreferences is
// not for this form, since loadPrefs needs the controls of all the panes.
Preferences::Preferences(ClientsPaneOnly, QWidget *parent)
    : QDialog(parent)
{
    buildFrame();
    addPaneItem(Clients, tr("Clients"));
    addPane(Clients, tr("Client Options"), buildClientsPane(false));
}

// Has to run before addPaneItem and addPane, which put their parts into the toolbar and the stack
// made here.
void Preferences::buildFrame()
{
    setObjectName(u"Preferences"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"Preferences Toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);
    m_loading = new QLabel(this);
    m_loading->setObjectName(u"loadingPrefField"_s);
    m_loading->hide();
    layout->addWidget(m_loading);
    m_panes = new QStackedWidget(this);
    layout->addWidget(m_panes, 1);
}

Preferences::~Preferences() = default;

bool Preferences::isNetworkClient() const
{
    return !ApplicationHooks::current().singleUserVersion();
}

void Preferences::addPaneItem(int tag, const QString &label)
{
    QAction *item = m_toolbar->addAction(label);
    item->setObjectName(label);
    item->setData(tag);
    item->setCheckable(true);
    // Connected to triggered, which the setChecked calls in showPane do not emit; with toggled,
    // switching panes would lead back into showPane.
    connect(item, &QAction::triggered, this, [this, tag] { showPane(tag); });
    // A negative value means no item has been added yet. The first one becomes the opening pane
    // and the fallback for unknown tags.
    if (m_firstTag < 0)
        m_firstTag = tag;
}

void Preferences::addPane(int tag, const QString &title, QWidget *pane)
{
    pane->setObjectName(title);
    m_paneByTag.insert(tag, pane);
    m_titles.insert(tag, title);
    // The stack takes ownership of the pane, so the pointers kept in the map need no deletion.
    m_panes->addWidget(pane);
}

// The pane must already have its layout. The key names the widget, its entry in m_controls and the
// stored value; a caller that wants the switch to act at once connects the returned button.
QAbstractButton *Preferences::addSwitch(QWidget *pane, const QString &key, const QString &title)
{
    auto *box = new QCheckBox(title, pane);
    box->setObjectName(key);
    m_controls.insert(key, box);
    pane->layout()->addWidget(box);
    return box;
}

QWidget *Preferences::buildGeneralPane()
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    connect(addSwitch(pane, ShowStatusItemKey, tr("Show the timer item beside the clock")), &QAbstractButton::toggled, this,
            &Preferences::statusItemSwitchChanged);
    connect(addSwitch(pane, DocMonitorStatusItemKey, tr("Show the document monitor beside the clock")), &QAbstractButton::toggled, this,
            &Preferences::docMonitorStatusItemSwitchChanged);
    // This switch and the three after it have no handler: their states are stored by savePrefs
    // when the dialog closes.
    addSwitch(pane, CheckForUpdateKey, tr("Check for updates at launch"));
    addSwitch(pane, OnlyOneTimerKey, tr("Only allow one timer to run at a time"));
    addSwitch(pane, AutoRoundKey, tr("Round times automatically"));
    addSwitch(pane, EditDatesKey, tr("Edit dates with a calendar"));
    auto *form = new QFormLayout;
    for (const auto &[tag, key, title] : {std::tuple{1, IdleTimeKey, tr("Idle time:")}, std::tuple{0, AutosaveKey, tr("Autosave:")}}) {
        auto *slider = new QSlider(Qt::Horizontal, pane);
        slider->setObjectName(key);
        // In minutes; at 0 the label reads "Off".
        slider->setRange(0, 60);
        m_controls.insert(key, slider);
        // The tags must match sliderChanged, where 1 is the idle time and anything else the
        // autosave. The tag is copied into the lambda, as the loop's tuples are gone when the
        // slider moves.
        connect(slider, &QSlider::valueChanged, this, [this, tag = tag](int value) { sliderChanged(tag, value); });
        addSliderRow(form, title, slider);
    }
    addCurrencyRow(pane, form);
    layout->addLayout(form);
    layout->addStretch();
    return pane;
}

QWidget *Preferences::buildInvoicesPane()
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    m_invoiceNumber = new QLineEdit(pane);
    m_invoiceNumber->setObjectName(InvoiceNumberKey);
    // Keeps input to whole numbers from 0 upwards. An emptied field is read as 0 by savePrefs.
    m_invoiceNumber->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), m_invoiceNumber));
    m_controls.insert(InvoiceNumberKey, m_invoiceNumber);
    form->addRow(tr("Next invoice number:"), m_invoiceNumber);
    auto *due = new QSpinBox(pane);
    due->setObjectName(DaysUntilInvoiceIsDueKey);
    due->setRange(0, 3650);
    m_controls.insert(DaysUntilInvoiceIsDueKey, due);
    form->addRow(tr("Invoices are due after (days):"), due);
    auto *leaveOpen = new QCheckBox(tr("Leave projects open after invoicing"), pane);
    leaveOpen->setObjectName(LeaveProjectsOpenKey);
    m_controls.insert(LeaveProjectsOpenKey, leaveOpen);
    form->addRow(leaveOpen);
    m_logo = new QLabel(pane);
    m_logo->setObjectName(UserInfoTags::CompanyLogoDataKey);
    m_logo->setFixedSize(LogoBox, LogoBox);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setFrameShape(QFrame::StyledPanel);
    auto *browse = new QPushButton(tr("Choose Logo..."), pane);
    browse->setObjectName(u"browse"_s);
    connect(browse, &QPushButton::clicked, this, &Preferences::browse);
    form->addRow(tr("Company logo:"), m_logo);
    form->addRow(QString(), browse);
    // Otherwise buildNetworkPane adds them.
    if (!m_taxesInNetworkPane)
        addTaxControls(pane, form);
    showLogo();
    return pane;
}

QWidget *Preferences::buildWorkdayPane()
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    // Item i of the start is the hour i; item i of the end the hour i after noon.
    for (const auto &[key, title, first, items] :
         {std::tuple{StartHourKey, tr("Workday starts:"), 0, 24}, std::tuple{EndHourKey, tr("Workday ends:"), 12, LatestEndHour + 1}}) {
        auto *hours = new QComboBox(pane);
        hours->setObjectName(key);
        // The row number is what gets stored, not the hour: row 9 of the start reads 9:00, while
        // row 1 of the end reads 13:00.
        for (int item = 0; item < items; ++item)
            hours->addItem(QLocale().toString(QTime(first + item, 0), QLocale::ShortFormat));
        m_controls.insert(key, hours);
        form->addRow(title, hours);
    }
    for (const auto &[key, title, top] : {std::tuple{ProjectFilter::FiscalYearMonthKey, tr("Fiscal year starts in month:"), 12},
                                          std::tuple{ProjectFilter::FiscalYearDayKey, tr("on day:"), 31}}) {
        auto *field = new QSpinBox(pane);
        field->setObjectName(key);
        // Month and day are limited separately, so day 31 can be entered with a shorter month; the
        // next loadPrefs shows the date that the fiscal year calculation makes of the pair.
        field->setRange(1, top);
        m_controls.insert(key, field);
        form->addRow(title, field);
    }
    return pane;
}

QWidget *Preferences::buildClientsPane(bool withUserCard)
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    m_clientSort = radioGroup(pane, form, tr("Show clients by:"), {{0, tr("Company, then name")}, {1, tr("Name")}});
    // idClicked comes only from the user's clicks, so selecting a button in loadPrefs neither
    // stores the order again nor posts the notification.
    connect(m_clientSort, &QButtonGroup::idClicked, this, &Preferences::clientSortChanged);
    // Has no handler; savePrefs sends the choice to the service and stores it.
    m_projectNumbering = radioGroup(pane, form, tr("Number new projects:"), {{0, tr("Per client")}, {1, tr("Across all clients")}, {2, tr("Not at all")}});
    // The server has no General pane; its client balances show in the currency too.
    if (!withUserCard) {
        addCurrencyRow(pane, form);
        return pane;
    }
    // The user's own card, whose details documents fill in.
    m_userDetails = new QLabel(pane);
    m_userDetails->setObjectName(u"usersABDetails"_s);
    m_userDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_controls.insert(UserInfoTags::UsersABUniqueIDKey, m_userDetails);
    form->addRow(tr("Your card:"), m_userDetails);
    auto *choose = new QPushButton(tr("Choose Card..."), pane);
    choose->setObjectName(u"chooseNewABCard"_s);
    connect(choose, &QPushButton::clicked, this, &Preferences::chooseNewABCard);
    form->addRow(QString(), choose);
    // One sheet is kept for the dialog's lifetime: chooseNewABCard opens it, and accepting it
    // leads to chooseSelectedPerson.
    m_cardSheet = new CardPickerSheet(this);
    connect(m_cardSheet, &QDialog::accepted, this, &Preferences::chooseSelectedPerson);
    return pane;
}

QWidget *Preferences::buildNetworkPane()
{
    auto *pane = new QWidget;
    auto *form = new QFormLayout(pane);
    // The object names are also the keys under which refreshNetworkConnectionController stores and
    // shows the two texts.
    for (const auto &[key, title] : {std::pair{u"currentIP"_s, tr("Server address:")}, std::pair{u"currentPort"_s, tr("Port:")}}) {
        auto *label = new QLabel(pane);
        label->setObjectName(key);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_controls.insert(key, label);
        form->addRow(title, label);
    }
    auto *ping = new QSlider(Qt::Horizontal, pane);
    ping->setObjectName(PingConnectedUsersKey);
    // Starts at 1, so this slider never shows "Off".
    ping->setRange(1, 60);
    m_controls.insert(PingConnectedUsersKey, ping);
    addSliderRow(form, tr("Check connected users every:"), ping);
    if (m_taxesInNetworkPane)
        addTaxControls(pane, form);
    return pane;
}

void Preferences::addTaxControls(QWidget *pane, QFormLayout *form)
{
    auto *compound = new QCheckBox(tr("Compound taxes"), pane);
    compound->setObjectName(CompoundTaxesKey);
    m_controls.insert(CompoundTaxesKey, compound);
    form->addRow(compound);
    // Options of the service's data, sent to it at once: the server's, or the in-process one's.
    connect(compound, &QCheckBox::clicked, this, [](bool on) { gateway().setPreferencesValue(on ? 1 : 0, CompoundTaxesKey); });
    // Like the box above, this reacts to clicks only, so showing the service's values in loadPrefs
    // does not send them back.
    m_taxSumming = radioGroup(pane, form, tr("Sum taxes:"), {{0, tr("Of the total")}, {1, tr("Of each job event")}});
    connect(m_taxSumming, &QButtonGroup::idClicked, this, [](int tag) { gateway().setPreferencesValue(tag, SumEachEventTaxKey); });
}

QWidget *Preferences::buildAdvancedPane()
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    for (const auto &[tag, key, title] :
         {std::tuple{0, u"ColumnSwitchState"_s, tr("Export column titles")}, std::tuple{1, u"NotesSwitchState"_s, tr("Export notes")},
          std::tuple{2, u"TaxRateSwitchState"_s, tr("Export tax rates")}}) {
        QAbstractButton *box = addSwitch(pane, key, title);
        box->setProperty("tag", tag);
        // Stored at each toggle, which is why savePrefs leaves these three keys out. loadPrefs
        // blocks the signal while it sets them.
        connect(box, &QAbstractButton::toggled, this, [key = key](bool on) { Defaults::standard().setValue(key, on ? 1 : 0); });
    }
    auto *form = new QFormLayout;
    for (const auto &[key, title, choices] :
         {std::tuple{OnLaunchKey, tr("At launch:"), QStringList{tr("Show the main window"), tr("Hide the main window")}},
          std::tuple{DockAnimationKey, tr("While timers run:"), QStringList{tr("Animate the icon"), tr("Show the time"), tr("Show nothing")}}}) {
        auto *box = new QComboBox(pane);
        box->setObjectName(key);
        box->addItems(choices);
        m_controls.insert(key, box);
        // The activated signal follows a user's choice only; setCurrentIndex in loadPrefs writes
        // nothing.
        connect(box, &QComboBox::activated, this, [key = key](int row) { Defaults::standard().setValue(key, row); });
        form->addRow(title, box);
    }
    layout->addLayout(form);
    layout->addStretch();
    return pane;
}

// --- Opening, panes ---

void Preferences::openPreferences()
{
    // The first opening also selects the first pane. Later ones keep the pane last shown and just
    // bring the window forward.
    if (!m_loaded) {
        m_loaded = true;
        show();
        raise();
        showPane(m_firstTag);
    } else {
        show();
        raise();
        activateWindow();
    }
    // The values are read again at each opening, so changes made elsewhere in the meantime are
    // picked up.
    loadPrefs();
    // Set only after loading: done and closeEvent save when it is true, and controls not yet
    // loaded must not overwrite stored values.
    m_windowOpen = true;
    refreshNetworkConnectionController();
}

// Computes the window's frame for a pane: a pane of 500 by 300 gives a width of 500 and a height
// of 300, plus ToolbarHeight when the toolbar is visible. The old width and height play no part.
QRect Preferences::frameForPane(const QRect &frame, const QSize &pane, bool toolbarShown)
{
    const int height = pane.height() + (toolbarShown ? ToolbarHeight : 0);
    // The top edge stays where it was.
    return QRect(frame.x(), frame.y(), pane.width(), height);
}

void Preferences::showPane(int tag)
{
    // A tag that has no pane falls back to the first pane with a toolbar item.
    if (!m_paneByTag.contains(tag))
        tag = m_firstTag;
    QWidget *pane = m_paneByTag.value(tag);
    if (tag == m_currentTag)
        return;
    m_loading->setText(tr("Loading %1...").arg(m_titles.value(tag)));
    m_currentTag = tag;
    setWindowTitle(m_titles.value(tag));
    const QList<QAction *> items = m_toolbar->actions();
    // Each action carries its tag as data, so the pane's own item ends up checked and the others
    // unchecked, also when code and not a click chose the pane.
    for (QAction *item : items)
        item->setChecked(item->data().toInt() == tag);
    m_panes->setCurrentWidget(pane);
    // Small panes still get at least 420 by 160.
    const QSize wanted = pane->sizeHint().expandedTo(QSize(420, 160));
    const QRect target = frameForPane(geometry(), wanted, m_toolbar->isVisible());
    // A hidden dialog takes its size at once; only a visible one is animated.
    if (!isVisible()) {
        resize(target.size());
        return;
    }
    // No start value is set, so the animation begins at the current geometry. It deletes itself
    // when it stops.
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(150);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- Loading and saving ---

void Preferences::loadPrefs()
{
    Defaults &defaults = Defaults::standard();
    const auto setChecked = [this, &defaults](const QString &key) {
        if (auto *box = qobject_cast<QAbstractButton *>(m_controls.value(key))) {
            // Blocked because some of these switches act on toggled: loading would otherwise set
            // up status items or write export settings again.
            const QSignalBlocker blocker(box);
            box->setChecked(defaults.integerForKey(key) != 0);
        }
    };
    for (const QString &key : {AutoRoundKey, CheckForUpdateKey, ShowStatusItemKey, DocMonitorStatusItemKey, OnlyOneTimerKey})
        setChecked(key);
    {
        auto *idle = static_cast<QSlider *>(m_controls.value(IdleTimeKey));
        // Blocked so that sliderChanged does not store the rounded number: a stored 7.6 shows as 8
        // but stays 7.6. This silences the value label too, hence the call to showSliderValue
        // after the block.
        const QSignalBlocker blocker(idle);
        idle->setValue(qRound(defaults.floatForKey(IdleTimeKey)));
    }
    showSliderValue(static_cast<QSlider *>(m_controls.value(IdleTimeKey)));
    {
        auto *autosave = static_cast<QSlider *>(m_controls.value(AutosaveKey));
        // Blocked for the same reason as the idle slider, with the label updated by hand below.
        const QSignalBlocker blocker(autosave);
        autosave->setValue(qRound(defaults.floatForKey(AutosaveKey)));
    }
    showSliderValue(static_cast<QSlider *>(m_controls.value(AutosaveKey)));
    showCurrency();
    // The fiscal year as the filters use it, out-of-range values made good.
    const QDate start = begFiscalYear().date();
    static_cast<QSpinBox *>(m_controls.value(ProjectFilter::FiscalYearMonthKey))->setValue(start.month());
    static_cast<QSpinBox *>(m_controls.value(ProjectFilter::FiscalYearDayKey))->setValue(start.day());

    const NetClientGateway service = gateway();
    // The service's answer goes first; with no answer, or an invalid one, the locally stored
    // choice is shown.
    const std::optional<QVariant> numbering = service.projectNumbersIncremenation();
    check(m_projectNumbering, int(numbering && numbering->isValid() ? numbering->toInt() : defaults.integerForKey(ProjectNumbersKey)));
    static_cast<QCheckBox *>(m_controls.value(LeaveProjectsOpenKey))->setChecked(service.preferencesValueForKey(LeaveProjectsOpenKey).toInt() != 0);

    // The service's next invoice number; else the stored one, else 100, which the service
    // is told of.
    const std::optional<QVariant> next = service.nextInvoiceNumber();
    if (next && next->isValid()) {
        m_invoiceNumber->setText(QString::number(next->toLongLong()));
    } else {
        const QString stored = defaults.stringForKey(InvoiceNumberKey);
        // Going through a number normalizes the stored text: "0042" becomes "42", and text that is
        // no number becomes 0.
        const QString number = stored.isEmpty() ? FirstInvoiceNumber : QString::number(stored.toLongLong());
        m_invoiceNumber->setText(number);
        service.setNextInvoiceNumber(number.toLongLong());
    }
    // savePrefs compares the field with this text to see whether the user edited it.
    m_shownInvoiceNumber = m_invoiceNumber->text();
    // With neither a stored nor a registered value the spin box keeps what it has.
    if (defaults.hasStoredValue(DaysUntilInvoiceIsDueKey) || defaults.objectForKey(DaysUntilInvoiceIsDueKey).isValid())
        static_cast<QSpinBox *>(m_controls.value(DaysUntilInvoiceIsDueKey))->setValue(int(defaults.integerForKey(DaysUntilInvoiceIsDueKey)));

    {
        auto *editDates = static_cast<QCheckBox *>(m_controls.value(EditDatesKey));
        // On unless a stored value says 0, so an absent value counts as on.
        editDates->setChecked(!defaults.objectForKey(EditDatesKey).isValid() || defaults.integerForKey(EditDatesKey) != 0);
    }
    for (const QString &key : {StartHourKey, EndHourKey}) {
        auto *hours = static_cast<QComboBox *>(m_controls.value(key));
        // A stored row outside the list is moved to its nearest end: 30 among the 24 start hours
        // selects row 23, and -1 selects row 0.
        hours->setCurrentIndex(int(qBound(qint64(0), defaults.integerForKey(key), qint64(hours->count() - 1))));
    }
    {
        const QSignalBlocker blocker(m_clientSort);
        check(m_clientSort, int(defaults.integerForKey(ClientsSortedByNameKey)));
    }
    // Loaded, so that closing never writes the slider's own default over the stored value;
    // without one the service pings every four minutes.
    const QVariant ping = defaults.objectForKey(PingConnectedUsersKey);
    // Rounded for the slider: a stored 2.5 shows as 3. The rounded number is remembered, so
    // savePrefs leaves the 2.5 alone unless the slider has moved.
    m_shownPing = ping.isValid() ? qRound(defaults.floatForKey(PingConnectedUsersKey)) : DefaultPingMinutes;
    // Not blocked, as the only connection to this slider's signal updates its label.
    static_cast<QSlider *>(m_controls.value(PingConnectedUsersKey))->setValue(m_shownPing);
    for (const QString &key : {u"ColumnSwitchState"_s, u"NotesSwitchState"_s, u"TaxRateSwitchState"_s})
        setChecked(key);
    for (const QString &key : {OnLaunchKey, DockAnimationKey})
        static_cast<QComboBox *>(m_controls.value(key))->setCurrentIndex(int(defaults.integerForKey(key)));
    static_cast<QCheckBox *>(m_controls.value(CompoundTaxesKey))->setChecked(service.preferencesValueForKey(CompoundTaxesKey).toInt() != 0);
    check(m_taxSumming, service.preferencesValueForKey(SumEachEventTaxKey).toInt());
    showLogo();
    showUserCard();
}

// Stores what the controls with no handler of their own hold. The sliders for idle time and
// autosave, the currency, the tax options, the export switches and the document monitor switch
// have been written at the moment they changed.
void Preferences::savePrefs()
{
    Defaults &defaults = Defaults::standard();
    const auto stateOf = [this](const QString &key) { return static_cast<QAbstractButton *>(m_controls.value(key))->isChecked() ? 1 : 0; };
    for (const QString &key : {ShowStatusItemKey, CheckForUpdateKey, OnlyOneTimerKey, AutoRoundKey})
        defaults.setValue(key, stateOf(key));
    for (const QString &key : {ProjectFilter::FiscalYearMonthKey, ProjectFilter::FiscalYearDayKey})
        defaults.setValue(key, static_cast<QSpinBox *>(m_controls.value(key))->value());
    const NetClientGateway service = gateway();
    const int numbering = m_projectNumbering->checkedId();
    // The id is -1 while no button is selected; then neither the service nor the defaults are
    // touched.
    if (numbering >= 0) {
        service.setProjectNumbersIncrementation(numbering);
        defaults.setValue(ProjectNumbersKey, numbering);
    }
    // A value the user did not move stays as stored, fractions of a minute included.
    if (const int ping = static_cast<QSlider *>(m_controls.value(PingConnectedUsersKey))->value(); ping != m_shownPing)
        defaults.setValue(PingConnectedUsersKey, float(ping));
    // Only a number the user changed goes to the service, which keeps its own otherwise:
    // sending back what was shown could hand out again a number given out meanwhile.
    QString typed = QString::number(m_invoiceNumber->text().toLongLong());
    // Compares the text, not the number, so a field left as loaded sends nothing to the service.
    if (m_invoiceNumber->text() != m_shownInvoiceNumber) {
        service.setNextInvoiceNumber(typed.toLongLong());
        // The service keeps its number when the typed one is below it: say so, and why.
        const std::optional<QVariant> kept = service.nextInvoiceNumber();
        // If 50 is typed and the service answers 120, the user is told, and 120 replaces 50 in the
        // field and in the defaults below. Without a usable answer the typed number stands.
        if (kept && kept->isValid() && kept->toLongLong() != typed.toLongLong()) {
            const QString next = QString::number(kept->toLongLong());
            UserInterfaceServices::current().runAlert(
                UserInterfaceServices::AlertStyle::Warning, tr("Invoice Number Not Changed"),
                tr("The next invoice number stays %1, as %2 is lower: invoices may already carry the numbers below %1, and no number is given out twice.")
                    .arg(next, typed));
            typed = next;
        }
    }
    service.setPreferencesValue(stateOf(LeaveProjectsOpenKey), LeaveProjectsOpenKey);
    // Field and remembered text get the same final number, so a further save without an edit does
    // not send it again.
    m_invoiceNumber->setText(typed);
    m_shownInvoiceNumber = typed;
    defaults.setValue(InvoiceNumberKey, typed);
    defaults.setValue(DaysUntilInvoiceIsDueKey, static_cast<QSpinBox *>(m_controls.value(DaysUntilInvoiceIsDueKey))->value());
    // Stores the row, which for the end of the workday is counted from noon.
    for (const QString &key : {StartHourKey, EndHourKey})
        defaults.setValue(key, static_cast<QComboBox *>(m_controls.value(key))->currentIndex());
    defaults.setValue(EditDatesKey, stateOf(EditDatesKey));
    if (m_clientSort->checkedId() >= 0)
        defaults.setValue(ClientsSortedByNameKey, m_clientSort->checkedId());
}

void Preferences::refreshNetworkConnectionController()
{
    const NetClientController &client = NetClientController::sharedInstance();
    Defaults &defaults = Defaults::standard();
    // An empty address or port does not overwrite the stored one, so the labels go on showing the
    // last values known.
    if (!client.currentIPAddress().isEmpty())
        defaults.setValue(u"currentIP"_s, client.currentIPAddress());
    if (!client.currentPort().isEmpty())
        defaults.setValue(u"currentPort"_s, client.currentPort());
    static_cast<QLabel *>(m_controls.value(u"currentIP"_s))->setText(defaults.stringForKey(u"currentIP"_s));
    static_cast<QLabel *>(m_controls.value(u"currentPort"_s))->setText(defaults.stringForKey(u"currentPort"_s));
}

void Preferences::done(int result)
{
    // The flag is shared with closeEvent, since closing a dialog can pass through both. It is
    // cleared before saving, so the preferences are written once for each opening, even if
    // savePrefs leads to another close.
    if (m_windowOpen) {
        m_windowOpen = false;
        savePrefs();
    }
    QDialog::done(result);
}

void Preferences::closeEvent(QCloseEvent *event)
{
    // Saves here if done has not; a done that follows from QDialog::closeEvent then finds the flag
    // cleared.
    if (m_windowOpen) {
        m_windowOpen = false;
        savePrefs();
    }
    QDialog::closeEvent(event);
}

// --- Controls that apply at once ---

void Preferences::statusItemSwitchChanged(bool on)
{
    // Only applies the change; savePrefs stores the state of this switch when the dialog closes.
    StatusItemController::setUpStatusItem(on);
}

void Preferences::docMonitorStatusItemSwitchChanged(bool on)
{
    // Stored here because savePrefs does not write this key.
    Defaults::standard().setValue(DocMonitorStatusItemKey, on);
    DocMonitorStatusItemController::setUpStatusItem(on);
}

void Preferences::clientSortChanged(int row)
{
    // Stored before the notification goes out, so receivers that read the default find the new
    // order.
    Defaults::standard().setValue(ClientsSortedByNameKey, row);
    NotificationCenter::defaultCenter().post(u"clientSortChanged"_s, nullptr);
}

// Runs at each value change, so a drag can store and announce many values. The number is stored
// before it is announced; the idle notification carries this dialog as its object, the autosave
// one carries none.
void Preferences::sliderChanged(int tag, int value)
{
    const bool idle = tag == 1;
    Defaults::standard().setValue(idle ? IdleTimeKey : AutosaveKey, float(value));
    NotificationCenter::defaultCenter().post(idle ? u"IdleTimeChanged"_s : u"AutosaveTimeChanged"_s, idle ? this : nullptr);
}

// --- Currency ---

void Preferences::addCurrencyRow(QWidget *pane, QFormLayout *form)
{
    auto *currency = new QComboBox(pane);
    currency->setObjectName(ChosenCurrencyKey);
    // The first row carries an empty code, which stands for no currency.
    currency->addItem(tr("None: amounts without a currency sign"), QString());
    for (const CurrencyName &known : currenciesInUse())
        currency->addItem(tr("%1 (%2)").arg(known.name, known.code), known.code);
    // A dialog has one such row, in the General pane or, for the Clients pane alone, there; a
    // second would replace this entry in m_controls.
    m_controls.insert(ChosenCurrencyKey, currency);
    connect(currency, &QComboBox::activated, this, &Preferences::currencyChosen);
    m_currencyNote = new QLabel(pane);
    m_currencyNote->setObjectName(ChosenCurrencyKey + u"Note"_s);
    m_currencyNote->setWordWrap(true);
    form->addRow(tr("Currency:"), currency);
    form->addRow(QString(), m_currencyNote);
    showCurrency();
}

// The locale's own currency where it names one, fixed; else the user's choice.
void Preferences::showCurrency()
{
    auto *currency = static_cast<QComboBox *>(m_controls.value(ChosenCurrencyKey));
    const bool fixed = localeNamesCurrency();
    const QSignalBlocker blocker(currency);
    // findData gives -1 for a code not in the list, which qMax turns into row 0, the entry without
    // a currency.
    currency->setCurrentIndex(qMax(0, currency->findData(shownCurrencyCode())));
    currency->setEnabled(!fixed);
    m_currencyNote->setText(fixed ? tr("Amounts show in the currency of your region settings.")
                                  : tr("Your region settings name no currency: amounts show in the one chosen here."));
}

void Preferences::currencyChosen(int row)
{
    // The row's data holds the code; its text is only for display.
    const QString code = static_cast<QComboBox *>(m_controls.value(ChosenCurrencyKey))->itemData(row).toString();
    Defaults::standard().setValue(ChosenCurrencyKey, code);
    // The stored code serves the next start, through applyChosenCurrency; this call changes the
    // formatting of the running program.
    setChosenCurrency(code);
    // Amounts are formatted as they are drawn: the open windows draw them again.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        window->update();
}

// --- Logo ---

bool Preferences::chooseLogo(const QString &path)
{
    // The picture shown is refreshed only after a successful store, so a file that cannot be read
    // leaves the old logo in place.
    const bool stored = storeLogo(path);
    if (stored)
        showLogo();
    return stored;
}

bool Preferences::storeLogo(const QString &path)
{
    QString error;
    const QImage image = readLogo(path, &error);
    // Returns before anything is stored. The log gets the full path, the user only the file name
    // and the reason.
    if (image.isNull()) {
        qCWarning(lcShell).noquote() << "could not read the logo" << path << ":" << error;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Logo"),
                                                  tr("The logo could not be read from \"%1\". %2").arg(QFileInfo(path).fileName(), error), {tr("OK")});
        return false;
    }
    // One stored form: PNG file data, which document production reads.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Scaled down before encoding, so a large picture is not stored at full size.
    fittedLogo(image).save(&buffer, "PNG");
    Defaults::standard().setValue(UserInfoTags::CompanyLogoDataKey, data);
    return true;
}

void Preferences::browse()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose Logo"), QString(), tr("Images (*.png *.gif *.jpg *.jpeg *.tif *.tiff *.pdf)"));
    if (!path.isEmpty())
        chooseLogo(path);
}

void Preferences::showLogo()
{
    // The dialog with only the Clients pane has no logo label.
    if (!m_logo)
        return;
    // Missing or undecodable data gives a null image, shown as "No logo".
    const QImage logo = QImage::fromData(Defaults::standard().dataForKey(UserInfoTags::CompanyLogoDataKey));
    if (logo.isNull()) {
        m_logo->setText(tr("No logo"));
        return;
    }
    // Scaled for display only; the stored data stays as it is.
    m_logo->setPixmap(QPixmap::fromImage(logo.scaled(m_logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// --- The user's own card ---

void Preferences::showUserCard()
{
    // The label exists only where buildClientsPane was asked for the user's card.
    if (!m_userDetails)
        return;
    const std::optional<ContactCard> card = UserInfoTags::userCard();
    // With no card found, details from an earlier one must not stay on display.
    if (!card) {
        m_userDetails->clear();
        return;
    }
    const std::optional<ContactCard::Address> address = card->primaryAddress();
    QStringList lines{card->zyrmFormattedCompanyFirstLastName(), address ? ContactCard::formattedAddress(*address) : QString(), card->primaryPhone(),
                      card->primaryEmail()};
    // Drops the empty entries, so a card without an address or phone number leaves no blank line.
    lines.removeAll(QString());
    m_userDetails->setText(lines.join(u'\n'));
}

void Preferences::chooseNewABCard()
{
    // The sheet opens with the stored identifier, which is empty until a card has been chosen.
    m_cardSheet->openWithCard(AddressBook::sharedAddressBook(), Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey));
}

void Preferences::chooseSelectedPerson()
{
    const QString chosen = m_cardSheet->chosenPerson();
    // Nothing changes when no person was chosen or the identifier is not found in the address
    // book, so the former card stays.
    if (chosen.isEmpty() || !AddressBook::sharedAddressBook().personForUniqueId(chosen))
        return;
    // Stored first, because showUserCard and the receivers of the notification come after it and
    // should find the new card.
    Defaults::standard().setValue(UserInfoTags::UsersABUniqueIDKey, chosen);
    showUserCard();
    NotificationCenter::defaultCenter().post(u"didChangeUsersABUniqueID"_s, nullptr);
}
