// The texts of a document: the values its composed texts are resolved against, its file name and its
// icons.
#include "Additions/DateAdditions.h"
#include "Additions/StringAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOProject.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQTokenResolver.h"

namespace {

const QString kPdfExtension = QStringLiteral(".pdf");

// A missing client or contact gives an invalid value, so the document's other tokens still
// resolve.
QVariant valueOf(const KeyValueCoding *object, const QString &key)
{
    return object ? object->valueForKey(key) : QVariant();
}

QVariant dateText(const QDateTime &date)
{
    // An invalid date gives an invalid value rather than an empty text.
    return date.isValid() ? QVariant(DateAdditions::shortFormat(date)) : QVariant();
}

} // namespace

VQTokenResolver MOEntry::tokenResolver() const
{
    VQTokenResolver resolver;
    MOClient *buyer = client();
    MOClientContact *person = contact();
    // Names and salutations are the client's and contact's own rules, read by key.
    resolver.addValue(valueOf(buyer, QStringLiteral("primaryName")), QStringLiteral("primaryName"));
    resolver.addValue(valueOf(buyer, QStringLiteral("secondaryName")), QStringLiteral("secondaryName"));
    // The client's number goes under "client_nr", so it does not clash with the document's own
    // "nr" added below.
    resolver.addValue(valueOf(buyer, QStringLiteral("nr")), QStringLiteral("client_nr"));
    resolver.addValue(valueOf(buyer, QStringLiteral("company")), QStringLiteral("company"));
    resolver.addValue(valueOf(person, QStringLiteral("firstName")), QStringLiteral("firstName"));
    resolver.addValue(valueOf(person, QStringLiteral("lastName")), QStringLiteral("lastName"));
    resolver.addValue(valueOf(person, QStringLiteral("resolvedSalutation")), QStringLiteral("resolvedSalutation"));
    resolver.addValue(INComputedValue::toVariant(nr()), QStringLiteral("nr"));
    resolver.addValue(valueOf(entryType(), QStringLiteral("label")), QStringLiteral("documentLabel"));
    // The gross as currency text is added under two token names, so texts that use either name
    // print the same figure.
    const QVariant grossText = valueForKey(QStringLiteral("gross") + kCurrencySuffix);
    resolver.addValue(grossText, QStringLiteral("totalPriceIncludingTaxAsCurrency"));
    resolver.addValue(grossText, QStringLiteral("grossAsCurrency"));
    resolver.addValue(dateText(entryDate()), QStringLiteral("entryDate"));
    resolver.addValue(dateText(dueDate()), QStringLiteral("dueDate"));
    // Whole objects are added as well, so a text can reach further keys of the document, client,
    // contact or project.
    resolver.addValue(KeyValue::fromObject(const_cast<MOEntry *>(this)), QStringLiteral("entry"));
    resolver.addValue(KeyValue::fromObject(buyer), QStringLiteral("client"));
    resolver.addValue(KeyValue::fromObject(person), QStringLiteral("contact"));
    resolver.addValue(KeyValue::fromObject(project()), QStringLiteral("project"));
    return resolver;
}

QString MOEntry::resolvedSubject() const
{
    // Each resolved text builds a fresh resolver, so it reflects the document's values at the
    // moment of the call.
    return tokenResolver().resolveComposedString(subject());
}

QString MOEntry::resolvedHeader() const
{
    return tokenResolver().resolveComposedString(header());
}

QString MOEntry::resolvedFooter() const
{
    return tokenResolver().resolveComposedString(footer());
}

QString MOEntry::resolvedConditionText() const
{
    const MOPaymentCondition *condition = paymentCondition();
    // With no payment condition the text is empty and no resolver is built.
    return condition ? tokenResolver().resolveComposedString(condition->conditionText()) : QString();
}

QString MOEntry::resolvedFormattedAddress() const
{
    const MOClientContact *person = contact();
    // The contact formats the address; a document without a contact has no address text.
    return person ? person->resolvedFormattedAddressWithAddress(address()) : QString();
}

QString MOEntry::preferredFileName(const QDateTime &now) const
{
    ManagedObjectContext *context = managedObjectContext();
    // The format is a parameter of the context, so a document outside a context skips straight to
    // the number.
    const QString format = context
        ? ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INFileNameFormat")).toString()
        : QString();
    if (!format.isEmpty()) {
        // A format that resolves to white space alone would name a file ".pdf"; the number or the draft
        // name serves instead.
        const QString name = StringAdditions::stringByNormalizingPath(tokenResolver().resolveComposedString(format));
        if (!name.isEmpty())
            return name.toLower().endsWith(kPdfExtension) ? name : name + kPdfExtension;
    }
    // The number is normalised as a path component before use; an empty result falls through to
    // the draft name.
    const QString number = StringAdditions::stringByNormalizingPath(nr());
    if (!number.isEmpty())
        return number + kPdfExtension;
    // The draft name carries the time down to the second, so drafts saved in different seconds get
    // different names.
    return QStringLiteral("Draft-%1%2").arg(now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")), kPdfExtension);
}

QString MOEntry::preferredFileName() const
{
    // Unlike paymentStatus(), this uses the local clock, so the draft name shows local time.
    return preferredFileName(QDateTime::currentDateTime());
}

QString MOEntry::icon16() const
{
    const MOEntryType *entryKind = entryType();
    // Attachable types and documents without a type get different icons; only a type marked
    // attachable gets the attachment one.
    return entryKind && entryKind->isAttachable() ? QStringLiteral("attachment-16") : QStringLiteral("entry-16");
}

QString MOEntry::icon() const
{
    return isRecurring() ? QStringLiteral("entry_recurring") : QStringLiteral("entry");
}

QString MOEntry::statusIcon() const
{
    // For an estimate, status 2 gives declined, 1 gives accepted, and otherwise a sent estimate
    // waits. An unsent estimate falls through to the payment status, which is empty for unsent
    // documents.
    if (isEstimate()) {
        if (status() == 2)
            return QStringLiteral("declined-16");
        if (status() == 1)
            return QStringLiteral("accepted-16");
        if (isSent())
            return QStringLiteral("hourglass-16");
    }
    const QString payment = paymentStatus();
    if (payment == QLatin1String("paid"))
        return QStringLiteral("checked");
    if (payment == QLatin1String("overdue"))
        return QStringLiteral("overdue");
    if (payment == QLatin1String("partial"))
        return QStringLiteral("partial");
    if (payment == QLatin1String("open"))
        return QStringLiteral("hourglass-16");
    // An empty payment status (unsent, or balance type 0) gives no icon.
    return {};
}

QString MOEntry::joinedLineItemTitles() const
{
    QStringList titles;
    // Empty titles are skipped and repeats are kept once, in the order of the line items.
    for (const MOLineItem *line : orderedLineItems()) {
        const QString title = line->title();
        if (!title.isEmpty() && !titles.contains(title))
            titles.append(title);
    }
    return titles.join(QLatin1Char(' '));
}
