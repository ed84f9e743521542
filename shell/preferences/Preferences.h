#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QVariant>

class CardPickerSheet;
class Defaults;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolBar;

// The preferences window: it fills its controls from the user defaults and the data
// service's preferences at every opening, writes them back at every close, and applies
// some at once (the items beside the clock, the client sort, the idle and autosave times,
// the logo, the workgroup's tax options). Its panes are chosen from a toolbar by tag. The
// server program's preferences derive from it.
class Preferences : public QDialog
{
    Q_OBJECT

public:
    // The panes by the tag of their toolbar item.
    enum Pane { General = 0, Network = 1, Workday = 3, Clients = 5, Advanced = 6, ServerNetwork = 7, Invoices = 8 };
    Q_ENUM(Pane)

    static const QString DaysUntilInvoiceIsDueKey; // "daysUntilInvoiceIsDue"
    static const QString InvoiceNumberKey; // "invoiceNumber"
    static const QString PingConnectedUsersKey; // "pingConnectedUsersValue"
    static const QString ClientsSortedByNameKey; // "clientsSortedByName"
    static const QString ProjectNumbersKey; // "projectNumbersIncrementSelection"
    static const QString CheckForUpdateKey; // "checkForUpdateOnLaunch"
    static const QString ChosenCurrencyKey; // "ChosenCurrency"
    // A logo taller or wider than these is scaled to fit LogoBox by LogoBox.
    static constexpr int TallLogo = 400;
    static constexpr int WideLogo = 500;
    static constexpr int LogoBox = 150;
    // The toolbar's height the window adds to its pane's when the toolbar shows.
    static constexpr int ToolbarHeight = 78;
    // "EndHour" counts the afternoon hours the workday ends at (5: 5 pm), and the day
    // timeline shows four hours more; the latest end keeps its last row within the day.
    static constexpr int LatestEndHour = 8;

    // The first values: four registered (never stored) while "daysUntilInvoiceIsDue" is
    // not stored, four stored where absent.
    static void registerDefaults(Defaults &defaults);
    // Shows amounts in the currency stored under "ChosenCurrency" where the locale names none.
    static void applyChosenCurrency(const Defaults &defaults);
    // The fiscal year by "begFiscalYearMonth" and "begFiscalYearDay", at the clock's now.
    static QDateTime begFiscalYear();
    static QDateTime endFiscalYear();
    // The former product's invoice template list ("Array of Invoice Templates"), read once.
    static QVariantList invoiceTemplates();
    // The logo as stored: within LogoBox when over TallLogo high or WideLogo wide.
    static QImage fittedLogo(const QImage &image);
    // Reads a PNG, GIF, JPEG, TIFF or PDF (its first page) file; null with a reason when
    // it cannot.
    static QImage readLogo(const QString &path, QString *error = nullptr);
    // Stores the file's logo under "companyLogoData", fitted; false, with the reason said
    // to the user, when the file holds no image.
    static bool storeLogo(const QString &path);

    static Preferences &sharedInstance();
    static void resetSharedInstance();

    explicit Preferences(QWidget *parent = nullptr);
    ~Preferences() override;

    // Shows the window at the General pane the first time, then loads the values.
    void openPreferences();
    // The pane of the tag (any other: General); nothing when it is shown already. The
    // window grows or shrinks to it keeping its top edge.
    void showPane(int tag);
    int currentPane() const { return m_currentTag; }
    // The frame for a pane of `pane` size in a window now at `frame`: the top edge kept.
    static QRect frameForPane(const QRect &frame, const QSize &pane, bool toolbarShown);

    virtual void loadPrefs();
    virtual void savePrefs();
    // "currentIP" and "currentPort" from the client connection, when it has them.
    virtual void refreshNetworkConnectionController();
    // Stores the file's logo under "companyLogoData"; false with the reason said.
    bool chooseLogo(const QString &path);
    // The user's own card, chosen on the people picker's sheet: its OK stores the last
    // person selected under "usersABUniqueID", shows the card and posts
    // "didChangeUsersABUniqueID"; Cancel changes nothing.
    void chooseNewABCard();
    CardPickerSheet *cardSheet() const { return m_cardSheet; }
    // The window's controls by the key they show, for whoever inspects them.
    QWidget *control(const QString &key) const { return m_controls.value(key); }
    QToolBar *paneToolbar() const { return m_toolbar; }

protected:
    // The window with the Clients pane alone, without the user's card, for an edition that
    // adds its own panes and loads and saves its own values.
    struct ClientsPaneOnly
    {
    };
    Preferences(ClientsPaneOnly, QWidget *parent = nullptr);

    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    // Adds a pane of the tag; the server's preferences add their own.
    void addPane(int tag, const QString &title, QWidget *pane);
    void addPaneItem(int tag, const QString &label);
    // The Clients pane's choices: the client order and the project numbering.
    QButtonGroup *clientSortChoice() const { return m_clientSort; }
    QButtonGroup *projectNumberingChoice() const { return m_projectNumbering; }
    static void check(QButtonGroup *group, int tag);

private:
    void buildFrame();
    QWidget *buildGeneralPane();
    QWidget *buildInvoicesPane();
    QWidget *buildWorkdayPane();
    QWidget *buildClientsPane(bool withUserCard);
    QWidget *buildNetworkPane();
    QWidget *buildAdvancedPane();
    // The workgroup's tax options, in whichever of the Invoices and Network panes the
    // edition shows.
    void addTaxControls(QWidget *pane, QFormLayout *form);
    QAbstractButton *addSwitch(QWidget *pane, const QString &key, const QString &title);
    void statusItemSwitchChanged(bool on);
    void docMonitorStatusItemSwitchChanged(bool on);
    void clientSortChanged(int row);
    void sliderChanged(int tag, int value);
    void addCurrencyRow(QWidget *pane, QFormLayout *form);
    void showCurrency();
    void currencyChosen(int row);
    void browse();
    void showLogo();
    void chooseSelectedPerson();
    void showUserCard();
    bool isNetworkClient() const;

    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_panes = nullptr;
    QLabel *m_currencyNote = nullptr;
    QLabel *m_loading = nullptr;
    QHash<int, QWidget *> m_paneByTag;
    QHash<int, QString> m_titles;
    QHash<QString, QWidget *> m_controls;
    QButtonGroup *m_clientSort = nullptr;
    QButtonGroup *m_projectNumbering = nullptr;
    QButtonGroup *m_taxSumming = nullptr;
    bool m_taxesInNetworkPane = false;
    QLineEdit *m_invoiceNumber = nullptr;
    QLabel *m_logo = nullptr;
    CardPickerSheet *m_cardSheet = nullptr;
    QLabel *m_userDetails = nullptr;
    int m_currentTag = -1;
    // The pane shown first and for an unknown tag: the first with an item.
    int m_firstTag = -1;
    bool m_loaded = false;
    bool m_windowOpen = false;
    // The next invoice number as shown at opening: only a change of it is sent.
    QString m_shownInvoiceNumber;
    // The ping interval as shown at opening: only a change of it is stored.
    int m_shownPing = 0;
};
