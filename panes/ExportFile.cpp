/*
 * Asks where an export should go and writes it there. askForPath() settles the name including its
 * extension, and write() then asks about an existing file before it replaces it. The two share no
 * state: the caller carries the path from one to the other, and an empty path means there is
 * nothing to write.
 */
#include "panes/ExportFile.h"

#include "foundation/interface/UserInterfaceServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ExportFile", text);
}

// "Text (*.txt *.text)" gives "txt".
QString firstSuffix(const QString &filter)
{
    // Just letters and digits count, up to the first other character: "(*.tar.gz)" gives "tar",
    // and "All files (*)" gives an empty text, which adds no extension.
    static const QRegularExpression pattern(uR"(\*\.([A-Za-z0-9]+))"_s);
    return pattern.match(filter).captured(1);
}

} // namespace

QString ExportFile::askForPath(QWidget *parent, const QString &title, const QString &defaultName, const QStringList &nameFilters, QString *chosenFilter)
{
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(defaultName);
    QFileDialog dialog(parent, title, start);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // write() asks before replacing, in the program's own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(nameFilters);
    // Set before exec(), which keeps it; the dialog then blocks its parent window and not the
    // whole application.
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    const QString filter = dialog.selectedNameFilter();
    const QString suffix = firstSuffix(filter);
    // "report" with the filter "Text (*.txt)" becomes "report.txt", while "report.v2" already
    // counts as having an extension and stays. chosenFilter is set further down, so a cancelled
    // dialog leaves it untouched.
    if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty())
        path += u'.' + suffix;
    if (chosenFilter)
        *chosenFilter = filter;
    return path;
}

bool ExportFile::write(const QString &path, const QByteArray &data, const QString &title)
{
    UserInterfaceServices &ui = UserInterfaceServices::current();
    const QFileInfo info(path);
    if (info.exists()) {
        // Keeping the file is the default answer.
        const int answer = ui.runAlert(UserInterfaceServices::AlertStyle::Warning, tr("\"%1\" already exists. Do you want to replace it?").arg(info.fileName()),
                                       tr("Replacing it will overwrite its current contents."), {tr("Cancel"), tr("Replace")});
        // 1 is the place of "Replace" in the button list; any other answer keeps the file.
        if (answer != 1)
            return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that takes the target's place in commit(). A failed
    // open or a short write stops the chain before that, and the old file stays.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written) {
        ui.runAlert(UserInterfaceServices::AlertStyle::Critical, title,
                    tr("The file \"%1\" could not be written: %2").arg(info.fileName(), file.errorString()));
        return false;
    }
    return true;
}
