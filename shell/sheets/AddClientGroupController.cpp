/*
 * Asks for the name of a client group on a sheet whose title the caller may change. The caller
 * sets title and name first, then calls beginSheet, which returns at once and reports the result
 * through a callback. The callback can read name() because closing the sheet does not clear the
 * field.
 */
#include "shell/sheets/AddClientGroupController.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AddClientGroupController::AddClientGroupController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"addClientGroupSheet"_s);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"name"_s);
    m_name->setMinimumWidth(240);
    form->addRow(tr("Group Name:"), m_name);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An unnamed group is not offered.
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    // This also reacts to setName, so a sheet opened with an existing name has OK enabled from the
    // start.
    connect(m_name, &QLineEdit::textChanged, ok, [ok](const QString &text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    setMainTitle(tr("Add Client Group"));
}

QString AddClientGroupController::mainTitle() const
{
    return m_title->text();
}

void AddClientGroupController::setMainTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

// Trimmed like the test that enables OK, so a name confirmed with that button is not blank.
QString AddClientGroupController::name() const
{
    return m_name->text().trimmed();
}

void AddClientGroupController::setName(const QString &name)
{
    m_name->setText(name);
}

void AddClientGroupController::beginSheet(std::function<void(int returnCode)> ended)
{
    // The connection lasts as long as the sheet: a second call on the same object would run the
    // earlier callback again too. Any result other than Accepted is reported as Cancelled, and an
    // empty callback is skipped.
    connect(this, &QDialog::finished, this, [ended = std::move(ended)](int result) {
        if (ended)
            ended(result == QDialog::Accepted ? Ok : Cancelled);
    });
    open();
    m_name->setFocus();
}
