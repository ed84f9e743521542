#pragma once

#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

class AWJobEvent;
using AWJobEventPtr = std::shared_ptr<AWJobEvent>;

// A job event of the former product, read from its keyed archives under the class name
// "AWJobEvent". Old archive versions are brought up to date while decoding; the import
// reads the values below and makes the system's own job events from them.
class AWJobEvent : public Archivable
{
public:
    static const QString ArchiveClassName;
    static constexpr int CurrentVersion = 5;
    // Keys of the preset form, also the form of the former presets in the preferences.
    static const QString PresetNameKey;
    static const QString PresetRateKey;
    static const QString PresetTaxRateKey;
    static const QString PresetTaxRate2Key;
    static const QString PresetJobEventTypeKey;
    static const QString PresetTaxableKey;
    static const QString PresetNotesKey;
    static const QString PresetStartDateKey;
    static const QString PresetEndDateKey;

    // Decoding starts from zero: fields the archive does not set stay 0, NO or null.
    AWJobEvent() = default;
    // A new former event with the former product's defaults: version 5, the localized
    // name "Untitled", start and end now (to the minute), rate 50.
    static AWJobEventPtr create();
    static void registerArchiveClass();

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // A copy carrying every archived field.
    AWJobEventPtr copy() const;

    QString eventName() const { return m_eventName; }
    QDateTime date() const { return m_date; }
    QDateTime endDate() const { return m_endDate; }
    QString notes() const { return m_notes; }
    QString contact() const { return m_contact; }
    float taxRate() const { return m_taxRate; }
    float taxRate2() const { return m_taxRate2; }
    int jobEventType() const { return m_jobEventType; }
    float rateFloat() const { return m_rate; }
    float earnings() const { return m_earnings; }
    bool taxable() const { return m_taxable; }
    bool hideInInvoice() const { return m_hideInInvoice; }
    bool hasStartTime() const { return m_hasStartTime; }
    bool timerRunning() const { return m_timerRunning; }
    int versionNumber() const { return m_versionNumber; }
    // Hours; 0 once the flat-rate flag of an old archive is set.
    float hours();
    // Minutes; 0 for a flat-rate event.
    int minutes();
    int paid() const { return m_paid; }
    // The preset form: "Name", "Rate", "TaxRate", "TaxRate2", "JobEventType", "Taxable",
    // "Notes", "StartDate", "EndDate".
    QVariantMap dictionary();

    void setEventName(const QString &name) { m_eventName = name; }
    void setDate(const QDateTime &date) { m_date = date; }
    void setEndDate(const QDateTime &date) { m_endDate = date; }
    void setNotes(const QString &notes) { m_notes = notes; }
    void setRate(float rate) { m_rate = rate; }
    void setEarnings(float earnings) { m_earnings = earnings; }
    void setHours(float hours) { m_hours = hours; }
    void setMinutes(int minutes) { m_minutes = minutes; }
    void setPaid(int paid) { m_paid = paid; }
    void setTaxable(bool taxable) { m_taxable = taxable; }
    void setTaxRate(float rate) { m_taxRate = rate; }
    void setTaxRate2(float rate) { m_taxRate2 = rate; }
    void setJobEventType(int type) { m_jobEventType = type; }
    void setVersionNumber(int version) { m_versionNumber = version; }

private:
    void upgradeFromVersion(KeyedUnarchiver &coder);

    QDateTime m_date;
    QDateTime m_endDate;
    QString m_eventName;
    QString m_notes;
    float m_rate = 0;
    float m_earnings = 0;
    float m_hours = 0;
    qint32 m_minutes = 0;
    int m_paid = 0;
    bool m_flatRate = false;
    bool m_taxable = false;
    bool m_timerRunning = false;
    bool m_isQuantity = false;
    bool m_timedEvent = false;
    bool m_hideInInvoice = false;
    bool m_hasStartTime = false;
    QString m_contact;
    float m_taxRate = 0;
    float m_taxRate2 = 0;
    QVariantMap m_dict;
    int m_versionNumber = 0;
    int m_jobEventType = 0;
};
