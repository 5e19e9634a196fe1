// The XML interchange file of a whole database: its namespace, the order of the root's groups, and
// the texts of the fixed values, shared by the exporter and the importer. Layout of the file:
//
//   <objects xmlns="...">                       root; its children in group order
//     <currency id> code locale rounding exchange
//     <clientGroup id> name      <taxGroup id> name shortName
//     <taxRule id> tax1..3Name tax1..3Rate tax1..3Mode clientGroup@ref taxGroup@ref
//     <itemGroup id> name taxGroup@ref
//     <client id isCompany isSupplier isClient> ... contact* address* payment* attribute*
//     <project id isArchived> ...
//     <catalog> title item*                      items of one category
//     <item id> ...                              items without a category
//     <entryType id isAttachment> ...
//     <entry id typeRef|type|typeLabel> ... lines payment* referencedEntry@ref* attribute*
//
// Ids are an entity name and one counter of the whole file; a reference is an element holding only
// "ref". Values: strings as text, decimals in plain notation with ".", dates as UTC "yyyy-MM-ddTHH:mm:ssZ",
// booleans as "true" and written only when true (unless a reader's default needs "false"). Stateless.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace XMLInterchangeFormat {

extern const char *const kNamespace;
extern const char *const kRoot; // "objects"

// The root's groups in the order they are written and read.
const QStringList &groupOrder();
// The position of a root child's name in groupOrder(); -1 for names that are not read.
int groupIndex(const QString &elementName);

// Tax modes 0, 1, 2 and every other number: "net", "1st", "1st+2nd", "none"; read back as -1 for
// anything else.
QString taxModeText(int mode);
int taxModeFromText(const QString &text);

// Salutations 0, 1, 2: "male", "female", "company".
QString salutationText(int salutation);

// Stock modifiers -1 and 1: "decrease", "increase"; 0 is not written.
QString stockModifierText(int modifier);
int stockModifierFromText(const QString &text);

// Balance types 1, -1, 0: "debit", "credit", "none"; others are not written.
QString balanceTypeText(int balanceType);
std::optional<int> balanceTypeFromText(const QString &text);

// Recurring modes "daily", "weekly", "monthly", "yearly": "day", "week", "month", "year".
QString recurringModeText(const QString &mode);
QString recurringModeFromText(const QString &text); // anything else: "monthly"

// The line types and their element names, in the order the exporter tests them.
QString lineElementForType(const QString &lineType); // empty for a type that is not written
QString lineTypeForElement(const QString &elementName); // empty for an element that is no line

// The boolean rule of the reader: after white space, a sign and leading zeros, Y, y, T, t or a digit
// 1 to 9 is true.
bool boolFromText(const QString &text);

} // namespace XMLInterchangeFormat
