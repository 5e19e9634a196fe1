/*
 * Holds a token's code and group name, derives a display title from a code, and registers how
 * tokens are archived. Date codes are shown by formatting a fixed sample date with their
 * directive. Counter codes show their key title followed by a zero-padded sample number. Any other
 * code is looked up as a key-path title and then as a placeholder title. The lookup is the shared
 * string tables unless setTitleLookup installs a replacement, which is read under a mutex.
 */
#include "Tokens/VQToken.h"

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Foundation/StringTables.h"
#include "Tokens/VQDateDirectives.h"
#include "Tokens/VQTokenGroup.h"
#include "Tokens/VQTokenParser.h"
#include "Tokens/VQTokenResolver.h"

#include <QDate>
#include <QMutex>
#include <QTime>

const QString VQToken::kTokenCodeKey = QStringLiteral("tokenCode");
const QString VQToken::kTokenGroupNameKey = QStringLiteral("tokenGroupName");
const QString VQToken::kArchiveClassName = QStringLiteral("VQToken");

namespace {

const QString kDatePrefix = QStringLiteral("date_");
const QString kCounterPrefixes[]
    = { QStringLiteral("counter_"), QStringLiteral("ccounter_"), QStringLiteral("pcounter_") };
const QString kKeyPathTitles = QStringLiteral("KeyPathTitles");
const QString kPlaceholderTitles = QStringLiteral("PlaceholderTitles");

QMutex titleLookupMutex;
VQToken::TitleLookup titleLookup;

QString lookUpTitle(const QString &table, const QString &key)
{
    VQToken::TitleLookup lookup;
    {
        QMutexLocker locker(&titleLookupMutex);
        // The lookup is copied under the mutex and called outside it, so a lookup that calls
        // setTitleLookup does not block on the non-recursive mutex.
        lookup = titleLookup;
    }
    return lookup ? lookup(table, key) : StringTables::shared().localizedString(key, table);
}

// A key's title: its key-path title, which may itself be a key of the placeholder titles.
QString keyPathTitle(const QString &key)
{
    // The key-path title is itself looked up again among the placeholder titles.
    return lookUpTitle(kPlaceholderTitles, lookUpTitle(kKeyPathTitles, key));
}

bool isCounterCode(const QString &code)
{
    for (const QString &prefix : kCounterPrefixes) {
        if (code.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

VQToken::VQToken(QString tokenCode, QString tokenGroupName)
    : m_tokenCode(std::move(tokenCode))
    , m_tokenGroupName(std::move(tokenGroupName))
{ }

QString VQToken::tokenTitleForCode(const QString &code)
{
    if (code.startsWith(kDatePrefix)) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // A fixed sample instant in the system zone shows how the directive writes its field:
        // "date_Y" becomes "%Y", which gives "2014".
        const QDateTime sample(QDate(2014, 8, 3), QTime(14, 16, 15), zone);
        return VQDateDirectives::format(sample, QString(u'%' + code.mid(kDatePrefix.size())), zone, QLocale());
    }
    if (isCounterCode(code)) {
        // "counter_3" splits into "counter" and "3"; the title of "counter" is then shown as
        // "title(001)". A missing width parses as 0, which gives the title alone.
        const QStringList pieces = code.split(u'_');
        const QString title = keyPathTitle(pieces.value(0));
        const int width = pieces.value(1).toInt();
        // Widths past those a resolver fills have no sample; a huge number must not allocate its zeros.
        if (width <= 1 || width > VQTokenResolver::kMaxCounterWidth)
            return title;
        return QStringLiteral("%1(%2)").arg(title, QString(width - 1, u'0') + u'1');
    }
    return keyPathTitle(code);
}

bool VQToken::isToken(const QVariant &part)
{
    // Only a variant holding exactly a VQToken counts as a token.
    return part.metaType() == QMetaType::fromType<VQToken>();
}

QVariant VQToken::toVariant() const
{
    return QVariant::fromValue(*this);
}

std::shared_ptr<const VQTokenGroup> VQToken::tokenGroup() const
{
    return VQTokenGroup::tokenGroupForName(m_tokenGroupName);
}

void VQToken::setTitleLookup(TitleLookup lookup)
{
    QMutexLocker locker(&titleLookupMutex);
    titleLookup = std::move(lookup);
}

void VQToken::registerArchiveClasses(ArchiveClassRegistry &registry)
{
    ArchiveClassRegistry::ValueClass valueClass;
    valueClass.className = kArchiveClassName;
    valueClass.encode = [](const QVariant &value) {
        const VQToken token = value.value<VQToken>();
        QVariantMap values { { kTokenCodeKey, token.tokenCode() } };
        // A null group name is left out of the archive. On decoding, the missing value turns back
        // into a null string through toString of an invalid variant.
        if (!token.tokenGroupName().isNull())
            values.insert(kTokenGroupNameKey, token.tokenGroupName());
        return values;
    };
    valueClass.decode = [](const QVariantMap &values) -> QVariant {
        const QVariant code = values.value(kTokenCodeKey);
        const QVariant groupName = values.value(kTokenGroupNameKey);
        // A pasted token with a code no composed string can hold would fail later, when composed.
        if (code.typeId() != QMetaType::QString || !VQTokenParser::isTokenCode(code.toString()))
            return {};
        // A missing group name is allowed; a present one must be a string.
        if (groupName.isValid() && groupName.typeId() != QMetaType::QString)
            return {};
        return VQToken(code.toString(), groupName.toString()).toVariant();
    };
    registry.registerValueClass(QMetaType::fromType<VQToken>(), valueClass);
}
