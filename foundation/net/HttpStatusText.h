#pragma once

#include <QString>

// The short, lower-case text of an HTTP status code ("not found" for 404), or the text of
// its class ("client error") for a code without a text of its own.
QString localizedStringForStatusCode(int statusCode);
