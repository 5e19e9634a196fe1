/*
 * Gives a client its stored attributes and relationships, and derives its totals, open balance and
 * payment status from its documents and payments. The default contact and address are read through
 * repairedDefault, which puts back a member of the client when the stored one is missing or not
 * its own; willSave reads both, so every saved client stores one. Status is judged in memory per
 * client, or for many clients by paymentStatuses, which lets the store settle the clients that no
 * unsaved change reaches. The query equivalent and the derived-property and computed-key tables
 * say how these values read in stored terms and which keys they follow.
 */
#include "Model/Entities/MOClient.h"

#include "Additions/ColorLabel.h"
#include "Additions/ContextAdditions.h"
#include "Model/Balances/BalanceEquivalents.h"
#include "Model/Balances/BalanceFigures.h"
#include "Model/Balances/PaymentStatus.h"
#include "Model/Balances/PaymentStatusQuery.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/Expression.h"

QString MOClient::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOClient::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOClient::counterValue() const
{
    // No stored value reads as std::nullopt, not 0.
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOClient::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

QString MOClient::company() const
{
    return stringValue(QStringLiteral("company"));
}

void MOClient::setCompany(const QString &value)
{
    setStringValue(value, QStringLiteral("company"));
}

bool MOClient::isCompany() const
{
    return boolValue(QStringLiteral("isCompany"));
}

void MOClient::setIsCompany(bool value)
{
    setBoolValue(value, QStringLiteral("isCompany"));
}

bool MOClient::isClient() const
{
    return boolValue(QStringLiteral("isClient"));
}

void MOClient::setIsClient(bool value)
{
    setBoolValue(value, QStringLiteral("isClient"));
}

bool MOClient::isSupplier() const
{
    return boolValue(QStringLiteral("isSupplier"));
}

void MOClient::setIsSupplier(bool value)
{
    setBoolValue(value, QStringLiteral("isSupplier"));
}

QString MOClient::bankAccountNr() const
{
    return stringValue(QStringLiteral("bankAccountNr"));
}

void MOClient::setBankAccountNr(const QString &value)
{
    setStringValue(value, QStringLiteral("bankAccountNr"));
}

QString MOClient::bankAccountOwner() const
{
    return stringValue(QStringLiteral("bankAccountOwner"));
}

void MOClient::setBankAccountOwner(const QString &value)
{
    setStringValue(value, QStringLiteral("bankAccountOwner"));
}

QString MOClient::bankCode() const
{
    return stringValue(QStringLiteral("bankCode"));
}

void MOClient::setBankCode(const QString &value)
{
    setStringValue(value, QStringLiteral("bankCode"));
}

QString MOClient::bankName() const
{
    return stringValue(QStringLiteral("bankName"));
}

void MOClient::setBankName(const QString &value)
{
    setStringValue(value, QStringLiteral("bankName"));
}

QString MOClient::bankSwiftBic() const
{
    return stringValue(QStringLiteral("bankSwiftBic"));
}

void MOClient::setBankSwiftBic(const QString &value)
{
    setStringValue(value, QStringLiteral("bankSwiftBic"));
}

QString MOClient::bankSepa() const
{
    return stringValue(QStringLiteral("bankSepa"));
}

void MOClient::setBankSepa(const QString &value)
{
    setStringValue(value, QStringLiteral("bankSepa"));
}

QString MOClient::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOClient::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

QString MOClient::website() const
{
    return stringValue(QStringLiteral("website"));
}

void MOClient::setWebsite(const QString &value)
{
    setStringValue(value, QStringLiteral("website"));
}

QString MOClient::taxId() const
{
    return stringValue(QStringLiteral("taxId"));
}

void MOClient::setTaxId(const QString &value)
{
    setStringValue(value, QStringLiteral("taxId"));
}

QString MOClient::ABUniqueID() const
{
    return stringValue(QStringLiteral("ABUniqueID"));
}

void MOClient::setABUniqueID(const QString &value)
{
    setStringValue(value, QStringLiteral("ABUniqueID"));
}

int MOClient::taxCalculationStrategy() const
{
    return intValue(QStringLiteral("taxCalculationStrategy"));
}

void MOClient::setTaxCalculationStrategy(int value)
{
    setIntValue(value, QStringLiteral("taxCalculationStrategy"));
}

bool MOClient::useFormOfAddress() const
{
    return boolValue(QStringLiteral("useFormOfAddress"));
}

void MOClient::setUseFormOfAddress(bool value)
{
    setBoolValue(value, QStringLiteral("useFormOfAddress"));
}

QString MOClient::formOfAddress() const
{
    return stringValue(QStringLiteral("formOfAddress"));
}

void MOClient::setFormOfAddress(const QString &value)
{
    setStringValue(value, QStringLiteral("formOfAddress"));
}

std::optional<int> MOClient::dueDays() const
{
    // std::nullopt means the client has no due days of its own; usesCustomDueDays tests exactly
    // this.
    return optionalIntValue(QStringLiteral("dueDays"));
}

void MOClient::setDueDays(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("dueDays"));
}

QByteArray MOClient::image() const
{
    return dataValue(QStringLiteral("image"));
}

void MOClient::setImage(const QByteArray &value)
{
    setDataValue(value, QStringLiteral("image"));
}

MOClientGroup *MOClient::clientGroup() const
{
    return relatedObject<MOClientGroup>(QStringLiteral("clientGroup"));
}

void MOClient::setClientGroup(MOClientGroup *object)
{
    setRelatedObject(object, QStringLiteral("clientGroup"));
}

MOClientContact *MOClient::defaultContact() const
{
    // The stored default is checked, and replaced when needed, before it is returned; an object of
    // another class comes back null through dynamic_cast.
    return dynamic_cast<MOClientContact *>(
        repairedDefault(QStringLiteral("defaultContact"), QStringLiteral("contacts")));
}

void MOClient::setDefaultContact(MOClientContact *object)
{
    // Stores the link as given, with no membership check; if the contact is not one of this
    // client's, the next read of defaultContact replaces it.
    setRelatedObject(object, QStringLiteral("defaultContact"));
}

QList<MOClientContact *> MOClient::contacts() const
{
    return relatedObjects<MOClientContact>(QStringLiteral("contacts"));
}

void MOClient::addToContacts(MOClientContact *object)
{
    addObject(QStringLiteral("contacts"), object);
}

void MOClient::removeFromContacts(MOClientContact *object)
{
    removeObject(QStringLiteral("contacts"), object);
}

MOAddress *MOClient::defaultAddress() const
{
    // Same repair as defaultContact, over the addresses relationship.
    return dynamic_cast<MOAddress *>(repairedDefault(QStringLiteral("defaultAddress"), QStringLiteral("addresses")));
}

void MOClient::setDefaultAddress(MOAddress *object)
{
    setRelatedObject(object, QStringLiteral("defaultAddress"));
}

QList<MOAddress *> MOClient::addresses() const
{
    return relatedObjects<MOAddress>(QStringLiteral("addresses"));
}

void MOClient::addToAddresses(MOAddress *object)
{
    addObject(QStringLiteral("addresses"), object);
}

void MOClient::removeFromAddresses(MOAddress *object)
{
    removeObject(QStringLiteral("addresses"), object);
}

MOLayout *MOClient::defaultLayout() const
{
    return relatedObject<MOLayout>(QStringLiteral("defaultLayout"));
}

void MOClient::setDefaultLayout(MOLayout *object)
{
    setRelatedObject(object, QStringLiteral("defaultLayout"));
}

QList<MOEntry *> MOClient::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOClient::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOClient::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOPayment *> MOClient::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOClient::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOClient::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

QList<MOStock *> MOClient::stocks() const
{
    return relatedObjects<MOStock>(QStringLiteral("stocks"));
}

void MOClient::addToStocks(MOStock *object)
{
    addObject(QStringLiteral("stocks"), object);
}

void MOClient::removeFromStocks(MOStock *object)
{
    removeObject(QStringLiteral("stocks"), object);
}

QList<MOProject *> MOClient::projects() const
{
    return relatedObjects<MOProject>(QStringLiteral("projects"));
}

void MOClient::addToProjects(MOProject *object)
{
    addObject(QStringLiteral("projects"), object);
}

void MOClient::removeFromProjects(MOProject *object)
{
    removeObject(QStringLiteral("projects"), object);
}

// --- Deletion and members -----------------------------------------------------------------------------

bool MOClient::canDelete(Error *error) const
{
    // Checked in this order, so a client with both documents and payments is refused with the
    // documents message; a client with none of the three is deletable, and the base class's checks
    // are not asked.
    if (!entries().isEmpty())
        return DeletionRefusal::refuse(error, "Can not delete client with assigned documents");
    if (!payments().isEmpty())
        return DeletionRefusal::refuse(error, "Can not delete client with assigned payment");
    if (!stocks().isEmpty())
        return DeletionRefusal::refuse(error, "This supplier is being used by other items");
    return true;
}

MOClientContact *MOClient::addNewClientContact()
{
    // The client must belong to a context, because managedObjectContext() is used without a check;
    // the link is made through the contact's own setClient.
    auto *contact
        = managedObjectContext()->insertNewObject<MOClientContact>(QString::fromLatin1(MOClientContact::kEntityName));
    contact->setClient(this);
    return contact;
}

MOAddress *MOClient::addNewAddress()
{
    auto *address = managedObjectContext()->insertNewObject<MOAddress>(QString::fromLatin1(MOAddress::kEntityName));
    // MOAddress::setClient, through ClientMembers, also makes the address the client's default
    // when the client has none.
    address->setClient(this);
    return address;
}

ManagedObject *MOClient::repairedDefault(const QString &defaultKey, const QString &membersKey) const
{
    // The stored link is read raw, not through the getter that calls this repair.
    ManagedObject *stored = fromVariant(primitiveValue(defaultKey));
    const auto isMember = [this](const ManagedObject *member) {
        // A member counts only while it is valid, not deleted, and its own client link points back
        // here; an object that is still listed but belongs to another client fails.
        return member && member->isValid() && !member->isDeleted()
            && fromVariant(member->valueForKey(QStringLiteral("client"))) == this;
    };
    // A deleted or invalid client is never repaired and returns whatever is stored. A stored
    // default that is a real member also returns unchanged, so the common case writes nothing.
    if (isDeleted() || !isValid() || isMember(stored))
        return stored;
    // The member with the lowest unique id: every copy of a synced database repairs to the same one.
    ManagedObject *replacement = nullptr;
    QString lowest;
    // Members that fail isMember are skipped. Among the rest, the uniqueIDs are compared as
    // strings: "a3" beats "b7", and "10" beats "9". With no member left, the replacement stays
    // null and the link is cleared below.
    for (ManagedObject *member : relatedObjects(membersKey)) {
        const QString uniqueID = member ? member->valueForKey(QStringLiteral("uniqueID")).toString() : QString();
        if (isMember(member) && (!replacement || uniqueID < lowest)) {
            replacement = member;
            lowest = uniqueID;
        }
    }
    // Nothing is written when the pick equals what is stored, both null included, so a plain read
    // does not change the client.
    if (replacement == stored)
        return stored;
    // Keeping the default right is a repair, not a change the user made: it is not an undo step.
    UndoManager *undoManager = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
    // Only the one write sits between disabling and re-enabling; with no context or no undo
    // manager, the write happens without this bracket.
    if (undoManager)
        undoManager->disableUndoRegistration();
    // const_cast is needed because the repair runs inside const getters; a null replacement stores
    // an empty QVariant, clearing the link.
    const_cast<MOClient *>(this)->setValueForKey(replacement ? replacement->toVariant() : QVariant(), defaultKey);
    if (undoManager)
        undoManager->enableUndoRegistration();
    return replacement;
}

bool MOClient::answersStoredKeyItself(const QString &key) const
{
    // The two defaults are taken out of what the class answers from storage by itself, since
    // reading them can repair them; every other key is left to MOAttributedEntity.
    if (key == QLatin1String("defaultContact") || key == QLatin1String("defaultAddress"))
        return false;
    return MOAttributedEntity::answersStoredKeyItself(key);
}

ManagedObject::QueryEquivalent MOClient::queryEquivalent(const ComparisonPredicate &comparison) const
{
    // Only a comparison on paymentStatus gets the client equivalent built here; any other key is
    // left to the base class.
    if (comparison.leftExpression()->keyPath() != QLatin1String("paymentStatus"))
        return MOAttributedEntity::queryEquivalent(comparison);
    QueryEquivalent equivalent;
    // A client's status is one of its documents' statuses: only clients with a document of a status asked
    // for can have it, which SQL tells through the documents' own equivalent (sent, of a type that keeps a
    // balance, due before today for "overdue", not surely paid where the kept gross tells). Memory decides
    // among them (the client's whole balance), instead of judging every client.
    const QVariantList statuses = PaymentStatusQuery::askedStatuses(comparison);
    // With no statuses asked, no predicate is set and only the prefetch list goes back, so memory
    // judges every client.
    if (!statuses.isEmpty()) {
        // Reads as ANY entries.paymentStatus IN the asked statuses: asking for "overdue" keeps
        // only clients with at least one document whose own equivalent can read overdue.
        equivalent.predicate = ComparisonPredicate::create(
            Expression::keyPath(QStringLiteral("entries.paymentStatus")), Expression::constant(QVariant(statuses)),
            ComparisonPredicate::Operator::In, ComparisonPredicate::Modifier::Any, 0);
        // Where no unsaved change reaches them, SQL settles the clients whose documents' balances and own
        // open balance it figures from the kept gross and the payments: one query, memory judging only the
        // others. The candidates hold only the settled clients SQL finds with the status, so each settled
        // one among them is sure, and SQL figures their status once.
        equivalent.whenUnchanged = BalanceEquivalents::clientStatusCandidates(statuses);
        equivalent.sureWhenUnchanged = BalanceEquivalents::settledClient();
        equivalent.sureOnlyAmongThem = true;
    }
    // The relationships paymentStatus reads in memory: documents with their types and payments,
    // payment currencies, documents linked in both directions, and the client's own payments, for
    // the orphans.
    equivalent.prefetch = { QStringLiteral("entries"),
                            QStringLiteral("entries.entryType"),
                            QStringLiteral("entries.payments"),
                            QStringLiteral("entries.payments.currency"),
                            QStringLiteral("entries.destinationLinks.destinationEntry.payments"),
                            QStringLiteral("entries.destinationLinks.destinationEntry.entryType"),
                            QStringLiteral("entries.sourceLinks.sourceEntry.payments"),
                            QStringLiteral("entries.sourceLinks.sourceEntry.entryType"),
                            QStringLiteral("payments"),
                            QStringLiteral("payments.currency") };
    return equivalent;
}

std::optional<QSet<qint64>> MOClient::rowsUnsavedChangesReach(ManagedObjectContext &context) const
{
    // A std::nullopt result sends every client to memory, as paymentStatuses shows.
    return INKeptBalance::storedClientsReached(context);
}

void MOClient::willSave()
{
    // Reading the defaults repairs them: every saved client stores a default of its own while it has
    // contacts or addresses, which is what queries join.
    if (!isDeleted()) {
        (void)defaultContact();
        (void)defaultAddress();
    }
    MOAttributedEntity::willSave();
}

// --- Documents and payments ---------------------------------------------------------------------------

namespace {

template<class Keep> QList<MOEntry *> sentEntries(const QList<MOEntry *> &entries, Keep keep)
{
    QList<MOEntry *> kept;
    for (MOEntry *entry : entries) {
        // Every list built with this helper holds only sent documents; keep then filters further.
        if (entry->isSent() && keep(*entry))
            kept.append(entry);
    }
    return kept;
}

} // namespace

QList<MOEntry *> MOClient::outstandingEntries() const
{
    return sentEntries(entries(), [](const MOEntry &entry) {
        // Documents of balanceType 0 are left out, as in finalizedEntries, and so is a document
        // whose totalBalance is zero.
        return entry.balanceType() != 0 && !BalanceFigures::amount(entry, QStringLiteral("totalBalance")).isZero();
    });
}

QList<MOEntry *> MOClient::finalizedEntries() const
{
    return sentEntries(entries(), [](const MOEntry &entry) { return entry.balanceType() != 0; });
}

QList<MOEntry *> MOClient::finalizedEntriesWithBalanceType(int balanceType) const
{
    // Passing 0 returns the sent documents that the other two lists leave out.
    return sentEntries(entries(), [balanceType](const MOEntry &entry) { return entry.balanceType() == balanceType; });
}

QList<MOPayment *> MOClient::orphanPayments() const
{
    QList<MOPayment *> orphans;
    for (MOPayment *payment : payments()) {
        // A payment with no document is an orphan; nativeTotalPaid adds these, since no document's
        // totalPaid includes them.
        if (!payment->entry())
            orphans.append(payment);
    }
    return orphans;
}

// The documents' and payments' views sign and convert: "balancer" by the balance type (a payment by its
// direction), "native" into the default currency.
Decimal MOClient::nativeTotal() const
{
    return BalanceFigures::sum(finalizedEntries(), QStringLiteral("native.balancer.gross"));
}

Decimal MOClient::nativeTotalPaid() const
{
    // Example, after signing and conversion: documents paid 100 and 50 plus one orphan payment of
    // 30 give 180.
    return BalanceFigures::sum(finalizedEntries(), QStringLiteral("native.balancer.totalPaid"))
        + BalanceFigures::sum(orphanPayments(), QStringLiteral("native.balancer.amount"));
}

Decimal MOClient::nativeOpenBalance() const
{
    // Example: a total of 500 and 180 paid leave 320 open; a result above zero means the client
    // owes.
    return nativeTotal() - nativeTotalPaid();
}

QString MOClient::paymentStatus() const
{
    // The filter given to PaymentStatus::summary accepts every status while the client owes; with
    // an open balance of zero or less it accepts only kPaid.
    const bool owes = nativeOpenBalance().sign() > 0;
    return PaymentStatus::summary(BalanceFigures::paymentStatuses(entries()),
                                  [owes](const QString &status) { return owes || status == PaymentStatus::kPaid; });
}

QString MOClient::paymentStatusIgnoringBalance() const
{
    // The same documents' statuses with no balance filter; computedKeys exposes it as
    // "paymentStatus_".
    return PaymentStatus::summary(BalanceFigures::paymentStatuses(entries()));
}

unsigned MOClient::labelColorIndex() const
{
    return ColorLabel::colorLabelForPaymentStatus(paymentStatus());
}

QHash<const MOClient *, QString> MOClient::paymentStatuses(ManagedObjectContext &context, const QList<MOClient *> &clients)
{
    QHash<const MOClient *, QString> statuses;
    QList<MOClient *> rest;
    // An unsaved change leaves to memory only the clients it reaches: the others' kept figures stand (the
    // first save after an open waits for the store's check, with an edit of the user's unsaved meanwhile).
    const std::optional<QSet<qint64>> reached = INKeptBalance::storedClientsReached(context);
    for (MOClient *client : clients) {
        // Three cases go to memory: an unsaved client, one where no set of reached rows is known,
        // or one that an unsaved change reaches. All other clients go to the store, each once;
        // duplicates are dropped.
        if (client->objectID().isTemporaryID() || !reached || reached->contains(client->objectID().key()))
            statuses.insert(client, client->paymentStatus());
        else if (!rest.contains(client))
            rest.append(client);
    }
    bool failed = false;
    // Those of the rest that match `predicate`, taken out of the rest.
    const auto take = [&](const PredicatePtr &predicate) {
        QVariantList among;
        for (MOClient *client : std::as_const(rest))
            among.append(client->toVariant());
        Error error;
        const QList<ManagedObject *> found = context.executeFetchRequest(
            FetchRequest(QString::fromLatin1(kEntityName),
                         CompoundPredicate::andPredicate(
                             { Predicate::parse(QStringLiteral("SELF IN %@"), { QVariant(among) }), predicate })),
            &error);
        if (!error.isNull()) {
            ContextAdditions::logError(error);
            failed = true;
        }
        QList<MOClient *> taken;
        for (ManagedObject *object : found) {
            auto *client = static_cast<MOClient *>(object);
            rest.removeOne(client);
            taken.append(client);
        }
        return taken;
    };
    // Memory judges the clients the store does not settle; each status then lists the settled clients
    // that have it, all of them sure (none of their documents read), and the rest have none.
    if (!rest.isEmpty()) {
        // First the clients the store cannot settle are taken out and judged in memory; only
        // settled ones remain in the rest.
        for (const MOClient *client : take(CompoundPredicate::notPredicate(BalanceEquivalents::settledClient())))
            statuses.insert(client, client->paymentStatus());
    }
    // The settled rest is then asked status by status, in this order. Each fetch removes what it
    // finds, so a client gets the first status it matches. The loop stops once the rest is empty
    // or a fetch has failed.
    for (const QString &status : { PaymentStatus::kOverdue, PaymentStatus::kPartial, PaymentStatus::kOpen, PaymentStatus::kPaid }) {
        if (rest.isEmpty() || failed)
            break;
        for (const MOClient *client : take(Predicate::parse(QStringLiteral("paymentStatus == %@"), { status })))
            statuses.insert(client, status);
    }
    // Where the store could not be read, memory judges what it did not settle, as the list did before.
    for (const MOClient *client : std::as_const(rest))
        statuses.insert(client, failed ? client->paymentStatus() : PaymentStatus::kNone);
    return statuses;
}

// --- Names and presentation ---------------------------------------------------------------------------

namespace {

QString fullNameOf(const MOClientContact *contact)
{
    return contact ? contact->fullName() : QString();
}

} // namespace

QString MOClient::primaryName() const
{
    // The company for a company, else the default contact's full name; null when there is no
    // default contact. Reading defaultContact may repair and write the link.
    return isCompany() ? company() : fullNameOf(defaultContact());
}

QString MOClient::secondaryName() const
{
    // The mirror of primaryName: the contact's name for a company, else the company field.
    return isCompany() ? fullNameOf(defaultContact()) : company();
}

bool MOClient::hasMultipleContacts() const
{
    return contacts().size() > 1;
}

bool MOClient::hasMultipleAddresses() const
{
    return addresses().size() > 1;
}

bool MOClient::usesCustomLayout() const
{
    return defaultLayout() != nullptr;
}

void MOClient::setUsesCustomLayout(bool uses)
{
    // An unchanged setting writes nothing. Turning it on takes the layout from the "INLayoutEntry"
    // parameter; if that gives no MOLayout, null is set and usesCustomLayout stays false. Turning
    // it off clears the layout.
    if (uses == usesCustomLayout())
        return;
    MOLayout *layout = nullptr;
    if (uses && managedObjectContext()) {
        layout = dynamic_cast<MOLayout *>(fromVariant(
            ContextParameters::parameterObjectValueForName(*managedObjectContext(), QStringLiteral("INLayoutEntry"))));
    }
    setDefaultLayout(layout);
}

bool MOClient::usesCustomDueDays() const
{
    return dueDays().has_value();
}

void MOClient::setUsesCustomDueDays(bool uses)
{
    if (uses == usesCustomDueDays())
        return;
    // Turning it on stores 0 days, so the value then exists and can be edited; turning it off
    // stores none.
    setDueDays(uses ? std::optional<int>(0) : std::nullopt);
}

QString MOClient::imageName() const
{
    return isSupplier() ? QStringLiteral("supplier") : QStringLiteral("client");
}

bool MOClient::isFromAddressBook() const
{
    // Any non-empty ABUniqueID counts; an empty or null one does not.
    return !ABUniqueID().isEmpty();
}

// --- Key-value coding ---------------------------------------------------------------------------------

void MOClient::declareDerivedProperties(INDerivedPropertyTable &table)
{
    // The base class declares its properties first, and the client's are added on top of them.
    MOAttributedEntity::declareDerivedProperties(table);
    using Caching = INDerivedPropertyTable::Caching;
    // Besides the sent dates and amounts, a document's rate and type change its share of the totals, and
    // a payment's document and currency change whether and how much it counts.
    table.add(QStringLiteral("finalizedEntries"),
              { QStringLiteral("entries.sentDate"), QStringLiteral("entries.entryType.balanceType") },
              Caching::Uncached, [](const MOBase &o) {
                  return INComputedValue::toVariant(static_cast<const MOClient &>(o).finalizedEntries());
              });
    // Every entry here is Uncached, so the value is computed again at each read, and the input
    // lists name the keys whose changes announce a new value.
    table.add(QStringLiteral("nativeTotal"),
              { QStringLiteral("payments.amount"), QStringLiteral("entries.sentDate"), QStringLiteral("entries.gross"),
                QStringLiteral("entries.currencyRate"), QStringLiteral("entries.entryType.balanceType") },
              Caching::Uncached,
              [](const MOBase &o) { return QVariant::fromValue(static_cast<const MOClient &>(o).nativeTotal()); });
    // payments.entry is an input because a payment leaving its document turns into an orphan
    // counted directly, and currency.exchange because conversion reads it.
    table.add(QStringLiteral("nativeTotalPaid"),
              { QStringLiteral("payments.amount"), QStringLiteral("payments.isOutgoing"),
                QStringLiteral("payments.entry"), QStringLiteral("payments.currency.exchange"),
                QStringLiteral("entries.sentDate"), QStringLiteral("entries.totalPaid"),
                QStringLiteral("entries.currencyRate"), QStringLiteral("entries.entryType.balanceType") },
              Caching::Uncached,
              [](const MOBase &o) { return QVariant::fromValue(static_cast<const MOClient &>(o).nativeTotalPaid()); });
    // Follows the two derived totals rather than their raw inputs, so a change to any input of
    // either reaches it through them.
    table.add(QStringLiteral("nativeOpenBalance"), { QStringLiteral("nativeTotal"), QStringLiteral("nativeTotalPaid") },
              Caching::Uncached, [](const MOBase &o) {
                  return QVariant::fromValue(static_cast<const MOClient &>(o).nativeOpenBalance());
              });
    // The documents' own statuses decide as much as the balance does.
    table.add(QStringLiteral("paymentStatus"),
              { QStringLiteral("nativeOpenBalance"), QStringLiteral("entries.paymentStatus") }, Caching::Uncached,
              [](const MOBase &o) { return QVariant(static_cast<const MOClient &>(o).paymentStatus()); });
}

const INDerivedEntityDescription &MOClient::derivedEntityDescription() const
{
    return INDerivedEntityDescription::entityDescriptionForClass<MOClient>(QStringLiteral("MOClient"));
}

const INComputedKeyTable *MOClient::computedKeys() const
{
    static const INComputedKeyTable table = [] {
        // Both names follow every one of these inputs, since isCompany picks which of them each
        // name shows.
        const QStringList nameInputs { QStringLiteral("defaultContact.firstName"),
                                       QStringLiteral("defaultContact.lastName"), QStringLiteral("company"),
                                       QStringLiteral("isCompany") };
        INComputedKeyTable keys;
        // The defaults are read from storage through their repairing getters. name follows
        // primaryName. labelColorIndex follows paymentStatus, a key declared in the
        // derived-property table. The two setters write through usesCustomLayout and
        // usesCustomDueDays.
        keys.readStored(QStringLiteral("defaultContact"), &MOClient::defaultContact)
            .readStored(QStringLiteral("defaultAddress"), &MOClient::defaultAddress)
            .add(QStringLiteral("primaryName"), &MOClient::primaryName, nameInputs)
            .add(QStringLiteral("secondaryName"), &MOClient::secondaryName, nameInputs)
            .add(QStringLiteral("name"), &MOClient::name, { QStringLiteral("primaryName") })
            .add(QStringLiteral("outstandingEntries"), &MOClient::outstandingEntries,
                 { QStringLiteral("entries.sentDate"), QStringLiteral("entries.totalBalance"),
                   QStringLiteral("entries.entryType.balanceType") })
            .add(QStringLiteral("orphanPayments"), &MOClient::orphanPayments, { QStringLiteral("payments.entry") })
            .add(QStringLiteral("paymentStatus_"), &MOClient::paymentStatusIgnoringBalance,
                 { QStringLiteral("entries.paymentStatus") })
            .add(QStringLiteral("labelColorIndex"), &MOClient::labelColorIndex, { QStringLiteral("paymentStatus") })
            .add(QStringLiteral("hasMultipleContacts"), &MOClient::hasMultipleContacts, { QStringLiteral("contacts") })
            .add(QStringLiteral("hasMultipleAddresses"), &MOClient::hasMultipleAddresses,
                 { QStringLiteral("addresses") })
            .add(QStringLiteral("usesCustomLayout"), &MOClient::usesCustomLayout, { QStringLiteral("defaultLayout") },
                 &MOClient::setUsesCustomLayout)
            .add(QStringLiteral("usesCustomDueDays"), &MOClient::usesCustomDueDays, { QStringLiteral("dueDays") },
                 &MOClient::setUsesCustomDueDays)
            .add(QStringLiteral("imageName"), &MOClient::imageName, { QStringLiteral("isSupplier") })
            .add(QStringLiteral("isFromAddressBook"), &MOClient::isFromAddressBook, { QStringLiteral("ABUniqueID") });
        return keys;
    }();
    return &table;
}
