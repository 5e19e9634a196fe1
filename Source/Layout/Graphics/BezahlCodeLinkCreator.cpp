#include "Layout/Graphics/BezahlCodeLinkCreator.h"

#include <QHash>
#include <QUrl>

namespace {

const QString kScheme = QStringLiteral("bank://");

// Everything but RFC 3986's unreserved characters is escaped, so that no value can end its parameter
// ("&", "=", "#") or change how a reader splits the link ("+", "%", spaces).
QString escaped(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString seconds(const QDateTime &date)
{
    return QString::number(date.toSecsSinceEpoch());
}

} // namespace

QString BezahlCodeLinkCreator::pathForType(qint64 type)
{
    // Each path ends in "?" so the first parameter can follow directly. A type that is not listed,
    // including an invalid one, gets the single payment path.
    switch (type) {
    case PeriodicSinglePayment:
        return QStringLiteral("periodicsinglepayment?");
    case SingleDirectDebit:
        return QStringLiteral("singledirectdebit?");
    case Contact:
        return QStringLiteral("contact?");
    case ContactV2:
        return QStringLiteral("contact_v2?");
    case SinglePaymentSepa:
        return QStringLiteral("singlepaymentsepa?");
    default:
        return QStringLiteral("singlepayment?");
    }
}

std::optional<QString> BezahlCodeLinkCreator::CreateBezahlCode(const Payment &p)
{
    const bool contact = p.type == Contact || p.type == ContactV2;
    // A missing name, or a missing amount for a non-contact type, returns the bare scheme. Missing
    // account data returns nothing. ContactV2 needs an account number and bank code, or an IBAN
    // and BIC; SinglePaymentSepa needs an IBAN and BIC; every other type needs an account number
    // and bank code.
    if (p.name.isEmpty() || (p.amount.isEmpty() && !contact))
        return kScheme;
    const bool hasAccount = !p.accountNumber.isEmpty() && !p.bankCode.isEmpty();
    const bool hasIban = !p.IBAN.isEmpty() && !p.BIC.isEmpty();
    if (p.type == ContactV2 ? !(hasAccount || hasIban) : p.type == SinglePaymentSepa ? !hasIban : !hasAccount)
        return std::nullopt;

    QString link = kScheme + pathForType(p.type);
    link += QStringLiteral("name=") + escaped(p.name);
    if (!p.accountNumber.isEmpty())
        link += QStringLiteral("&account=") + escaped(p.accountNumber);
    if (!p.bankCode.isEmpty())
        link += QStringLiteral("&bnc=") + escaped(p.bankCode);
    if (p.type == ContactV2 || p.type == SinglePaymentSepa) {
        if (!p.IBAN.isEmpty())
            link += QStringLiteral("&iban=") + escaped(p.IBAN);
        if (!p.BIC.isEmpty())
            link += QStringLiteral("&bic=") + escaped(p.BIC);
    }
    if (!contact)
        link += QStringLiteral("&amount=") + escaped(p.amount);
    if (!p.currencyCode.isEmpty())
        link += QStringLiteral("&currency=") + escaped(p.currencyCode);
    // Reasons are numbered from 1, and any past kMaxReasons are dropped.
    for (int i = 0; i < p.reasons.size() && i < kMaxReasons; ++i)
        link += QStringLiteral("&reason%1=").arg(i + 1) + escaped(p.reasons[i]);
    if (!p.postingKey.isEmpty())
        link += QStringLiteral("&postingkey=") + escaped(p.postingKey);
    if (!p.postingKeyExtension.isEmpty())
        link += QStringLiteral("&postingkeyextension=") + escaped(p.postingKeyExtension);
    if (p.executionDate.isValid())
        link += QStringLiteral("&executiondate=") + seconds(p.executionDate);
    if (p.type == PeriodicSinglePayment) {
        // A missing time unit, a zero rotation or first day, or an invalid first date throws away
        // the partly built link. The last date is optional.
        if (p.periodicTimeUnit.isEmpty() || p.periodicTimeUnitRotation == 0 || !p.periodicFirstExecutionDate.isValid()
            || p.periodicFirstExecutionDay == 0)
            return std::nullopt;
        link += QStringLiteral("&periodictimeunit=") + escaped(p.periodicTimeUnit);
        link += QStringLiteral("&periodictimeunitrotation=") + QString::number(p.periodicTimeUnitRotation);
        link += QStringLiteral("&periodicfirstexecutiondate=") + seconds(p.periodicFirstExecutionDate);
        link += QStringLiteral("&periodicfirstexecutionday=") + QString::number(p.periodicFirstExecutionDay);
        if (p.periodicLastExecutionDate.isValid())
            link += QStringLiteral("&periodiclastexecutiondate=") + seconds(p.periodicLastExecutionDate);
    }
    if (!p.comment.isEmpty())
        link += QStringLiteral("&comment=") + escaped(p.comment);
    if (p.type == SinglePaymentSepa && !p.SEPAReference.isEmpty())
        link += QStringLiteral("&separeference=") + escaped(p.SEPAReference);
    return link;
}

bool BezahlCodeLinkCreator::CheckBezahlCodeLink(const QString &parameters, qint64 type)
{
    if (type <= 0 || type > SinglePaymentSepa)
        return false;
    // The string is decoded once, and then any remaining "%26" becomes "&" and "+" becomes a
    // space. Each pair is split at its first "=", its name is lowercased, and both sides are
    // decoded again. A pair without "=" counts as present with an empty value, and a repeated name
    // keeps its last value.
    QString text = QUrl::fromPercentEncoding(parameters.toUtf8());
    text.replace(QStringLiteral("%26"), QStringLiteral("&")).replace(QLatin1Char('+'), QLatin1Char(' '));
    QHash<QString, QString> pairs;
    for (const QString &pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? pair : pair.left(equals)).toLower();
        pairs.insert(QUrl::fromPercentEncoding(name.toUtf8()),
                     equals < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8()));
    }
    if (pairs.isEmpty() || pairs.value(QStringLiteral("name")).isEmpty())
        return false;
    const auto has = [&pairs](const char *key) { return pairs.contains(QLatin1String(key)); };
    const bool account = has("account") && has("bnc");
    // Apart from a non-empty name, only the presence of names is tested. PeriodicSinglePayment
    // needs at least one periodic name along with amount, account and bnc.
    switch (type) {
    case Contact:
        return account;
    case ContactV2:
        return account || (has("iban") && has("bic"));
    case SinglePaymentSepa:
        return has("amount") && has("iban") && has("bic");
    case PeriodicSinglePayment:
        return has("amount") && account
            && (has("periodictimeunit") || has("periodictimeunitrotation") || has("periodicfirstexecutiondate")
                || has("periodicfirstexecutionday"));
    default:
        return has("amount") && account;
    }
}
