#pragma once

#include <QTreeView>

// An outline that shows a short message in an embossed box while it has no rows.
class ZYRMOutlineView : public QTreeView
{
    Q_OBJECT

public:
    using QTreeView::QTreeView;

    QString emptyMessage() const { return m_emptyMessage; }
    void setEmptyMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emptyMessage;
};
