// Parsing of one command's words into positional arguments and options.
#include "tools/vyn/Args.h"

#include <charconv>

namespace vyncli {

namespace {

// Exact, case-sensitive match on the full name including the dashes; the first rule with that name
// wins.
const TOptionRule* FindOption(const std::vector<TOptionRule>& options, const std::string& name) {
  for (const TOptionRule& o : options)
    if (name == o.Name) return &o;
  return nullptr;
}

}  // namespace

TArgs::TArgs(const std::vector<std::string>& words, const std::vector<TOptionRule>& options) {
  bool onlyPositional = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // An empty word, a lone "-", and every word after "--" are positional.
    if (onlyPositional || w.size() < 2 || w[0] != '-') {
      FPositional.push_back(w);
      continue;
    }
    if (w == "--") {
      onlyPositional = true;
      continue;
    }
    // Help is recognised before the option lookup, so commands need not declare it; after "--" it
    // is a plain positional word.
    if (w == "-h" || w == "--help") {
      FHelp = true;
      continue;
    }
    std::string name = w;
    std::optional<std::string> inlineValue;
    // Only a "--" word splits at "="; a single-dash word is looked up whole, "=" included.
    if (size_t eq = w.find('='); eq != std::string::npos && w.starts_with("--")) {
      name = w.substr(0, eq);
      inlineValue = w.substr(eq + 1);
    }
    const TOptionRule* rule = FindOption(options, name);
    if (rule == nullptr) throw TUsageError("unknown option '" + name + "'");
    // A flag is stored with an empty value, so Has() sees it while Value() gives "".
    if (!rule->TakesValue) {
      if (inlineValue) throw TUsageError("option '" + name + "' takes no value");
      FValues[name] = "";
      continue;
    }
    if (inlineValue) {
      FValues[name] = *inlineValue;
    } else {
      // The next word is taken as the value even when it begins with "-", so "--limit -5" reaches
      // Count and fails there.
      if (i + 1 >= words.size()) throw TUsageError("option '" + name + "' needs a value");
      FValues[name] = words[++i];
    }
  }
}

// With names {"FILE"} and no positional words, the message is "missing argument FILE"; with two
// words, it names the second.
void TArgs::ExpectPositional(const std::vector<const char*>& names) const {
  if (FPositional.size() < names.size())
    throw TUsageError(std::string("missing argument ") + names[FPositional.size()]);
  if (FPositional.size() > names.size())
    throw TUsageError("unexpected argument '" + FPositional[names.size()] + "'");
}

std::optional<std::string> TArgs::Value(const std::string& name) const {
  auto it = FValues.find(name);
  if (it == FValues.end()) return std::nullopt;
  return it->second;
}

std::optional<long long> TArgs::Count(const std::string& name) const {
  std::optional<std::string> text = Value(name);
  if (!text) return std::nullopt;
  long long n = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, n);
  // Rejects empty text, overflow, trailing text ("12abc" stops ptr short), a leading "+"
  // (from_chars refuses it) and negatives.
  if (text->empty() || ec != std::errc() || ptr != end || n < 0)
    throw TUsageError("option '" + name + "' needs a whole number of 0 or more, not '" + *text +
                      "'");
  return n;
}

}  // namespace vyncli
