/*
 * Turns a rendering's values into a payment link and shows it as a QR symbol. resolve takes the
 * link from linkForResolver, which fills each empty account field from the payee values, takes the
 * amount from the open balance capped by a requested charge, and composes two purpose lines from
 * token strings. resolve then encodes the link with QREncoder, keeps the symbol and sets a pixel
 * image of it as the graphic's image. drawImage paints the kept symbol as rectangles and falls
 * back to the base drawing when there is none. The nine stored fields are copied and archived
 * under fixed keys; the symbol is not.
 */
#include "Layout/Graphics/INBezahlCodeGraphic.h"

#include "Layout/Graphics/BezahlCodeLinkCreator.h"
#include "Layout/Graphics/ILGraphicCoding.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Tokens/VQTokenResolver.h"

#include <QPainter>

const QString INBezahlCodeGraphic::kClassName = QStringLiteral("INBezahlCodeGraphic");
const QString INBezahlCodeGraphic::kOpenBalanceKeyPath = QStringLiteral("filteredOpenBalance");
const QString INBezahlCodeGraphic::kPayeeKey = QStringLiteral("payee");

namespace {

const QString kLinkType = QStringLiteral("linkType");
const QString kAccountOwner = QStringLiteral("accountOwner");
const QString kAccountNr = QStringLiteral("accountNr");
const QString kBankCode = QStringLiteral("bankCode");
const QString kPurpose1 = QStringLiteral("purpose1");
const QString kPurpose2 = QStringLiteral("purpose2");
const QString kIBAN = QStringLiteral("IBAN");
const QString kBIC = QStringLiteral("BIC");
const QString kSEPA = QStringLiteral("SEPA");

// Missing, nil or non-numeric values give no number, so a missing amount is told apart from zero.
std::optional<Decimal> decimalAt(ILPlaceholderResolver &resolver, const QString &keyPath)
{
    const QVariant value = resolver.resolveKeyPath(keyPath);
    if (ValueComparison::isNil(value))
        return std::nullopt;
    const Decimal number = ValueComparison::toDecimal(value);
    return number.isNaN() ? std::nullopt : std::optional<Decimal>(number);
}

// The resolver answers a missing value with an invalid variant, whose text is empty.
QString stringAt(ILPlaceholderResolver &resolver, const QString &keyPath)
{
    return resolver.resolveKeyPath(keyPath).toString();
}

} // namespace

std::shared_ptr<INBezahlCodeGraphic> INBezahlCodeGraphic::makeWithScope(const QString &scope)
{
    auto graphic = std::make_shared<INBezahlCodeGraphic>();
    graphic->setScope(scope);
    graphic->setScaleType(Stretched);
    return graphic;
}

INBezahlCodeGraphic::INBezahlCodeGraphic(const INBezahlCodeGraphic &original, Copying copying)
    : ILCustomGraphic(original, copying)
    , m_linkType(original.m_linkType)
    , m_accountOwner(original.m_accountOwner)
    , m_accountNr(original.m_accountNr)
    , m_bankCode(original.m_bankCode)
    , m_purpose1(original.m_purpose1)
    , m_purpose2(original.m_purpose2)
    , m_IBAN(original.m_IBAN)
    , m_BIC(original.m_BIC)
    , m_SEPA(original.m_SEPA)
{ }

ILGraphic::Ptr INBezahlCodeGraphic::makeCopy() const
{
    return ILGraphicCoding::copy(*this);
}

QString INBezahlCodeGraphic::linkForResolver(ILPlaceholderResolver &resolver) const
{
    // Fields left empty on the graphic are the firm's bank account of the rendering, so that a shipped
    // layout needs no editing to carry a code.
    auto field = [&resolver](const QString &own, const QString &key) {
        // A value of only whitespace counts as empty; the fallback reads, for example, payee.IBAN
        // from the rendering.
        if (!own.trimmed().isEmpty())
            return own;
        return stringAt(resolver, kPayeeKey + QLatin1Char('.') + key);
    };
    const QString owner = field(m_accountOwner, kAccountOwner);
    // Without an account owner there is no link, which resolve turns into a null symbol and no
    // image.
    if (owner.trimmed().isEmpty())
        return {};
    // The amount asked for is the open balance the page prints, unless the document requests less.
    std::optional<Decimal> amount = decimalAt(resolver, kOpenBalanceKeyPath);
    // entry.openBalance is read only when the printed open balance is missing or not a number.
    if (!amount)
        amount = decimalAt(resolver, QStringLiteral("entry.openBalance"));
    if (const auto requested = decimalAt(resolver, QStringLiteral("entry.requestedCharge")))
        amount = amount && *amount < *requested ? *amount : *requested;
    // Nothing owed, or a credit, gives no code.
    if (!amount || amount->sign() <= 0)
        return {};

    VQTokenResolver tokens;
    tokens.addValuesForKeysWithDictionary(resolver.values());
    QString line1 = tokens.resolveComposedString(m_purpose1);
    QString line2 = tokens.resolveComposedString(m_purpose2);
    // With both purposes empty after token resolution, the first line falls back to the entry
    // number.
    if (line1.isEmpty() && line2.isEmpty())
        line1 = stringAt(resolver, QStringLiteral("entry.nr"));

    BezahlCodeLinkCreator::Payment payment;
    // A link type of 0 is sent as a single payment without changing the stored field.
    payment.type = m_linkType == 0 ? qint64(BezahlCodeLinkCreator::SinglePayment) : m_linkType;
    payment.name = owner;
    payment.accountNumber = field(m_accountNr, kAccountNr);
    payment.bankCode = field(m_bankCode, kBankCode);
    payment.reasons = { line1, line2 };
    // A decimal point becomes a comma; for example, 12.50 is sent as 12,50.
    payment.amount = amount->toString().replace(QLatin1Char('.'), QLatin1Char(','));
    payment.currencyCode = stringAt(resolver, QStringLiteral("entry.currency.code"));
    payment.IBAN = field(m_IBAN, kIBAN);
    payment.BIC = field(m_BIC, kBIC);
    payment.SEPAReference = m_SEPA;
    // A failed creation yields the empty link, so no symbol is made.
    return BezahlCodeLinkCreator::CreateBezahlCode(payment).value_or(QString());
}

void INBezahlCodeGraphic::resolve(ILPlaceholderResolver &resolver)
{
    // Unlike linkForResolver, this stores the replacement type, so a later encoding writes it.
    if (m_linkType == 0)
        m_linkType = BezahlCodeLinkCreator::SinglePayment;
    m_symbol = QREncoder::symbolFromString(linkForResolver(resolver));
    // An empty link leaves a null symbol, which also clears any previous image.
    setImage(m_symbol.isNull() ? LayoutImage()
                               : LayoutImage::fromImage(QREncoder::imageForSymbol(m_symbol, kPixelSize)));
}

void INBezahlCodeGraphic::drawImage(ILDrawingContext &context)
{
    if (m_symbol.isNull()) {
        ILCustomGraphic::drawImage(context);
        return;
    }
    // The quiet zone is counted on both sides: a symbol 25 wide spans 35 modules, so a 70 by 100
    // graphic gets a 70-point square of 2-point modules, placed 15 down from its top.
    const int modules = m_symbol.width + 2 * QREncoder::kQuietZoneModules;
    const double side = std::min(width(), height());
    const double module = side / modules;
    const QPointF origin(x() + (width() - side) / 2, y() + (height() - side) / 2);
    QPainter &painter = context.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // White covers the whole square, quiet zone included, so nothing drawn beneath shows between
    // the modules.
    painter.fillRect(QRectF(origin, QSizeF(side, side)), Qt::white);
    // One rectangle per run of dark modules in a row: fewer seams than one per module.
    for (int row = 0; row < m_symbol.width; ++row) {
        int column = 0;
        while (column < m_symbol.width) {
            if (!m_symbol.isDark(row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            // column stops at the first light module or the row's end, and the outer loop resumes
            // from there.
            while (column < m_symbol.width && m_symbol.isDark(row, column))
                ++column;
            // Offset by the quiet zone so that the modules sit inside the white border.
            painter.fillRect(QRectF(origin.x() + (start + QREncoder::kQuietZoneModules) * module,
                                    origin.y() + (row + QREncoder::kQuietZoneModules) * module,
                                    (column - start) * module, module),
                             Qt::black);
        }
    }
    painter.restore();
}

void INBezahlCodeGraphic::encodeWithCoder(KeyedArchiver &archiver) const
{
    ILCustomGraphic::encodeWithCoder(archiver);
    // Same keys and order as decodeWithCoder; the base keys come first in both.
    archiver.encodeInt64(m_linkType, kLinkType);
    archiver.encodeString(m_accountOwner, kAccountOwner);
    archiver.encodeString(m_accountNr, kAccountNr);
    archiver.encodeString(m_bankCode, kBankCode);
    archiver.encodeString(m_purpose1, kPurpose1);
    archiver.encodeString(m_purpose2, kPurpose2);
    archiver.encodeString(m_IBAN, kIBAN);
    archiver.encodeString(m_BIC, kBIC);
    archiver.encodeString(m_SEPA, kSEPA);
}

void INBezahlCodeGraphic::decodeWithCoder(KeyedUnarchiver &unarchiver)
{
    ILCustomGraphic::decodeWithCoder(unarchiver);
    m_linkType = unarchiver.decodeInt64(kLinkType);
    m_accountOwner = unarchiver.decodeString(kAccountOwner);
    m_accountNr = unarchiver.decodeString(kAccountNr);
    m_bankCode = unarchiver.decodeString(kBankCode);
    m_purpose1 = unarchiver.decodeString(kPurpose1);
    m_purpose2 = unarchiver.decodeString(kPurpose2);
    m_IBAN = unarchiver.decodeString(kIBAN);
    m_BIC = unarchiver.decodeString(kBIC);
    m_SEPA = unarchiver.decodeString(kSEPA);
}
