// Exit statuses and the formats of error messages.
#include "error.h"

#include "escaped_text.h"

// kUsage gives 1; kInput, kReport, kMemory and kInternal all give 2.
int ExitStatus(ErrorKind kind) { return kind == ErrorKind::kUsage ? 1 : 2; }

Error InputError(std::string_view path, long line, std::string_view text) {
  std::string message = Escaped(path);
  message += ':';
  message += std::to_string(line);
  message += ": ";
  message += text;
  return Error{ErrorKind::kInput, std::move(message), line};
}

Error InputError(std::string_view path, std::string_view text) {
  std::string message = Escaped(path);
  message += ": ";
  message += text;
  // line stays at its default 0, naming no line.
  return Error{ErrorKind::kInput, std::move(message)};
}

std::string Quoted(std::string_view text) {
  // A 100-byte printable ASCII text keeps 80 bytes and closes with "...'"; one of exactly 80 bytes
  // closes with "'" alone.
  const std::size_t kept = ClippedSize(text, kMostQuotedBytes);
  return "'" + Escaped(text.substr(0, kept)) + (kept < text.size() ? "...'" : "'");
}

std::string QuotedPath(std::string_view path) { return "'" + Escaped(path) + "'"; }

std::string Counted(std::size_t count, const char* noun) {
  // Only exactly one is singular: 0 gives "0 rows".
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string FirstFew(const std::vector<std::string>& items, std::size_t total) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  // With empty items and a total of 2, the list is " and 2 more", with its leading space.
  if (total > items.size()) list += " and " + std::to_string(total - items.size()) + " more";
  return list;
}
