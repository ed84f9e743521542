#pragma once

#include "transfer/clients/ClientSpec.h"

#include <QWidget>

class QLabel;

// What the client inspector pop-up shows of one client: name, company, contact details,
// address and the figures the user's rules let them see. Read only; the card editor
// changes the person.
class ClientInspectorView : public QWidget
{
    Q_OBJECT

public:
    explicit ClientInspectorView(const ClientSpecPtr &client, QWidget *parent = nullptr);

    ClientSpecPtr client() const { return m_client; }
    // The value shown for the row, empty when the row is left out.
    QString shownValue(const QString &row) const;

private:
    ClientSpecPtr m_client;
    QHash<QString, QLabel *> m_values;
};
