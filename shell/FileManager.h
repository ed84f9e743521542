#pragma once

#include <QStringList>

#include <functional>

// The desktop's file manager, reached on the session bus through its freedesktop
// interface (org.freedesktop.FileManager1).
class FileManager
{
public:
    static const QString ServiceName; // "org.freedesktop.FileManager1"

    // Asks the file manager to show each path selected in its folder. The answer comes
    // later: `finished` hears whether the file manager took the request (false when none
    // answers on the bus). Paths that are not absolute are left out; none left asks
    // nothing and answers false.
    static void showItems(const QStringList &paths, std::function<void(bool shown)> finished = {});
};
