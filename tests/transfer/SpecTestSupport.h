#pragma once

#include "foundation/plist/Archivable.h"
#include "foundation/plist/KeyedArchiver.h"
#include "tests/model/ModelTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// An archived object that carries a registered class's name with chosen values, for the
// archives a class itself never writes: missing keys, wrong types, foreign children.
class FakeArchive : public Archivable
{
public:
    FakeArchive(const QString &className, const QVariantMap &values)
        : m_className(className)
        , m_values(values)
    {
    }

    QString archiveClassName() const override { return m_className; }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            coder.encodeValue(it.value(), it.key());
    }
    bool initWithCoder(KeyedUnarchiver &) override { return false; }

    QByteArray data() const { return KeyedArchiver::archivedData(*this); }

private:
    QString m_className;
    QVariantMap m_values;
};
