// Builds and checks "bank://" payment links, the link format banking applications read from a payment
// QR code. Stateless; safe on any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class BezahlCodeLinkCreator
{
public:
    // Link kinds; any other value builds a single payment.
    enum LinkType {
        SinglePayment = 1,
        PeriodicSinglePayment = 2,
        SingleDirectDebit = 3,
        Contact = 4,
        ContactV2 = 5,
        SinglePaymentSepa = 6,
    };
    static constexpr int kMaxReasons = 14;

    struct Payment
    {
        qint64 type = SinglePayment;
        QString name;
        QString accountNumber;
        QString bankCode;
        QStringList reasons;
        QString amount;
        QString currencyCode;
        QString postingKey;
        QString postingKeyExtension;
        QDateTime executionDate;
        QString periodicTimeUnit;
        quint64 periodicTimeUnitRotation = 0;
        QDateTime periodicFirstExecutionDate;
        quint64 periodicFirstExecutionDay = 0;
        QDateTime periodicLastExecutionDate;
        QString comment;
        QString IBAN;
        QString BIC;
        QString SEPAReference;
    };

    // The link, "bank://" alone for a payment without name (or, but for contacts, without amount), or
    // nothing when the account data its kind needs is missing. Every value is percent-escaped as UTF-8,
    // leaving only the unreserved characters of RFC 3986 as they are.
    static std::optional<QString> CreateBezahlCode(const Payment &payment);
    // Whether the parameters of a link (the part after "?") carry what its kind requires.
    static bool CheckBezahlCodeLink(const QString &parameters, qint64 type);
    // The path after "bank://" for a kind ("singlepayment?" ...).
    static QString pathForType(qint64 type);
};
