// The H.264 and H.265 header parsers print their diagnostics to standard
// output; tests and the fuzz target switch them off.
#pragma once

namespace Talvo::StreamParser {

bool HeaderDiagnosticsEnabled();
void SetHeaderDiagnostics(bool enabled);
// printf to standard output while the diagnostics are on.
void HeaderSay(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Talvo::StreamParser
