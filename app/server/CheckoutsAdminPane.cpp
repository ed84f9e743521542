/*
 * Shows the check-out records of one folder as a read-only table, or a short notice when there are
 * none. Data takes one path: reload() reads the folder, sorts the records and rebuilds the rows
 * from scratch. The constructor, the Refresh button and the show event all go through it, so
 * nothing is cached between calls and no folder watching is needed.
 */
#include "app/server/CheckoutsAdminPane.h"

#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutClient.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

CheckoutsAdminPane::CheckoutsAdminPane(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, ColumnCount, this))
    , m_empty(new QLabel(tr("No one has data checked out."), this))
{
    setObjectName(u"checkoutsPane"_s);
    m_table->setObjectName(u"checkouts"_s);
    m_table->setHorizontalHeaderLabels({tr("User"), tr("Clients"), tr("Projects"), tr("Checked Out")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ClientsColumn, QHeaderView::Stretch);
    m_empty->setObjectName(u"noCheckouts"_s);
    auto *refresh = new QPushButton(tr("Refresh"), this);
    refresh->setObjectName(u"refreshCheckouts"_s);
    connect(refresh, &QPushButton::clicked, this, &CheckoutsAdminPane::reload);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Data checked out to work offline, until its user synchronizes:"), this));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_empty);
    layout->addWidget(refresh, 0, Qt::AlignRight);
    reload();
}

void CheckoutsAdminPane::showEvent(QShowEvent *event)
{
    reload();
    QWidget::showEvent(event);
}

void CheckoutsAdminPane::reload()
{
    // The time shown comes from the record file's modification date, not from the record, so
    // writing to a file again moves its row up.
    struct Row
    {
        Checkout checkout;
        QDateTime taken;
    };
    QList<Row> rows;
    const QDir folder(Checkout::checkoutDirectory());
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    // The file name doubles as the check-out's id. A record that does not load gives no row and
    // does not stop the others.
    for (const QFileInfo &file : files) {
        // Unreadable records are logged by the loader and left as they are.
        if (std::optional<Checkout> checkout = Checkout::loadCheckoutWithId(file.fileName()))
            rows.append({std::move(*checkout), file.lastModified()});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.taken > b.taken; });
    // Shrinking the count drops surplus rows from the last reading; the remaining cells are
    // replaced by setItem, which deletes the old items.
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const Checkout &checkout = rows.at(row).checkout;
        QStringList clients;
        for (const CheckoutClientPtr &client : checkout.clients())
            clients.append(client->clientName());
        // The order must follow the Column enum, since the loop below uses the position as the
        // column.
        const QString texts[ColumnCount] = {checkout.user(), clients.join(u", "_s), QLocale().toString(checkout.projects().size()),
                                            QLocale().toString(rows.at(row).taken, QLocale::ShortFormat)};
        for (int column = 0; column < ColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    m_table->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
}
