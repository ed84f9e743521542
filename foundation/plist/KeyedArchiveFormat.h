/*
 * Fixes the exact texts and numbers an archive is made of, so one changed character gives files
 * other readers no longer understand. The archiver passes the standard classes' fields to
 * sortedEntry already in key order, so a renamed field can break that order too.
 */
#pragma once

#include <QString>

// Names shared by KeyedArchiver and KeyedUnarchiver: the keyed-archive layout and the
// standard value classes other tools write.
namespace KeyedArchiveFormat {

using namespace Qt::StringLiterals;

inline const QString kArchiverKey = u"$archiver"_s;
inline const QString kArchiverName = u"NSKeyedArchiver"_s;
inline const QString kVersionKey = u"$version"_s;
inline constexpr qint64 kVersion = 100000;
inline const QString kObjectsKey = u"$objects"_s;
inline const QString kTopKey = u"$top"_s;
// Entry 0 of $objects, added as the archiver is built; a null list item gets an NSNull object
// instead.
inline const QString kNull = u"$null"_s;
inline const QString kClassKey = u"$class"_s;
inline const QString kClassNameKey = u"$classname"_s;
inline const QString kClassesKey = u"$classes"_s;
inline const QString kRootKey = u"root"_s;
inline const QString kDictionaryKey = u"dictionary"_s;

inline const QString kObjectsField = u"NS.objects"_s;
inline const QString kKeysField = u"NS.keys"_s;
inline const QString kStringField = u"NS.string"_s;
inline const QString kDataField = u"NS.data"_s;
// Holds a real: 978307201500 ms after 1970 gives 978307201.5 - 978307200 = 1.5.
inline const QString kTimeField = u"NS.time"_s;
inline const QString kExponentField = u"NS.exponent"_s;
// Counts 16-bit units up to the mantissa's highest nonzero byte: 65536 sets byte 2, so 2 / 2 + 1 =
// 2. Zero and NaN both have 0, and only NaN sets kNegativeField.
inline const QString kLengthField = u"NS.length"_s;
inline const QString kNegativeField = u"NS.negative"_s;
// False when a nonzero mantissa ends in a decimal zero: 12 gives true, 120 false.
inline const QString kCompactField = u"NS.compact"_s;
inline const QString kMantissaField = u"NS.mantissa"_s;
inline const QString kMantissaByteOrderField = u"NS.mantissa.bo"_s;

inline const QString kObjectClass = u"NSObject"_s;
inline const QString kArrayClass = u"NSArray"_s;
inline const QString kMutableArrayClass = u"NSMutableArray"_s;
inline const QString kSetClass = u"NSSet"_s;
inline const QString kMutableSetClass = u"NSMutableSet"_s;
inline const QString kDictionaryClass = u"NSDictionary"_s;
inline const QString kMutableDictionaryClass = u"NSMutableDictionary"_s;
inline const QString kStringClass = u"NSString"_s;
inline const QString kMutableStringClass = u"NSMutableString"_s;
inline const QString kDataClass = u"NSData"_s;
inline const QString kMutableDataClass = u"NSMutableData"_s;
inline const QString kDateClass = u"NSDate"_s;
inline const QString kNullClass = u"NSNull"_s;
// Archived with NSNumber and NSValue between it and NSObject.
inline const QString kDecimalNumberClass = u"NSDecimalNumber"_s;
inline const QString kNumberClass = u"NSNumber"_s;
inline const QString kValueClass = u"NSValue"_s;

// Seconds between the Unix epoch and the archive's date epoch (2001-01-01 UTC).
inline constexpr qint64 kDateEpochOffset = 978307200;

} // namespace KeyedArchiveFormat
