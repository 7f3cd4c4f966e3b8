// A whole text written to a path as the report is: a regular file is
// replaced only by the complete new one, "-" is standard output.
#pragma once

#include <string>
#include <string_view>

// Writes text to path through ReportFile, so that a failed write leaves what
// path held before untouched. Throws Error when it cannot be written.
void WriteOutputFile(const std::string& path, std::string_view text);
