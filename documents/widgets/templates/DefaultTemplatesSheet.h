#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class JUVTemplate;
class QListWidget;

// The sheet of default templates the user adds to the library: three groups (invoices,
// statements, reports), each the template folders of one resource folder, read once and
// again after the user's own card changed.
class DefaultTemplatesSheet : public QDialog
{
    Q_OBJECT

public:
    struct Group
    {
        QString name;
        QList<std::shared_ptr<JUVTemplate>> templates;
    };

    // `root` holds the three default folders.
    explicit DefaultTemplatesSheet(const QString &root, QWidget *parent = nullptr);

    // Reads the groups unless they were read; a missing folder gives an empty group and a
    // log line.
    void loadGroups();
    // The next loadGroups() reads the folders again.
    void forgetGroups() { m_loaded = false; }
    bool hasLoadedGroups() const { return m_loaded; }
    const QList<Group> &groups() const { return m_groups; }

    void chooseGroup(int group);
    // The templates selected in the shown group, in its order.
    QList<std::shared_ptr<JUVTemplate>> selectedTemplates() const;
    QListWidget *groupList() const { return m_groupList; }
    QListWidget *templateList() const { return m_templateList; }

private:
    QString m_root;
    bool m_loaded = false;
    QList<Group> m_groups;
    QListWidget *m_groupList;
    QListWidget *m_templateList;
};
