#pragma once

#include "foundation/numbers/Decimal.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class ArchivedStatement;
class ClientSpec;
class JUVDataLayout;
class JUVTemplate;

// What makes a statement, without its sheet: the settings the sheet binds (the date
// window, the late fee and whether a statement can be made), the activities offered and
// which are included, the rows with their running balance, the late fee, the statement
// information, the filled template and the archived statement to commit.
class StatementGeneratorController : public QObject
{
    Q_OBJECT

public:
    // Settings keys.
    static inline const QString StartDateKey = QStringLiteral("startDate");
    static inline const QString EndDateKey = QStringLiteral("endDate");
    static inline const QString RestrictToDatesKey = QStringLiteral("restrictToDates");
    static inline const QString CanMakeStatementKey = QStringLiteral("canMakeStatement");
    static inline const QString AddLateFeeKey = QStringLiteral("addLateFee");
    static inline const QString FeeTypeKey = QStringLiteral("feeType");
    static inline const QString FeeAmountKey = QStringLiteral("feeAmount");
    static inline const QString FeePercentageKey = QStringLiteral("feePercentage");
    static inline const QString IncludeInStatementKey = QStringLiteral("includeInStatement");

    explicit StatementGeneratorController(QObject *parent = nullptr);

    // As the sheet loads: the date window ends now, and the fee settings come from the
    // user defaults, which get "feePercentage" 0.1 and "feeType" 0 when they have none.
    void loadSettings();
    QVariantMap settings() const { return m_settings; }
    QVariant setting(const QString &key) const { return m_settings.value(key); }
    void setSetting(const QString &key, const QVariant &value);
    bool canMakeStatement() const { return m_settings.value(CanMakeStatementKey).toBool(); }
    // "feeType", "addLateFee", "feePercentage", saved when the sheet closes.
    static QStringList saveKeys();
    void saveToPreferences() const;

    std::shared_ptr<ClientSpec> client() const { return m_client; }
    void setClient(const std::shared_ptr<ClientSpec> &client) { m_client = client; }
    // The activities offered: the statement information of the client's invoices,
    // payments and statements, sorted by date.
    QList<QVariantMap> accountActivities() const { return m_accountActivities; }
    void setAccountActivities(const QList<QVariantMap> &activities);
    // The check box of one offered activity.
    void setIncludeInStatement(qsizetype index, bool include);
    // The check box of the date window; turning it on clears every activity's check box.
    void restrictToDatesChanged(bool restrict);

    // The rows of the statement: the included activities with a running balance, or those
    // within the date window with the balances they came with.
    QList<QVariantMap> activitiesToInclude() const;
    // Zero without a fee or on a total of zero or less; else the fixed fee, or the
    // percentage of the client's total, to the cent, halves away from zero.
    Decimal lateFeeFromInfo() const;
    QVariantMap statementInfoForAccountActivities(const ClientSpec &client) const;

    // The chosen statement template; without one the default statement content is used.
    void setSelectedTemplate(const std::shared_ptr<JUVTemplate> &selected) { m_selectedTemplate = selected; }
    std::shared_ptr<JUVTemplate> selectedTemplate() const { return m_selectedTemplate; }

    // Fills the template for the client with the statement's rows and information: the
    // engine, or null with the reason in *error.
    std::unique_ptr<JUVDataLayout> makeStatement(QVariantMap *information, QString *error = nullptr) const;
    // The statement to commit from a filled engine and its information: the late fee is
    // its whole amount; it carries no taxes.
    static std::shared_ptr<ArchivedStatement> archivedStatementToCommit(JUVDataLayout &layout, const QVariantMap &information);

private:
    void refreshCanMakeStatement();

    QVariantMap m_settings;
    QList<QVariantMap> m_accountActivities;
    std::shared_ptr<ClientSpec> m_client;
    std::shared_ptr<JUVTemplate> m_selectedTemplate;
};
