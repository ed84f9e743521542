#pragma once

#include "transfer/clients/ClientSpec.h"

// The copy of the All Clients row: it lists every client's projects, has no figures of
// its own and sorts before every client.
class AllClientSpec : public ClientSpec
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT

public:
    static const QString ArchiveClassName;
    static void registerArchiveClass();

    QString archiveClassName() const override { return ArchiveClassName; }

    QString clientName() const override;
    ClientListEntry::Image clientImage() const override;
    QColor color() const override { return Qt::black; }
    QString clientStatusImage() const override { return {}; }
    std::optional<Decimal> balance() const override { return std::nullopt; }
    std::optional<qint64> numberOverdueInvoices() const override { return std::nullopt; }
    QString tableViewToolTipForBalance() const override { return {}; }
    QString tableViewToolTipForOverdueInvoices() const override { return {}; }
    bool canAddProject() const override { return false; }
    bool hasOverdueInvoicesOrNonZeroBalance() const override { return false; }
};
