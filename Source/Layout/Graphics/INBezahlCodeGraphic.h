// A payment code on a layout: when the document is rendered it shows a QR symbol holding a "bank://"
// payment link with the firm's account, the amount still to pay and a purpose. Left out (no image) when
// there is nothing to pay or no payee. Same threading as ILGraphic.
#pragma once

#include "Layout/Graphics/ILCustomGraphic.h"
#include "Layout/Graphics/QREncoder.h"

class ILPlaceholderResolver;

class INBezahlCodeGraphic : public ILCustomGraphic
{
public:
    static const QString kClassName; // "INBezahlCodeGraphic"
    // Pixels per module of the symbol image.
    static constexpr int kPixelSize = 5;
    // The value the page prints as the open balance; the code asks for the same amount.
    static const QString kOpenBalanceKeyPath; // "filteredOpenBalance"
    // The rendering's bank account ("accountOwner", "accountNr", "bankCode", "IBAN", "BIC"), which
    // stands in for each of those fields left empty on the graphic.
    static const QString kPayeeKey; // "payee"

    INBezahlCodeGraphic() = default;
    static std::shared_ptr<INBezahlCodeGraphic> makeWithScope(const QString &scope);
    QString className() const override { return kClassName; }
    QString viewNibName() const override { return QStringLiteral("BezahlCode"); }

    qint64 linkType() const { return m_linkType; }
    void setLinkType(qint64 type) { m_linkType = type; }
    const QString &accountOwner() const { return m_accountOwner; }
    void setAccountOwner(const QString &value) { m_accountOwner = value; }
    const QString &accountNr() const { return m_accountNr; }
    void setAccountNr(const QString &value) { m_accountNr = value; }
    const QString &bankCode() const { return m_bankCode; }
    void setBankCode(const QString &value) { m_bankCode = value; }
    // Composed token strings, resolved against the rendering's values.
    const QString &purpose1() const { return m_purpose1; }
    void setPurpose1(const QString &value) { m_purpose1 = value; }
    const QString &purpose2() const { return m_purpose2; }
    void setPurpose2(const QString &value) { m_purpose2 = value; }
    const QString &IBAN() const { return m_IBAN; }
    void setIBAN(const QString &value) { m_IBAN = value; }
    const QString &BIC() const { return m_BIC; }
    void setBIC(const QString &value) { m_BIC = value; }
    const QString &SEPA() const { return m_SEPA; }
    void setSEPA(const QString &value) { m_SEPA = value; }

    // The link the rendering's values give; null when the code is left out.
    QString linkForResolver(ILPlaceholderResolver &resolver) const;
    // Computes the link and shows its symbol as the graphic's image (no image when left out). Text,
    // children and script of the graphic are not resolved here.
    void resolve(ILPlaceholderResolver &resolver);
    const QREncoder::Symbol &symbol() const { return m_symbol; }

    // Drawn module by module as squares, never smoothed, so that it scans at any size.
    void drawImage(ILDrawingContext &context) override;

    // Adds "linkType" (integer) and the eight strings under their names. Registered for decoding by
    // ILLayout::registerArchiveClasses.
    void encodeWithCoder(KeyedArchiver &archiver) const override;

    bool shouldDisplayStrokeViewlet() const { return false; }
    bool shouldDisplayFillViewlet() const { return false; }
    bool shouldDisplayRoundedRectViewlet() const { return false; }
    bool shouldDisplayImageViewlet() const { return false; }
    bool shouldDisplayLineViewlet() const { return false; }

protected:
    void decodeWithCoder(KeyedUnarchiver &unarchiver) override;

private:
    friend class ILGraphicCoding;
    explicit INBezahlCodeGraphic(Blank blank)
        : ILCustomGraphic(blank)
    { }
    // The stored fields; the symbol of a resolution is not stored and not copied.
    INBezahlCodeGraphic(const INBezahlCodeGraphic &original, Copying copying);
    Ptr makeCopy() const override;

    qint64 m_linkType = 1;
    QString m_accountOwner;
    QString m_accountNr;
    QString m_bankCode;
    QString m_purpose1;
    QString m_purpose2;
    QString m_IBAN;
    QString m_BIC;
    QString m_SEPA;
    QREncoder::Symbol m_symbol; // not stored: the symbol of the last resolution
};
