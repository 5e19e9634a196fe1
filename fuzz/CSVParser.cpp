// CSV files arrive from anywhere, in any encoding. Whatever they hold, reading must not crash, and the
// rows must not depend on how the bytes were cut into pieces.
#include "Interchange/CSV/CSVParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray encodings[] = {"UTF-8", "UTF-16LE", "windows-1252", "Shift_JIS"};
    const QByteArray &encoding = encodings[data[0] % 4];
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    CSVParser whole(encoding);
    whole.feed(bytes);
    whole.finish();
    CSVParser pieces(encoding);
    const qsizetype step = 1 + data[0] % 7;
    for (qsizetype i = 0; i < bytes.size(); i += step)
        pieces.feed(bytes.sliced(i, std::min(step, bytes.size() - i)));
    pieces.finish();
    if (whole.rows() != pieces.rows() || whole.issues() != pieces.issues() || whole.delimiter() != pieces.delimiter())
        std::abort();
    return 0;
}
