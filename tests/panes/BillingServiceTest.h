#pragma once

#include "BillingTestSupport.h"
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// The billing pane over the real in-process service on the test's own data folder, with
// one client, Smith; the clock fixed, alerts answered as the test says.
class BillingServiceTest : public QObject
{
protected:
    // The data folder, the pane's defaults, the clock and the alerts, for tests that need
    // no service; startService() makes them when they are not there.
    void prepare()
    {
        m_root.emplace();
        m_defaults.emplace(m_root->filePath(QStringLiteral("defaults.plist")));
        m_clock.emplace(BillingTest::kNow);
        m_clockHook.emplace(*m_clock);
        m_alerts = {};
        m_alertsHook.emplace(m_alerts);
    }

    // `beforePane` makes the other panes the test needs, after the client list.
    void startService(const std::function<void()> &beforePane = {})
    {
        if (!m_root)
            prepare();
        Defaults &defaults = Defaults::standard();
        defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(QStringLiteral("data")));
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(QStringLiteral("Contacts")));
        AddressBook::resetSharedAddressBook();
        m_clients = std::make_unique<ClientListController>();
        if (beforePane)
            beforePane();
        m_pane = std::make_unique<BillingWindowController>(&*m_defaults);
        QVERIFY(ProjectsTest::startService(*m_clients));
        const auto smith = ProjectsTest::makeClient(*m_clients, QStringLiteral("Smith"));
        QVERIFY(smith);
        m_smith = smith->uniqueIdentifier();
    }

    // `afterPane` drops the other panes while the service still runs; after prepare()
    // alone, it undoes that.
    void stopService(const std::function<void()> &afterPane = {})
    {
        const bool started = m_clients != nullptr;
        m_pane.reset();
        if (afterPane)
            afterPane();
        m_clients.reset();
        if (started)
            ProjectsTest::stopService();
        m_alertsHook.reset();
        m_clockHook.reset();
        m_defaults.reset();
        m_root.reset();
    }

    std::optional<QTemporaryDir> m_root;
    std::optional<Defaults> m_defaults;
    std::optional<FixedClock> m_clock;
    std::optional<ScopedHook<Clock>> m_clockHook;
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<BillingWindowController> m_pane;
    QString m_smith;
};
