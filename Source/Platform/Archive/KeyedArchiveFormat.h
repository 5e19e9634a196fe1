// The names of the keyed-archive layout, shared by KeyedArchiver and KeyedUnarchiver. Constants only.
//
// A keyed archive is a binary property list whose root is a dictionary:
//
//   | key         | value                                                                        |
//   |-------------|------------------------------------------------------------------------------|
//   | "$archiver" | "NSKeyedArchiver"                                                            |
//   | "$version"  | 100000                                                                       |
//   | "$top"      | dictionary of the top-level keys; the root object is under "root"            |
//   | "$objects"  | array of every object written, entry 0 is the string "$null" (nil)           |
//
// Inside "$top" and inside object dictionaries a key holds either an inline scalar (boolean, integer,
// real: what encodeBool/encodeInt32/encodeInt64/encodeFloat/encodeDouble write) or a UID, the index of
// an entry of "$objects" (what encodeObject writes; UID 0 is nil). Entries of "$objects":
//
//   | entry                       | meaning                                                           |
//   |-----------------------------|-------------------------------------------------------------------|
//   | string, integer, real, bool | a string or a number, written once and shared by every reference  |
//   | data                        | a data value                                                      |
//   | dictionary with "$class"    | an object: "$class" is the UID of its class entry, the other keys |
//   |                             | are its encoded values                                            |
//   | dictionary with "$classname"| a class entry: "$classname" (string) and "$classes" (strings, the |
//   |                             | class first, then its superclasses)                               |
//
// Value classes: "NSArray" and "NSSet" hold "NS.objects" (array of UIDs); "NSDictionary" holds "NS.keys"
// and "NS.objects" (arrays of UIDs of equal length, keys are strings); "NSDate" holds "NS.time" (real,
// seconds since 2001-01-01 00:00:00 UTC); "NSNull" holds nothing. The mutable variants
// ("NSMutableArray" ...) read the same. Geometry is a string: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
#pragma once

#include <QString>

namespace KeyedArchiveFormat {

// A key above as the QString the archive's dictionaries hold.
inline QString key(const char *name)
{
    return QString::fromLatin1(name);
}

inline constexpr char kArchiverKey[] = "$archiver";
inline constexpr char kArchiverName[] = "NSKeyedArchiver";
inline constexpr char kVersionKey[] = "$version";
inline constexpr qint64 kVersion = 100000;
inline constexpr char kTopKey[] = "$top";
inline constexpr char kObjectsKey[] = "$objects";
inline constexpr char kNull[] = "$null";
inline constexpr char kRootKey[] = "root";
inline constexpr char kClassKey[] = "$class";
inline constexpr char kClassNameKey[] = "$classname";
inline constexpr char kClassesKey[] = "$classes";

inline constexpr char kObjectsValueKey[] = "NS.objects";
inline constexpr char kKeysValueKey[] = "NS.keys";
inline constexpr char kTimeValueKey[] = "NS.time";

inline constexpr char kArrayClass[] = "NSArray";
inline constexpr char kMutableArrayClass[] = "NSMutableArray";
inline constexpr char kDictionaryClass[] = "NSDictionary";
inline constexpr char kMutableDictionaryClass[] = "NSMutableDictionary";
inline constexpr char kSetClass[] = "NSSet";
inline constexpr char kMutableSetClass[] = "NSMutableSet";
inline constexpr char kDateClass[] = "NSDate";
inline constexpr char kNullClass[] = "NSNull";
inline constexpr char kObjectClass[] = "NSObject";

// Names for the kinds of plain value in the allowed-class lists of KeyedUnarchiver.
inline constexpr char kStringClass[] = "NSString";
inline constexpr char kNumberClass[] = "NSNumber";
inline constexpr char kDataClass[] = "NSData";

} // namespace KeyedArchiveFormat
