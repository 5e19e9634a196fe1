// A streaming parser of multipart/form-data bodies: fed the body in blocks as they arrive, it reports the
// preamble, each part's header, the part's content in pieces, the part's end and the epilogue to its
// delegate. Bytes that may begin a boundary are held back until the next block tells. One thread at a time.
//
// States: Preamble (until the first boundary line) -> BoundaryLine (the rest of that line) -> Header ->
// Content (until "\r\n--boundary") -> AfterBoundary ("--" ends the body, else the next part's line) ... ->
// Epilogue (everything after the closing line).
#pragma once

#include "HTTP/Core/Mime/MultipartMessageHeader.h"

#include <QByteArray>

#include <memory>

class MultipartFormDataParserDelegate
{
public:
    virtual ~MultipartFormDataParserDelegate() = default;
    // Blocks are valid only during the call.
    virtual void processPreambleData(const QByteArray &) { }
    virtual void processStartOfPart(const MultipartMessageHeader &) { }
    virtual void processContent(const QByteArray &, const MultipartMessageHeader &) { }
    virtual void processEndOfPart(const MultipartMessageHeader &) { }
    virtual void processEpilogueData(const QByteArray &) { }
};

class MultipartFormDataParser
{
public:
    // A part's header block may not grow past this (a body that never ends its header is refused).
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    enum class TransferEncoding { None = 3, Base64 = 4, QuotedPrintable = 5 };

    // Null (with a warning) for an empty boundary.
    static std::unique_ptr<MultipartFormDataParser> create(const QByteArray &boundary, const QByteArray &formEncoding = "UTF-8");

    void setDelegate(MultipartFormDataParserDelegate *delegate) { m_delegate = delegate; }
    // False once the body cannot be parsed (a malformed or endless part header); nothing more is reported.
    bool appendData(const QByteArray &data);

    static QByteArray decodedData(const QByteArray &data, TransferEncoding encoding);
    static QByteArray decodedQuotedPrintableData(const QByteArray &data);

private:
    enum class State { Preamble, BoundaryLine, Header, Content, AfterBoundary, Epilogue, Failed };
    MultipartFormDataParser() = default;

    MultipartFormDataParserDelegate *m_delegate = nullptr;
    QByteArray m_boundaryData; // "\r\n--" + boundary
    QByteArray m_formEncoding;
    QByteArray m_pending;
    State m_state = State::Preamble;
    bool m_closing = false; // the boundary line being skipped is the closing one
    MultipartMessageHeader m_header;
};
