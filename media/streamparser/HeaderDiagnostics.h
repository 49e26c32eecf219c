// The stream parser's diagnostics. The header parsers print theirs to
// standard output; notices of the file layer go to the base library's log at
// trace level (5), which the default threshold drops. Tests and the fuzz
// target may switch the header diagnostics off entirely.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

namespace Talvo::StreamParser {

// Log level of the parser's notices (the base log's "trace").
constexpr int kParserLogLevel = 5;

bool HeaderDiagnosticsEnabled();
void SetHeaderDiagnostics(bool enabled);
// A header parser's diagnostic line, to standard output while enabled.
void HeaderSay(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A notice of the parser (file opened, data skipped), to the parser's log.
void ParserLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Talvo::StreamParser
