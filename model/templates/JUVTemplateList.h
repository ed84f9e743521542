#pragma once

#include "model/templates/JUVTemplate.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The one list of all templates that the data service loads from the data folder's
// "Templates" folder, changes and writes.
class JUVTemplateList
{
public:
    // The shared list, loaded from disk on first use.
    static JUVTemplateList &sharedTemplateList();
    // Tests: drops the shared list; the next call loads it anew.
    static void resetSharedTemplateList();

    JUVTemplateList() = default;

    // Replaces the list by the templates of the "Templates" folder, in name order.
    void loadTemplates();
    void reloadTemplatesFromDisk();

    const QList<JUVTemplatePtr> &templates() const { return m_templates; }
    void setTemplates(const QList<JUVTemplatePtr> &templates) { m_templates = templates; }
    void insertObjectInTemplatesAtIndex(const JUVTemplatePtr &item, qsizetype index);
    void removeObjectFromTemplatesAtIndex(qsizetype index);

    // The templates of one kind in the library's order: by index, ties in list order.
    QList<JUVTemplatePtr> orderedTemplates(int templateType) const;

    // When the list has no template yet: imports every default template folder that
    // belongs to the default set (invoices, then reports, then statements), gives each
    // a new identifier and the next index, writes it and adds it. Answers the count added.
    int installDefaultTemplates();

    // The keyed archive of the whole list, as the data service sends it.
    QByteArray archivedTemplates() const;
    // Nothing, with the reason, when the data is not an archive of templates.
    static std::optional<QList<JUVTemplatePtr>> templatesFromArchive(const QByteArray &data, QString *error = nullptr);

    static QString savePath();
    // The process's private temporary folder, where preview copies go.
    static QString tempSavePath();

private:
    QList<JUVTemplatePtr> m_templates;
};
