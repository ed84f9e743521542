#pragma once

#include <QString>

// The template library's default set: the template folders among the application's
// resources, sent to the data service as new templates.
class DefaultTemplateLoader
{
public:
    // The default set of the report, invoice and statement folders, in that order. Without
    // `ignoreExistingTemplates`, a template whose name and kind the service lists already is
    // not sent again. Answers how many the service took.
    static int loadAllTemplates(bool ignoreExistingTemplates);
    // One folder's default set, as above, in listing order.
    static int loadTemplatesFromDirectory(const QString &folder, bool ignoreExistingTemplates);
};
