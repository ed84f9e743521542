#pragma once

#include "foundation/plist/Archivable.h"
#include "model/former/AWJobEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class AWProject;
using AWProjectPtr = std::shared_ptr<AWProject>;

// A project of the former product, read from its keyed archives under the class name
// "AWProject". A version-1 archive loses its job events and becomes version 2.
class AWProject : public Archivable
{
public:
    static const QString ArchiveClassName;
    static constexpr int CurrentVersion = 2;

    // Decoding starts from zero: fields the archive does not set stay 0, NO or null.
    AWProject() = default;
    // A new former project with the former product's defaults: version 2, "Untitled
    // Project" for "Someone", starting and due today at midnight.
    static AWProjectPtr create();
    static void registerArchiveClass();

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // The name without its extension when that is exactly "tovak".
    QString projectName() const;
    QString clientName() const { return m_clientName; }
    QString clientId() const { return m_clientId; }
    QString notes() const { return m_notes; }
    QString totalTime() const { return m_totalTime; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime dueDate() const { return m_dueDate; }
    QString projectURL() const { return m_projectURL; }
    bool synced() const { return m_synced; }
    bool discounted() const { return m_discounted; }
    float quote() const { return m_quote; }
    float discountRate() const { return m_discountRate; }
    float invoiceNumber() const { return m_invoiceNum; }
    float earnings() const { return m_earnings; }
    float balance() const { return m_balance; }
    int complete() const { return m_complete; }
    int paid() const { return m_paid; }
    int hours() const { return int(m_hours); }
    int minutes() const { return int(m_minutes); }
    int versionNumber() const { return m_versionNumber; }
    const QList<AWJobEventPtr> &jobEventsArray() const { return m_jobEventsArray; }

    void setProjectName(const QString &name) { m_projectName = name; }
    void setClientId(const QString &identifier) { m_clientId = identifier; }
    void setNotes(const QString &notes) { m_notes = notes; }
    void setStartDate(const QDateTime &date) { m_startDate = date; }
    void setDueDate(const QDateTime &date) { m_dueDate = date; }
    void setProjectURL(const QString &path) { m_projectURL = path; }
    void setQuote(float quote) { m_quote = quote; }
    void setHours(int hours) { m_hours = float(hours); }
    // Minutes of 60 or more carry whole hours into the hours.
    void setMinutes(int minutes);
    // Stores copies of the events.
    void setJobEventsArray(const QList<AWJobEventPtr> &events);

private:
    QString m_projectName;
    QString m_clientName;
    QString m_totalTime;
    QString m_notes;
    QString m_clientId;
    QDateTime m_startDate;
    QDateTime m_dueDate;
    float m_hours = 0;
    float m_minutes = 0;
    float m_earnings = 0;
    float m_amountDue = 0;
    float m_quote = 0;
    float m_payReceived = 0;
    float m_tax = 0;
    float m_loss = 0;
    float m_invoiceNum = 0;
    float m_discountRate = 0;
    float m_balance = 0;
    bool m_discounted = false;
    QList<AWJobEventPtr> m_jobEventsArray;
    int m_complete = 0;
    int m_paid = 0;
    bool m_synced = false;
    QString m_projectURL;
    int m_versionNumber = 0;
};
