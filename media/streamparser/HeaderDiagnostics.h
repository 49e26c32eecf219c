// The H.264 and H.265 header parsers print their diagnostics to standard
// output; tests and the fuzz target switch them off.
#pragma once

namespace Talvo::StreamParser {

bool HeaderDiagnosticsEnabled();
void SetHeaderDiagnostics(bool enabled);

}  // namespace Talvo::StreamParser
