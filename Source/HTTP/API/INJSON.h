// JSON with exact money: decimal numbers are read from their text and written as their digits, never
// through binary floating point. Trees are nlohmann::json; a decimal is a node made by decimalNode (an
// object no parsed or user text can produce, since every object key we write is our own). Any thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace INJSON {

using json = nlohmann::json;

// Nesting deeper than this is refused when parsing (the API's objects are three levels deep).
constexpr int kMaxDepth = 64;

// Parses a document; numbers with a fraction or exponent become decimal nodes holding their text.
// Empty with *error on malformed input.
std::optional<json> parse(const QByteArray &text, QString *error = nullptr);

json decimalNode(const Decimal &value);
bool isDecimalNode(const json &node);
bool isNumber(const json &node);
// A number node's exact value (integers, decimals); empty for anything else.
std::optional<Decimal> decimalValue(const json &node);

// Pretty printed (two spaces, one member per line), decimals as their digits; UTF-8.
QByteArray serialize(const json &node);

json string(const QString &text);

} // namespace INJSON
