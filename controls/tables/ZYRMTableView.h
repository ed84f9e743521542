#pragma once

#include <QTableView>

// A table that shows a short message in an embossed box while it has no rows.
class ZYRMTableView : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;

    QString emptyMessage() const { return m_emptyMessage; }
    void setEmptyMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emptyMessage;
};
