/*
 * Implements the placeholder model around one table of fields: each entry pairs a property name,
 * an archive key and a typed member pointer, and that table alone drives decoding, encoding,
 * key-value access and equality. Setters and setValueForKey go through setField, which ignores a
 * value equal to the stored one, counting null and empty strings as different. Each real change
 * reaches didChange, which tells observers the field's key and then every derived key listed as
 * depending on it, so inspector bindings refresh together. Copies and pasteboard data both use the
 * same keyed-archive bytes, and the archive class is registered before any unarchiving.
 */
#include "Layout/Placeholders/ILPlaceholder.h"

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringTables.h"

#include <QMimeData>

#include <variant>

const QString ILPlaceholder::kClassName = QStringLiteral("ILPlaceholder");
const QString ILPlaceholder::kPasteboardType = QStringLiteral("com.morvanta.placeholder");
const QString ILPlaceholder::kDefaultDateFormat
    = QStringLiteral("<t><date_y>year</date_y>/<date_m>month</date_m>/<date_d>dayOfMonth</date_d></t>");
const QString ILPlaceholder::kDefaultCurrencyFormat
    = QStringLiteral("<t><symbol>currency</symbol> <number>currency</number></t>");
const QString ILPlaceholder::kValueDisplayFormat = QStringLiteral("<t><value/></t>");

// These property names are the keys for key-value coding and observation; all but objectKeyPath
// are also the archive keys.
const QString ILPlaceholder::kTypeKey = QStringLiteral("type");
const QString ILPlaceholder::kObjectKeyPathKey = QStringLiteral("objectKeyPath");
const QString ILPlaceholder::kKeyPathKey = QStringLiteral("keyPath");
const QString ILPlaceholder::kAttributeNameKey = QStringLiteral("attributeName");
const QString ILPlaceholder::kTitleKey = QStringLiteral("title");
const QString ILPlaceholder::kScriptContentKey = QStringLiteral("scriptContent");
const QString ILPlaceholder::kPlaceholderKey = QStringLiteral("placeholder");
const QString ILPlaceholder::kDisplayFormatKey = QStringLiteral("displayFormat");
const QString ILPlaceholder::kValueTypeKey = QStringLiteral("valueType");
const QString ILPlaceholder::kDecimalTypeKey = QStringLiteral("decimalType");
const QString ILPlaceholder::kDecimalDisplayTypeKey = QStringLiteral("decimalDisplayType");
const QString ILPlaceholder::kDecimalSepKey = QStringLiteral("decimalSep");
const QString ILPlaceholder::kDecimalGrpKey = QStringLiteral("decimalGrp");
const QString ILPlaceholder::kDecimalMinScaleKey = QStringLiteral("decimalMinScale");
const QString ILPlaceholder::kDecimalMaxScaleKey = QStringLiteral("decimalMaxScale");
const QString ILPlaceholder::kCurrencyTypeKey = QStringLiteral("currencyType");
const QString ILPlaceholder::kCurrencyFormatKey = QStringLiteral("currencyFormat");
const QString ILPlaceholder::kDateTypeKey = QStringLiteral("dateType");
const QString ILPlaceholder::kDateFormatKey = QStringLiteral("dateFormat");
const QString ILPlaceholder::kBoolTrueValueKey = QStringLiteral("boolTrueValue");
const QString ILPlaceholder::kBoolFalseValueKey = QStringLiteral("boolFalseValue");
const QString ILPlaceholder::kEmptyValueBehaviorKey = QStringLiteral("emptyValueBehavior");
const QString ILPlaceholder::kHideIfZeroKey = QStringLiteral("hideIfZero");
const QString ILPlaceholder::kHideIfOneKey = QStringLiteral("hideIfOne");
const QString ILPlaceholder::kNegateValueKey = QStringLiteral("negateValue");
const QString ILPlaceholder::kBuiltInScriptKey = QStringLiteral("builtInScript");

// The fields in archive order:
//
//   | archive key          | field                | encoded as                      |
//   |----------------------|----------------------|---------------------------------|
//   | "keyPath"            | keyPath              | string object                   |
//   | "objectKey"          | objectKeyPath        | string object                   |
//   | "placeholder"        | placeholder          | string object                   |
//   | "title"              | title                | string object                   |
//   | "scriptContent"      | scriptContent        | string object                   |
//   | "attributeName"      | attributeName        | string object                   |
//   | "displayFormat"      | displayFormat        | string object                   |
//   | "hideIfOne"          | hideIfOne            | boolean                         |
//   | "hideIfZero"         | hideIfZero           | boolean                         |
//   | "type"               | type                 | 32-bit integer                  |
//   | "valueType"          | valueType            | 32-bit integer                  |
//   | "decimalType"        | decimalType          | 64-bit integer                  |
//   | "decimalDisplayType" | decimalDisplayType   | 64-bit integer                  |
//   | "decimalSep"         | decimalSep           | string object                   |
//   | "decimalGrp"         | decimalGrp           | string object                   |
//   | "decimalMinScale"    | decimalMinScale      | 64-bit integer                  |
//   | "decimalMaxScale"    | decimalMaxScale      | 64-bit integer                  |
//   | "currencyType"       | currencyType         | 64-bit integer                  |
//   | "currencyFormat"     | currencyFormat       | string object                   |
//   | "dateType"           | dateType             | 64-bit integer                  |
//   | "dateFormat"         | dateFormat           | string object                   |
//   | "boolTrueValue"      | boolTrueValue        | string object                   |
//   | "boolFalseValue"     | boolFalseValue       | string object                   |
//   | "emptyValueBehavior" | emptyValueBehavior   | 32-bit integer                  |
//   | "builtInScript"      | builtInScript        | boolean                         |
//   | "negateValue"        | negateValue          | boolean                         |
struct ILPlaceholder::Field
{
    // The property name that valueForKey, setValueForKey and observers use.
    QString key;
    // The key in the keyed archive; only objectKeyPath differs from its property name, stored as
    // "objectKey".
    QString archiveKey;
    // The alternative held decides, at compile time in each visitor, which encode or decode call
    // is made and how the value is converted to and from QVariant.
    std::variant<QString ILPlaceholder::*, qint32 ILPlaceholder::*, qint64 ILPlaceholder::*, bool ILPlaceholder::*>
        member;
};

// Built once on first call as a function-local static. The order is the archive order, and a field
// added here is archived, decoded, compared and exposed by name with no other change. Lookups by
// key scan the list linearly.
const QList<ILPlaceholder::Field> &ILPlaceholder::fields()
{
    static const QList<Field> fields {
        { kKeyPathKey, kKeyPathKey, &ILPlaceholder::m_keyPath },
        { kObjectKeyPathKey, QStringLiteral("objectKey"), &ILPlaceholder::m_objectKeyPath },
        { kPlaceholderKey, kPlaceholderKey, &ILPlaceholder::m_placeholder },
        { kTitleKey, kTitleKey, &ILPlaceholder::m_title },
        { kScriptContentKey, kScriptContentKey, &ILPlaceholder::m_scriptContent },
        { kAttributeNameKey, kAttributeNameKey, &ILPlaceholder::m_attributeName },
        { kDisplayFormatKey, kDisplayFormatKey, &ILPlaceholder::m_displayFormat },
        { kHideIfOneKey, kHideIfOneKey, &ILPlaceholder::m_hideIfOne },
        { kHideIfZeroKey, kHideIfZeroKey, &ILPlaceholder::m_hideIfZero },
        { kTypeKey, kTypeKey, &ILPlaceholder::m_type },
        { kValueTypeKey, kValueTypeKey, &ILPlaceholder::m_valueType },
        { kDecimalTypeKey, kDecimalTypeKey, &ILPlaceholder::m_decimalType },
        { kDecimalDisplayTypeKey, kDecimalDisplayTypeKey, &ILPlaceholder::m_decimalDisplayType },
        { kDecimalSepKey, kDecimalSepKey, &ILPlaceholder::m_decimalSep },
        { kDecimalGrpKey, kDecimalGrpKey, &ILPlaceholder::m_decimalGrp },
        { kDecimalMinScaleKey, kDecimalMinScaleKey, &ILPlaceholder::m_decimalMinScale },
        { kDecimalMaxScaleKey, kDecimalMaxScaleKey, &ILPlaceholder::m_decimalMaxScale },
        { kCurrencyTypeKey, kCurrencyTypeKey, &ILPlaceholder::m_currencyType },
        { kCurrencyFormatKey, kCurrencyFormatKey, &ILPlaceholder::m_currencyFormat },
        { kDateTypeKey, kDateTypeKey, &ILPlaceholder::m_dateType },
        { kDateFormatKey, kDateFormatKey, &ILPlaceholder::m_dateFormat },
        { kBoolTrueValueKey, kBoolTrueValueKey, &ILPlaceholder::m_boolTrueValue },
        { kBoolFalseValueKey, kBoolFalseValueKey, &ILPlaceholder::m_boolFalseValue },
        { kEmptyValueBehaviorKey, kEmptyValueBehaviorKey, &ILPlaceholder::m_emptyValueBehavior },
        { kBuiltInScriptKey, kBuiltInScriptKey, &ILPlaceholder::m_builtInScript },
        { kNegateValueKey, kNegateValueKey, &ILPlaceholder::m_negateValue },
    };
    return fields;
}

namespace {

// Keys answered by valueForKey directly rather than through derivedValues; only
// stickyDisplayFormat is also announced by didChange.
const QString kStickyDisplayFormatKey = QStringLiteral("stickyDisplayFormat");
const QString kFullPathKey = QStringLiteral("fullPath");
const QString kLocalizedTitleKey = QStringLiteral("localizedTitle");

// The derived values, with the fields whose change changes them.
struct Derived
{
    // The key observers hear and bindings read, for example "shouldDisplayCurrencyView".
    QString key;
    // The ILPlaceholder predicate that valueForKey calls for this key.
    bool (ILPlaceholder::*predicate)() const;
    // Field keys whose change makes didChange announce this key; the list must name every field
    // the predicate reads, or observers keep a stale value.
    QStringList dependsOn;
};

// The local copies only shorten the initializer; they are read only on the first call, when the
// static list is built.
const QList<Derived> &derivedValues()
{
    const QString valueType = ILPlaceholder::kValueTypeKey;
    const QString currencyType = ILPlaceholder::kCurrencyTypeKey;
    const QString displayType = ILPlaceholder::kDecimalDisplayTypeKey;
    static const QList<Derived> derived {
        { QStringLiteral("shouldDisplayTypeView"),
          &ILPlaceholder::shouldDisplayTypeView,
          { ILPlaceholder::kTypeKey, ILPlaceholder::kBuiltInScriptKey } },
        { QStringLiteral("shouldDisplayDecimalDisplayTypeView"),
          &ILPlaceholder::shouldDisplayDecimalDisplayTypeView,
          { valueType } },
        { QStringLiteral("shouldDisplayHideNumberView"), &ILPlaceholder::shouldDisplayHideNumberView, { valueType } },
        { QStringLiteral("shouldDisplayEmptyBehaviorView"),
          &ILPlaceholder::shouldDisplayEmptyBehaviorView,
          { valueType } },
        { QStringLiteral("shouldDisplayCurrencyView"),
          &ILPlaceholder::shouldDisplayCurrencyView,
          { valueType, displayType } },
        { QStringLiteral("shouldDisplayCurrencyCustomView"),
          &ILPlaceholder::shouldDisplayCurrencyCustomView,
          { valueType, currencyType, displayType } },
        { QStringLiteral("shouldDisplayDecimalFormatView"),
          &ILPlaceholder::shouldDisplayDecimalFormatView,
          { valueType, currencyType, displayType } },
        { QStringLiteral("shouldDisplayDecimalScaleView"),
          &ILPlaceholder::shouldDisplayDecimalScaleView,
          { valueType, currencyType, displayType } },
        { QStringLiteral("shouldDisplayDecimalCustomView"),
          &ILPlaceholder::shouldDisplayDecimalCustomView,
          { valueType, ILPlaceholder::kDecimalTypeKey, currencyType, displayType } },
        { QStringLiteral("shouldDisplayDateView"), &ILPlaceholder::shouldDisplayDateView, { valueType } },
        { QStringLiteral("shouldDisplayDateCustomView"),
          &ILPlaceholder::shouldDisplayDateCustomView,
          { valueType, ILPlaceholder::kDateTypeKey } },
        { QStringLiteral("shouldDisplayBoolView"), &ILPlaceholder::shouldDisplayBoolView, { valueType } },
        { QStringLiteral("shouldDisplayPlaceholderView"),
          &ILPlaceholder::shouldDisplayPlaceholderView,
          { valueType, ILPlaceholder::kEmptyValueBehaviorKey } },
    };
    return derived;
}

// True for a null, empty or "<t/>" format, all of which show the bare value; "<t></t>" is not
// counted here.
bool isValueOnlyFormat(const QString &format)
{
    return format.isEmpty() || format == QLatin1String("<t/>");
}

} // namespace

// Fields not listed keep the header defaults: value type text, decimal and currency type 0,
// empty-value behaviour Vanish, all flags false.
ILPlaceholder::ILPlaceholder(int type)
    : m_type(type)
    , m_decimalMinScale(2)
    , m_decimalMaxScale(2)
    , m_currencyFormat(kDefaultCurrencyFormat)
    , m_dateType(1)
    , m_dateFormat(kDefaultDateFormat)
{
    // Separators come from the locale current at construction, so placeholders made under
    // different locales start with different ones.
    const Locale locale = Locale::current();
    m_decimalSep = locale.decimalSeparator();
    m_decimalGrp = locale.groupingSeparator();
}

// Does not run the other constructor, so minimum and maximum scale, date type, formats and
// separators come only from the archive. Fields are assigned directly, without notifications.
ILPlaceholder::ILPlaceholder(KeyedUnarchiver &unarchiver)
{
    for (const Field &field : fields()) {
        std::visit(
            [&](auto member) {
                using Member = std::remove_reference_t<decltype(this->*member)>;
                // The chain is resolved per alternative; bool is the only one left for the final
                // else.
                if constexpr (std::is_same_v<Member, QString>)
                    this->*member = unarchiver.decodeString(field.archiveKey);
                else if constexpr (std::is_same_v<Member, qint32>)
                    this->*member = unarchiver.decodeInt32(field.archiveKey);
                else if constexpr (std::is_same_v<Member, qint64>)
                    this->*member = unarchiver.decodeInt64(field.archiveKey);
                else
                    this->*member = unarchiver.decodeBool(field.archiveKey);
            },
            field.member);
    }
}

// Fields are set directly, not through the setters, so nothing is announced; a new object has no
// observers anyway.
std::shared_ptr<ILPlaceholder> ILPlaceholder::placeholderWithKeyPath(const QString &keyPath,
                                                                     const QString &objectKeyPath)
{
    auto placeholder = std::make_shared<ILPlaceholder>(KeyPathType);
    placeholder->m_objectKeyPath = objectKeyPath;
    placeholder->m_keyPath = keyPath;
    return placeholder;
}

std::shared_ptr<ILPlaceholder> ILPlaceholder::placeholderWithAttributeName(const QString &attributeName,
                                                                           const QString &objectKeyPath)
{
    auto placeholder = std::make_shared<ILPlaceholder>(AttributeType);
    placeholder->m_objectKeyPath = objectKeyPath;
    placeholder->m_attributeName = attributeName;
    return placeholder;
}

std::shared_ptr<ILPlaceholder> ILPlaceholder::scriptPlaceholder()
{
    return std::make_shared<ILPlaceholder>(ScriptType);
}

// Registers the class first so the unarchiver can map the class name back to ILPlaceholder. The
// copy shares no state with the original and starts with no observers.
std::shared_ptr<ILPlaceholder> ILPlaceholder::copy() const
{
    registerArchiveClass();
    return fromArchivedData(archivedData());
}

// Example: objectKeyPath "order" and keyPath "total" give "order.total"; an empty objectKeyPath
// gives "total". Attribute and script placeholders always return null.
QString ILPlaceholder::fullPath() const
{
    if (m_type != KeyPathType || m_keyPath.isNull())
        return {};
    if (m_objectKeyPath.isEmpty())
        return m_keyPath;
    return m_objectKeyPath + QLatin1Char('.') + m_keyPath;
}

// Key-path titles take two lookups: the full path in the "KeyPathTitles" table, then that result
// in "PlaceholderTitles".
QString ILPlaceholder::localizedTitle() const
{
    const StringTables &tables = StringTables::shared();
    switch (m_type) {
    case KeyPathType: {
        const QString path = fullPath();
        if (path.isEmpty())
            return QString();
        const QString title = tables.localizedString(path, QStringLiteral("KeyPathTitles"));
        return tables.localizedString(title, QStringLiteral("PlaceholderTitles"));
    }
    case AttributeType:
        return m_attributeName.isNull() ? QString() : m_attributeName;
    default:
        // Only built-in scripts are localised, through the default table; other titles are shown
        // as typed, and a null title stays null.
        if (m_builtInScript && !m_title.isEmpty())
            return tables.localizedString(m_title);
        return m_title.isNull() ? QString() : m_title;
    }
}

// Maps null, empty and "<t/>" to "<t><value/></t>" so the inspector always edits a format that
// holds the value token.
QString ILPlaceholder::stickyDisplayFormat() const
{
    return isValueOnlyFormat(m_displayFormat) ? kValueDisplayFormat : m_displayFormat;
}

void ILPlaceholder::setStickyDisplayFormat(const QString &format)
{
    // Normalises the same way before storing. Example: "<t/>" is stored as "<t><value/></t>", and
    // observers hear "displayFormat" then "stickyDisplayFormat".
    setDisplayFormat(isValueOnlyFormat(format) ? kValueDisplayFormat : format);
}

bool ILPlaceholder::hasPlainDisplayFormat() const
{
    // Adds "<t></t>", which isValueOnlyFormat leaves out, to the formats that show the value
    // unchanged.
    return isValueOnlyFormat(m_displayFormat) || m_displayFormat == QLatin1String("<t></t>");
}

bool ILPlaceholder::shouldDisplayTypeView() const
{
    // Built-in scripts hide the type section, as they are drawn and titled like key paths.
    return m_type == ScriptType && !m_builtInScript;
}

bool ILPlaceholder::shouldDisplayDecimalDisplayTypeView() const
{
    return m_valueType == DecimalValue;
}

bool ILPlaceholder::shouldDisplayHideNumberView() const
{
    return m_valueType == DecimalValue || m_valueType == NumberValue;
}

bool ILPlaceholder::shouldDisplayEmptyBehaviorView() const
{
    // Every value type but boolean can be empty, so all of them except boolean show the
    // empty-value section.
    return m_valueType != BooleanValue;
}

bool ILPlaceholder::shouldDisplayCurrencyView() const
{
    // Decimal display type 1 is the one that shows the currency section.
    return m_valueType == DecimalValue && m_decimalDisplayType == 1;
}

bool ILPlaceholder::shouldDisplayCurrencyCustomView() const
{
    return shouldDisplayCurrencyView() && m_currencyType == kCustomCurrencyType;
}

bool ILPlaceholder::shouldDisplayDecimalFormatView() const
{
    // Example with a decimal value: display type 0 shows it; display type 1 with currency type 0
    // hides it; display type 1 with currency type -1 shows it.
    return m_valueType == DecimalValue
        && (m_decimalDisplayType == 0 || (m_decimalDisplayType == 1 && m_currencyType != 0));
}

bool ILPlaceholder::shouldDisplayDecimalScaleView() const
{
    // Unlike the format view, any display type passes once currencyType is non-zero: display type
    // 2 with currency type -1 shows the scale but not the format section.
    return m_valueType == DecimalValue && (m_decimalDisplayType == 0 || m_currencyType != 0);
}

bool ILPlaceholder::shouldDisplayDecimalCustomView() const
{
    return shouldDisplayDecimalFormatView() && m_decimalType == kCustomDecimalType;
}

bool ILPlaceholder::shouldDisplayDateView() const
{
    return m_valueType == DateValue;
}

bool ILPlaceholder::shouldDisplayDateCustomView() const
{
    return shouldDisplayDateView() && m_dateType == kCustomDateType;
}

bool ILPlaceholder::shouldDisplayBoolView() const
{
    return m_valueType == BooleanValue;
}

bool ILPlaceholder::shouldDisplayPlaceholderView() const
{
    // Shown only for value types that can be empty and when the behaviour is ShowPlaceholder.
    return shouldDisplayEmptyBehaviorView() && m_emptyValueBehavior == ShowPlaceholder;
}

int ILPlaceholder::addObserver(Observer observer)
{
    // Tokens start at 1 and increase per object, so none is handed out twice by the same
    // placeholder.
    const int token = m_nextObserver++;
    m_observers.insert(token, std::move(observer));
    return token;
}

void ILPlaceholder::removeObserver(int token)
{
    // An unknown or already removed token is ignored.
    m_observers.remove(token);
}

void ILPlaceholder::didChange(const QString &key)
{
    // Skips building the key list when nobody listens.
    if (m_observers.isEmpty())
        return;
    // The field key goes first, then derived keys in derivedValues order, then
    // stickyDisplayFormat; each key reaches every observer before the next. Example: a valueType
    // change makes thirteen calls per observer, "valueType" plus twelve predicates, whether or not
    // a predicate's result changed.
    QStringList keys { key };
    for (const Derived &derived : derivedValues()) {
        if (derived.dependsOn.contains(key))
            keys.append(derived.key);
    }
    if (key == kDisplayFormatKey)
        keys.append(kStickyDisplayFormatKey);
    // A copy: an observer may remove itself.
    const QHash<int, Observer> observers = m_observers;
    for (const QString &changed : std::as_const(keys)) {
        for (const Observer &observer : observers)
            observer(changed);
    }
}

// Lookup order: stored fields, inspector predicates, stickyDisplayFormat, fullPath,
// localizedTitle, then valueForUndefinedKey.
QVariant ILPlaceholder::valueForKey(const QString &key) const
{
    for (const Field &field : fields()) {
        if (field.key != key)
            continue;
        // Null strings come back as an invalid QVariant, bools as bool, and every integer widened
        // to qint64, so type reads back as qint64 although stored as qint32.
        return std::visit(
            [this](auto member) -> QVariant {
                const auto &value = this->*member;
                using Member = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Member, QString>)
                    return value.isNull() ? QVariant() : QVariant(value);
                else if constexpr (std::is_same_v<Member, bool>)
                    return value;
                else
                    return qint64(value);
            },
            field.member);
    }
    for (const Derived &derived : derivedValues()) {
        if (derived.key == key)
            return (this->*derived.predicate)();
    }
    if (key == kStickyDisplayFormatKey)
        return stickyDisplayFormat();
    if (key == kFullPathKey) {
        const QString path = fullPath();
        return path.isNull() ? QVariant() : QVariant(path);
    }
    if (key == kLocalizedTitleKey)
        return localizedTitle();
    return valueForUndefinedKey(key);
}

void ILPlaceholder::setValueForKey(const QVariant &value, const QString &key)
{
    // Handled before the field table because it is a derived key that writes displayFormat.
    if (key == kStickyDisplayFormatKey) {
        setStickyDisplayFormat(value.toString());
        return;
    }
    // The kind is fixed when a placeholder is made.
    if (key == kTypeKey) {
        setValueForUndefinedKey(value, key);
        return;
    }
    for (const Field &field : fields()) {
        if (field.key != key)
            continue;
        // All writes go through setField, so an unchanged value announces nothing.
        std::visit(
            [&](auto member) {
                using Member = std::remove_reference_t<decltype(this->*member)>;
                // An invalid QVariant stores a null string, keeping null apart from empty for
                // setField and isEqual.
                if constexpr (std::is_same_v<Member, QString>)
                    setField(this->*member, value.isValid() ? value.toString() : QString(), key);
                else if constexpr (std::is_same_v<Member, bool>)
                    setField(this->*member, value.toBool(), key);
                else
                    setField(this->*member, Member(value.toLongLong()), key);
            },
            field.member);
        return;
    }
    setValueForUndefinedKey(value, key);
}

// Writes every field in table order under its archive key, null strings included, so the
// unarchiving constructor can read each one back.
void ILPlaceholder::encodeWithCoder(KeyedArchiver &archiver) const
{
    for (const Field &field : fields()) {
        std::visit(
            [&](auto member) {
                const auto &value = this->*member;
                using Member = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Member, QString>)
                    archiver.encodeString(value, field.archiveKey);
                else if constexpr (std::is_same_v<Member, qint32>)
                    archiver.encodeInt32(value, field.archiveKey);
                else if constexpr (std::is_same_v<Member, qint64>)
                    archiver.encodeInt64(value, field.archiveKey);
                else
                    archiver.encodeBool(value, field.archiveKey);
            },
            field.member);
    }
}

QByteArray ILPlaceholder::archivedData(Error *error) const
{
    return KeyedArchiver::archivedData(*this, error);
}

std::shared_ptr<ILPlaceholder> ILPlaceholder::fromArchivedData(const QByteArray &data, Error *error)
{
    // Registration must precede unarchiving so the class name in the data resolves to
    // ILPlaceholder.
    registerArchiveClass();
    return KeyedUnarchiver::unarchivedObject<ILPlaceholder>(data, error);
}

void ILPlaceholder::writeToMimeData(QMimeData &mimeData) const
{
    // Uses the same bytes as archivedData, under kPasteboardType.
    mimeData.setData(kPasteboardType, archivedData());
}

std::shared_ptr<ILPlaceholder> ILPlaceholder::fromMimeData(const QMimeData &mimeData)
{
    // A pasteboard without that type yields null without trying to decode anything.
    if (!mimeData.hasFormat(kPasteboardType))
        return nullptr;
    return fromArchivedData(mimeData.data(kPasteboardType));
}

void ILPlaceholder::registerArchiveClass()
{
    // The static initializer runs the registration once per process; later calls only read the
    // flag.
    static const bool registered = [] {
        ArchiveClassRegistry::shared().registerClass<ILPlaceholder>(kClassName);
        return true;
    }();
    Q_UNUSED(registered);
}

// Compares every stored field, the type included, and stops at the first difference; observers and
// tokens are not compared.
bool ILPlaceholder::isEqual(const ILPlaceholder &other) const
{
    for (const Field &field : fields()) {
        const bool equal = std::visit(
            [&](auto member) {
                const auto &mine = this->*member;
                const auto &theirs = other.*member;
                // Same rule as setField: strings must match in value and in nullness, so a null
                // title and an empty title are unequal.
                return mine == theirs && isNullAlike(mine, theirs);
            },
            field.member);
        if (!equal)
            return false;
    }
    return true;
}
