// The SMTP reply parser reads whatever a server (or anyone between it and us) sends: any bytes, cut
// into reads anywhere, must give replies, a wait for more, or a refusal, never a crash or a hang.
#include "Mail/SMTP/SMTPCapabilities.h"
#include "Mail/SMTP/SMTPReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SMTPReplyParser parser;
    // The first byte chooses where the reads are cut, so splits inside lines and characters are tried.
    const size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
    for (size_t offset = size > 0 ? 1 : 0; offset < size; offset += chunk) {
        const size_t length = offset + chunk <= size ? chunk : size - offset;
        parser.append(QByteArrayView(reinterpret_cast<const char *>(data + offset), qsizetype(length)));
        for (;;) {
            SMTPReply reply;
            const SMTPReplyParser::Status status = parser.next(&reply);
            if (status != SMTPReplyParser::Status::Reply)
                break;
            if (reply.code < 200 || reply.code > 599 || reply.lines.isEmpty())
                __builtin_trap();
            SMTPCapabilities::fromEHLOReply(reply);
            (void)reply.text();
        }
        parser.takeReceivedLines();
    }
    return 0;
}
