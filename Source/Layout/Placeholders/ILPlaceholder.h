// One placeholder: a field in the rich text of a layout graphic that rendering replaces by a value (a
// key path into the data, a custom field of an object, or a script), with how the value is formatted
// and what happens when it is empty. Travels inside text as an attachment (PlaceholderAttachments), in
// keyed archives and on the pasteboard. Held by std::shared_ptr; one thread at a time (the editor's or
// the renderer's).
#pragma once

#include "Platform/Archive/Archivable.h"
#include "Platform/Core/Error.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class KeyedUnarchiver;
class QMimeData;

class ILPlaceholder : public Archivable, public KeyValueCoding
{
public:
    enum Type { KeyPathType = 0, AttributeType = 1, ScriptType = 2 };
    enum ValueType { TextValue = 0, NumberValue = 1, DecimalValue = 2, BooleanValue = 3, DateValue = 4 };
    enum EmptyValueBehavior { Vanish = 0, ShowPlaceholder = 1, VanishWithPrecedingCharacter = 2 };
    // decimalType: -1 the placeholder's own separators, 0 those of the formatter in use, 1 to 5 presets.
    static constexpr qint64 kCustomDecimalType = -1;
    // currencyType: 0 the standard currency style, -1 the placeholder's own currency format.
    static constexpr qint64 kCustomCurrencyType = -1;
    // dateType: 0 the placeholder's own date format, 1 to 4 short, medium, long and full.
    static constexpr qint64 kCustomDateType = 0;

    static const QString kClassName; // "ILPlaceholder"
    static const QString kPasteboardType; // "com.morvanta.placeholder"
    static const QString kDefaultDateFormat; // year/month/day tokens
    static const QString kDefaultCurrencyFormat;
    static const QString kValueDisplayFormat; // "<t><value/></t>"

    // A placeholder of the kind with the creation defaults: value type text, the current locale's
    // separators, scale 2 to 2, the short date style, the default date and currency formats.
    explicit ILPlaceholder(int type = KeyPathType);
    // Decoding starts from a blank placeholder: a key missing from the archive gives null, 0 or false.
    explicit ILPlaceholder(KeyedUnarchiver &unarchiver);
    ILPlaceholder(const ILPlaceholder &) = delete;
    ILPlaceholder &operator=(const ILPlaceholder &) = delete;

    static std::shared_ptr<ILPlaceholder> placeholderWithKeyPath(const QString &keyPath, const QString &objectKeyPath);
    static std::shared_ptr<ILPlaceholder> placeholderWithAttributeName(const QString &attributeName,
                                                                       const QString &objectKeyPath);
    static std::shared_ptr<ILPlaceholder> scriptPlaceholder();
    // A deep copy through a keyed archive, equal field by field.
    std::shared_ptr<ILPlaceholder> copy() const;

    // Fields ---------------------------------------------------------------------------------------------
    qint32 type() const { return m_type; }
    const QString &objectKeyPath() const { return m_objectKeyPath; }
    void setObjectKeyPath(const QString &value) { setField(m_objectKeyPath, value, kObjectKeyPathKey); }
    const QString &keyPath() const { return m_keyPath; }
    void setKeyPath(const QString &value) { setField(m_keyPath, value, kKeyPathKey); }
    const QString &attributeName() const { return m_attributeName; }
    void setAttributeName(const QString &value) { setField(m_attributeName, value, kAttributeNameKey); }
    const QString &title() const { return m_title; }
    void setTitle(const QString &value) { setField(m_title, value, kTitleKey); }
    const QString &scriptContent() const { return m_scriptContent; }
    void setScriptContent(const QString &value) { setField(m_scriptContent, value, kScriptContentKey); }
    // The text shown in place of an empty value when emptyValueBehavior is ShowPlaceholder.
    const QString &placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &value) { setField(m_placeholder, value, kPlaceholderKey); }
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &value) { setField(m_displayFormat, value, kDisplayFormatKey); }
    qint32 valueType() const { return m_valueType; }
    void setValueType(qint32 value) { setField(m_valueType, value, kValueTypeKey); }
    qint64 decimalType() const { return m_decimalType; }
    void setDecimalType(qint64 value) { setField(m_decimalType, value, kDecimalTypeKey); }
    qint64 decimalDisplayType() const { return m_decimalDisplayType; }
    void setDecimalDisplayType(qint64 value) { setField(m_decimalDisplayType, value, kDecimalDisplayTypeKey); }
    const QString &decimalSep() const { return m_decimalSep; }
    void setDecimalSep(const QString &value) { setField(m_decimalSep, value, kDecimalSepKey); }
    const QString &decimalGrp() const { return m_decimalGrp; }
    void setDecimalGrp(const QString &value) { setField(m_decimalGrp, value, kDecimalGrpKey); }
    qint64 decimalMinScale() const { return m_decimalMinScale; }
    void setDecimalMinScale(qint64 value) { setField(m_decimalMinScale, value, kDecimalMinScaleKey); }
    qint64 decimalMaxScale() const { return m_decimalMaxScale; }
    void setDecimalMaxScale(qint64 value) { setField(m_decimalMaxScale, value, kDecimalMaxScaleKey); }
    qint64 currencyType() const { return m_currencyType; }
    void setCurrencyType(qint64 value) { setField(m_currencyType, value, kCurrencyTypeKey); }
    const QString &currencyFormat() const { return m_currencyFormat; }
    void setCurrencyFormat(const QString &value) { setField(m_currencyFormat, value, kCurrencyFormatKey); }
    qint64 dateType() const { return m_dateType; }
    void setDateType(qint64 value) { setField(m_dateType, value, kDateTypeKey); }
    const QString &dateFormat() const { return m_dateFormat; }
    void setDateFormat(const QString &value) { setField(m_dateFormat, value, kDateFormatKey); }
    const QString &boolTrueValue() const { return m_boolTrueValue; }
    void setBoolTrueValue(const QString &value) { setField(m_boolTrueValue, value, kBoolTrueValueKey); }
    const QString &boolFalseValue() const { return m_boolFalseValue; }
    void setBoolFalseValue(const QString &value) { setField(m_boolFalseValue, value, kBoolFalseValueKey); }
    qint32 emptyValueBehavior() const { return m_emptyValueBehavior; }
    void setEmptyValueBehavior(qint32 value) { setField(m_emptyValueBehavior, value, kEmptyValueBehaviorKey); }
    bool hideIfZero() const { return m_hideIfZero; }
    void setHideIfZero(bool value) { setField(m_hideIfZero, value, kHideIfZeroKey); }
    bool hideIfOne() const { return m_hideIfOne; }
    void setHideIfOne(bool value) { setField(m_hideIfOne, value, kHideIfOneKey); }
    bool negateValue() const { return m_negateValue; }
    void setNegateValue(bool value) { setField(m_negateValue, value, kNegateValueKey); }
    // One of the catalogue's own placeholders: its title is localised and a script of this kind is drawn
    // and titled like a key path.
    bool builtInScript() const { return m_builtInScript; }
    void setBuiltInScript(bool value) { setField(m_builtInScript, value, kBuiltInScriptKey); }

    // Derived values -------------------------------------------------------------------------------------
    // Of a key-path placeholder only: "objectKeyPath.keyPath", or keyPath alone; null without a key path.
    QString fullPath() const;
    // The text inside the token.
    QString localizedTitle() const;
    // The display format as the inspector edits it: always holding the value token.
    QString stickyDisplayFormat() const;
    void setStickyDisplayFormat(const QString &format);
    // Whether the display format shows the formatted value as it is ("<t/>", "<t></t>", empty or null).
    bool hasPlainDisplayFormat() const;

    // Which sections the inspector shows.
    bool shouldDisplayTypeView() const;
    bool shouldDisplayDecimalDisplayTypeView() const;
    bool shouldDisplayHideNumberView() const;
    bool shouldDisplayEmptyBehaviorView() const;
    bool shouldDisplayCurrencyView() const;
    bool shouldDisplayCurrencyCustomView() const;
    bool shouldDisplayDecimalFormatView() const;
    bool shouldDisplayDecimalScaleView() const;
    bool shouldDisplayDecimalCustomView() const;
    bool shouldDisplayDateView() const;
    bool shouldDisplayDateCustomView() const;
    bool shouldDisplayBoolView() const;
    bool shouldDisplayPlaceholderView() const;

    // Observation: the observer hears the key of every field that changes, then the keys derived from
    // it (the inspector predicates, "stickyDisplayFormat"). The token returned removes it.
    using Observer = std::function<void(const QString &key)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    // Key-value coding over the fields (by their property names) and the derived values, for bindings.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

    // Archiving and the pasteboard -----------------------------------------------------------------------
    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    QByteArray archivedData(Error *error = nullptr) const;
    static std::shared_ptr<ILPlaceholder> fromArchivedData(const QByteArray &data, Error *error = nullptr);
    void writeToMimeData(QMimeData &mimeData) const;
    // The placeholder on the pasteboard, or null when it holds none.
    static std::shared_ptr<ILPlaceholder> fromMimeData(const QMimeData &mimeData);
    static void registerArchiveClass();

    // Field by field.
    bool isEqual(const ILPlaceholder &other) const;

    // Property names of the fields.
    static const QString kTypeKey, kObjectKeyPathKey, kKeyPathKey, kAttributeNameKey, kTitleKey, kScriptContentKey,
        kPlaceholderKey, kDisplayFormatKey, kValueTypeKey, kDecimalTypeKey, kDecimalDisplayTypeKey, kDecimalSepKey,
        kDecimalGrpKey, kDecimalMinScaleKey, kDecimalMaxScaleKey, kCurrencyTypeKey, kCurrencyFormatKey, kDateTypeKey,
        kDateFormatKey, kBoolTrueValueKey, kBoolFalseValueKey, kEmptyValueBehaviorKey, kHideIfZeroKey, kHideIfOneKey,
        kNegateValueKey, kBuiltInScriptKey;

private:
    struct Field;
    static const QList<Field> &fields();

    template<typename T> void setField(T &member, const T &value, const QString &key)
    {
        if (member == value && isNullAlike(member, value))
            return;
        member = value;
        didChange(key);
    }
    static bool isNullAlike(const QString &a, const QString &b) { return a.isNull() == b.isNull(); }
    template<typename T> static bool isNullAlike(const T &, const T &) { return true; }
    void didChange(const QString &key);

    qint32 m_type = KeyPathType;
    QString m_objectKeyPath;
    QString m_keyPath;
    QString m_attributeName;
    QString m_title;
    QString m_scriptContent;
    QString m_placeholder;
    QString m_displayFormat;
    qint32 m_valueType = TextValue;
    qint64 m_decimalType = 0;
    qint64 m_decimalDisplayType = 0;
    QString m_decimalSep;
    QString m_decimalGrp;
    qint64 m_decimalMinScale = 0;
    qint64 m_decimalMaxScale = 0;
    qint64 m_currencyType = 0;
    QString m_currencyFormat;
    qint64 m_dateType = 0;
    QString m_dateFormat;
    QString m_boolTrueValue;
    QString m_boolFalseValue;
    qint32 m_emptyValueBehavior = Vanish;
    bool m_hideIfZero = false;
    bool m_hideIfOne = false;
    bool m_negateValue = false;
    bool m_builtInScript = false;

    QHash<int, Observer> m_observers;
    int m_nextObserver = 1;
};
