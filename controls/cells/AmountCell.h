#pragma once

#include <QStyledItemDelegate>

// The cell editor of money and rate columns: the value as a number of the user's locale
// with at least the digits the row's model gives under FractionDigitsRole (and any more
// the value has), read back whole, never rounded to what a spin box shows. A commit
// whose text was not changed writes nothing; text that is no number is refused with a
// beep.
class AmountCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The fraction digits of a cell's amount; the locale's currency digits without it.
    static constexpr int FractionDigitsRole = Qt::UserRole + 0x100;

    explicit AmountCell(QObject *parent = nullptr);

    // The editor's text of an amount shown with at least that many digits.
    static QString editText(double value, int fractionDigits);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
