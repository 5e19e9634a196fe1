/*
 * Parses and prints JSON trees without putting fractional numbers through binary floating point.
 * Parsing drives nlohmann's SAX interface with ExactBuilder. It turns each number with a fraction
 * or exponent into a decimal node made from the literal text, and it refuses the reserved member
 * name, binary values and nesting beyond kMaxDepth. Printing walks the tree itself with two-space
 * indentation and writes each decimal node as its stored digits instead of as an object.
 * decimalValue turns integers and decimal nodes back into Decimal.
 */
#include "HTTP/API/INJSON.h"

#include <vector>

namespace INJSON {

namespace {

// The one member name of a decimal node; key() refuses it in input, so no parsed object can be
// mistaken for a decimal node.
const char *const kDecimalKey = "\x01" "decimal";

// Builds the tree from parser events, keeping the text of every non-integer number.
class ExactBuilder : public nlohmann::json_sax<json>
{
public:
    json root;
    std::string error;

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool value) override { return add(json(value)); }
    bool number_integer(number_integer_t value) override { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
    // The parsed double is ignored and the literal text is used, so "0.10" becomes Decimal 0.10
    // exactly; text Decimal cannot read, or reads as NaN, stops the whole parse with an error.
    bool number_float(number_float_t, const string_t &text) override
    {
        bool ok = false;
        const Decimal value = Decimal::fromString(QString::fromStdString(text), &ok);
        if (!ok || value.isNaN()) {
            error = "number out of range: " + text;
            return false;
        }
        return add(decimalNode(value));
    }
    bool string(string_t &value) override { return add(json(std::move(value))); }
    // Returning false aborts the parse; binary values come only from binary formats, not from JSON
    // text.
    bool binary(binary_t &) override { return false; }
    // The new object is first placed in its parent, then its address is pushed, so the members
    // that follow go into it.
    bool start_object(std::size_t) override
    {
        if (!add(json::object()))
            return false;
        return push();
    }
    // The name waits in m_key until add() places the next value under it.
    bool key(string_t &value) override
    {
        // The decimal marker is ours alone.
        if (value == kDecimalKey) {
            error = "reserved member name";
            return false;
        }
        m_key = std::move(value);
        return true;
    }
    bool end_object() override
    {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (!add(json::array()))
            return false;
        return push();
    }
    bool end_array() override
    {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &exception) override
    {
        error = exception.what();
        return false;
    }

private:
    // m_stack holds one pointer per open container, so with kMaxDepth 64 the 65th nested object or
    // array fails.
    bool push()
    {
        if (int(m_stack.size()) >= kMaxDepth) {
            error = "nesting too deep";
            return false;
        }
        // m_last is the container that add() has just placed.
        m_stack.push_back(m_last);
        return true;
    }
    // Pointers into the tree stay valid: only the innermost open container grows, and every
    // pointer into it taken earlier was popped or never stacked.
    bool add(json value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            m_last = &root;
            return true;
        }
        json &parent = *m_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            m_last = &parent.back();
        } else {
            // operator[] replaces an existing member, so for {"a":1,"a":2} the later value wins.
            json &slot = parent[m_key];
            slot = std::move(value);
            m_last = &slot;
        }
        return true;
    }

    std::vector<json *> m_stack;
    json *m_last = nullptr;
    std::string m_key;
};

void appendEscaped(QByteArray &out, const std::string &text)
{
    // nlohmann quotes and escapes the text; the replace handler substitutes invalid UTF-8 instead
    // of throwing.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace).c_str();
}

// Example: {"a":[1]} prints as {, then two spaces "a" : [, then four spaces 1, then two spaces ],
// then }, each on its own line.
void write(QByteArray &out, const json &node, int indent)
{
    const QByteArray pad(indent * 2, ' ');
    const QByteArray innerPad((indent + 1) * 2, ' ');
    // This is checked before is_object(), since a decimal node is an object and would otherwise
    // print with its reserved member.
    if (isDecimalNode(node)) {
        // The stored text goes out unquoted, so the value reads as a JSON number.
        out += node.begin()->get<std::string>().c_str();
    } else if (node.is_object()) {
        if (node.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (!first)
                out += ",\n";
            first = false;
            out += innerPad;
            appendEscaped(out, it.key());
            out += " : ";
            write(out, it.value(), indent + 1);
        }
        out += "\n" + pad + "}";
    } else if (node.is_array()) {
        if (node.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const json &element : node) {
            if (!first)
                out += ",\n";
            first = false;
            out += innerPad;
            write(out, element, indent + 1);
        }
        out += "\n" + pad + "]";
    } else {
        out += node.dump(-1, ' ', false, json::error_handler_t::replace).c_str();
    }
}

} // namespace

std::optional<json> parse(const QByteArray &text, QString *error)
{
    ExactBuilder builder;
    // Any handler that returns false makes sax_parse fail; the builder's message is then preferred
    // over the generic one.
    const bool ok = json::sax_parse(text.constData(), text.constData() + text.size(), &builder);
    if (!ok) {
        if (error)
            *error = QString::fromStdString(builder.error.empty() ? std::string("malformed JSON") : builder.error);
        return std::nullopt;
    }
    return std::move(builder.root);
}

json decimalNode(const Decimal &value)
{
    json node = json::object();
    node[kDecimalKey] = value.toString().toStdString();
    return node;
}

bool isDecimalNode(const json &node)
{
    // Exactly one member, and that member has the reserved name.
    return node.is_object() && node.size() == 1 && node.begin().key() == kDecimalKey;
}

bool isNumber(const json &node)
{
    return node.is_number() || isDecimalNode(node);
}

std::optional<Decimal> decimalValue(const json &node)
{
    if (isDecimalNode(node)) {
        bool ok = false;
        const Decimal value = Decimal::fromString(QString::fromStdString(node.begin()->get<std::string>()), &ok);
        return ok ? std::optional<Decimal>(value) : std::nullopt;
    }
    // Unsigned values above the qint64 maximum, such as 18446744073709551615, go through text
    // because Decimal(qint64) cannot hold them.
    if (node.is_number_unsigned()) {
        const quint64 value = node.get<quint64>();
        if (value > quint64(std::numeric_limits<qint64>::max()))
            return Decimal::fromString(QString::number(value));
        return Decimal(qint64(value));
    }
    if (node.is_number_integer())
        return Decimal(node.get<qint64>());
    // Floating-point nodes, which parse() never produces, and non-numbers give empty.
    return std::nullopt;
}

QByteArray serialize(const json &node)
{
    QByteArray out;
    write(out, node, 0);
    return out;
}

json string(const QString &text)
{
    return json(text.toStdString());
}

} // namespace INJSON
