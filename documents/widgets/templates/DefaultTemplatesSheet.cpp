/*
 * Offers the default templates in two lists, where the group chosen on the left decides which
 * templates show on the right. Nothing is read from disk until loadGroups() runs; it fills the
 * groups first and then selects the first row, whose signal makes chooseGroup() fill the template
 * list. Each template item carries its index within the group, and selectedTemplates() uses that
 * index to get back from the selected items to the template objects.
 */
#include "documents/widgets/templates/DefaultTemplatesSheet.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "model/templates/JUVTemplate.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowRole = Qt::UserRole + 1;

// Takes each subfolder as one template, in order of folder name. Folders that give no template are
// skipped without using up an index, so the indexes run from 0 without gaps.
QList<std::shared_ptr<JUVTemplate>> templatesInFolder(const QString &path)
{
    QList<std::shared_ptr<JUVTemplate>> found;
    const QDir folder(path);
    if (!folder.exists()) {
        qCWarning(lcDocumentWidgets).noquote() << "No default templates in" << path;
        return found;
    }
    int index = 0;
    for (const QString &entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        std::shared_ptr<JUVTemplate> made = JUVTemplate::initWithTemplateAtPath(folder.filePath(entry));
        if (!made)
            continue;
        // The identifier is made anew on each read, so after forgetGroups() and another load the
        // same folder has a different one.
        made->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        made->setIndex(index++);
        found.append(made);
    }
    return found;
}

} // namespace

DefaultTemplatesSheet::DefaultTemplatesSheet(const QString &root, QWidget *parent)
    : QDialog(parent)
    , m_root(root)
    , m_groupList(new QListWidget(this))
    , m_templateList(new QListWidget(this))
{
    setObjectName(u"NewTemplateSheet"_s);
    setWindowTitle(tr("Add Templates"));
    setWindowModality(Qt::WindowModal);
    m_groupList->setObjectName(u"groupList"_s);
    m_templateList->setObjectName(u"availableTemplates"_s);
    m_templateList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_templateList->setIconSize(QSize(JUVTemplate::ThumbnailSize / 2, JUVTemplate::ThumbnailSize / 2));
    connect(m_groupList, &QListWidget::currentRowChanged, this, &DefaultTemplatesSheet::chooseGroup);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *add = buttons->button(QDialogButtonBox::Ok);
    add->setText(tr("Add"));
    // Nothing to add until a template is chosen: Return alone would close the sheet
    // having added nothing.
    add->setEnabled(false);
    connect(m_templateList, &QListWidget::itemSelectionChanged, add, [this, add] { add->setEnabled(!m_templateList->selectedItems().isEmpty()); });
    connect(m_templateList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_groupList, 1);
    lists->addWidget(m_templateList, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(buttons);
    resize(560, 360);
}

void DefaultTemplatesSheet::loadGroups()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QDir root(m_root);
    // The groups must be in place before the group list selects a row, because chooseGroup() reads
    // them.
    m_groups = {
        {tr("Invoices"), templatesInFolder(root.filePath(u"Default_Invoice_Templates"_s))},
        {tr("Statements"), templatesInFolder(root.filePath(u"Default_Statement_Templates"_s))},
        {tr("Reports"), templatesInFolder(root.filePath(u"Default_Report_Templates"_s))},
    };
    m_groupList->clear();
    for (const Group &group : std::as_const(m_groups))
        m_groupList->addItem(group.name);
    // This emits currentRowChanged, which shows the first group's templates.
    m_groupList->setCurrentRow(0);
}

// Shows the templates of the group. An index out of range, such as the -1 Qt reports for no
// current row, leaves the list empty.
void DefaultTemplatesSheet::chooseGroup(int group)
{
    m_templateList->clear();
    if (group < 0 || group >= m_groups.size())
        return;
    const QList<std::shared_ptr<JUVTemplate>> &templates = m_groups.at(group).templates;
    for (int row = 0; row < templates.size(); ++row) {
        auto *item = new QListWidgetItem(templates.at(row)->name(), m_templateList);
        // The index into the group's templates, read back by selectedTemplates().
        item->setData(kRowRole, row);
        if (!templates.at(row)->thumbnailImage().isNull())
            item->setIcon(QPixmap::fromImage(templates.at(row)->thumbnailImage()));
    }
}

QList<std::shared_ptr<JUVTemplate>> DefaultTemplatesSheet::selectedTemplates() const
{
    QList<std::shared_ptr<JUVTemplate>> chosen;
    const int group = m_groupList->currentRow();
    if (group < 0 || group >= m_groups.size())
        return chosen;
    // Walking the rows gives the templates in list order, whatever order the user selected them
    // in.
    for (int row = 0; row < m_templateList->count(); ++row)
        if (m_templateList->item(row)->isSelected())
            chosen.append(m_groups.at(group).templates.value(m_templateList->item(row)->data(kRowRole).toInt()));
    return chosen;
}
