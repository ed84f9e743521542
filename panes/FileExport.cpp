/*
 * Lets the user choose where to save, settles the suffix, and writes the data. exportData() runs
 * both steps, while callers that offer several formats call chooseSavePath() and writeFile()
 * themselves, in that order. The question about replacing a file is asked while choosing, so
 * writeFile() replaces without asking. An installed chooser, shared by the whole process, takes
 * the place of the file dialog; the checks after it stay the same.
 */
#include "panes/FileExport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/FolderSync.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

FileExport::Chooser &chooserSlot()
{
    // Made on first use, so a chooser can be installed at any time; while it is empty, the file
    // dialog is shown.
    static FileExport::Chooser chooser;
    return chooser;
}

// "Text (*.txt *.text)" gives "txt".
QString filterSuffix(const QString &filter)
{
    static const QRegularExpression pattern(uR"(\*\.([A-Za-z0-9]+))"_s);
    return pattern.match(filter).captured(1);
}

} // namespace

void FileExport::setChooser(Chooser chooser)
{
    chooserSlot() = std::move(chooser);
}

QString FileExport::desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The system may name a desktop folder that does not exist, and the home folder then takes its
    // place.
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString FileExport::chooseSavePath(QWidget *parent, const QString &title, const QString &suggestedPath, const QString &suffix)
{
    // The suffix "csv" gives the single filter "CSV files (*.csv)", from which the other overload
    // reads the suffix back.
    return chooseSavePath(parent, title, suggestedPath, {tr("%1 files (*.%2)").arg(suffix.toUpper(), suffix)}, nullptr);
}

QString FileExport::chooseSavePath(QWidget *parent, const QString &title, const QString &suggestedPath, const QStringList &filters, QString *chosenFilter)
{
    const QString joined = filters.join(u";;"_s);
    QString selected;
    QString path;
    if (chooserSlot()) {
        path = chooserSlot()(parent, title, suggestedPath, joined);
    } else {
        // The replacement question is ours, asked once the suffix is known.
        path = QFileDialog::getSaveFileName(parent, title, suggestedPath, joined, &selected, QFileDialog::DontConfirmOverwrite);
    }
    // An empty path means the user cancelled. Without filters there is no suffix to settle, and
    // the fallback to the first one below needs at least one.
    if (path.isEmpty() || filters.isEmpty())
        return {};
    const QString typed = QFileInfo(path).suffix();
    // A typed suffix decides over the filter picked in the dialog: "list.CSV" takes the CSV
    // filter, whatever the case, and keeps its name.
    auto filter = std::find_if(filters.cbegin(), filters.cend(), [&](const QString &f) { return filterSuffix(f).compare(typed, Qt::CaseInsensitive) == 0; });
    if (filter == filters.cend()) {
        // No filter has the typed suffix, so one is added even after another: "notes.v2" becomes
        // "notes.v2.txt" under a text filter. A chooser reports no filter, so `selected` stays
        // empty and the first filter usually serves.
        filter = std::find(filters.cbegin(), filters.cend(), selected);
        if (filter == filters.cend())
            filter = filters.cbegin();
        path += u'.' + filterSuffix(*filter);
    }
    const QFileInfo target(path);
    // Tested before exists(), which is true for folders as well and would offer to replace one.
    if (target.isDir()) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("The File Could Not Be Saved"),
                                                  tr("\"%1\" is a folder.").arg(target.fileName()));
        return {};
    }
    if (target.exists()) {
        const int answer = UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Warning, tr("Replace \"%1\"?").arg(target.fileName()),
            tr("A file of that name already exists in \"%1\". Replacing it overwrites its contents.").arg(target.dir().dirName()),
            {tr("Cancel"), tr("Replace")});
        if (answer != 1)
            return {};
    }
    if (chosenFilter)
        *chosenFilter = *filter;
    return path;
}

bool FileExport::writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly))
        reason = file.errorString();
    else if (file.write(data) != data.size())
        reason = writeFailure(file);
    // The data may so far have reached just the buffer, so a full disk can show up first in
    // flush(). commit() comes last, as it puts the new file in place of the old.
    if (reason.isEmpty() && (!file.flush() || !file.commit()))
        reason = writeFailure(file);
    if (reason.isEmpty())
        return true;
    // Drops the temporary file and leaves the target as it was. The reason is read before this,
    // since cancelling sets an error of its own.
    file.cancelWriting();
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("The File Could Not Be Saved"),
                                              tr("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), reason));
    return false;
}

bool FileExport::exportData(QWidget *parent, const QString &title, const QString &suggestedPath, const QString &suffix, const QByteArray &data)
{
    const QString path = chooseSavePath(parent, title, suggestedPath, suffix);
    // False stands for a cancelled choice as well as a failed write; the user has already been
    // told of the latter.
    return !path.isEmpty() && writeFile(path, data);
}
