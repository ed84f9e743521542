#pragma once

#include "foundation/Error.h"
#include "foundation/plist/Archivable.h"

#include <optional>

// An Error as it travels in a keyed archive: class "NSError" with its domain name, code
// and user information (plain values only).
class ArchivedError : public Archivable
{
public:
    static const QString ClassName; // "NSError"

    ArchivedError() = default;
    explicit ArchivedError(const Error &error);

    // Makes the class known to archivers and unarchivers; safe to call more than once.
    static void registerClass();

    std::optional<Error> error() const { return m_error; }

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    std::optional<Error> m_error;
};
