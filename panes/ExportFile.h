#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// The file an export goes to: chosen by the user, replaced only once the user agrees, and
// written whole or not at all, a failure told to the user.
namespace ExportFile {

// Asks for the file over the window (the filters as the file dialog takes them); empty
// when cancelled. A name without an extension gets the chosen filter's first one.
QString askForPath(QWidget *parent, const QString &title, const QString &defaultName, const QStringList &nameFilters, QString *chosenFilter = nullptr);

// Writes the data atomically. An existing file is replaced only when the user says so;
// false, the file left as it was, when the user keeps it or when the write fails (then
// after an alert titled `title` that says why).
bool write(const QString &path, const QByteArray &data, const QString &title);

} // namespace ExportFile
