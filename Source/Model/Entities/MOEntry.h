// A business document: number, dates, status, texts, currency, client, lines, payments, and the links to
// the documents it was made from or produced. Its amounts (sums of its lines per tax group, discount, net,
// tax, gross, margin) and balances (paid, open, balanced by linked documents, payment status) are what
// every list, report, layout and script reads. Owned by its context; used on the context's thread.
//
// Amounts are exact to the unit the document rounds by: each tax group is rounded by itself and the
// document's amounts are sums of rounded group amounts. Net, gross, tax and the total margin are cached
// and recomputed on their next read after any of their inputs changed: the lines, their types and
// groups, the client and client group, the tax rules in use, the currency and the roundings.
#pragma once

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Taxes/INTaxCalculator.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class INComputedKeyTable;
class INTaxableInfo;
class KeyValueCoding;
class MOAddress;
class MOClient;
class MOClientContact;
class MOClientGroup;
class MOCurrency;
class MOEntryType;
class MOLayout;
class MOLineItem;
class MOPayment;
class MOPaymentCondition;
class MOPaymentType;
class MOProject;
class MOTaxGroup;
class MOTaxRule;
class VQTokenResolver;

class MOEntry : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "Entry";
    // The balance kept in the row (Model/Derived/INKeptBalance.h).
    static constexpr const char *kKeptBalanceKey = "keptBalance";

    MOEntry();
    ~MOEntry() override;

    // Attributes
    QString nr() const;
    void setNr(const QString &value);
    std::optional<int> counterValue() const;
    void setCounterValue(const std::optional<int> &value);
    std::optional<int> ccounterValue() const;
    void setCcounterValue(const std::optional<int> &value);
    std::optional<int> pcounterValue() const;
    void setPcounterValue(const std::optional<int> &value);
    QString type() const;
    void setType(const QString &value);
    int status() const;
    void setStatus(int value);
    QDateTime entryDate() const;
    void setEntryDate(const QDateTime &value);
    QDateTime dueDate() const;
    void setDueDate(const QDateTime &value);
    QDateTime sentDate() const;
    void setSentDate(const QDateTime &value);
    QDateTime actionDateFrom() const;
    void setActionDateFrom(const QDateTime &value);
    QDateTime actionDateTo() const;
    void setActionDateTo(const QDateTime &value);
    QDateTime printedAt() const;
    void setPrintedAt(const QDateTime &value);
    QDateTime emailedAt() const;
    void setEmailedAt(const QDateTime &value);
    QString subject() const;
    void setSubject(const QString &value);
    QString header() const;
    void setHeader(const QString &value);
    QString footer() const;
    void setFooter(const QString &value);
    QString comments() const;
    void setComments(const QString &value);
    std::optional<Decimal> currencyRate() const;
    void setCurrencyRate(const std::optional<Decimal> &value);
    QDateTime currencyFetchedAt() const;
    void setCurrencyFetchedAt(const QDateTime &value);
    bool calculatesWithTax() const;
    void setCalculatesWithTax(bool value);
    std::optional<Decimal> rounding() const;
    void setRounding(const std::optional<Decimal> &value);
    Decimal discountRate() const;
    void setDiscountRate(const Decimal &value);
    std::optional<Decimal> requiredPayment() const;
    void setRequiredPayment(const std::optional<Decimal> &value);
    bool requiredPaymentIncAC() const;
    void setRequiredPaymentIncAC(bool value);
    QString recurringMode() const;
    void setRecurringMode(const QString &value);
    std::optional<int> recurringPeriod() const;
    void setRecurringPeriod(const std::optional<int> &value);

    // Relationships
    MOEntryType *entryType() const;
    void setEntryType(MOEntryType *object);
    MOClient *client() const;
    void setClient(MOClient *object);
    MOClientContact *contact() const;
    void setContact(MOClientContact *object);
    MOAddress *address() const;
    void setAddress(MOAddress *object);
    MOProject *project() const;
    void setProject(MOProject *object);
    MOCurrency *currency() const;
    void setCurrency(MOCurrency *object);
    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *object);
    MOPaymentType *paymentType() const;
    void setPaymentType(MOPaymentType *object);
    MOLayout *layout() const;
    void setLayout(MOLayout *object);
    QList<MOPayment *> payments() const;
    void addToPayments(MOPayment *object);
    void removeFromPayments(MOPayment *object);
    QList<MOLineItem *> lineItems() const;
    void addToLineItems(MOLineItem *object);
    void removeFromLineItems(MOLineItem *object);
    QList<MOBase *> sourceLinks() const;
    void addToSourceLinks(MOBase *object);
    void removeFromSourceLinks(MOBase *object);
    QList<MOBase *> destinationLinks() const;
    void addToDestinationLinks(MOBase *object);
    void removeFromDestinationLinks(MOBase *object);
    MOEntry *referenceEntry() const;
    void setReferenceEntry(MOEntry *object);
    QList<MOEntry *> referencingEntries() const;
    void addToReferencingEntries(MOEntry *object);
    void removeFromReferencingEntries(MOEntry *object);

    // A document's custom fields are those of its document type.
    QString attributeContext() const override;

    // --- Built-in document types (MOEntry.cpp) ---------------------------------------------------------
    // "Invoice", "Estimate", "DeliveryNote", "CreditNote", "OrderConfirmation", "Reminder", in this order.
    static const QStringList &builtInEntryTypeNames();
    static bool isBuiltInEntryTypeName(const QString &name);
    // "Invoice" 1, "CreditNote" -1, any other 0.
    static int balanceTypeForEntryTypeName(const QString &name);
    // "Reminder": the attachable built-in type.
    static bool isReminderEntryTypeName(const QString &name);
    // "Invoice" and "CreditNote": they accept payments.
    static bool isBalancingEntryTypeName(const QString &name);
    static bool isInvoiceEntryTypeName(const QString &name);
    // "Invoice" -1, "CreditNote" 1, any other 0.
    static int stockModifierForEntryTypeName(const QString &name);
    // "OrderConfirmation": uses cost prices.
    static bool isOrderConfirmationEntryTypeName(const QString &name);

    // --- Status (MOEntry.cpp) -------------------------------------------------------------------------
    // The document type's name; the stored type name for a document without a type.
    QString typeName() const;
    // The document type's balance type: 1 debit (invoices), -1 credit (credit notes), 0 neither.
    int balanceType() const;
    bool isSent() const { return sentDate().isValid(); }
    bool isEmailed() const { return emailedAt().isValid(); }
    bool isPrinted() const { return printedAt().isValid(); }
    // Attachable documents (reminders) are never drafts and never locked.
    bool isDraft() const;
    bool isLocked() const;
    // "sent" or "draft", and that word localised.
    QString entryStatus() const;
    QString localizedEntryStatus() const;
    bool isEstimate() const;
    bool isDebit() const { return balanceType() == 1; }
    bool isCredit() const { return balanceType() == -1; }
    // Document date, recurring mode and period are all set.
    bool isRecurring() const;
    // Refused while payments are assigned.
    bool canDelete(Error *error) const override;

    // --- Amounts (MOEntryAmounts.cpp) ------------------------------------------------------------------
    QList<MOLineItem *> lineItemsForType(const QString &type) const;
    QList<MOLineItem *> lineItemsForTypes(const QStringList &types) const;
    // The lines in ascending order.
    QList<MOLineItem *> orderedLineItems() const;
    // 1 + the number of item lines of lower order, for an item line of the document; none otherwise.
    // Counted for all lines at once and kept until a line's order or type or the lines change, so that a
    // layout printing every line's position does not count the lines once per line.
    std::optional<int> positionOfItemLine(const MOLineItem &line) const;
    // Sums over the lines: totals of the item lines, totals of the additional costs, costs of both,
    // quantities of the item lines. Lines without the amount add nothing.
    Decimal subtotal() const;
    Decimal additionalCosts() const;
    Decimal cost() const;
    Decimal totalQuantity() const;
    // subtotal × discountRate / 100, rounded by p1rounding.
    Decimal discount() const;
    // amount × discountRate / 100, not rounded; zero without a discount rate, none without an amount.
    std::optional<Decimal> discountForAmount(const std::optional<Decimal> &amount) const;
    Decimal net() const;
    Decimal gross() const;
    Decimal tax() const;
    // net − cost.
    Decimal margin() const;
    // margin less the margins of the balance entries; never below zero for a credit document.
    Decimal totalMargin() const;
    // The net of the tax groups whose rule uses tax 1, and of the others (lines without a tax group
    // included).
    Decimal taxableNet() const;
    Decimal nonTaxableNet() const;
    // The distinct tax groups of the item and additional-cost lines (not the null group).
    QList<MOTaxGroup *> taxGroups() const;
    // The amounts of one tax group; null stands for the lines whose item group has no tax group. The
    // document discount applies to items only.
    Decimal totalForTaxGroup(const MOTaxGroup *group) const;
    Decimal netForTaxGroup(const MOTaxGroup *group) const;
    Decimal grossForTaxGroup(const MOTaxGroup *group) const;
    Decimal taxForTaxGroup(const MOTaxGroup *group, INTaxCalculator::Taxes *taxes = nullptr) const;
    Decimal netForTaxGroups(const QList<MOTaxGroup *> &groups) const;
    // The taxes of an amount of the group (gross when the document calculates with tax), each rounded
    // by p2rounding; none without an amount.
    std::optional<Decimal> taxForAmount(const std::optional<Decimal> &amount, const MOTaxGroup *group,
                                        INTaxCalculator::Taxes *taxes = nullptr) const;
    // The group's rule for preferredClientGroup (made when the pair has none); null without either group.
    MOTaxRule *taxRuleForTaxGroup(const MOTaxGroup *group) const;
    // The document's client group, else its client's.
    MOClientGroup *preferredClientGroup() const;
    // The rounding unit of lines and discount: the document's own, else the currency's.
    std::optional<Decimal> p1rounding() const;
    // The rounding unit of the tax groups' amounts: the currency's.
    std::optional<Decimal> p2rounding() const;
    // The requested share of the gross (down payment), rounded by p1rounding; the gross without one.
    Decimal requestedCharge() const;
    // For scripts: one summary per tax group (taxGroups, in that order) of the group's total under its rule,
    // the amount including tax when the document calculates with tax. The document keeps the summaries
    // for as long as it lives and refreshes them on every call, so the pointers handed out stay valid.
    QList<INTaxableInfo *> jsTaxableInfos() const;
    // The document currency's formatter; the database's default without a currency.
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;

    // --- Payments and balances (MOEntryBalances.cpp) ---------------------------------------------------
    QList<MOPayment *> incomingPayments() const;
    QList<MOPayment *> outgoingPayments() const;
    // Incoming less outgoing payments; the reverse for a credit document.
    Decimal totalPaid() const;
    // The same sum over some of the document's payments (those a printed document lists, say).
    Decimal totalPaidOf(const QList<MOPayment *> &payments) const;
    // gross − totalPaid.
    Decimal openBalance() const;
    // The sent documents that balance this one: an invoice's linked credit notes (its destinations), a
    // credit note's linked invoices (its sources); none for other types.
    QList<MOEntry *> balanceEntries() const;
    // openBalance less the open balances of the balance entries; never below zero for a credit document.
    Decimal totalBalance() const;
    // gross less the signed payments dated before the document date (negated for a credit document).
    Decimal dueBalance() const;
    // "", "paid", "overdue", "partial" or "open" (tested in this order) as of `now`.
    QString paymentStatus(const QDateTime &now) const;
    QString paymentStatus() const;
    // The payments and the balance entries, for account statements.
    QList<MOBase *> paymentsWithReferences() const;
    QList<MOPayment *> paymentsBeforeDate(const QDateTime &date) const;
    QDateTime latestPaymentDate() const;
    MOPayment *latestPayment() const;
    // A document answers the keys of a payment in statement lists: its date and its gross.
    QDateTime paymentDate() const { return entryDate(); }
    Decimal amount() const { return gross(); }
    // The document's payment type, else its type's preferred one (MOEntryType: its own, else the database's
    // default).
    MOPaymentType *preferredPaymentType() const;
    // The preferred payment type's condition for this document type (MOPaymentType).
    MOPaymentCondition *paymentCondition() const;
    // The document date plus the condition's due days.
    QDateTime conditionDueDate() const;
    // Calendar days from the document date to the due date; none below 1 day or when a date is missing.
    std::optional<int> termOfPayment() const;

    // --- Texts (MOEntryTexts.cpp) ---------------------------------------------------------------------
    // The values subject, header, footer and file name formats are resolved against.
    VQTokenResolver tokenResolver() const;
    QString resolvedSubject() const;
    QString resolvedHeader() const;
    QString resolvedFooter() const;
    QString resolvedConditionText() const;
    // The contact's formatted address with the document's address (MOClientContact); none without a contact.
    QString resolvedFormattedAddress() const;
    // From the parameter "INFileNameFormat", else the number, else "Draft-" and the date; ends in ".pdf".
    QString preferredFileName(const QDateTime &now) const;
    QString preferredFileName() const;
    QString icon16() const;
    QString icon() const;
    QString statusIcon() const;
    // The distinct titles of the lines, joined by a space.
    QString joinedLineItemTitles() const;

    // --- Links and views (MOEntryLinks.cpp) -----------------------------------------------------------
    // Links this document as the source of `entry`; linking twice has no further effect.
    void addDestinationEntry(MOEntry *entry);
    // Deletes the link to `entry`, if any.
    void removeDestinationEntry(MOEntry *entry);
    QList<MOEntry *> destinationEntries() const;
    QList<MOEntry *> sourceEntries() const;
    QList<MOEntry *> referenceEntries() const;
    // The source with the latest document date (the first met among equal dates); null without one.
    MOEntry *sourceEntry() const;
    // Views (INMultiplierProxy.h): amounts times the balance type; in the base currency (1 / rate, a rate
    // of 0 or none counting as 1); the document itself or zeros for debit or credit documents.
    KeyValueCoding *balancer() const;
    KeyValueCoding *native() const;
    KeyValueCoding *debit() const;
    KeyValueCoding *credit() const;
    // The colour label of the payment status.
    unsigned labelColorIndex() const;
    bool recurringModeIsNotNil() const { return !recurringMode().isNull(); }
    // Off clears the recurring mode; on sets "monthly" unless a mode is set.
    void setRecurringModeIsNotNil(bool value);
    std::optional<Decimal> triggeredCurrencyRate() const { return currencyRate(); }
    // Sets the rate through INEntryController::assignCurrencyRate, which converts the line prices too.
    void setTriggeredCurrencyRate(const std::optional<Decimal> &rate);
    // The date of the next document of the series (INEntryRecurringController); invalid when the document
    // does not recur.
    QDateTime upcomingInstantiationDate() const;

    // Derived amounts and balances, and the computed keys of documents.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    const INDerivedEntityDescription &derivedEntityDescription() const override;
    const INComputedKeyTable *computedKeys() const override;
    // The status keys come down to stored values; a payment status narrows to sent documents of a type
    // that keeps a balance (due before today for "overdue").
    QueryEquivalent queryEquivalent(const ComparisonPredicate &comparison) const override;
    // The documents whose kept figures an unsaved change may have moved (INKeptBalance::unsavedChangesReach).
    std::optional<QSet<qint64>> rowsUnsavedChangesReach(ManagedObjectContext &context) const override;

    // Kept amounts (Model/Derived/INKeptAmounts.h): computes net, gross and tax from the current values
    // and keeps them for this save. Called during willSave. True when the kept gross moved.
    bool refreshKeptAmounts();
    // The kept balance (Model/Derived/INKeptBalance.h): none where unknown; keepBalance keeps totalBalance
    // for this save, reading the gross of this document and of its balance entries as `keptGross` gives it
    // where it gives one (a kept gross that stands), computed elsewhere.
    std::optional<Decimal> keptBalance() const;
    using KeptGross = std::function<std::optional<Decimal>(const MOEntry &)>;
    void keepBalance(const KeptGross &keptGross = {});

private:
    // totalBalance with each document's gross as `grossOf` gives it.
    Decimal balanceOfGrosses(const std::function<Decimal(const MOEntry &)> &grossOf) const;
    // The item and additional-cost totals of each tax group, in one pass over the lines, and the tax of
    // the group's total (net and gross both need it).
    struct GroupTotals
    {
        const MOTaxGroup *group = nullptr;
        Decimal items;
        Decimal additionalCosts;
        std::optional<Decimal> tax;
    };
    // Cached with the amounts' inputs: net, gross, tax and the per-group figures each read it, and a
    // save that keeps a document's figures asks all three.
    QList<GroupTotals> groupTotals() const;
    QList<GroupTotals> freshGroupTotals() const;
    QVariant computeGroupTotals() const;
    Decimal totalOfGroup(const GroupTotals &totals) const;
    Decimal netOfTotal(const Decimal &total, const MOTaxGroup *group) const;
    Decimal grossOfTotal(const Decimal &total, const MOTaxGroup *group) const;
    // The same with the total's tax known (asked only where it counts: with or without tax included).
    Decimal netWithTax(const Decimal &total, const std::optional<Decimal> &tax) const;
    Decimal grossWithTax(const Decimal &total, const std::optional<Decimal> &tax) const;

    // The amount kept in the row under `keptKey` where it can stand for the computed one (known, and no
    // unsaved change of the context reaches the document: INKeptBalance::unsavedChangesReach), else
    // `compute()`: the cached amount for a reader, the fresh one for the cache.
    template<typename Compute> Decimal keptOr(const QString &keptKey, Compute compute) const;
    Decimal freshNet() const;
    Decimal freshGross() const;
    Decimal freshTax() const;

    // The computations behind the cached amounts.
    QVariant computeNet() const;
    QVariant computeGross() const;
    QVariant computeTax() const;
    QVariant computeTotalMargin() const;
    QVariant computeItemPositions() const;

    mutable std::vector<std::unique_ptr<INTaxableInfo>> m_taxableInfos;
};
