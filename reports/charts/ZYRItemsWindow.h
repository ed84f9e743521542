#pragma once

#include <QWidget>

class QTreeView;

// The transactions list's window: a borderless, translucent floating panel that never takes
// the focus. Its content view holds the list (transparent, so the panel's grey shows
// through); a chart borrows that content view while it is turned over.
class ZYRItemsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRItemsWindow(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_contentView; }
    QTreeView *outlineView() const { return m_outlineView; }
    // Takes back a content view a chart borrowed.
    void restoreContentView();

    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_contentView;
    QTreeView *m_outlineView;
};
