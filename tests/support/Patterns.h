// Regular expressions for the tests (std::regex's ECMAScript grammar), compiled in one file:
// std::regex costs each file that uses it seconds of compile time under the sanitizers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PatternMatch {
    std::vector<std::string> groups; // the whole match, then each group
    std::size_t end = 0;             // where it ends in the text
};

// Every match of `pattern` in `text`, from the start, as std::sregex_iterator finds them.
std::vector<PatternMatch> matchesOf(const std::string& text, const std::string& pattern);
// Whether `pattern` matches anywhere in `text`, as std::regex_search tells.
bool containsMatch(const std::string& text, const std::string& pattern);
// Whether `pattern` matches the whole of `text`, as std::regex_match tells.
bool matchesWhole(const std::string& text, const std::string& pattern);
// `text` with every match of `pattern` replaced by `replacement`, as std::regex_replace does it.
std::string replaceMatches(const std::string& text, const std::string& pattern, const std::string& replacement);
