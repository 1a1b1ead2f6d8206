// A program's option words: what each one sets, which values it takes, its
// default (the target's value when the word is declared) and its line in the
// usage. One walk over argv sets the targets or throws:
// - UnknownOption for a word that is not in the table,
// - OptionError for a word without a value (last on the line), a value the
//   word does not take, or two words of an ordered pair out of order.
// Words are "-word value" pairs; a word given twice keeps its last value,
// except list words, which collect every value in order. The words the
// program frame answers alone on a line (--help, --version, -V) cannot be
// declared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct OptionWord {
  enum class Kind { Text, TextList, Whole, Decimal, Switch, Choice };
  using Target = std::variant<char**, const char**, std::string*, std::vector<char*>*,
                              std::vector<std::string>*, int*, unsigned*, uint64_t*, float*,
                              bool*>;

  std::string word;
  Kind kind;
  Target target;
  int64_t min = 0, max = 0;         // Whole
  double dmin = 0, dmax = 0;        // Decimal
  std::vector<std::string> choices;  // Choice
  // Whole: a word taken instead of a number, and the number it stands for
  // ("auto" for -1, say).
  std::string specialWord;
  int64_t specialValue = 0;
  // The usage line: shown only for the words the program reads; the other
  // words are accepted and ignored.
  bool listed = false;
  int listOrder = 0;
  std::string valueName;
  std::string help;
  std::string defaultText;  // "" for no default worth showing

  // Lists the word in the usage: "-word VALUE  help (default ...)".
  OptionWord& shows(std::string value, std::string text);
  // Replaces the default shown (for a default the program works out).
  OptionWord& defaultIs(std::string text) {
    defaultText = std::move(text);
    return *this;
  }
  // Whole numbers: the word `special` is taken as `value`.
  OptionWord& orWord(std::string special, int64_t value);

  // What the values look like, for messages ("a whole number from 1 to 10").
  std::string expected() const;
};

class OptionTable {
 public:
  OptionTable() = default;
  OptionTable(OptionTable&&) = default;
  OptionTable& operator=(OptionTable&&) = default;

  OptionWord& text(const std::string& word, char** target);
  OptionWord& text(const std::string& word, std::string* target);
  OptionWord& texts(const std::string& word, std::vector<char*>* target);
  OptionWord& texts(const std::string& word, std::vector<std::string>* target);
  OptionWord& whole(const std::string& word, int* target, int64_t min, int64_t max);
  OptionWord& whole(const std::string& word, unsigned* target, int64_t min, int64_t max);
  OptionWord& whole(const std::string& word, uint64_t* target, int64_t min, int64_t max);
  OptionWord& decimal(const std::string& word, float* target, double min, double max);
  OptionWord& flag(const std::string& word, bool* target);
  // One of `words`; the target points at the value in argv.
  OptionWord& choice(const std::string& word, const char** target, std::vector<std::string> words);

  // The declared word (to list it or change it); std::logic_error if none.
  OptionWord& operator[](const std::string& word);
  // Takes a word out (a program that gives a shared word its own meaning).
  void remove(const std::string& word);

  // After the walk: the value of `first` may not exceed that of `last`
  // (both Whole words), as in a range [first, last).
  void ordered(const std::string& first, const std::string& last);

  // Sets the targets from argv[1..argc); throws as above. Values are not
  // copied: text targets point into argv.
  void parse(int argc, char** argv);
  bool given(const std::string& word) const;
  // The last value given for the word, as written; nullptr if not given.
  const char* value(const std::string& word) const;
  // The declared words, in the order declared.
  std::vector<std::string> words() const;

  // The listed words in the order they were listed, one a line (wrapped),
  // each with its default.
  std::string help() const;

 private:
  OptionWord& add(const std::string& word, OptionWord::Kind kind, OptionWord::Target target);
  OptionWord* find(const std::string& word);
  const OptionWord* find(const std::string& word) const;
  void set(OptionWord& entry, char* value);

  // By pointer, so that the references handed out stay valid.
  std::vector<std::unique_ptr<OptionWord>> words_;
  std::vector<std::pair<std::string, char*>> given_;  // word, last value
  std::vector<std::pair<std::string, std::string>> ordered_;
};
