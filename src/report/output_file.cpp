// Writing a text made in memory to its file.
#include "output_file.h"

#include "report.h"
#include "report_file.h"

void WriteOutputFile(const std::string& path, std::string_view text) {
  ReportFile file(path, ReportNeeds(text.size()));
  Report out(file.TakeDescriptor(), file.name(), text.size());
  out.put(text);
  out.close();
  file.Commit();
}
