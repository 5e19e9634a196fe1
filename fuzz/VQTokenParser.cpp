// Composed token strings arrive from sync and import files. Whatever they hold, tokenizing must not
// crash, and whatever it reads must compose to a string that reads back, settling after one round.
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenParser.h"

#include <cstdlib>

namespace {

QString flatten(const QVariantList &parts)
{
    QString text;
    for (const QVariant &part : parts) {
        if (VQToken::isToken(part)) {
            const VQToken token = part.value<VQToken>();
            text += u'\x1' + token.tokenCode() + u'\x2' + token.tokenGroupName() + u'\x3';
        } else {
            text += part.toString();
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const VQTokenParser parser;
    Error error;
    const std::optional<QVariantList> parts = parser.tokenize(input, &error);
    if (!parts) {
        if (error.isNull())
            std::abort();
        return 0;
    }
    const std::optional<QVariantList> once = parser.tokenize(parser.compose(*parts));
    if (!once)
        std::abort();
    const std::optional<QVariantList> twice = parser.tokenize(parser.compose(*once));
    if (!twice || flatten(*once) != flatten(*twice))
        std::abort();
    return 0;
}
