// Feeds arbitrary bytes to the request-head parser, whole and cut into lines as the connection feeds it.
// Beyond "no crash, no leak, no undefined behaviour" it checks what the connection relies on: both ways
// of feeding agree, a complete head has a method, target and version of the allowed shape, and no field
// name or value carries a line break.
#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Core/HTTPMessage.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    HTTPMessage whole = HTTPMessage::emptyRequest();
    const bool wholeOk = whole.appendData(bytes);

    HTTPMessage lines = HTTPMessage::emptyRequest();
    bool linesOk = true;
    qsizetype start = 0;
    while (linesOk && start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        linesOk = lines.appendData(bytes.mid(start, end - start));
        start = end;
    }
    check(wholeOk == linesOk);
    check(whole.isHeaderComplete() == lines.isHeaderComplete());

    if (wholeOk && whole.isHeaderComplete()) {
        check(!whole.method().isEmpty());
        check(!whole.requestTarget().isEmpty());
        check(whole.version().startsWith("HTTP/") && whole.version().size() == 8);
        for (const auto &field : whole.allHeaderFields()) {
            check(!field.first.isEmpty());
            check(!field.first.contains('\n') && !field.second.contains('\n') && !field.second.contains('\r'));
        }
        check(whole.allHeaderFields() == lines.allHeaderFields());
        // Whatever the fields say, the framing numbers parse strictly or not at all.
        quint64 length = 0;
        for (const QByteArray &value : whole.headerFieldValues("Content-Length"))
            HTTPNumber::parseDigitsOnly(value, &length);
        whole.url();
    }
    return 0;
}
