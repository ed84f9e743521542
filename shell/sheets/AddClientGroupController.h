#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

// The sheet that names a new client group or renames one. It only gathers the name; the
// client list makes or renames the group through the data service. One is made per use.
class AddClientGroupController : public QDialog
{
    Q_OBJECT

public:
    enum ReturnCode { Cancelled = 0, Ok = 1 };

    explicit AddClientGroupController(QWidget *parent = nullptr);

    QString mainTitle() const;
    // "Add Client Group" until the list sets "Edit Client Group" for a rename.
    void setMainTitle(const QString &title);
    QString name() const;
    void setName(const QString &name);
    QLineEdit *nameField() const { return m_name; }

    // Shows the sheet over its window; `ended` gets the return code once it closes.
    void beginSheet(std::function<void(int returnCode)> ended);

private:
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
};
