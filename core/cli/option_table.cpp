/*
 * Keeps a list of word entries, each tied to a variable of the caller by a typed pointer, and
 * writes the values from argv through those pointers. A program declares its words, refines the
 * returned entries by chained calls, runs parse() and can then ask which words were given. The
 * declaring methods go through add() and settle which target types go with which kind; set()
 * relies on that pairing when it takes the pointer out of the variant. A wrong declaration throws
 * std::logic_error, a wrong command line OptionError or UnknownOption.
 */
#include "cli/option_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/failure.h"
#include "cli/option_values.h"

namespace {

// %g keeps six significant digits: a float 0.1, which widens to about 0.1000000015, is shown as
// 0.1, and 1234567 as 1.23457e+06.
std::string decimalText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The target's value as the usage shows it; "" when there is nothing to show
// (no text, an empty list).
std::string currentValue(const OptionWord::Target& target) {
  // std::visit needs an overload for every alternative of Target, so a new target type does not
  // compile until it has one here.
  struct Visitor {
    std::string operator()(char** t) const { return *t ? *t : ""; }
    std::string operator()(const char** t) const { return *t ? *t : ""; }
    std::string operator()(std::string* t) const { return *t; }
    std::string operator()(std::vector<char*>*) const { return ""; }
    std::string operator()(std::vector<std::string>*) const { return ""; }
    std::string operator()(int* t) const { return std::to_string(*t); }
    std::string operator()(unsigned* t) const { return std::to_string(*t); }
    std::string operator()(uint64_t* t) const { return std::to_string(*t); }
    std::string operator()(float* t) const { return decimalText(*t); }
    std::string operator()(bool* t) const { return *t ? "on" : "off"; }
  };
  return std::visit(Visitor{}, target);
}

// Appends text to out, wrapped at 79 columns; lines after the first start at
// column `indent`. `column` is where the text starts.
void wrap(std::string& out, const std::string& text, size_t column, size_t indent) {
  constexpr size_t kWidth = 79;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const size_t len = end - pos;
    // The first word of a line gets no space before it and is never moved down, so a word wider
    // than the line goes out whole instead of looping or leaving a blank line.
    const bool lineStart = column == indent;
    // The 1 is the space before the word: from column 70 a word of 8 letters ends at 79 and stays,
    // one of 9 goes to the next line.
    if (!lineStart && column + 1 + len > kWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!lineStart) {
      out += ' ';
      ++column;
    }
    out.append(text, pos, len);
    column += len;
    pos = end + 1;
  }
  out += '\n';
}

// Answered by runProgram when alone on the line, before any table sees them:
// a word of a table spelled the same would mean two things.
constexpr const char* kFrameWords[] = {"--help", "--version", "-V"};

}  // namespace

OptionWord& OptionWord::shows(std::string value, std::string text) {
  // Shared words are declared in one place and listed by each program in its
  // own order, so the order is that of the calls.
  static int nextListed = 0;
  // The counter is shared by all tables, as only the relative order matters. A second call for the
  // same word moves it behind those listed so far.
  listed = true;
  listOrder = ++nextListed;
  valueName = std::move(value);
  help = std::move(text);
  return *this;
}

OptionWord& OptionWord::orWord(std::string special, int64_t value) {
  specialWord = std::move(special);
  specialValue = value;
  // With -1 in the target when the word was declared, orWord("auto", -1) turns the default shown
  // from "-1" into "auto". A default that is another number, or was reworded before, stays.
  if (defaultText == std::to_string(value)) defaultText = specialWord;
  return *this;
}

std::string OptionWord::expected() const {
  switch (kind) {
    case Kind::Whole: {
      std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
      return specialWord.empty() ? range : range + " or \"" + specialWord + "\"";
    }
    case Kind::Decimal:
      return "a number from " + decimalText(dmin) + " to " + decimalText(dmax);
    case Kind::Switch:
      return "1, true, yes or on, or 0, false, no or off";
    case Kind::Choice: {
      std::string list;
      // Three choices read "a, b or c", two read "a or b".
      for (size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
      return list;
    }
    // These kinds take any text, so set() never refuses a value with this wording.
    case Kind::Text:
    case Kind::TextList:
      break;
  }
  return "a value";
}

OptionWord& OptionTable::add(const std::string& word, OptionWord::Kind kind, OptionWord::Target target) {
  if (find(word)) throw std::logic_error("option word " + word + " declared twice");
  for (const char* frame : kFrameWords)
    if (word == frame) throw std::logic_error("option word " + word + " is the program frame's own");
  auto entry = std::make_unique<OptionWord>();
  entry->word = word;
  entry->kind = kind;
  entry->target = target;
  // Read at declaration: the variable must hold its default by then, and a later change to it does
  // not reach the usage. The pointer is kept as well, so the variable must live until parse() is
  // done.
  entry->defaultText = currentValue(target);
  words_.push_back(std::move(entry));
  return *words_.back();
}

OptionWord& OptionTable::text(const std::string& word, char** target) {
  return add(word, OptionWord::Kind::Text, target);
}
OptionWord& OptionTable::text(const std::string& word, std::string* target) {
  return add(word, OptionWord::Kind::Text, target);
}
OptionWord& OptionTable::texts(const std::string& word, std::vector<char*>* target) {
  return add(word, OptionWord::Kind::TextList, target);
}
OptionWord& OptionTable::texts(const std::string& word, std::vector<std::string>* target) {
  return add(word, OptionWord::Kind::TextList, target);
}
OptionWord& OptionTable::whole(const std::string& word, int* target, int64_t min, int64_t max) {
  OptionWord& s = add(word, OptionWord::Kind::Whole, target);
  // The caller's bounds are cut to what the target can hold, here and in the two overloads below,
  // so a number that passes the range check keeps its value in the casts of set(). The messages
  // show the cut range.
  s.min = std::max<int64_t>(min, INT32_MIN);
  s.max = std::min<int64_t>(max, INT32_MAX);
  return s;
}
OptionWord& OptionTable::whole(const std::string& word, unsigned* target, int64_t min, int64_t max) {
  OptionWord& s = add(word, OptionWord::Kind::Whole, target);
  s.min = std::max<int64_t>(min, 0);
  // A max of 5000000000 becomes 4294967295 here.
  s.max = std::min<int64_t>(max, UINT32_MAX);
  return s;
}
OptionWord& OptionTable::whole(const std::string& word, uint64_t* target, int64_t min, int64_t max) {
  OptionWord& s = add(word, OptionWord::Kind::Whole, target);
  s.min = std::max<int64_t>(min, 0);
  // The bound is an int64_t, so numbers above INT64_MAX are refused even though the target could
  // hold them.
  s.max = max;
  return s;
}
OptionWord& OptionTable::decimal(const std::string& word, float* target, double min, double max) {
  OptionWord& s = add(word, OptionWord::Kind::Decimal, target);
  s.dmin = min;
  s.dmax = max;
  return s;
}
OptionWord& OptionTable::flag(const std::string& word, bool* target) {
  return add(word, OptionWord::Kind::Switch, target);
}
OptionWord& OptionTable::choice(const std::string& word, const char** target, std::vector<std::string> words) {
  OptionWord& s = add(word, OptionWord::Kind::Choice, target);
  s.choices = std::move(words);
  return s;
}

OptionWord* OptionTable::find(const std::string& word) {
  for (auto& s : words_)
    if (s->word == word) return s.get();
  return nullptr;
}
const OptionWord* OptionTable::find(const std::string& word) const {
  for (const auto& s : words_)
    if (s->word == word) return s.get();
  return nullptr;
}

OptionWord& OptionTable::operator[](const std::string& word) {
  OptionWord* s = find(word);
  if (!s) throw std::logic_error("option word " + word + " not declared");
  return *s;
}

// The look-up is made for its exception: without it, removing an undeclared word would pass
// unnoticed. References to the removed entry end here. If the word is in an ordered pair it must
// be declared again before parse(), which looks up both words of each pair.
void OptionTable::remove(const std::string& word) {
  (void)(*this)[word];
  words_.erase(std::remove_if(words_.begin(), words_.end(), [&](const auto& s) { return s->word == word; }),
               words_.end());
}

void OptionTable::ordered(const std::string& first, const std::string& last) {
  // Both words must be declared by now. Only whole numbers are allowed, because the comparison in
  // parse() reads no other target types.
  if ((*this)[first].kind != OptionWord::Kind::Whole || (*this)[last].kind != OptionWord::Kind::Whole)
    throw std::logic_error("ordered option words must be whole numbers");
  ordered_.emplace_back(first, last);
}

void OptionTable::set(OptionWord& entry, char* value) {
  auto refuse = [&]() -> OptionError {
    return OptionError(entry.word + ": expected " + entry.expected() + ", got \"" + value + "\"");
  };
  using Kind = OptionWord::Kind;
  switch (entry.kind) {
    case Kind::Text:
      // The two pointer targets receive the argv pointer itself, so argv must outlive their use; a
      // std::string receives a copy.
      if (auto* t = std::get_if<char**>(&entry.target)) **t = value;
      else if (auto* t = std::get_if<const char**>(&entry.target)) **t = value;
      else *std::get<std::string*>(entry.target) = value;
      return;
    case Kind::TextList:
      // Values go behind whatever the list already holds; nothing empties it first.
      if (auto* t = std::get_if<std::vector<char*>*>(&entry.target)) (*t)->push_back(value);
      else std::get<std::vector<std::string>*>(entry.target)->push_back(value);
      return;
    case Kind::Whole: {
      int64_t v;
      // The special word skips the range check, so "auto" can stand for -1 beside a range from 1
      // to 10.
      if (!entry.specialWord.empty() && entry.specialWord == value) {
        v = entry.specialValue;
      } else {
        const std::optional<int64_t> n = strictWhole(value, entry.min, entry.max);
        if (!n) throw refuse();
        v = *n;
      }
      // whole() accepts just these three target types, so the last branch can only be unsigned.
      if (auto* t = std::get_if<int*>(&entry.target)) **t = static_cast<int>(v);
      else if (auto* u = std::get_if<uint64_t*>(&entry.target)) **u = static_cast<uint64_t>(v);
      else **std::get_if<unsigned*>(&entry.target) = static_cast<unsigned>(v);
      return;
    }
    case Kind::Decimal: {
      const std::optional<double> d = strictDecimal(value, entry.dmin, entry.dmax);
      // The range is tested on the double, before the value is narrowed to float.
      if (!d) throw refuse();
      **std::get_if<float*>(&entry.target) = static_cast<float>(*d);
      return;
    }
    case Kind::Switch: {
      const std::optional<bool> b = strictSwitch(value);
      if (!b) throw refuse();
      **std::get_if<bool*>(&entry.target) = *b;
      return;
    }
    case Kind::Choice:
      for (const std::string& c : entry.choices)
        if (c == value) {
          // argv, not the table's copy: the target may outlive the table.
          *std::get<const char**>(entry.target) = value;
          return;
        }
      throw refuse();
  }
}

void OptionTable::parse(int argc, char** argv) {
  // Only the record of given words starts afresh; targets keep what an earlier call set.
  given_.clear();
  for (int i = 1; i < argc; i += 2) {
    OptionWord* entry = find(argv[i]);
    if (!entry) throw UnknownOption(argv[i]);
    // Targets are set as the walk goes, so with "-a 1 -b" the target of -a is already changed when
    // -b throws. Whatever follows a word is its value, even if it looks like another word.
    if (i + 1 >= argc) throw OptionError(entry->word + ": no value follows");
    set(*entry, argv[i + 1]);
    // One entry for each word: a repeat overwrites the value, so value() finds the last one.
    auto it = std::find_if(given_.begin(), given_.end(), [&](const auto& g) { return g.first == entry->word; });
    if (it == given_.end()) given_.emplace_back(entry->word, argv[i + 1]);
    else it->second = argv[i + 1];
  }
  // Checked after the whole walk, so the two words may come in either order. Defaults count as
  // well: a first of 10 given alone fails against a default last of 5. Equal values pass, and a
  // special word is compared as the number it stands for.
  for (const auto& [first, last] : ordered_) {
    auto number = [&](const std::string& word) -> int64_t {
      const OptionWord& s = (*this)[word];
      if (auto* t = std::get_if<int*>(&s.target)) return **t;
      if (auto* u = std::get_if<uint64_t*>(&s.target)) return static_cast<int64_t>(**u);
      return **std::get_if<unsigned*>(&s.target);
    };
    if (number(first) > number(last))
      throw OptionError(first + " " + std::to_string(number(first)) + " " + last + " " +
                        std::to_string(number(last)) + ": the range ends before it starts (" + first +
                        " may not exceed " + last + ")");
  }
}

// An empty value still counts as given, since its pointer is not null.
bool OptionTable::given(const std::string& word) const { return value(word) != nullptr; }

// An undeclared word also gives nullptr here, unlike operator[], which throws.
const char* OptionTable::value(const std::string& word) const {
  for (const auto& [w, v] : given_)
    if (w == word) return v;
  return nullptr;
}

std::vector<std::string> OptionTable::words() const {
  std::vector<std::string> out;
  out.reserve(words_.size());
  for (const auto& s : words_) out.push_back(s->word);
  return out;
}

std::string OptionTable::help() const {
  std::vector<const OptionWord*> listed;
  for (const auto& s : words_)
    if (s->listed) listed.push_back(s.get());
  std::stable_sort(listed.begin(), listed.end(),
                   [](const OptionWord* a, const OptionWord* b) { return a->listOrder < b->listOrder; });
  constexpr size_t kTextColumn = 18;
  std::string out;
  for (const OptionWord* s : listed) {
    std::string head = "  " + s->word + (s->valueName.empty() ? "" : " " + s->valueName);
    out += head;
    size_t column = head.size();
    // At least two spaces must part the word from its text: a head of 16 characters still shares
    // the line, one of 17 leaves the text to the next.
    if (column + 2 > kTextColumn) {
      out += '\n';
      column = 0;
    }
    out.append(kTextColumn - column, ' ');
    std::string text = s->help;
    if (!s->defaultText.empty()) text += " (default " + s->defaultText + ")";
    wrap(out, text, kTextColumn, kTextColumn);
  }
  return out;
}
