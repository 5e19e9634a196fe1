// Reads and writes rich text as RTF, the stored form of graphic texts and hyperlinks. Attachments
// travel inside the RTF as an ignorable destination just before their U+FFFC character, so one blob
// holds text and files and other RTF readers simply skip them. Stateless; safe on any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Text/AttributedString.h"

#include <QByteArray>

namespace RtfCodec {

// What we write (one table; the reader accepts this and the common words of other writers):
//
//   {\rtf1\ansi\ansicpg1252\uc1                      header; all non-ASCII text as \uN? escapes
//   {\fonttbl{\f0\fnil Helvetica;}…}                 one entry per family used
//   {\colortbl;\red255\green0\blue0;…}               entry 0 is "automatic" (no colour)
//   \pard\qc\li720\fi-360\ri0\sb120\sa240            per paragraph: alignment (none = natural),
//                                                    indents and spacing in twips
//   {\f0\fs24\b\i\ul\cf1 text}                       per run: only the attributes that are set;
//                                                    size in half points
//   {\field{\*\fldinst{HYPERLINK "url"}}{\fldrslt …}} runs carrying a link
//   {\*\ambrelattachment{\*\ambrelfilename name}{\*\ambrelfiledata hex}}\u-4?
//                                                    an attachment and its character
//   \par  \line  \tab                                paragraph end, line separator, tab
//
// Limits: kMaxGroupDepth nested groups; anything deeper, unbalanced braces or a missing "{\rtf"
// header is an error.
constexpr int kMaxGroupDepth = 256;
constexpr int kErrorCodeDamaged = 4001;

QByteArray write(const AttributedString &text);
bool read(const QByteArray &rtf, AttributedString *text, Error *error);

} // namespace RtfCodec
