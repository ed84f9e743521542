/*
 * Edits the groups of the shared group rate manager through a list of groups and a table of user
 * rates. The widgets hold copies: reload fills the list and showGroup the table, and an edit in
 * either goes to the manager first and is then read back. Rows serve as indexes into the manager's
 * lists, so the widgets must be refilled whenever those change. Undo steps come from the manager
 * through a registrar that puts them on the stack given, and a move of that stack refills the
 * pane.
 */
#include "app/server/GroupRatesAdminPane.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "network/rules/JUVGroupRate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

JUVGroupRateManager &groups()
{
    return JUVGroupRateManager::sharedGroupRateManager();
}

// An undo step the manager gave: undoing it runs its code once, after which it is gone.
class GroupRateUndo : public QUndoCommand
{
public:
    // `undoing` is set while the code runs.
    GroupRateUndo(const QString &name, std::function<void()> undo, bool &undoing)
        : QUndoCommand(name)
        , m_undo(std::move(undo))
        , m_undoing(undoing)
    {
    }

    // While the flag is set, the registrar drops the steps the manager reports, so undoing leaves
    // no step of its own. Marked obsolete, the command is deleted by the stack once this returns,
    // so it can't be redone.
    void undo() override
    {
        m_undoing = true;
        m_undo();
        m_undoing = false;
        setObsolete(true);
    }
    // The stack calls this as soon as the command is pushed; the change itself is the manager's
    // work, so there is nothing to do.
    void redo() override { }

private:
    std::function<void()> m_undo;
    bool &m_undoing;
};

} // namespace

GroupRatesAdminPane::GroupRatesAdminPane(QUndoStack &undoStack, QWidget *parent)
    : QWidget(parent)
    , m_undoStack(undoStack)
    , m_usesGroupRates(new QCheckBox(tr("Use group rates")))
    , m_groups(new QListWidget)
    , m_rates(new QTableWidget(0, 2))
{
    m_usesGroupRates->setObjectName(u"usesGroupRates"_s);
    m_groups->setObjectName(u"groupRates"_s);
    m_rates->setObjectName(u"groupRateUsers"_s);
    m_rates->setHorizontalHeaderLabels({tr("User"), tr("Rate")});
    m_rates->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_rates->verticalHeader()->hide();
    auto *add = new QPushButton(tr("Add Group"));
    add->setObjectName(u"addGroupRate"_s);
    auto *remove = new QPushButton(tr("Delete Group"));
    remove->setObjectName(u"deleteGroupRate"_s);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Groups (checked: the default):")));
    left->addWidget(m_groups);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    left->addLayout(buttons);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(m_rates, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_usesGroupRates);
    layout->addLayout(columns);

    groups().setUndoRegistrar([this](const QString &name, std::function<void()> undo) {
        // What an undo does itself is no new step.
        if (!m_undoing)
            m_undoStack.push(new GroupRateUndo(name, std::move(undo), m_undoing));
    });
    // A push emits this signal from inside the manager's call to the registrar, so the refill
    // waits for the event loop.
    connect(&m_undoStack, &QUndoStack::indexChanged, this, [this] {
        if (!m_reloading)
            QTimer::singleShot(0, this, &GroupRatesAdminPane::reload);
    });
    connect(m_usesGroupRates, &QCheckBox::toggled, this, [this](bool uses) {
        if (!m_reloading)
            groups().setUsesGroupRates(uses);
    });
    connect(m_groups, &QListWidget::currentRowChanged, this, &GroupRatesAdminPane::showGroup);
    connect(m_groups, &QListWidget::itemChanged, this, &GroupRatesAdminPane::groupEdited);
    connect(m_rates, &QTableWidget::itemChanged, this, &GroupRatesAdminPane::rateEdited);
    // addGroup has refilled the list by the time it returns, so the row it answers exists and can
    // be selected.
    connect(add, &QPushButton::clicked, this, [this] { selectGroup(addGroup()); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteGroup(selectedGroup()); });
    reload();
}

GroupRatesAdminPane::~GroupRatesAdminPane()
{
    // The registrar captures this pane, while the manager is shared and can live on; it must not
    // keep the callback.
    groups().setUndoRegistrar({});
}

int GroupRatesAdminPane::selectedGroup() const
{
    return m_groups->currentRow();
}

void GroupRatesAdminPane::selectGroup(int row)
{
    m_groups->setCurrentRow(row);
}

void GroupRatesAdminPane::reload()
{
    m_reloading = true;
    const int selected = m_groups->currentRow();
    m_usesGroupRates->setChecked(groups().usesGroupRates());
    m_groups->clear();
    const JUVGroupRate *fallback = groups().defaultGroupRate();
    for (const JUVGroupRatePtr &group : groups().groupRates()) {
        auto *item = new QListWidgetItem(group->name(), m_groups);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(group.get() == fallback ? Qt::Checked : Qt::Unchecked);
    }
    m_reloading = false;
    // The old row is kept where possible: with row 2 selected and two groups left, row 1 is taken,
    // and an empty list gives -1, no selection.
    m_groups->setCurrentRow(qMin(selected, m_groups->count() - 1));
    // Called outright because setting the same row again emits no signal, though the rates may
    // have changed.
    showGroup();
}

void GroupRatesAdminPane::showGroup()
{
    // Filling the table emits itemChanged for its cells; the flag keeps rateEdited from taking
    // them for a user's edits.
    m_reloading = true;
    // With no selection the row is -1, for which value() gives a null group, and the table is
    // emptied.
    const JUVGroupRatePtr group = groups().groupRates().value(selectedGroup());
    const QList<JUVUserSettingPtr> users = group ? group->users() : QList<JUVUserSettingPtr>();
    m_rates->setRowCount(int(users.size()));
    for (int row = 0; row < users.size(); ++row) {
        auto *name = new QTableWidgetItem(users.at(row)->name());
        // Without the editable flag a name can't be changed here; only the rate column takes
        // input.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_rates->setItem(row, 0, name);
        // A user without a rate gets a blank cell, which differs from a rate of zero; setRate
        // reads a blank back as no rate.
        const std::optional<Decimal> rate = users.at(row)->rate();
        m_rates->setItem(row, 1, new QTableWidgetItem(rate ? rate->toString() : QString()));
    }
    m_reloading = false;
}

int GroupRatesAdminPane::addGroup()
{
    auto group = std::make_shared<JUVGroupRate>();
    group->setName(tr("New Group"));
    // The size before the insertion is the new group's index: with three groups, it gets row 3.
    const int row = int(groups().groupRates().size());
    groups().insertObjectInGroupRatesAtIndex(group, row);
    reload();
    return row;
}

void GroupRatesAdminPane::deleteGroup(int row)
{
    // The delete button passes -1 when no group is selected, which ends here.
    if (row < 0 || row >= groups().groupRates().size())
        return;
    groups().removeObjectFromGroupRatesAtIndex(row);
    reload();
}

void GroupRatesAdminPane::renameGroup(int row, const QString &name)
{
    const JUVGroupRatePtr group = groups().groupRates().value(row);
    // Blank and unchanged names are passed over, since groupEdited calls this for a changed check
    // box too; the refill after it restores the old text.
    if (group && !name.trimmed().isEmpty() && name.trimmed() != group->name())
        group->setName(name.trimmed());
}

bool GroupRatesAdminPane::setRate(int groupRow, int userRow, const QString &text)
{
    const JUVGroupRatePtr group = groups().groupRates().value(groupRow);
    const JUVUserSettingPtr user = group ? group->users().value(userRow) : JUVUserSettingPtr();
    if (!user)
        return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        user->setRate(std::nullopt);
        return true;
    }
    qsizetype consumed = 0;
    const Decimal rate = Decimal::fromString(trimmed, &consumed);
    // The whole text must be a number: "85 x" leaves characters unread and is refused, as is "-5",
    // while "0" is accepted.
    if (consumed != trimmed.size() || rate.isNegative()) {
        UserInterfaceServices::current().beep();
        return false;
    }
    user->setRate(rate);
    return true;
}

void GroupRatesAdminPane::groupEdited(QListWidgetItem *item)
{
    if (m_reloading)
        return;
    const int row = m_groups->row(item);
    const JUVGroupRatePtr group = groups().groupRates().value(row);
    if (!group)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    // True for a box just checked and for the default group's own box just cleared; both call
    // makeDefault on that group. A plain rename leaves the two sides equal and skips it.
    if (checked != (groups().defaultGroupRate() == group.get()))
        group->makeDefault();
    renameGroup(row, item->text());
    // Edited from the row's own signal: the list follows once it returns.
    QTimer::singleShot(0, this, &GroupRatesAdminPane::reload);
}

void GroupRatesAdminPane::rateEdited(QTableWidgetItem *item)
{
    if (m_reloading || item->column() != 1)
        return;
    setRate(selectedGroup(), item->row(), item->text());
    // Refilling replaces the very item whose signal is being handled, so it waits. It also puts
    // the stored rate back over a refused text.
    QTimer::singleShot(0, this, &GroupRatesAdminPane::showGroup);
}
