// The decoder of fuzzer bytes into well-formed natjoin inputs.
#include "input_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The fuzzer's bytes as a stream of choices.
class Choices {
 public:
  explicit Choices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // A choice in [0, n): the next byte, or two when n > 256, modulo n; 0 once
  // the bytes have run out. REQUIRES: n > 0.
  std::uint32_t Below(std::uint32_t n) {
    std::uint32_t value = Byte();
    if (n > 256) value = value << 8 | Byte();
    return value % n;
  }
  // True about once in n choices; false once the bytes have run out.
  bool OneIn(std::uint32_t n) { return Below(n) == n - 1; }
  template <class T, std::size_t N>
  const T& Pick(const std::array<T, N>& from) {
    return from[Below(N)];
  }

 private:
  std::uint32_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The column names that tables draw from, in ascending byte order: a name
// before a longer one that begins with it, capitals first.
constexpr std::array<std::string_view, 6> kNames = {"A", "a", "ab", "b", "c", "k"};
constexpr std::size_t kTexts = 8;              // texts per input that text columns draw from
constexpr std::uint32_t kOneOdd = UINT32_MAX;  // one line alone not as written
// The bulk table: enough lines as written of texts this wide that its
// kept lines, more than 512 KiB, reach the report as one run longer than
// its buffer; their ints start from a value that no other column takes.
constexpr std::size_t kBulkBytes = (std::size_t{512} << 10) + 4096;
constexpr int kBulkWidth = 100;
constexpr std::int32_t kBulkBase = INT32_MIN / 2;

// Ints at the edges of every digit count and of the 32-bit range.
constexpr std::array<std::int32_t, 44> kEdgeInts = [] {
  std::array<std::int32_t, 44> edges{};
  std::size_t at = 0;
  std::int64_t power = 1;
  for (int digits = 1; digits <= 10; ++digits, power *= 10) {
    const std::int64_t least = digits == 1 ? 0 : power;
    const std::int64_t most = digits == 10 ? INT32_MAX : power * 10 - 1;
    for (std::int64_t value : {least, most}) {
      edges[at++] = static_cast<std::int32_t>(value);
      edges[at++] = static_cast<std::int32_t>(-value - (digits == 10 && value == INT32_MAX));
    }
  }
  edges[at++] = 1;
  edges[at++] = -1;
  edges[at++] = INT32_MAX - 1;
  edges[at++] = INT32_MIN + 1;
  return edges;
}();

// Where a column's ints start: dense keys near 0, at digit-count edges and
// at both ends of the 32-bit range.
constexpr std::array<std::int32_t, 12> kBases = {
    0, 1, -3, 7, 95, 9990, 99999990, 100000000, 999999990, -1000000005, INT32_MAX - 40, INT32_MIN};

// How a column's values go from row to row.
enum class Scheme : std::uint8_t {
  kCount,     // base, base + 1, ...
  kConstant,  // base in every row
  kCycle,     // base to base + m - 1, again and again
  kDense,     // keys within the join index's slot count, or one past it
  kFanOut,    // each value for f rows in a row
  kEach,      // a choice for each row
  kEdges,     // the edge ints in turn
  kStep,      // base down by one, or up by a larger step
};

// The slot count of the join's index of a table of `rows` rows: a power of
// two, at least 4 and at least 1.5 times the rows.
std::uint32_t SlotCount(std::uint32_t rows) {
  std::uint32_t slots = 4;
  while (slots < rows + rows / 2) slots *= 2;
  return slots;
}

struct ColumnPlan {
  std::size_t name;  // in kNames
  bool text;
  int width;  // of a text column
  Scheme scheme;
  std::uint32_t span;  // of kCycle, kDense, kFanOut and kStep
  std::uint32_t stride;
};

// A shape that an input is made to take, near an edge that random tables
// seldom reach.
enum class Shape : std::uint8_t {
  kAny,
  // The first table's columns a and ab are texts of lines as written, and
  // the second table declares ab narrower than texts it holds.
  kNarrowerLater,
  // Four tables or more; the fourth is keyed on a name of the second and
  // one of the third, which the first table lacks.
  kLaterKeyOnTwo,
  // The counting walk's budget (16 per input row and 65536) spent to its
  // last unit, or one unit short or over, by a cross product of A and B
  // whose pairs with one value of a match the one row of C; or run out
  // among 90,000 pairs with one leaf kept, before the last pair matches.
  kBudgetEdge,
  // A first table, then a chain of tables of the one int column a, which
  // write nothing: filters of unique keys that fill their range or leave a
  // gap, and of repeated keys; now and then more than 256 of them.
  kFilterChain,
};

// Bits of kNames in a table's mask.
constexpr std::uint32_t kNameA = 1u << 1, kNameAb = 1u << 2;

class Generator {
 public:
  // bulk: whether the input ends with the bulk table.
  Generator(std::span<const std::uint8_t> bytes, bool bulk, Shape shape)
      : choices_(bytes), bulk_(bulk), shape_(shape) {}

  std::string Run() {
    Title();
    if (shape_ == Shape::kBudgetEdge) return BudgetEdge();
    if (shape_ == Shape::kFilterChain) return FilterChain();
    for (std::size_t n = 0; n < kNames.size(); ++n) {
      text_[n] = choices_.OneIn(2);
      base_[n] = choices_.Pick(kBases);
    }
    if (shape_ == Shape::kNarrowerLater) text_[1] = text_[2] = true;
    if (shape_ == Shape::kLaterKeyOnTwo) {
      // Two names side by side in kNames.
      later_keys_ = 3u << choices_.Below(kNames.size() - 1);
    }
    for (std::string& text : texts_) text = Text();
    static constexpr std::array<std::uint32_t, 8> kLineEnds = {0, 0, 0, 0, 0, 1, 2, 3};
    line_ends_ = choices_.Pick(kLineEnds);
    static constexpr std::array<std::size_t, 8> kTables = {2, 3, 1, 2, 4, 3, 5, 7};
    std::size_t tables = choices_.Pick(kTables);
    if (shape_ == Shape::kLaterKeyOnTwo) tables = std::max<std::size_t>(tables, 4);
    if (shape_ == Shape::kNarrowerLater) tables = std::max<std::size_t>(tables, 2);
    for (std::size_t t = 0; t < tables && out_.size() < kMaxGenerated; ++t) {
      if (t > 0 && choices_.OneIn(8)) out_ += '\n';
      Table(t);
      if (t + 1 < tables) out_ += '\n';
    }
    // The last line may lack its line end.
    const bool cut_end = choices_.OneIn(4);
    if (bulk_) BulkTable(tables);
    if (cut_end && !out_.empty() && out_.back() == '\n') out_.pop_back();
    return out_;
  }

 private:
  void Title() {
    static constexpr std::array<std::string_view, 4> kTitles = {"R * S", "", "a\tb", "x\r"};
    out_ += choices_.Pick(kTitles);
    out_ += "\n\n";
  }

  // A text of a length near the widths that columns take, mostly of two
  // letters, so that texts recur and match; now and then with a byte that
  // the reader treats apart, or that a CSV quotes.
  std::string Text() {
    static constexpr std::array<std::size_t, 16> kLengths = {1, 2, 3, 4, 5, 0,  6,   8,
                                                             9, 1, 2, 3, 7, 16, 100, 101};
    static constexpr std::array<char, 32> kBytes = {
        'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a',  'b',  'a',  'b',
        'a', 'b', 'a', 'b', 'a', 'b', 'a', '"', 'a', 'b', 'Z', ' ', '\'', '\t', '\0', '\xff'};
    std::string text(choices_.Pick(kLengths), 'a');
    for (char& byte : text) byte = choices_.Pick(kBytes);
    return text;
  }

  // A width near the length of one of the texts: equal, one below, one
  // above; or one of a few others.
  int Width() {
    static constexpr std::array<int, 8> kWidths = {3, 1, 2, 4, 5, 8, 100, 16};
    const std::uint32_t how = choices_.Below(4);
    if (how == 0) return choices_.Pick(kWidths);
    const int width =
        static_cast<int>(texts_[choices_.Below(kTexts)].size()) + static_cast<int>(how) - 2;
    return width < 1 ? 1 : width;
  }

  std::uint32_t Rows() {
    static constexpr std::array<std::uint32_t, 8> kSmall = {3, 1, 2, 0, 4, 5, 6, 9};
    // Around the slot counts' steps and the walk's batches of 128.
    static constexpr std::array<std::uint32_t, 16> kMedium = {
        10, 11, 21, 22, 42, 43, 85, 86, 127, 128, 129, 170, 171, 255, 256, 257};
    static constexpr std::array<std::uint32_t, 8> kLarge = {300,  341,  342, 600,
                                                            1000, 2000, 290, 400};
    static constexpr std::array<std::uint32_t, 4> kHuge = {10000, 10001, 5000, 3000};
    // Large tables are slow to fuzz: they come seldom.
    const std::uint32_t size = choices_.Below(128);
    if (size < 80) return choices_.Pick(kSmall);
    if (size < 122) return choices_.Pick(kMedium);
    return size < 127 ? choices_.Pick(kLarge) : choices_.Pick(kHuge);
  }

  ColumnPlan Plan(std::size_t name, std::uint32_t rows) {
    ColumnPlan plan{name, text_[name], 0, Scheme::kCount, 1, 1};
    if (plan.text) plan.width = Width();
    plan.scheme = static_cast<Scheme>(choices_.Below(8));
    static constexpr std::array<std::uint32_t, 8> kSpans = {2, 1, 3, 4, 8, 16, 128, 300};
    plan.span = choices_.Pick(kSpans);
    if (plan.scheme == Scheme::kDense) plan.span = SlotCount(rows) + choices_.Below(2);
    plan.stride = 2 * choices_.Below(64) + 1;
    return plan;
  }

  // The row-th value of an int column, or the index of a text column's text.
  std::uint32_t Value(const ColumnPlan& plan, std::uint32_t row) {
    const auto base = static_cast<std::uint32_t>(base_[plan.name]);
    switch (plan.scheme) {
      case Scheme::kCount:
        return base + row;
      case Scheme::kConstant:
        return base;
      case Scheme::kCycle:
        return base + row % plan.span;
      case Scheme::kDense:
        // Both ends of the span, then keys spread over it.
        if (row < 2) return base + row * (plan.span - 1);
        return base + (row * plan.stride) % plan.span;
      case Scheme::kFanOut:
        return base + row / plan.span;
      case Scheme::kEach:
        return base + choices_.Below(plan.span + 1);
      case Scheme::kEdges:
        return static_cast<std::uint32_t>(kEdgeInts[(row * plan.stride) % kEdgeInts.size()]);
      case Scheme::kStep:
        return plan.stride % 2 == 1 ? base - row : base + row * plan.span;
    }
    return base;
  }

  void Header(std::size_t index, const std::vector<ColumnPlan>& plans) {
    static constexpr std::array<std::string_view, 8> kInts = {"int", "int",     "integer", "int",
                                                              "INT", "int(11)", "int",     "int"};
    out_ += static_cast<char>('R' + index % 8);
    out_ += '(';
    for (std::size_t k = 0; k < plans.size(); ++k) {
      if (k > 0) out_ += ", ";
      out_ += kNames[plans[k].name];
      if (!plans[k].text) {
        out_ += ' ';
        out_ += choices_.Pick(kInts);
      } else {
        out_ += choices_.OneIn(8) ? " varchar(" : " char(";
        out_ += std::to_string(plans[k].width) + ')';
      }
    }
    out_ += ')';
  }

  // A table block: its header line and rows, mostly as natjoin writes them.
  void Table(std::size_t index) {
    const std::uint32_t rows = Rows();
    // Mostly one to three columns, so that joins on one key, and keys
    // that the first table lacks, are common; else any set of names.
    std::uint32_t mask = 0;
    if (choices_.OneIn(4)) {
      mask = choices_.Below(1u << kNames.size());
    } else {
      for (std::uint32_t k = choices_.Below(3); k-- > 0;)
        mask |= 1u << choices_.Below(kNames.size());
    }
    if (mask == 0) mask = 2;  // "a" alone
    mask = Shaped(index, mask);
    last_mask_ = mask;
    std::vector<ColumnPlan> plans;
    for (std::size_t n = 0; n < kNames.size(); ++n)
      if ((mask >> n & 1) != 0) plans.push_back(Plan(n, rows));
    if (shape_ == Shape::kNarrowerLater && index < 2)
      for (ColumnPlan& plan : plans)
        if (plan.name == 2 || (plan.name == 1 && index == 0)) plan.width = index == 0 ? 100 : 1;
    // Now and then a column out of order or twice.
    if (choices_.OneIn(32)) plans.push_back(plans.front());
    Header(index, plans);
    crlf_ = line_ends_ == 1 || (line_ends_ == 2 && choices_.OneIn(2));
    LineEnd();
    // How often a line is not as written: never, in one line alone among
    // lines as written, or once in so many lines.
    static constexpr std::array<std::uint32_t, 8> kOddRows = {0, 0, 0, 0, kOneOdd, kOneOdd, 64, 4};
    const std::uint32_t odd =
        shape_ == Shape::kNarrowerLater && index == 0 ? 0 : choices_.Pick(kOddRows);
    const std::uint32_t one_odd = odd == kOneOdd ? choices_.Below(rows + 1) : rows;
    // Whether its odd lines may be refused: too few or too many values, an
    // int out of range.
    breaks_ = choices_.OneIn(8);
    for (std::uint32_t row = 0; row < rows && out_.size() < kMaxGenerated; ++row) {
      const bool plain = odd == kOneOdd ? row != one_odd : odd == 0 || !choices_.OneIn(odd);
      // The field not as written, or the line end when it is plans.size().
      const std::size_t odd_field = plain ? SIZE_MAX : choices_.Below(plans.size() + 1);
      for (std::size_t k = 0; k < plans.size(); ++k) {
        if (k > 0) out_ += ',';
        const std::uint32_t value = Value(plans[k], row);
        if (plans[k].text)
          TextField(texts_[value % kTexts], k == odd_field);
        else
          IntField(static_cast<std::int32_t>(value), k == odd_field);
      }
      if (odd_field == plans.size())
        OddLineEnd();
      else
        LineEnd();
    }
  }

  // The names of table index as its input's shape wants them, from mask.
  std::uint32_t Shaped(std::size_t index, std::uint32_t mask) const {
    if (shape_ == Shape::kNarrowerLater && index == 0) return mask | kNameA | kNameAb;
    if (shape_ == Shape::kNarrowerLater && index == 1) return mask | kNameAb;
    if (shape_ != Shape::kLaterKeyOnTwo) return mask;
    const std::uint32_t second = later_keys_ & (0 - later_keys_), third = later_keys_ ^ second;
    switch (index) {
      case 0:  // a name of its own when it had only the later keys
        mask &= ~later_keys_;
        return mask != 0 ? mask : (later_keys_ & 1) != 0 ? 1u << 5 : 1;
      case 1:
        return (mask | second) & ~third;
      case 2:
        return (mask | third) & ~second;
      case 3:
        return mask | later_keys_;
      default:
        return mask;
    }
  }

  // The tables of Shape::kBudgetEdge.
  std::string BudgetEdge() {
    // (n - 15) * (m - 15) = 65776: the budget spent to its last unit.
    static constexpr std::array<std::array<int, 2>, 4> kExact = {
        {{31, 4126}, {23, 8237}, {4126, 31}, {8237, 23}}};
    auto block = [this](const std::string& header, int rows, int from) {
      out_ += header + '\n';
      for (int r = 0; r < rows; ++r) out_ += std::to_string(from + r) + '\n';
    };
    if (choices_.OneIn(4)) {
      block("A(a int)", 300, 0);
      out_ += '\n';
      block("B(b int)", 300, 0);
      out_ += "\nC(a int, b int)\n0,0\n299,299\n";
      return out_;
    }
    const std::array<int, 2> exact = choices_.Pick(kExact);
    const int n = exact[0], m = exact[1] + static_cast<int>(choices_.Below(3)) - 1;
    block("A(a int)", n, 0);
    out_ += '\n';
    block("B(b int)", m, 0);
    out_ += '\n';
    block("C(a int)", 1, choices_.OneIn(2) ? n - 1 : 0);
    return out_;
  }

  // The tables of Shape::kFilterChain.
  std::string FilterChain() {
    static constexpr std::array<std::uint32_t, 8> kLevels = {3, 1, 2, 8, 40, 257, 300, 5};
    const std::uint32_t levels = choices_.Pick(kLevels);
    const std::uint32_t rows = 1 + choices_.Below(12);
    const auto base = static_cast<std::uint32_t>(choices_.Pick(kBases));
    auto key = [base](std::uint32_t offset) {
      return std::to_string(static_cast<std::int32_t>(base + offset));
    };
    // The first table's keys fill base to base + rows - 1, in a rotated
    // order; v is what the result takes from it.
    out_ += "R(a int, v int)\n";
    const std::uint32_t turn = choices_.Below(rows);
    for (std::uint32_t r = 0; r < rows; ++r)
      out_ += key((r + turn) % rows) + ',' + std::to_string(r) + '\n';
    for (std::uint32_t level = 1; level <= levels; ++level) {
      out_ += "\nS(a int)\n";
      const std::uint32_t drop = choices_.Below(rows);
      switch (choices_.Below(8)) {
        case 0:  // a gap: one key dropped, one past the end
          for (std::uint32_t k = 0; k <= rows; ++k)
            if (k != drop) out_ += key(k) + '\n';
          break;
        case 1:  // a repeated key
          for (std::uint32_t k = 0; k < rows; ++k) out_ += key(k) + '\n';
          out_ += key(drop) + '\n';
          break;
        case 2:  // a range filled, short of the first table's first or last key
          for (std::uint32_t k = rows; k-- > 0;)
            if (k != (drop % 2 == 0 ? 0 : rows - 1)) out_ += key(k) + '\n';
          break;
        default:  // the first table's keys, each once, in another order
          for (std::uint32_t k = 0; k < rows; ++k) out_ += key((k + drop) % rows) + '\n';
          break;
      }
    }
    return out_;
  }

  // A table of kBulkBytes of lines as written after the others: the
  // columns of the table before it and every text column, its texts and
  // ints matching none of theirs, so that the result stays small. Its
  // rows are few and wide, so that its runs take little time.
  void BulkTable(std::size_t index) {
    std::vector<ColumnPlan> plans;
    std::size_t line = 0;
    for (std::size_t n = 0; n < kNames.size(); ++n) {
      if ((last_mask_ >> n & 1) == 0 && !text_[n]) continue;
      plans.push_back({n, text_[n], kBulkWidth, Scheme::kCount, 1, 1});
      line += text_[n] ? kBulkWidth + 3 : 12;
    }
    if (line < 2 * kBulkWidth) return;  // one text column or none: too many rows
    out_ += '\n';
    Header(index, plans);
    out_ += '\n';
    const std::string bulk_text = "'" + std::string(kBulkWidth, 'x') + "'";
    for (std::size_t row = 0; row < kBulkBytes / line + 1; ++row) {
      for (std::size_t k = 0; k < plans.size(); ++k) {
        if (k > 0) out_ += ',';
        out_ +=
            plans[k].text ? bulk_text : std::to_string(kBulkBase + static_cast<std::int32_t>(row));
      }
      out_ += '\n';
    }
  }

  void LineEnd() { out_ += crlf_ || (line_ends_ == 3 && choices_.OneIn(8)) ? "\r\n" : "\n"; }

  // A line not as written: a comma after the last value, a missing or an
  // extra value, or a CR LF line end among lone LFs.
  void OddLineEnd() {
    static constexpr std::array<std::string_view, 4> kEnds = {",\n", "\r\n", ",1\n", "\n"};
    std::string_view end = kEnds[choices_.Below(breaks_ ? 4 : 2)];
    if (end == "\n") {
      // The line loses its last value.
      const std::size_t comma = out_.rfind(',');
      const std::size_t line = out_.rfind('\n');
      if (comma != std::string::npos && (line == std::string::npos || comma > line))
        out_.resize(comma);
    }
    out_ += end;
  }

  void TextField(const std::string& text, bool odd) {
    static constexpr std::array<std::string_view, 8> kShapes = {"'T'",  "T",  "x'T'y", " 'T'",
                                                                "'T' ", "'T", "''",    "'T''"};
    const std::string_view shape = odd ? choices_.Pick(kShapes) : kShapes[0];
    for (char byte : shape) {
      if (byte == 'T')
        out_ += text;
      else
        out_ += byte;
    }
  }

  void IntField(std::int32_t value, bool odd) {
    std::string digits = std::to_string(value);
    if (!odd) {
      out_ += digits;
      return;
    }
    const bool negative = value < 0;
    const std::string magnitude = digits.substr(negative);
    const std::string sign = negative ? "-" : "";
    switch (choices_.Below(14)) {
      case 0:
        out_ += "+" + digits;
        break;
      case 1:
        out_ += sign + "0" + magnitude;
        break;  // a leading zero
      case 2:
        out_ += "-0";
        break;
      case 3:
        out_ += " " + digits;
        break;
      case 4:
        out_ += digits + " ";
        break;
      case 5:  // a space between digits
        out_ += sign + magnitude.substr(0, 1) + " " + magnitude.substr(1);
        break;
      case 6:  // leading zeros up to 10 digits, or up to 20
        out_ +=
            sign +
            std::string((choices_.OneIn(2) ? 20 : 10) - std::min<std::size_t>(magnitude.size(), 10),
                        '0') +
            magnitude;
        break;
      case 7:
        out_ += digits + ".5";
        break;
      case 8:
        out_ += digits + "abc";
        break;
      case 9:
        break;  // the empty field
      case 10:  // one past the 32-bit range, or much further
        if (!breaks_)
          out_ += sign + "00" + magnitude;
        else if (choices_.OneIn(2))
          out_ += negative ? "-2147483649" : "2147483648";
        else
          out_ += digits + "0000000000";
        break;
      case 11:
        out_ += "'" + digits + "'";
        break;
      default:  // nine or ten digits, the first a zero
        out_ +=
            sign +
            std::string(std::max<std::size_t>(magnitude.size() + 1, 9) - magnitude.size(), '0') +
            magnitude.substr(magnitude.size() > 9);
        break;
    }
  }

  Choices choices_;
  const bool bulk_;
  const Shape shape_;
  std::uint32_t later_keys_ = 0;  // two bits of kNames
  std::string out_;
  std::array<bool, kNames.size()> text_{};
  std::array<std::int32_t, kNames.size()> base_{};
  std::array<std::string, kTexts> texts_;
  std::uint32_t line_ends_ = 0;  // LF; CR LF; CR LF in some tables; in some lines
  bool crlf_ = false;            // in the table at hand
  bool breaks_ = false;          // whether the table's odd lines may be refused
  std::uint32_t last_mask_ = 0;  // the names of the last table made
};

}  // namespace

bool IsGeneratorInput(std::span<const std::uint8_t> data) {
  return !data.empty() && data[0] >= 0x80;
}

std::string GenerateInput(std::span<const std::uint8_t> data) {
  // The bulk table is chosen by a hash of all the bytes, so that one
  // generated input in 32 has it whatever the fuzzer changed (a choice, or
  // the first byte, would seldom change); 3 is a remainder that none of the
  // checked-in generated seeds gives, so that they decode as they did.
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const bool bulk = hash % 32 == 3;
  // A shape for one input in eight each, and for one in sixteen the
  // budget's edge, whose tables are long, chosen by the same hash; a chain
  // of filters for one in eight.
  static constexpr std::array<Shape, 16> kShapes = {
      Shape::kNarrowerLater, Shape::kLaterKeyOnTwo, Shape::kBudgetEdge, Shape::kNarrowerLater,
      Shape::kLaterKeyOnTwo, Shape::kFilterChain,   Shape::kAny,        Shape::kAny,
      Shape::kAny,           Shape::kAny,           Shape::kAny,        Shape::kAny,
      Shape::kAny,           Shape::kFilterChain};
  return Generator(data.subspan(data.empty() ? 0 : 1), bulk, kShapes[hash / 32 % 16]).Run();
}
