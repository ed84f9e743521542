#pragma once

#include <QString>
#include <QVariant>

// Whether a peer may give the key of a job event this value: only the keys a peer may change,
// each with a value of its own kind (nil clears a text). Identity, kind, timer state,
// check-out marks, stamps and the stored relations are the service's own.
bool fitsJobEventKey(const QString &key, const QVariant &value);
