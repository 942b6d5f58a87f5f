/*
 * Compiles the pattern anew on each call and copies the results out as strings, so that they do
 * not depend on the searched text.
 */
#include "support/Patterns.h"

#include <regex>

std::vector<PatternMatch> matchesOf(const std::string& text, const std::string& pattern)
{
    const std::regex compiled(pattern);
    std::vector<PatternMatch> found;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), compiled); at != std::sregex_iterator(); ++at) {
        PatternMatch match;
        // A group that took no part gives an empty string, so the group numbers keep their places.
        for (const auto& group : *at)
            match.groups.push_back(group.str());
        // One past the match: "[0-9]+" in "ab12" has position 2 and length 2, so 4.
        match.end = static_cast<std::size_t>(at->position() + at->length());
        found.push_back(match);
    }
    return found;
}

bool containsMatch(const std::string& text, const std::string& pattern)
{
    return std::regex_search(text, std::regex(pattern));
}

bool matchesWhole(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

std::string replaceMatches(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    return std::regex_replace(text, std::regex(pattern), replacement);
}
