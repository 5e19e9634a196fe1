/*
 * Implements the document entity: typed key accessors for its stored attributes and relationships,
 * rules for the built-in type names, status answers, and the tables that describe its derived
 * values. Amounts are declared in declareDerivedProperties with their input key paths and caching
 * mode; computedKeys lists the other derived keys with their inputs and maps five status keys to
 * stored-value predicates so lists filtered by them run as queries. queryEquivalent turns
 * comparisons on upcomingInstantiationDate, the settled status and paymentStatus into predicates
 * that narrow a query, with in-memory evaluation deciding the rest. rowsUnsavedChangesReach tells
 * the query side which stored rows unsaved changes affect.
 */
#include "Model/Entities/MOEntry.h"

#include "Additions/DateAdditions.h"

#include "Model/Balances/BalanceEquivalents.h"
#include "Model/Balances/PaymentStatusQuery.h"
#include "Model/Base/MOBase.h"
#include "Model/Controllers/INEntryRecurringController.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Support/DeletionRefusal.h"
#include "Model/Taxes/INTaxableInfo.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Predicates/ComparisonPredicate.h"

#include <QHash>

#include <mutex>
#include <utility>

MOEntry::MOEntry() = default;

// Out of line: the taxable infos are complete only here.
MOEntry::~MOEntry() = default;

QString MOEntry::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOEntry::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOEntry::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOEntry::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

std::optional<int> MOEntry::ccounterValue() const
{
    return optionalIntValue(QStringLiteral("ccounterValue"));
}

void MOEntry::setCcounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("ccounterValue"));
}

std::optional<int> MOEntry::pcounterValue() const
{
    return optionalIntValue(QStringLiteral("pcounterValue"));
}

void MOEntry::setPcounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("pcounterValue"));
}

QString MOEntry::type() const
{
    return stringValue(QStringLiteral("type"));
}

void MOEntry::setType(const QString &value)
{
    setStringValue(value, QStringLiteral("type"));
}

int MOEntry::status() const
{
    return intValue(QStringLiteral("status"));
}

void MOEntry::setStatus(int value)
{
    setIntValue(value, QStringLiteral("status"));
}

QDateTime MOEntry::entryDate() const
{
    return dateValue(QStringLiteral("entryDate"));
}

void MOEntry::setEntryDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("entryDate"));
}

QDateTime MOEntry::dueDate() const
{
    return dateValue(QStringLiteral("dueDate"));
}

void MOEntry::setDueDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("dueDate"));
}

QDateTime MOEntry::sentDate() const
{
    return dateValue(QStringLiteral("sentDate"));
}

void MOEntry::setSentDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("sentDate"));
}

QDateTime MOEntry::actionDateFrom() const
{
    return dateValue(QStringLiteral("actionDateFrom"));
}

void MOEntry::setActionDateFrom(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDateFrom"));
}

QDateTime MOEntry::actionDateTo() const
{
    return dateValue(QStringLiteral("actionDateTo"));
}

void MOEntry::setActionDateTo(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDateTo"));
}

QDateTime MOEntry::printedAt() const
{
    return dateValue(QStringLiteral("printedAt"));
}

void MOEntry::setPrintedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("printedAt"));
}

QDateTime MOEntry::emailedAt() const
{
    return dateValue(QStringLiteral("emailedAt"));
}

void MOEntry::setEmailedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("emailedAt"));
}

QString MOEntry::subject() const
{
    return stringValue(QStringLiteral("subject"));
}

void MOEntry::setSubject(const QString &value)
{
    setStringValue(value, QStringLiteral("subject"));
}

QString MOEntry::header() const
{
    return stringValue(QStringLiteral("header"));
}

void MOEntry::setHeader(const QString &value)
{
    setStringValue(value, QStringLiteral("header"));
}

QString MOEntry::footer() const
{
    return stringValue(QStringLiteral("footer"));
}

void MOEntry::setFooter(const QString &value)
{
    setStringValue(value, QStringLiteral("footer"));
}

QString MOEntry::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOEntry::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

// Optional: a document may have no rate of its own; native and triggeredCurrencyRate depend on
// this key.
std::optional<Decimal> MOEntry::currencyRate() const
{
    return optionalDecimalValue(QStringLiteral("currencyRate"));
}

void MOEntry::setCurrencyRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("currencyRate"));
}

QDateTime MOEntry::currencyFetchedAt() const
{
    return dateValue(QStringLiteral("currencyFetchedAt"));
}

void MOEntry::setCurrencyFetchedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("currencyFetchedAt"));
}

bool MOEntry::calculatesWithTax() const
{
    return boolValue(QStringLiteral("calculatesWithTax"));
}

void MOEntry::setCalculatesWithTax(bool value)
{
    setBoolValue(value, QStringLiteral("calculatesWithTax"));
}

std::optional<Decimal> MOEntry::rounding() const
{
    return optionalDecimalValue(QStringLiteral("rounding"));
}

void MOEntry::setRounding(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("rounding"));
}

Decimal MOEntry::discountRate() const
{
    return decimalValue(QStringLiteral("discountRate"));
}

void MOEntry::setDiscountRate(const Decimal &value)
{
    setDecimalValue(value, QStringLiteral("discountRate"));
}

std::optional<Decimal> MOEntry::requiredPayment() const
{
    return optionalDecimalValue(QStringLiteral("requiredPayment"));
}

void MOEntry::setRequiredPayment(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("requiredPayment"));
}

bool MOEntry::requiredPaymentIncAC() const
{
    return boolValue(QStringLiteral("requiredPaymentIncAC"));
}

void MOEntry::setRequiredPaymentIncAC(bool value)
{
    setBoolValue(value, QStringLiteral("requiredPaymentIncAC"));
}

QString MOEntry::recurringMode() const
{
    return stringValue(QStringLiteral("recurringMode"));
}

void MOEntry::setRecurringMode(const QString &value)
{
    setStringValue(value, QStringLiteral("recurringMode"));
}

// Optional; isRecurring and its query form require it to be set.
std::optional<int> MOEntry::recurringPeriod() const
{
    return optionalIntValue(QStringLiteral("recurringPeriod"));
}

void MOEntry::setRecurringPeriod(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("recurringPeriod"));
}

MOEntryType *MOEntry::entryType() const
{
    return relatedObject<MOEntryType>(QStringLiteral("entryType"));
}

void MOEntry::setEntryType(MOEntryType *object)
{
    setRelatedObject(object, QStringLiteral("entryType"));
}

MOClient *MOEntry::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

// Sets the relationship directly; the document's own clientGroup is a separate key, and both
// routes are tax inputs.
void MOEntry::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOClientContact *MOEntry::contact() const
{
    return relatedObject<MOClientContact>(QStringLiteral("contact"));
}

void MOEntry::setContact(MOClientContact *object)
{
    setRelatedObject(object, QStringLiteral("contact"));
}

MOAddress *MOEntry::address() const
{
    return relatedObject<MOAddress>(QStringLiteral("address"));
}

void MOEntry::setAddress(MOAddress *object)
{
    setRelatedObject(object, QStringLiteral("address"));
}

MOProject *MOEntry::project() const
{
    return relatedObject<MOProject>(QStringLiteral("project"));
}

void MOEntry::setProject(MOProject *object)
{
    setRelatedObject(object, QStringLiteral("project"));
}

MOCurrency *MOEntry::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOEntry::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}

MOClientGroup *MOEntry::clientGroup() const
{
    return relatedObject<MOClientGroup>(QStringLiteral("clientGroup"));
}

void MOEntry::setClientGroup(MOClientGroup *object)
{
    setRelatedObject(object, QStringLiteral("clientGroup"));
}

MOPaymentType *MOEntry::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOEntry::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

MOLayout *MOEntry::layout() const
{
    return relatedObject<MOLayout>(QStringLiteral("layout"));
}

void MOEntry::setLayout(MOLayout *object)
{
    setRelatedObject(object, QStringLiteral("layout"));
}

QList<MOPayment *> MOEntry::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOEntry::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOEntry::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

QList<MOLineItem *> MOEntry::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOEntry::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOEntry::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}

// The link objects are typed only as MOBase; computed keys reach the linked documents through
// sourceLinks.sourceEntry and destinationLinks.destinationEntry.
QList<MOBase *> MOEntry::sourceLinks() const
{
    return relatedObjects<MOBase>(QStringLiteral("sourceLinks"));
}

void MOEntry::addToSourceLinks(MOBase *object)
{
    addObject(QStringLiteral("sourceLinks"), object);
}

void MOEntry::removeFromSourceLinks(MOBase *object)
{
    removeObject(QStringLiteral("sourceLinks"), object);
}

QList<MOBase *> MOEntry::destinationLinks() const
{
    return relatedObjects<MOBase>(QStringLiteral("destinationLinks"));
}

void MOEntry::addToDestinationLinks(MOBase *object)
{
    addObject(QStringLiteral("destinationLinks"), object);
}

void MOEntry::removeFromDestinationLinks(MOBase *object)
{
    removeObject(QStringLiteral("destinationLinks"), object);
}

MOEntry *MOEntry::referenceEntry() const
{
    return relatedObject<MOEntry>(QStringLiteral("referenceEntry"));
}

void MOEntry::setReferenceEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("referenceEntry"));
}

QList<MOEntry *> MOEntry::referencingEntries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("referencingEntries"));
}

void MOEntry::addToReferencingEntries(MOEntry *object)
{
    addObject(QStringLiteral("referencingEntries"), object);
}

void MOEntry::removeFromReferencingEntries(MOEntry *object)
{
    removeObject(QStringLiteral("referencingEntries"), object);
}

QString MOEntry::attributeContext() const
{
    const MOEntryType *type = entryType();
    // A document without a type has no attribute context and gets a null string.
    return type ? type->attributeContext() : QString();
}

// --- Built-in document types -------------------------------------------------------------------------

namespace {

// Names compared by the type rules below; DeliveryNote has no constant because only
// builtInEntryTypeNames uses it.
const QString kInvoice = QStringLiteral("Invoice");
const QString kEstimate = QStringLiteral("Estimate");
const QString kCreditNote = QStringLiteral("CreditNote");
const QString kOrderConfirmation = QStringLiteral("OrderConfirmation");
const QString kReminder = QStringLiteral("Reminder");

} // namespace

// Built once; the list order is the order callers see.
const QStringList &MOEntry::builtInEntryTypeNames()
{
    static const QStringList names { kInvoice,    kEstimate,          QStringLiteral("DeliveryNote"),
                                     kCreditNote, kOrderConfirmation, kReminder };
    return names;
}

bool MOEntry::isBuiltInEntryTypeName(const QString &name)
{
    // Exact, case-sensitive comparison.
    return builtInEntryTypeNames().contains(name);
}

int MOEntry::balanceTypeForEntryTypeName(const QString &name)
{
    // Invoice gives 1, CreditNote -1, any other name 0; the same signs the payment-status query
    // tests as entryType.balanceType == 1 and == -1.
    return name == kInvoice ? 1 : name == kCreditNote ? -1 : 0;
}

bool MOEntry::isReminderEntryTypeName(const QString &name)
{
    return name == kReminder;
}

bool MOEntry::isBalancingEntryTypeName(const QString &name)
{
    return name == kInvoice || name == kCreditNote;
}

bool MOEntry::isInvoiceEntryTypeName(const QString &name)
{
    return name == kInvoice;
}

int MOEntry::stockModifierForEntryTypeName(const QString &name)
{
    // The opposite sign of balanceTypeForEntryTypeName for the same two names: Invoice -1,
    // CreditNote 1, anything else 0.
    return name == kInvoice ? -1 : name == kCreditNote ? 1 : 0;
}

bool MOEntry::isOrderConfirmationEntryTypeName(const QString &name)
{
    return name == kOrderConfirmation;
}

// --- Status -------------------------------------------------------------------------------------------

QString MOEntry::typeName() const
{
    const MOEntryType *entryKind = entryType();
    // Without a type, falls back to the stored type text; the query form of isEstimate tests the
    // same two branches.
    return entryKind ? entryKind->typeName() : type();
}

int MOEntry::balanceType() const
{
    const MOEntryType *entryKind = entryType();
    // No type gives 0, the value that neither balances nor counts as debit or credit.
    return entryKind ? entryKind->balanceType() : 0;
}

bool MOEntry::isDraft() const
{
    const MOEntryType *entryKind = entryType();
    // Attachable types are never drafts; any other document, or one without a type, is a draft
    // while not sent. isSent's query form is sentDate != nil.
    return !(entryKind && entryKind->isAttachable()) && !isSent();
}

bool MOEntry::isLocked() const
{
    const MOEntryType *entryKind = entryType();
    // For a non-attachable document exactly one of isDraft and isLocked holds (unsent: draft,
    // sent: locked); for an attachable one neither does.
    return !(entryKind && entryKind->isAttachable()) && !isDraft();
}

QString MOEntry::entryStatus() const
{
    // Ignores attachability: an unsent attachable document reads "draft" here even though isDraft
    // is false.
    return isSent() ? QStringLiteral("sent") : QStringLiteral("draft");
}

QString MOEntry::localizedEntryStatus() const
{
    // The status word is looked up in the Internal string table, then passed through
    // localizedAppString.
    return localizedAppString(StringTables::shared().localizedString(entryStatus(), QStringLiteral("Internal")));
}

bool MOEntry::isEstimate() const
{
    // Goes through typeName, so a document without a type whose stored type text is "Estimate"
    // also counts.
    return typeName() == kEstimate;
}

bool MOEntry::isRecurring() const
{
    // All three are required: a valid entry date, a non-null mode and a period; the isRecurring
    // query form below tests the same three.
    return entryDate().isValid() && !recurringMode().isNull() && recurringPeriod().has_value();
}

bool MOEntry::canDelete(Error *error) const
{
    // Only payments block deletion; links, line items and referencing documents do not.
    if (payments().isEmpty())
        return true;
    return DeletionRefusal::refuse(error, "Please delete all assigned payments before deleting this entry");
}

// --- Derived properties and computed keys -------------------------------------------------------------

namespace {

// What every tax amount of a document reads besides its lines' totals: the lines' types and tax groups,
// the client group that picks the rules, the rules' terms, and the rounding units.
QStringList taxInputs()
{
    // Both client-group routes are listed because preferredClientGroup reads the document's own
    // group and the client's.
    QStringList inputs { QStringLiteral("currencyRate"),
                         QStringLiteral("currency"),
                         QStringLiteral("currency.rounding"),
                         QStringLiteral("rounding"),
                         QStringLiteral("discountRate"),
                         QStringLiteral("lineItems.type"),
                         QStringLiteral("lineItems.itemGroup.taxGroup"),
                         QStringLiteral("calculatesWithTax"),
                         QStringLiteral("clientGroup"),
                         QStringLiteral("client.clientGroup") };
    // The rule terms' key paths are added for each route, so a change to a rule's terms reaches
    // the cached tax amounts.
    inputs += MOTaxRule::keyPathsOfTermsThrough(QStringLiteral("clientGroup.taxRules"));
    inputs += MOTaxRule::keyPathsOfTermsThrough(QStringLiteral("client.clientGroup.taxRules"));
    return inputs;
}

// What a document balanced by its linked documents reads of them: whether they count (sent, of the
// opposite balance type) and the amount named.
QStringList linkedInputs(const QString &amountKey)
{
    // For "margin" this gives eight paths: margin, entryType.balanceType, and for each of the two
    // link routes the linked document's margin, sentDate and entryType.balanceType.
    QStringList inputs { amountKey, QStringLiteral("entryType.balanceType") };
    for (const QString &linked :
         { QStringLiteral("sourceLinks.sourceEntry."), QStringLiteral("destinationLinks.destinationEntry.") }) {
        inputs << linked + amountKey << linked + QStringLiteral("sentDate")
               << linked + QStringLiteral("entryType.balanceType");
    }
    return inputs;
}

template<class Value> QVariant variantOf(const Value &value)
{
    // Converts a computed result with INComputedValue::toVariant, so the lambdas below all return
    // a QVariant of the same form.
    return INComputedValue::toVariant(value);
}

// The payment-status queries' predicates, parsed once per text (and day, for "overdue"): every count and
// list of a status filter asks for them, and the sidebar counts after each change. Predicates are
// immutable, so one serves every thread.
PredicatePtr parsedOnce(const QString &format, const QDateTime &today = {})
{
    // One cache for the whole program, guarded by the mutex because queries may be built on any
    // thread.
    static std::mutex mutex;
    static QHash<QString, std::pair<QDateTime, PredicatePtr>> parsed;
    const std::lock_guard lock(mutex);
    // One slot per format text; operator[] creates an empty slot on first use, whose null
    // predicate forces a parse.
    std::pair<QDateTime, PredicatePtr> &known = parsed[format];
    // A different day replaces the slot: the same format asked with yesterday's and then today's
    // midnight is parsed again and yesterday's predicate dropped. An invalid day passes no
    // arguments to the parser.
    if (!known.second || known.first != today)
        known = { today, Predicate::parse(format, today.isValid() ? QVariantList { today } : QVariantList()) };
    return known.second;
}

} // namespace

// The one place where the derived properties of documents are declared.
void MOEntry::declareDerivedProperties(INDerivedPropertyTable &table)
{
    // The base's declarations come first; the document's are added to the same table after them.
    MOAttributedEntity::declareDerivedProperties(table);
    using Caching = INDerivedPropertyTable::Caching;
    // Shared by groupTotals, net and gross: every tax input plus the lines' totals.
    const QStringList amountInputs = taxInputs() << QStringLiteral("lineItems.total");
    table.add(QStringLiteral("groupTotals"), amountInputs, Caching::Cached, &MOEntry::computeGroupTotals);
    table.add(QStringLiteral("net"), amountInputs, Caching::Cached, &MOEntry::computeNet);
    table.add(QStringLiteral("gross"), amountInputs, Caching::Cached, &MOEntry::computeGross);
    // Tax reads the derived gross instead of the lines' totals, so it is refreshed through gross's
    // inputs.
    table.add(QStringLiteral("tax"), taxInputs() << QStringLiteral("gross"), Caching::Cached, &MOEntry::computeTax);
    // The total margin includes the linked documents' margins and whether they count, as
    // linkedInputs builds it.
    table.add(QStringLiteral("totalMargin"), linkedInputs(QStringLiteral("margin")), Caching::Cached,
              &MOEntry::computeTotalMargin);
    table.add(QStringLiteral("itemPositions"), { QStringLiteral("lineItems.order"), QStringLiteral("lineItems.type") },
              Caching::Cached, &MOEntry::computeItemPositions);
    // Uncached entries still list their inputs; their values come from the lambdas calling the
    // member function on each read.
    table.add(QStringLiteral("orderedLineItems"), { QStringLiteral("lineItems.order") }, Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).orderedLineItems()); });
    table.add(QStringLiteral("subtotal"), { QStringLiteral("lineItems.total"), QStringLiteral("lineItems.type") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).subtotal()); });
    table.add(
        QStringLiteral("cost"),
        { QStringLiteral("currencyRate"), QStringLiteral("currency"), QStringLiteral("discountRate"),
          QStringLiteral("lineItems.costPrice"), QStringLiteral("lineItems.cost"), QStringLiteral("lineItems.type") },
        Caching::Uncached, [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).cost()); });
    table.add(QStringLiteral("margin"),
              { QStringLiteral("currencyRate"), QStringLiteral("currency"), QStringLiteral("discountRate"),
                QStringLiteral("cost"), QStringLiteral("net") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).margin()); });
    table.add(QStringLiteral("discount"),
              { QStringLiteral("subtotal"), QStringLiteral("discountRate"), QStringLiteral("rounding"),
                QStringLiteral("currency.rounding") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).discount()); });
    table.add(QStringLiteral("totalPaid"),
              { QStringLiteral("entryType.balanceType"), QStringLiteral("payments.amount"),
                QStringLiteral("payments.isOutgoing") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).totalPaid()); });
    // Built from two derived keys, so its inputs are reached through totalPaid's and gross's own
    // lists.
    table.add(QStringLiteral("openBalance"), { QStringLiteral("totalPaid"), QStringLiteral("gross") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).openBalance()); });
    // Besides the balance it reads the entry date and payment dates, since what is due depends on
    // when.
    table.add(QStringLiteral("dueBalance"),
              { QStringLiteral("totalPaid"), QStringLiteral("gross"), QStringLiteral("entryDate"),
                QStringLiteral("payments.paymentDate"), QStringLiteral("entryType.balanceType") },
              Caching::Uncached,
              [](const MOBase &entry) { return variantOf(static_cast<const MOEntry &>(entry).dueBalance()); });
}

const INDerivedEntityDescription &MOEntry::derivedEntityDescription() const
{
    // The description is looked up by class under the name MOEntry.
    return INDerivedEntityDescription::entityDescriptionForClass<MOEntry>(QStringLiteral("MOEntry"));
}

const INComputedKeyTable *MOEntry::computedKeys() const
{
    // Built once on first call and shared by every document.
    static const INComputedKeyTable table = [] {
        const QString sentDate = QStringLiteral("sentDate");
        const QString attachable = QStringLiteral("entryType.isAttachable");
        const QString balance = QStringLiteral("entryType.balanceType");
        const QStringList links { QStringLiteral("sourceLinks"), QStringLiteral("destinationLinks"),
                                  QStringLiteral("sourceLinks.sourceEntry"),
                                  QStringLiteral("destinationLinks.destinationEntry") };
        const QStringList tokenValues { QStringLiteral("client"),          QStringLiteral("contact"),
                                        QStringLiteral("project"),         QStringLiteral("nr"),
                                        QStringLiteral("entryType.label"), QStringLiteral("gross"),
                                        QStringLiteral("currency"),        QStringLiteral("entryDate"),
                                        QStringLiteral("dueDate") };
        const QStringList conditionInputs { QStringLiteral("paymentType"),
                                            QStringLiteral("entryType.paymentType"),
                                            QStringLiteral("paymentType.paymentConditions.dueDays"),
                                            QStringLiteral("paymentType.paymentConditions.entryType"),
                                            QStringLiteral("entryType.paymentType.paymentConditions.dueDays"),
                                            QStringLiteral("entryType.paymentType.paymentConditions.entryType") };
        // The four link paths plus the document's balance type and each linked document's sent
        // date and balance type.
        QStringList balanceEntryInputs = links;
        balanceEntryInputs << balance << QStringLiteral("sourceLinks.sourceEntry.sentDate")
                           << QStringLiteral("sourceLinks.sourceEntry.entryType.balanceType")
                           << QStringLiteral("destinationLinks.destinationEntry.sentDate")
                           << QStringLiteral("destinationLinks.destinationEntry.entryType.balanceType");
        // linkedInputs for openBalance plus the four link paths, so adding or removing a link also
        // refreshes totalBalance.
        const QStringList totalBalanceInputs = linkedInputs(QStringLiteral("openBalance")) + links;

        INComputedKeyTable keys;
        // Inputs may name other derived keys: isLocked depends on isDraft, icon on isRecurring,
        // labelColorIndex on paymentStatus, and so on down the chain.
        keys.add(QStringLiteral("isSent"), &MOEntry::isSent, { sentDate })
            .add(QStringLiteral("isEmailed"), &MOEntry::isEmailed, { QStringLiteral("emailedAt") })
            .add(QStringLiteral("isPrinted"), &MOEntry::isPrinted, { QStringLiteral("printedAt") })
            .add(QStringLiteral("isDraft"), &MOEntry::isDraft, { sentDate, attachable })
            .add(QStringLiteral("isLocked"), &MOEntry::isLocked, { QStringLiteral("isDraft"), attachable })
            .add(QStringLiteral("entryStatus"), &MOEntry::entryStatus, { sentDate })
            .add(QStringLiteral("localizedEntryStatus"), &MOEntry::localizedEntryStatus, { sentDate })
            .add(QStringLiteral("typeName"), &MOEntry::typeName, { QStringLiteral("entryType.typeName") })
            .add(QStringLiteral("isEstimate"), &MOEntry::isEstimate, { QStringLiteral("entryType.typeName") })
            .add(QStringLiteral("isDebit"), &MOEntry::isDebit, { balance })
            .add(QStringLiteral("isCredit"), &MOEntry::isCredit, { balance })
            .add(QStringLiteral("isRecurring"), &MOEntry::isRecurring,
                 { QStringLiteral("entryType"), QStringLiteral("recurringMode"), QStringLiteral("recurringPeriod"),
                   QStringLiteral("entryDate") })
            .add(QStringLiteral("additionalCosts"), &MOEntry::additionalCosts,
                 { QStringLiteral("lineItems.total"), QStringLiteral("lineItems.type") })
            .add(QStringLiteral("totalQuantity"), &MOEntry::totalQuantity,
                 { QStringLiteral("lineItems.quantity"), QStringLiteral("lineItems.type") })
            .add(QStringLiteral("taxableNet"), &MOEntry::taxableNet, taxInputs() << QStringLiteral("net"))
            .add(QStringLiteral("jsTaxableInfos"), &MOEntry::jsTaxableInfos,
                 taxInputs() << QStringLiteral("lineItems.total"))
            .add(QStringLiteral("nonTaxableNet"), &MOEntry::nonTaxableNet, taxInputs() << QStringLiteral("net"))
            .add(QStringLiteral("taxGroups"), &MOEntry::taxGroups,
                 { QStringLiteral("lineItems.type"), QStringLiteral("lineItems.itemGroup.taxGroup") })
            .add(QStringLiteral("preferredClientGroup"), &MOEntry::preferredClientGroup,
                 { QStringLiteral("clientGroup"), QStringLiteral("client.clientGroup") })
            .add(QStringLiteral("p1rounding"), &MOEntry::p1rounding,
                 { QStringLiteral("currency.rounding"), QStringLiteral("rounding") })
            .add(QStringLiteral("p2rounding"), &MOEntry::p2rounding, { QStringLiteral("currency.rounding") })
            .add(QStringLiteral("requestedCharge"), &MOEntry::requestedCharge,
                 { QStringLiteral("gross"), QStringLiteral("requiredPayment"), QStringLiteral("rounding"),
                   QStringLiteral("currency.rounding") })
            .add(QStringLiteral("incomingPayments"), &MOEntry::incomingPayments,
                 { QStringLiteral("payments"), QStringLiteral("payments.isOutgoing") })
            .add(QStringLiteral("outgoingPayments"), &MOEntry::outgoingPayments,
                 { QStringLiteral("payments"), QStringLiteral("payments.isOutgoing") })
            .add(QStringLiteral("balanceEntries"), &MOEntry::balanceEntries, balanceEntryInputs)
            .add(QStringLiteral("totalBalance"), &MOEntry::totalBalance, totalBalanceInputs)
            .add(QStringLiteral("paymentStatus"), qOverload<>(&MOEntry::paymentStatus),
                 { QStringLiteral("entryType"), balance, QStringLiteral("destinationLinks"),
                   QStringLiteral("sourceLinks"), sentDate, QStringLiteral("totalBalance"), QStringLiteral("dueDate"),
                   QStringLiteral("gross") })
            .add(QStringLiteral("paymentsWithReferences"), &MOEntry::paymentsWithReferences,
                 balanceEntryInputs << QStringLiteral("payments"))
            .add(QStringLiteral("latestPaymentDate"), &MOEntry::latestPaymentDate,
                 { QStringLiteral("payments.paymentDate") })
            .add(QStringLiteral("latestPayment"), &MOEntry::latestPayment, { QStringLiteral("payments.paymentDate") })
            .add(QStringLiteral("paymentDate"), &MOEntry::paymentDate, { QStringLiteral("entryDate") })
            // A client's account lists documents and payments as one list, sorted by these two.
            .add(QStringLiteral("statementDate"),
                 [](const MOBase &entry) { return QVariant(static_cast<const MOEntry &>(entry).entryDate()); },
                 { QStringLiteral("entryDate") })
            .add(QStringLiteral("statementType"),
                 [](const MOBase &entry) {
                     // A document without a type sorts with an empty statement type.
                     const MOEntryType *type = static_cast<const MOEntry &>(entry).entryType();
                     return QVariant(type ? type->label() : QString());
                 },
                 { QStringLiteral("entryType.label") })
            .add(QStringLiteral("amount"), &MOEntry::amount, { QStringLiteral("gross") })
            .add(QStringLiteral("preferredPaymentType"), &MOEntry::preferredPaymentType,
                 { QStringLiteral("paymentType"), QStringLiteral("entryType.paymentType") })
            .add(QStringLiteral("paymentCondition"), &MOEntry::paymentCondition,
                 conditionInputs + QStringList { QStringLiteral("entryType") })
            .add(QStringLiteral("conditionDueDate"), &MOEntry::conditionDueDate,
                 conditionInputs + QStringList { QStringLiteral("entryType"), QStringLiteral("entryDate") })
            .add(QStringLiteral("termOfPayment"), &MOEntry::termOfPayment,
                 { QStringLiteral("entryDate"), QStringLiteral("dueDate") })
            .add(QStringLiteral("resolvedSubject"), &MOEntry::resolvedSubject,
                 tokenValues + QStringList { QStringLiteral("subject") })
            .add(QStringLiteral("resolvedHeader"), &MOEntry::resolvedHeader,
                 tokenValues + QStringList { QStringLiteral("header") })
            .add(QStringLiteral("resolvedFooter"), &MOEntry::resolvedFooter,
                 tokenValues + QStringList { QStringLiteral("footer") })
            .add(QStringLiteral("resolvedConditionText"), &MOEntry::resolvedConditionText,
                 tokenValues + conditionInputs
                     + QStringList { QStringLiteral("paymentType.paymentConditions.conditionText"),
                                     QStringLiteral("entryType.paymentType.paymentConditions.conditionText") })
            .add(QStringLiteral("resolvedFormattedAddress"), &MOEntry::resolvedFormattedAddress,
                 { QStringLiteral("contact"), QStringLiteral("address"), QStringLiteral("contact.firstName"),
                   QStringLiteral("contact.lastName"), QStringLiteral("contact.title"),
                   QStringLiteral("contact.client.company"), QStringLiteral("contact.client.primaryName"),
                   QStringLiteral("contact.client.secondaryName"), QStringLiteral("contact.client.defaultContact"),
                   QStringLiteral("address.recipient"), QStringLiteral("address.streetNr"),
                   QStringLiteral("address.zip"), QStringLiteral("address.city"), QStringLiteral("address.state"),
                   QStringLiteral("address.country") })
            .add(QStringLiteral("preferredFileName"), qOverload<>(&MOEntry::preferredFileName), tokenValues)
            .add(QStringLiteral("icon16"), &MOEntry::icon16, { attachable })
            .add(QStringLiteral("icon"), &MOEntry::icon, { QStringLiteral("isRecurring") })
            .add(QStringLiteral("statusIcon"), &MOEntry::statusIcon,
                 { QStringLiteral("status"), QStringLiteral("paymentStatus"), sentDate,
                   QStringLiteral("entryType.typeName") })
            .add(QStringLiteral("joinedLineItemTitles"), &MOEntry::joinedLineItemTitles,
                 { QStringLiteral("lineItems.title") })
            .add(QStringLiteral("destinationEntries"), &MOEntry::destinationEntries,
                 { QStringLiteral("destinationLinks"), QStringLiteral("destinationLinks.destinationEntry") })
            .add(QStringLiteral("sourceEntries"), &MOEntry::sourceEntries,
                 { QStringLiteral("sourceLinks"), QStringLiteral("sourceLinks.sourceEntry") })
            .add(QStringLiteral("referenceEntries"), &MOEntry::referenceEntries, links)
            .add(QStringLiteral("sourceEntry"), &MOEntry::sourceEntry,
                 { QStringLiteral("sourceLinks"), QStringLiteral("sourceLinks.sourceEntry"),
                   QStringLiteral("sourceLinks.sourceEntry.entryDate") })
            .add(QStringLiteral("balancer"), &MOEntry::balancer, { balance })
            .add(QStringLiteral("native"), &MOEntry::native, { QStringLiteral("currencyRate") })
            .add(QStringLiteral("debit"), &MOEntry::debit, { balance })
            .add(QStringLiteral("credit"), &MOEntry::credit, { balance })
            .add(QStringLiteral("labelColorIndex"), &MOEntry::labelColorIndex, { QStringLiteral("paymentStatus") })
            .add(QStringLiteral("recurringModeIsNotNil"), &MOEntry::recurringModeIsNotNil,
                 { QStringLiteral("recurringMode") }, &MOEntry::setRecurringModeIsNotNil)
            .add(QStringLiteral("triggeredCurrencyRate"), &MOEntry::triggeredCurrencyRate,
                 { QStringLiteral("currencyRate") }, &MOEntry::setTriggeredCurrencyRate)
            .add(QStringLiteral("upcomingInstantiationDate"), &MOEntry::upcomingInstantiationDate,
                 { QStringLiteral("recurringMode"), QStringLiteral("recurringPeriod"), QStringLiteral("entryDate") });
        // What the status keys come down to in stored values, so that lists filtered by them are queries.
        const QString notAttachable = QStringLiteral("entryType.isAttachable != YES");
        // Each predicate must match its getter on stored values; if one is changed without the
        // other, a list filtered by query and the value shown in a row would disagree.
        keys.whenTrue(QStringLiteral("isSent"), QStringLiteral("sentDate != nil"))
            .whenTrue(QStringLiteral("isDraft"), notAttachable + QStringLiteral(" AND sentDate == nil"))
            .whenTrue(QStringLiteral("isLocked"), notAttachable + QStringLiteral(" AND sentDate != nil"))
            .whenTrue(QStringLiteral("isEstimate"),
                      QStringLiteral("(entryType != nil AND entryType.typeName == '%1') OR (entryType == nil AND type == "
                                     "'%1')")
                          .arg(kEstimate))
            .whenTrue(QStringLiteral("isRecurring"),
                      QStringLiteral("entryDate != nil AND recurringMode != nil AND recurringPeriod != nil"));
        return keys;
    }();
    return &table;
}

namespace {

// The next date compared with constant dates comes down to the document dates its period allows (the
// upcoming pane's "Next N months" read a few series instead of computing every series' next date); the
// calendar decides among those.
ManagedObject::QueryEquivalent upcomingDateEquivalent(const ComparisonPredicate &comparison)
{
    using Op = ComparisonPredicate::Operator;
    // Only direct comparisons are narrowed; ANY or ALL modifiers give an empty equivalent.
    if (comparison.modifier() != ComparisonPredicate::Modifier::Direct)
        return {};
    const QVariant constant = comparison.rightExpression()->constantValue();
    // A constant that is not a QDateTime gives an invalid date, which leaves that bound unset.
    const auto date = [](const QVariant &value) {
        return value.metaType() == QMetaType::fromType<QDateTime>() ? value.toDateTime() : QDateTime();
    };
    QDateTime earliest;
    QDateTime latest;
    switch (comparison.operatorType()) {
    // Less-than sets only the upper bound; greater-than only the lower; equality sets both to the
    // same date.
    case Op::LessThan:
    case Op::LessThanOrEqualTo:
        latest = date(constant);
        break;
    case Op::GreaterThan:
    case Op::GreaterThanOrEqualTo:
        earliest = date(constant);
        break;
    case Op::EqualTo:
        earliest = latest = date(constant);
        break;
    case Op::Between:
        // Between narrows only with a two-element list; any other constant leaves both bounds
        // unset.
        if (constant.metaType() == QMetaType::fromType<QVariantList>() && constant.toList().size() == 2) {
            earliest = date(constant.toList().at(0));
            latest = date(constant.toList().at(1));
            // A bound that is not a date matches nothing in memory: no narrowing is safe to say.
            if (!earliest.isValid() || !latest.isValid())
                return {};
        }
        break;
    // Any other operator, e.g. not-equal, leaves both bounds unset before the candidate look-up.
    default:
        break;
    }
    return { INEntryRecurringController::upcomingInstantiationDateCandidates(earliest, latest), false, {}, {}, {} };
}

} // namespace

ManagedObject::QueryEquivalent MOEntry::queryEquivalent(const ComparisonPredicate &comparison) const
{
    // Each of the three special key paths has its own branch; any other key path goes to MOBase.
    if (comparison.leftExpression()->keyPath() == QLatin1String("upcomingInstantiationDate"))
        return upcomingDateEquivalent(comparison);
    if (comparison.leftExpression()->keyPath() == QLatin1String(BalanceEquivalents::kSettledStatus)) {
        // Read from kept figures only: nothing for a row an unsaved change reaches.
        const QVariant constant = comparison.rightExpression()->constantValue();
        // Asking for a nil status with plain equality and no options means unsettled documents,
        // answered by a single invalid status instead of the statuses the query names.
        const bool unsettled = !constant.isValid() && comparison.operatorType() == ComparisonPredicate::Operator::EqualTo
            && comparison.options() == 0;
        const QVariantList statuses = unsettled ? QVariantList { QVariant() } : PaymentStatusQuery::askedStatuses(comparison);
        // No status to ask for gives no narrowing.
        if (statuses.isEmpty())
            return {};
        // Today's midnight goes with the statuses so that the overdue test compares against the
        // start of the current day.
        return { {}, true, {}, BalanceEquivalents::settledStatusEquivalent(statuses, DateAdditions::midnight(QDateTime::currentDateTime())), {} };
    }
    if (comparison.leftExpression()->keyPath() != QLatin1String("paymentStatus"))
        return MOBase::queryEquivalent(comparison);
    // Only sent documents of a type that keeps a balance have a payment status, and only those due before
    // today are overdue: the statuses asked for narrow a query to them; memory decides the rest.
    const QVariantList statuses = PaymentStatusQuery::askedStatuses(comparison);
    if (statuses.isEmpty())
        return {};
    // Every branch below starts from this: sent documents whose type keeps a balance.
    QString format = QStringLiteral("sentDate != nil AND entryType.balanceType != nil AND entryType.balanceType != 0");
    QDateTime today;
    // The due-date test is added only when overdue is the single status asked for; a list that
    // mixes overdue with others keeps no date test.
    if (statuses == QVariantList { QStringLiteral("overdue") }) {
        format += QStringLiteral(" AND dueDate < %@");
        // Documents due before today's midnight qualify, so one due today is not overdue.
        today = DateAdditions::midnight(QDateTime::currentDateTime());
    }
    // Memory decides by the balance: the payments of the document and of the documents that balance it
    // (their gross is kept in their rows).
    QueryEquivalent equivalent { parsedOnce(format, today), false,
                                 { QStringLiteral("payments"), QStringLiteral("entryType"),
                                   QStringLiteral("destinationLinks.destinationEntry.payments"),
                                   QStringLiteral("destinationLinks.destinationEntry.entryType"),
                                   QStringLiteral("sourceLinks.sourceEntry.payments"),
                                   QStringLiteral("sourceLinks.sourceEntry.entryType") },
                                 {}, {} };
    // Where the kept gross is read (no unsaved change reaches the row), SQL settles the invoices whose
    // balance is their gross less their payments (no outgoing payment, no linked credit document): "paid"
    // where the payments cover the gross, else still owing, "overdue" past the due date. Memory judges the
    // other documents only.
    const QString plain = QStringLiteral("entryType.balanceType == 1 AND NONE payments.isOutgoing == YES"
                                         " AND NONE destinationLinks.destinationEntry.entryType.balanceType == -1");
    // Covered: the kept gross is no more than the sum of the payments; owing is the opposite test.
    const QString covered = QStringLiteral(" AND keptGross <= payments.@sum.amount");
    const QString owing = QStringLiteral(" AND keptGross > payments.@sum.amount");
    const QVariant paid = QStringLiteral("paid");
    // Paid only: rows are narrowed to those not a plain owing invoice, and a plain invoice whose
    // payments cover its gross is paid without evaluation; e.g. gross 100 with payments of 100 is
    // paid, with 60 it is left out.
    if (statuses == QVariantList { paid }) {
        equivalent.whenUnchanged = parsedOnce(format + QStringLiteral(" AND NOT (") + plain + owing + QLatin1Char(')'), today);
        equivalent.sureWhenUnchanged = parsedOnce(plain + covered);
    } else if (!statuses.contains(paid)) {
        equivalent.whenUnchanged = parsedOnce(format + QStringLiteral(" AND NOT (") + plain + covered + QLatin1Char(')'), today);
        const bool everyOwingStatus = statuses.contains(QStringLiteral("overdue"))
            && statuses.contains(QStringLiteral("partial")) && statuses.contains(QStringLiteral("open"));
        if (everyOwingStatus || statuses == QVariantList { QStringLiteral("overdue") })
            equivalent.sureWhenUnchanged = parsedOnce(plain + owing);
    }
    return equivalent;
}

std::optional<QSet<qint64>> MOEntry::rowsUnsavedChangesReach(ManagedObjectContext &context) const
{
    // The answer comes from the kept-balance side for the whole context, not from this document.
    return INKeptBalance::storedDocumentsReached(context);
}
