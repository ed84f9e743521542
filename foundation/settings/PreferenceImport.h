#pragma once

#include <QString>

class Defaults;

// Sets every key and value of the property list named fileName in the user's
// preferences folder (the XDG configuration folder) into defaults. False, with
// a log line, when the file cannot be read as a dictionary.
bool updateStandardDefaultsWithBundleIdentifier(Defaults &defaults, const QString &fileName);
