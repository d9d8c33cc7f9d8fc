// Command-line arguments of one vyn command: positional words and options.
//
// A command declares its options (name with the leading "--", whether it takes
// a value). Parsing accepts "--name value", "--name=value" and "--" (every word
// after it is positional); "-h"/"--help" anywhere asks for the command's help.
// Anything else beginning with "-" (other than "-" itself) is an unknown option.
// Every problem raises TUsageError with a one-line message naming the word.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyncli {

// A mistake in the command line (exit status 2); other failures are 1.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TOptionRule {
  const char* Name;  // "--filter"
  bool TakesValue;
};

class TArgs {
 public:
  // Parses words (the arguments after the command name).
  TArgs(const std::vector<std::string>& words, const std::vector<TOptionRule>& options);

  bool HelpAsked() const { return FHelp; }
  const std::vector<std::string>& Positional() const { return FPositional; }
  // Raises TUsageError unless there are exactly `names.size()` positional words;
  // the message names the first missing one or the first extra word.
  void ExpectPositional(const std::vector<const char*>& names) const;

  bool Has(const std::string& name) const { return FValues.count(name) != 0; }
  // The option's value, or nothing when it was not given. A repeated option
  // keeps its last value.
  std::optional<std::string> Value(const std::string& name) const;
  // The option's value as a count (0 or more); TUsageError for other text.
  std::optional<long long> Count(const std::string& name) const;

 private:
  bool FHelp = false;
  std::vector<std::string> FPositional;
  std::map<std::string, std::string> FValues;
};

}  // namespace vyncli
