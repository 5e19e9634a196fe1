/*
 * Maps the model's records to JSON dictionaries and applies posted dictionaries back onto them,
 * using one context for lookups by unique id and for finding currencies, units, item groups and
 * categories. The writers go through put/putDate: a null string, a missing or NaN decimal or an
 * invalid date leaves the member out rather than writing null, and amounts become decimal nodes so
 * they print with exact digits. The readers treat every member as optional: a missing or wrongly
 * typed member leaves that attribute unchanged. Methods that return bool resolve their referenced
 * ids first and return false, with the error, before changing anything.
 */
#include "HTTP/API/INJSONForm.h"

#include "Interchange/ISODateFormatter.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Sync/ContextSync.h"
#include "Tokens/VQTokenParser.h"


using json = INJSON::json;

namespace {

// Only a null string is left out; an empty string is written as "".
void put(json &object, const char *name, const QString &value)
{
    if (!value.isNull())
        object[name] = INJSON::string(value);
}

// The value is written as a decimal node, so INJSON::serialize prints its digits and not a double.
void put(json &object, const char *name, const std::optional<Decimal> &value)
{
    if (value && !value->isNaN())
        object[name] = INJSON::decimalNode(*value);
}

void put(json &object, const char *name, const Decimal &value)
{
    put(object, name, std::optional<Decimal>(value));
}

// Valid dates are written as ISO text with the time of day, through the per-thread formatter.
void putDate(json &object, const char *name, const QDateTime &value)
{
    if (value.isValid())
        object[name] = INJSON::string(INJSONForm::stringFromDate(value));
}

// A non-object (an array, string or number sent in place of an object) has no members, so every
// reader finds nothing.
const json *member(const json &dictionary, const char *name)
{
    if (!dictionary.is_object())
        return nullptr;
    const auto it = dictionary.find(name);
    return it == dictionary.end() ? nullptr : &*it;
}

} // namespace

INJSONForm::INJSONForm(ManagedObjectContext &context)
    : m_context(context)
{ }

// An empty id gives null without asking ContextSync, and *error is left untouched.
ManagedObject *INJSONForm::lookup(const QString &uniqueID, Error *error) const
{
    if (uniqueID.isEmpty())
        return nullptr;
    return ContextSync::objectForUniqueID(m_context, uniqueID, error);
}

// ---- dates

// One writer and one reader per thread (the API's is the main thread), with the time of day included.
QString INJSONForm::stringFromDate(const QDateTime &date)
{
    // Built once per thread on its first call and reused after that.
    thread_local const ISODateFormatter writer = [] {
        ISODateFormatter formatter;
        formatter.setIncludeTime(true);
        return formatter;
    }();
    return writer.stringFromDate(date);
}

// Text the formatter cannot read gives an invalid QDateTime, which dateMember turns into empty.
QDateTime INJSONForm::dateFromString(const QString &text)
{
    thread_local const ISODateFormatter reader = [] {
        ISODateFormatter formatter;
        formatter.setIncludeTime(true);
        return formatter;
    }();
    return reader.dateFromString(text);
}

// ---- member readers

std::optional<QString> INJSONForm::stringMember(const json &dictionary, const char *name)
{
    // Only JSON strings count: {"nr": 12} gives empty, so the caller's setter is not called.
    const json *value = member(dictionary, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// Integers and decimal nodes only; a string such as "1.5" gives empty.
std::optional<Decimal> INJSONForm::decimalMember(const json &dictionary, const char *name)
{
    const json *value = member(dictionary, name);
    return value ? INJSON::decimalValue(*value) : std::nullopt;
}

// Booleans as they are, and any number as nonzero: 0 gives false, 2.5 and -1 give true; strings
// give empty.
std::optional<bool> INJSONForm::boolMember(const json &dictionary, const char *name)
{
    const json *value = member(dictionary, name);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (const std::optional<Decimal> number = INJSON::decimalValue(*value))
        return *number != Decimal::zero();
    return std::nullopt;
}

std::optional<QDateTime> INJSONForm::dateMember(const json &dictionary, const char *name)
{
    const std::optional<QString> text = stringMember(dictionary, name);
    if (!text)
        return std::nullopt;
    const QDateTime date = dateFromString(*text);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// ---- writing

json INJSONForm::dictionaryForClient(const MOClient &client, bool listMode) const
{
    // The flags are always written; the open balance is left out when it is NaN.
    json object = json::object();
    put(object, "id", client.uniqueID());
    put(object, "nr", client.nr());
    object["is_client"] = client.isClient();
    object["is_supplier"] = client.isSupplier();
    object["is_company"] = client.isCompany();
    put(object, "open_balance", client.nativeOpenBalance());
    // The list form stops after the two names; the detail form leaves the names out and adds
    // contact, bank and address data.
    if (listMode) {
        put(object, "name1", client.primaryName());
        put(object, "name2", client.secondaryName());
        return object;
    }
    put(object, "company", client.company());
    put(object, "website", client.website());
    put(object, "notes", client.comments());
    put(object, "tax_nr", client.taxId());
    put(object, "bank_account_nr", client.bankAccountNr());
    put(object, "bank_account_owner", client.bankAccountOwner());
    put(object, "bank_code", client.bankCode());
    put(object, "bank_name", client.bankName());
    put(object, "bank_swift_bic", client.bankSwiftBic());
    put(object, "bank_sepa", client.bankSepa());
    // contacts and addresses are always present in the detail form, as empty arrays when there are
    // none.
    json contacts = json::array();
    for (const MOClientContact *contact : client.contacts())
        contacts.push_back(dictionaryForClientContact(*contact));
    object["contacts"] = std::move(contacts);
    json addresses = json::array();
    for (const MOAddress *address : client.addresses())
        addresses.push_back(dictionaryForAddress(*address));
    object["addresses"] = std::move(addresses);
    return object;
}

json INJSONForm::dictionaryForClientContact(const MOClientContact &contact) const
{
    json object = json::object();
    put(object, "id", contact.uniqueID());
    put(object, "first_name", contact.firstName());
    put(object, "last_name", contact.lastName());
    put(object, "title", contact.title());
    // Written as a plain number even when zero, unlike the put members.
    object["salutation"] = contact.salutation();
    put(object, "department", contact.department());
    put(object, "email", contact.email());
    put(object, "fax", contact.fax());
    put(object, "mobile", contact.mobile());
    put(object, "phone", contact.phone());
    return object;
}

json INJSONForm::dictionaryForAddress(const MOAddress &address) const
{
    json object = json::object();
    put(object, "id", address.uniqueID());
    put(object, "label", address.label());
    put(object, "recipient", address.recipient());
    put(object, "address_line", address.streetNr());
    put(object, "zip", address.zip());
    put(object, "city", address.city());
    put(object, "state", address.state());
    put(object, "country", address.country());
    return object;
}

json INJSONForm::dictionaryForEntry(const MOEntry &entry, bool listMode) const
{
    json object = json::object();
    putDate(object, "entry_date", entry.entryDate());
    putDate(object, "sent_date", entry.sentDate());
    putDate(object, "due_date", entry.dueDate());
    put(object, "nr", entry.nr());
    put(object, "id", entry.uniqueID());
    if (const MOCurrency *currency = entry.currency())
        put(object, "currency_code", currency->code());
    // type and balance_type come only with an entry type; a document without one has neither.
    if (const MOEntryType *type = entry.entryType()) {
        put(object, "type", type->label());
        object["balance_type"] = type->balanceType();
    }
    if (const MOClient *client = entry.client()) {
        put(object, "client_name", client->primaryName());
        put(object, "client_id", client->uniqueID());
    }
    if (const MOClientContact *contact = entry.contact()) {
        put(object, "contact", contact->fullName());
        put(object, "contact_id", contact->uniqueID());
    }
    if (const MOProject *project = entry.project()) {
        put(object, "project_name", project->name());
        put(object, "project_id", project->uniqueID());
    }
    put(object, "gross", entry.gross());
    put(object, "open_balance", entry.openBalance());
    object["is_draft"] = entry.isDraft();
    object["is_locked"] = entry.isLocked();
    // The list form ends with the totals and flags; the detail form adds amounts, texts, dates and
    // lines.
    if (listMode)
        return object;

    put(object, "discount_rate", entry.discountRate());
    put(object, "discount", entry.discount());
    put(object, "net", entry.net());
    put(object, "tax", entry.tax());
    put(object, "taxable_net", entry.taxableNet());
    put(object, "non_taxable_net", entry.nonTaxableNet());
    put(object, "due_balance", entry.dueBalance());
    put(object, "total_balance", entry.totalBalance());
    put(object, "total_paid", entry.totalPaid());
    put(object, "cost", entry.cost());
    // Spelt so by the clients that read it; posted as "currency_rate".
    put(object, "curreny_rate", entry.currencyRate());
    put(object, "formatted_address", entry.resolvedFormattedAddress());
    put(object, "subject", entry.resolvedSubject());
    put(object, "header", entry.resolvedHeader());
    put(object, "footer", entry.resolvedFooter());
    if (const MOAddress *address = entry.address())
        put(object, "address_id", address->uniqueID());
    put(object, "notes", entry.comments());
    object["prices_include_tax"] = entry.calculatesWithTax();
    putDate(object, "action_date_from", entry.actionDateFrom());
    putDate(object, "action_date_to", entry.actionDateTo());
    putDate(object, "payment_date", entry.latestPaymentDate());
    json lines = json::array();
    // The lines keep the order orderedLineItems gives.
    for (const MOLineItem *line : entry.orderedLineItems())
        lines.push_back(dictionaryForLineItem(*line));
    object["lines"] = std::move(lines);
    return object;
}

json INJSONForm::dictionaryForLineItem(const MOLineItem &line) const
{
    json object = json::object();
    // The members depend on the type. A page break gives id and type, a title adds description and
    // title, a note description only. A subtotal adds the sum of the previous totals, additional
    // cost adds its total, and any other type adds price, quantities, units and item.
    const QString type = line.type();
    put(object, "id", line.uniqueID());
    put(object, "type", type);
    if (type != MOLineItem::kPagebreak)
        put(object, "description", line.desc());
    if (type != MOLineItem::kPagebreak && type != MOLineItem::kNote)
        put(object, "title", line.title());
    // A subtotal's total is the sum of the totals before it, not line.total().
    if (type == MOLineItem::kSubtotal) {
        put(object, "total", line.sumOfPreviousTotals());
        return object;
    }
    if (type == MOLineItem::kTitle || type == MOLineItem::kNote || type == MOLineItem::kPagebreak)
        return object;
    put(object, "total", line.total());
    if (type == MOLineItem::kAdditionalCost)
        return object;
    put(object, "price", line.price());
    put(object, "nr", line.itemNr());
    if (const MOItemGroup *group = line.itemGroup())
        put(object, "item_group", group->name());
    putDate(object, "date", line.actionDate());
    put(object, "quantity", line.quantity());
    if (const MOUnit *unit = line.unit())
        put(object, "unit", unit->displayString());
    // quantity1, quantity2, unit1 and unit2 appear only for lines using a second quantity.
    if (line.usesSecondQuantity()) {
        put(object, "quantity1", line.quantity1());
        put(object, "quantity2", line.quantity2());
        if (const MOUnit *unit = line.unit1())
            put(object, "unit1", unit->displayString());
        if (const MOUnit *unit = line.unit2())
            put(object, "unit2", unit->displayString());
    }
    put(object, "cost_price", line.costPrice());
    put(object, "discount_rate", line.discountRate());
    if (const MOItem *item = line.item())
        put(object, "item_id", item->uniqueID());
    return object;
}

json INJSONForm::dictionaryForCategory(const MOCategory &category) const
{
    json object = json::object();
    put(object, "id", category.uniqueID());
    put(object, "title", category.title());
    return object;
}

json INJSONForm::dictionaryForItem(const MOItem &item) const
{
    json object = json::object();
    put(object, "id", item.uniqueID());
    put(object, "nr", item.nr());
    put(object, "title", item.title());
    put(object, "description", item.desc());
    put(object, "notes", item.comments());
    put(object, "net_price", item.price());
    put(object, "cost_price", item.costPrice());
    if (const MOItemGroup *group = item.itemGroup())
        put(object, "item_group", group->name());
    if (const MOCurrency *currency = item.currency())
        put(object, "currency_code", currency->code());
    if (const MOUnit *unit = item.unit())
        put(object, "unit", unit->displayString());
    if (const MOCategory *category = item.category()) {
        put(object, "catalog", category->title());
        put(object, "catalog_id", category->uniqueID());
    }
    put(object, "color", item.labelColorName());
    put(object, "sold_count", item.sumOfSoldItems());
    put(object, "stock_count", item.sumOfAvailableItemsInStock());
    return object;
}

json INJSONForm::dictionaryForProject(const MOProject &project) const
{
    json object = json::object();
    put(object, "id", project.uniqueID());
    put(object, "nr", project.nr());
    put(object, "name", project.name());
    put(object, "folder", project.relatedFolder());
    put(object, "notes", project.comments());
    put(object, "website", project.website());
    if (const MOClient *client = project.client()) {
        put(object, "client", client->primaryName());
        put(object, "client_id", client->uniqueID());
    }
    object["is_active"] = project.isActive();
    return object;
}

// ---- reading

void INJSONForm::assignDictionaryToClient(const json &d, MOClient &client) const
{
    // Each setter runs only for a member present with the right type. Names, contacts and
    // addresses are not read here.
    if (auto value = boolMember(d, "is_client")) client.setIsClient(*value);
    if (auto value = boolMember(d, "is_company")) client.setIsCompany(*value);
    if (auto value = boolMember(d, "is_supplier")) client.setIsSupplier(*value);
    if (auto value = stringMember(d, "notes")) client.setComments(*value);
    if (auto value = stringMember(d, "tax_nr")) client.setTaxId(*value);
    if (auto value = stringMember(d, "bank_account_nr")) client.setBankAccountNr(*value);
    if (auto value = stringMember(d, "bank_account_owner")) client.setBankAccountOwner(*value);
    if (auto value = stringMember(d, "bank_code")) client.setBankCode(*value);
    if (auto value = stringMember(d, "bank_name")) client.setBankName(*value);
    if (auto value = stringMember(d, "bank_swift_bic")) client.setBankSwiftBic(*value);
    if (auto value = stringMember(d, "bank_sepa")) client.setBankSepa(*value);
    if (auto value = stringMember(d, "nr")) client.setNr(*value);
    if (auto value = stringMember(d, "company")) client.setCompany(*value);
    if (auto value = stringMember(d, "website")) client.setWebsite(*value);
}

void INJSONForm::assignDictionaryToAddress(const json &d, MOAddress &address) const
{
    if (auto value = stringMember(d, "label")) address.setLabel(*value);
    if (auto value = stringMember(d, "recipient")) address.setRecipient(*value);
    if (auto value = stringMember(d, "zip")) address.setZip(*value);
    if (auto value = stringMember(d, "city")) address.setCity(*value);
    if (auto value = stringMember(d, "state")) address.setState(*value);
    if (auto value = stringMember(d, "country")) address.setCountry(*value);
    if (auto value = stringMember(d, "address_line")) address.setStreetNr(*value);
}

void INJSONForm::assignDictionaryToClientContact(const json &d, MOClientContact &contact) const
{
    if (auto value = stringMember(d, "title")) contact.setTitle(*value);
    if (auto value = stringMember(d, "department")) contact.setDepartment(*value);
    if (auto value = stringMember(d, "email")) contact.setEmail(*value);
    if (auto value = stringMember(d, "fax")) contact.setFax(*value);
    if (auto value = stringMember(d, "mobile")) contact.setMobile(*value);
    if (auto value = stringMember(d, "phone")) contact.setPhone(*value);
    if (auto value = stringMember(d, "first_name")) contact.setFirstName(*value);
    if (auto value = stringMember(d, "last_name")) contact.setLastName(*value);
    // Truncated and clamped to 0 through 2: 1.9 gives 1, 5 gives 2, -3 gives 0.
    if (auto value = decimalMember(d, "salutation")) {
        const Decimal whole = value->rounded(0, Decimal::RoundingMode::Down);
        contact.setSalutation(whole < Decimal(0) ? 0 : whole > Decimal(2) ? 2 : int(whole.toInt64()));
    }
}

bool INJSONForm::assignDictionaryToEntry(const json &d, MOEntry &entry, Error *readError) const
{
    MOClient *client = nullptr;
    MOAddress *address = nullptr;
    MOClientContact *contact = nullptr;
    MOProject *project = nullptr;
    // The || chain stops at the first failing reference, so *readError holds that one's error and
    // no attribute of the entry has changed yet.
    if (!referenced(d, "client_id", &client, readError) || !referenced(d, "address_id", &address, readError)
        || !referenced(d, "contact_id", &contact, readError) || !referenced(d, "project_id", &project, readError))
        return false;
    if (auto value = stringMember(d, "nr")) entry.setNr(*value);
    if (auto value = stringMember(d, "notes")) entry.setComments(*value);
    if (auto value = decimalMember(d, "discount_rate")) entry.setDiscountRate(*value);
    // Read as "currency_rate" although written as "curreny_rate".
    if (auto value = decimalMember(d, "currency_rate")) entry.setCurrencyRate(*value);
    if (auto value = dateMember(d, "entry_date")) entry.setEntryDate(*value);
    if (auto value = dateMember(d, "sent_date")) entry.setSentDate(*value);
    if (auto value = dateMember(d, "due_date")) entry.setDueDate(*value);
    if (auto value = dateMember(d, "action_date_from")) entry.setActionDateFrom(*value);
    if (auto value = dateMember(d, "action_date_to")) entry.setActionDateTo(*value);
    if (auto value = boolMember(d, "prices_include_tax")) entry.setCalculatesWithTax(*value);

    // Sent text is literal: any token markup in it stays text.
    const VQTokenParser parser;
    if (auto value = stringMember(d, "subject")) entry.setSubject(parser.compose({*value}));
    if (auto value = stringMember(d, "header")) entry.setHeader(parser.compose({*value}));
    if (auto value = stringMember(d, "footer")) entry.setFooter(parser.compose({*value}));

    // A code that names no currency keeps the document's currency: a document is never left without one.
    if (auto code = stringMember(d, "currency_code")) {
        if (MOCurrency *currency = MOCurrency::currencyForCode(*code, m_context, true))
            entry.setCurrency(currency);
    }
    // The client is assigned before the address and contact, because their checks compare with
    // entry.client(), so a client_id sent in the same request counts.
    if (client)
        INEntryController(m_context).assignClient(client, &entry);
    // An address or contact of another client, or any when the entry has no client, is skipped
    // without failing the request.
    if (address && entry.client() && address->client() == entry.client())
        entry.setAddress(address);
    if (contact && entry.client() && contact->client() == entry.client())
        entry.setContact(contact);
    // The project is set without comparing its client with the entry's.
    if (project)
        entry.setProject(project);
    return true;
}

bool INJSONForm::assignDictionaryToLineItem(const json &d, MOLineItem &line, Error *readError) const
{
    // The early returns follow the type as dictionaryForLineItem does. A page break takes nothing,
    // a title or subtotal only its title, and a note adds description. Additional cost adds price;
    // other types add the rest.
    const QString type = line.type();
    const bool takesItem = type != MOLineItem::kPagebreak && type != MOLineItem::kTitle && type != MOLineItem::kSubtotal
        && type != MOLineItem::kNote && type != MOLineItem::kAdditionalCost;
    MOItem *item = nullptr;
    // Only line types that take an item resolve item_id, so an item_id sent on a note is not
    // looked up.
    if (takesItem && !referenced(d, "item_id", &item, readError))
        return false;
    if (type == MOLineItem::kPagebreak)
        return true;
    if (auto value = stringMember(d, "title")) line.setTitle(*value);
    if (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal)
        return true;
    if (auto value = stringMember(d, "description")) line.setDesc(*value);
    if (type == MOLineItem::kNote)
        return true;
    if (auto value = decimalMember(d, "price")) line.setPrice(*value);
    if (type == MOLineItem::kAdditionalCost)
        return true;
    if (auto value = stringMember(d, "nr")) line.setItemNr(*value);
    if (auto name = stringMember(d, "item_group")) {
        if (MOItemGroup *group = MOItemGroup::itemGroupForName(*name, m_context))
            line.setItemGroup(group);
    }
    const std::optional<QDateTime> date = dateMember(d, "date");
    // Unlike the other members, the date is always set: a missing or unreadable date clears the
    // line's action date.
    line.setActionDate(date ? *date : QDateTime());
    if (auto value = decimalMember(d, "quantity1")) line.setQuantity1(*value);
    if (auto value = decimalMember(d, "quantity2")) line.setQuantity2(*value);
    if (auto unit = stringMember(d, "unit1"))
        line.setUnit1(MOUnit::unitForDisplayString(*unit, m_context, true));
    // Presence of "quantity2" decides, whatever its type: {"quantity2": null} turns the second
    // quantity on, and leaving it out turns it off.
    const bool secondQuantity = d.is_object() && d.contains("quantity2");
    line.setUsesSecondQuantity(secondQuantity);
    // unit2 and unit3 are read only when the second quantity is in use.
    if (secondQuantity) {
        if (auto unit = stringMember(d, "unit2"))
            line.setUnit2(MOUnit::unitForDisplayString(*unit, m_context, true));
        if (auto unit = stringMember(d, "unit3"))
            line.setUnit3(MOUnit::unitForDisplayString(*unit, m_context, true));
    }
    if (auto value = decimalMember(d, "cost_price")) line.setCostPrice(*value);
    if (auto value = decimalMember(d, "discount_rate")) line.setDiscountRate(*value);
    // The item is set last, after the members above, and only when item_id resolved to one.
    if (item)
        line.setItem(item);
    return true;
}

bool INJSONForm::assignDictionaryToItem(const json &d, MOItem &item, Error *readError) const
{
    MOCategory *category = nullptr;
    // The category reference is resolved before any attribute changes, so a failure leaves the
    // item as it was.
    if (!referenced(d, "catalog_id", &category, readError))
        return false;
    if (auto value = stringMember(d, "nr")) item.setNr(*value);
    if (auto value = stringMember(d, "title")) item.setTitle(*value);
    if (auto value = stringMember(d, "notes")) item.setComments(*value);
    if (auto value = stringMember(d, "description")) item.setDesc(*value);
    if (auto value = decimalMember(d, "net_price")) item.setPrice(*value);
    if (auto value = decimalMember(d, "cost_price")) item.setCostPrice(*value);
    // A catalog_id string takes precedence: catalog is then ignored, and the category changes only
    // if the id resolved.
    if (stringMember(d, "catalog_id")) {
        if (category)
            item.setCategory(category);
    } else if (auto title = stringMember(d, "catalog")) {
        if (MOCategory *category = MOCategory::categoryForTitle(*title, m_context, true))
            item.setCategory(category);
    }
    // The member is read under the name existing clients post ("current_code"); only existing currencies.
    if (auto code = stringMember(d, "current_code")) {
        if (MOCurrency *currency = MOCurrency::currencyForCode(*code, m_context, false))
            item.setCurrency(currency);
    }
    // Like the currency, the unit is looked up with false as the third argument; a name that gives
    // no unit leaves the unit as it was.
    if (auto unitName = stringMember(d, "unit")) {
        if (MOUnit *unit = MOUnit::unitForDisplayString(*unitName, m_context, false))
            item.setUnit(unit);
    }
    if (auto name = stringMember(d, "item_group")) {
        if (MOItemGroup *group = MOItemGroup::itemGroupForName(*name, m_context))
            item.setItemGroup(group);
    }
    // The colour name is stored as sent, with no lookup.
    if (auto color = stringMember(d, "color"))
        item.setLabelColorName(*color);
    return true;
}

void INJSONForm::assignDictionaryToProject(const json &d, MOProject &project) const
{
    if (auto value = stringMember(d, "nr")) project.setNr(*value);
    if (auto value = stringMember(d, "name")) project.setName(*value);
    if (auto value = stringMember(d, "website")) project.setWebsite(*value);
    if (auto value = stringMember(d, "folder")) project.setRelatedFolder(*value);
    if (auto value = stringMember(d, "notes")) project.setComments(*value);
    if (auto value = boolMember(d, "is_active")) project.setIsActive(*value);
    // An id that gives no client leaves the project's client as it was; this method has no error
    // path, unlike the entry and item readers.
    if (auto id = stringMember(d, "client_id")) {
        if (MOClient *client = lookupWithUniqueID<MOClient>(*id))
            project.setClient(client);
    }
}
