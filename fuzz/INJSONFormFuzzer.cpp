// Feeds arbitrary bytes to the API's JSON reader. Beyond "no crash, no leak, no undefined behaviour" it
// checks what the API relies on: a parsed document written out parses back to the same tree (so money
// keeps every digit), and the member readers never throw, whatever type a member has.
#include "HTTP/API/INJSON.h"
#include "HTTP/API/INJSONForm.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

void readMembers(const INJSON::json &node, int depth)
{
    if (depth > 4)
        return;
    static const char *const names[] = {"nr", "type", "price", "quantity1", "discount_rate", "entry_date",
                                        "is_client", "salutation", "lines", "contacts", ""};
    if (node.is_object()) {
        for (const char *name : names) {
            INJSONForm::stringMember(node, name);
            INJSONForm::decimalMember(node, name);
            INJSONForm::boolMember(node, name);
            INJSONForm::dateMember(node, name);
        }
        for (auto it = node.begin(); it != node.end(); ++it)
            readMembers(it.value(), depth + 1);
    } else if (node.is_array()) {
        for (const INJSON::json &element : node)
            readMembers(element, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<INJSON::json> parsed = INJSON::parse(bytes);
    if (!parsed)
        return 0;
    const QByteArray written = INJSON::serialize(*parsed);
    const std::optional<INJSON::json> again = INJSON::parse(written);
    check(again.has_value());
    check(INJSON::serialize(*again) == written);
    readMembers(*parsed, 0);
    return 0;
}
