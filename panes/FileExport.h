#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// How the panes write what the user exports: the user picks the file (a suggested name in
// a suggested folder), an existing file is replaced only once the user agrees, and the
// file is written whole or not at all, a failure told in an alert.
class FileExport
{
    Q_DECLARE_TR_FUNCTIONS(FileExport)

public:
    // Answers the chosen path, empty when the user cancelled. The file dialog by default;
    // tests give their own answer.
    using Chooser = std::function<QString(QWidget *parent, const QString &title, const QString &suggestedPath, const QString &filter)>;
    static void setChooser(Chooser chooser);

    // The user's desktop folder, else the home folder.
    static QString desktopFolder();

    // The path to write to: the chosen one with the suffix added when it has another, or
    // empty when the user cancelled or would not replace the file there.
    static QString chooseSavePath(QWidget *parent, const QString &title, const QString &suggestedPath, const QString &suffix);
    // The same among several filters ("Name (*.ext)"): a name ending in one filter's suffix
    // takes that filter, any other name the chosen filter's suffix. `chosenFilter` gets the
    // filter the path was given.
    static QString chooseSavePath(QWidget *parent, const QString &title, const QString &suggestedPath, const QStringList &filters, QString *chosenFilter);
    // Writes atomically; false after an alert naming the file and the reason.
    static bool writeFile(const QString &path, const QByteArray &data);
    // Both: false when nothing was written.
    static bool exportData(QWidget *parent, const QString &title, const QString &suggestedPath, const QString &suffix, const QByteArray &data);
};
