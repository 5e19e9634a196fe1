/*
 * Runs the multipart parse as a state machine over the body bytes. appendData puts the held-back
 * tail of the last block in front of the new one. It then walks from the preamble through each
 * part's header and content to the epilogue, and reports each piece to the delegate once it is
 * certain. Whatever might still begin a boundary, or an unfinished header, is kept in m_pending
 * for the next call. The static decoders undo a part's transfer encoding on their own and keep no
 * state.
 */
#include "HTTP/Core/Mime/MultipartFormDataParser.h"

#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/HTTPLog.h"

// The stored delimiter is the boundary led by the CR LF and two dashes that precede it in the
// body: for boundary "xyz" it is "\r\n--xyz", 7 bytes.
std::unique_ptr<MultipartFormDataParser> MultipartFormDataParser::create(const QByteArray &boundary, const QByteArray &formEncoding)
{
    if (boundary.isEmpty()) {
        HTTPLog::warning(QStringLiteral("MultipartFormDataParser: init with zero boundary"));
        return nullptr;
    }
    std::unique_ptr<MultipartFormDataParser> parser(new MultipartFormDataParser);
    parser->m_boundaryData = "\r\n--" + boundary;
    parser->m_formEncoding = formEncoding;
    return parser;
}

bool MultipartFormDataParser::appendData(const QByteArray &data)
{
    if (m_state == State::Failed)
        return false;
    // The held-back bytes come first, so a boundary split over two blocks is still found whole.
    // m_pending is emptied here and set again only by the branches that stop to wait for more
    // data.
    const QByteArray work = m_pending + data;
    m_pending.clear();
    const qsizetype boundaryLength = m_boundaryData.size();
    // The first boundary line has no CR LF before it when the body starts with it.
    const QByteArray firstBoundary = m_boundaryData.mid(2);
    // p is the offset in work of the first byte that has not yet been reported or consumed.
    qsizetype p = 0;
    for (;;) {
        switch (m_state) {
        case State::Preamble: {
            const qsizetype found = work.indexOf(firstBoundary, p);
            if (found < 0) {
                // Hold back what could begin the boundary line, with the CR LF that may precede it.
                const qsizetype keep = std::min<qsizetype>(work.size() - p, firstBoundary.size() + 2);
                const qsizetype deliver = work.size() - p - keep;
                if (deliver > 0 && m_delegate)
                    m_delegate->processPreambleData(work.mid(p, deliver));
                m_pending = work.right(keep);
                return true;
            }
            // A CR LF right before the first boundary belongs to it, not to the preamble.
            qsizetype preambleEnd = found;
            // Because the held-back bytes were prepended, a CR LF that arrived at the end of the
            // previous block is still seen and dropped here.
            if (found >= 2 && work.mid(found - 2, 2) == "\r\n")
                preambleEnd = found - 2;
            if (preambleEnd > p && m_delegate)
                m_delegate->processPreambleData(work.mid(p, preambleEnd - p));
            // p now stands just past the dashes and the boundary, where either "--" or the rest of
            // the line follows.
            p = found + firstBoundary.size();
            m_state = State::AfterBoundary;
            break;
        }
        case State::AfterBoundary:
            // Fewer than two bytes cannot yet tell the closing "--" from padding or the line end,
            // so they wait.
            if (work.size() - p < 2) {
                m_pending = work.mid(p);
                return true;
            }
            // m_closing carries this choice across calls, since BoundaryLine may have to wait for
            // its CR LF in a later block.
            m_closing = work.mid(p, 2) == "--";
            if (m_closing)
                p += 2;
            m_state = State::BoundaryLine;
            break;
        case State::BoundaryLine: {
            // The rest of the boundary line (transport padding) is skipped up to its CR LF.
            const qsizetype end = work.indexOf("\r\n", p);
            if (end < 0) {
                // A CR at the end may begin the line end; the closing line may also end the body without one.
                m_pending = work.endsWith('\r') ? QByteArray("\r") : QByteArray();
                return true;
            }
            p = end + 2;
            // After the closing line everything is epilogue. Otherwise the next part's header
            // starts right after this CR LF.
            m_state = m_closing ? State::Epilogue : State::Header;
            break;
        }
        case State::Header: {
            // A blank line right after the boundary line gives a header with no fields, which
            // MultipartMessageHeader::value reports as text/plain.
            if (work.size() - p >= 2 && work.mid(p, 2) == "\r\n") {
                // No fields at all: the blank line comes at once.
                m_header = MultipartMessageHeader();
                p += 2;
            } else {
                // The header ends at the first empty line. The block handed to parse keeps its
                // last CR LF (end + 2) so that every field line ends in one, and p then skips all
                // four bytes.
                const qsizetype end = work.indexOf("\r\n\r\n", p);
                if (end < 0) {
                    // An unfinished header waits in m_pending. Once more than kMaxHeaderBytes
                    // (16384) bytes wait without a blank line, the state becomes Failed and every
                    // later call returns false at once.
                    if (work.size() - p > kMaxHeaderBytes) {
                        HTTPLog::error(QStringLiteral("MultipartFormDataParser: part header longer than %1 bytes").arg(kMaxHeaderBytes));
                        m_state = State::Failed;
                        return false;
                    }
                    m_pending = work.mid(p);
                    return true;
                }
                m_header = MultipartMessageHeader::parse(work.mid(p, end + 2 - p), m_formEncoding);
                // Text that yields no field at all is refused, unlike the empty header above.
                if (m_header.fields().isEmpty()) {
                    HTTPLog::error(QStringLiteral("MultipartFormDataParser: MultipartFormDataParser: wrong input format, coulnd't get a valid header"));
                    m_state = State::Failed;
                    return false;
                }
                p = end + 4;
            }
            if (m_delegate)
                m_delegate->processStartOfPart(m_header);
            m_state = State::Content;
            break;
        }
        case State::Content: {
            // The search is for the whole delimiter, so the CR LF before a boundary is never
            // delivered as content.
            const qsizetype end = work.indexOf(m_boundaryData, p);
            if (end >= 0) {
                if (end > p && m_delegate)
                    m_delegate->processContent(work.mid(p, end - p), m_header);
                if (m_delegate)
                    m_delegate->processEndOfPart(m_header);
                // AfterBoundary then decides from the next two bytes whether this was the closing
                // line.
                p = end + boundaryLength;
                m_state = State::AfterBoundary;
                break;
            }
            // Everything but the bytes that could begin the boundary goes out now.
            const qsizetype deliver = work.size() - p - (boundaryLength - 1);
            if (deliver > 0) {
                if (m_delegate)
                    m_delegate->processContent(work.mid(p, deliver), m_header);
                p += deliver;
            }
            m_pending = work.mid(p);
            return true;
        }
        case State::Epilogue:
            // Nothing more is looked for, so all remaining bytes go out unsplit and m_pending
            // stays empty.
            if (p < work.size() && m_delegate)
                m_delegate->processEpilogueData(work.mid(p));
            return true;
        case State::Failed:
            return false;
        }
    }
}

QByteArray MultipartFormDataParser::decodedData(const QByteArray &data, TransferEncoding encoding)
{
    // Any encoding other than quoted-printable and base64, None included, returns the bytes
    // unchanged.
    switch (encoding) {
    case TransferEncoding::QuotedPrintable: return decodedQuotedPrintableData(data);
    case TransferEncoding::Base64: return HTTPData::base64Decoded(data);
    default: return data;
    }
}

QByteArray MultipartFormDataParser::decodedQuotedPrintableData(const QByteArray &data)
{
    // An "=" followed by two digits from this table becomes one byte: "=3D" gives 0x3D.
    static const QByteArray digits = "0123456789ABCDEF";
    QByteArray result;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '=') {
            result.append(data[i]);
            continue;
        }
        if (data.size() - i <= 2)
            HTTPLog::warning(QStringLiteral("MultipartFormDataParser: warning, trailing '=' in quoted printable data"));
        // An "=" followed by CR, with or without LF, is a soft line break: both are skipped and
        // nothing is appended.
        if (i + 1 < data.size() && data[i + 1] == '\r') {
            i += (i + 2 < data.size() && data[i + 2] == '\n') ? 2 : 1; // a soft line break
            continue;
        }
        // An "=" without two bytes after it ends the decoding, and it is dropped together with the
        // at most one byte that follows it.
        if (i + 2 >= data.size())
            break;
        const qsizetype high = digits.indexOf(data[i + 1]);
        const qsizetype low = digits.indexOf(data[i + 2]);
        // A character outside the uppercase table counts as 0: "=4G" gives 0x40.
        result.append(char((std::max<qsizetype>(high, 0) << 4) | std::max<qsizetype>(low, 0)));
        i += 2;
    }
    return result;
}
