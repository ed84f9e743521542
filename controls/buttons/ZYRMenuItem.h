#pragma once

#include <QAction>

// A menu item that carries the identifier of what it stands for (an account, say).
class ZYRMenuItem : public QAction
{
    Q_OBJECT

public:
    using QAction::QAction;

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }

private:
    QString m_uniqueIdentifier;
};
