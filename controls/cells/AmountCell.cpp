/*
 * Edits a number as text through a line edit. setEditorData() formats the model's value and
 * remembers that text on the editor itself, and setModelData() compares against it before parsing,
 * so an untouched editor makes no setData call.
 */
#include "controls/cells/AmountCell.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QLineEdit>

namespace {

// The text the editor was opened with, to tell a commit of it apart from typing.
constexpr char ShownTextProperty[] = "juvoShownAmount";

int fractionDigitsOf(const QModelIndex &index)
{
    // An invalid variant means the model has no answer for this role; a stored 0 is valid and asks
    // for no forced digits.
    const QVariant digits = index.data(AmountCell::FractionDigitsRole);
    return digits.isValid() ? digits.toInt() : currencyFractionDigits();
}

} // namespace

AmountCell::AmountCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString AmountCell::editText(double value, int fractionDigits)
{
    NumberFormatter formatter;
    formatter.setNumberStyle(NumberFormatter::Style::Decimal);
    formatter.setMinimumFractionDigits(fractionDigits);
    return formatter.stringForObjectValue(value);
}

QWidget *AmountCell::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFrame(false);
    return field;
}

void AmountCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = static_cast<QLineEdit *>(editor);
    const QString text = editText(index.data(Qt::EditRole).toDouble(), fractionDigitsOf(index));
    field->setText(text);
    // Kept on the editor because these methods are const and one delegate can serve several
    // editors.
    field->setProperty(ShownTextProperty, text);
    field->selectAll();
}

void AmountCell::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *field = static_cast<const QLineEdit *>(editor);
    const QString typed = field->text().trimmed();
    if (typed == field->property(ShownTextProperty).toString())
        return;
    NumberFormatter reader;
    reader.setNumberStyle(NumberFormatter::Style::Decimal);
    QVariant value;
    // Text that does not parse leaves the model at its old value; an emptied field takes this same
    // path if the reader refuses it.
    if (!reader.getObjectValue(&value, typed)) {
        UserInterfaceServices::current().beep();
        return;
    }
    model->setData(index, value.toDouble(), Qt::EditRole);
}
