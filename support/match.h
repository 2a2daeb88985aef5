#pragma once
// Wildcard matching of names against masks (* and ?).

#include <string>

bool MatchFileName(const std::string& Name, const std::string& Mask);
// TextPos and PatternPos count from 0.
bool MatchPattern(const std::string& Text, int TextPos, const std::string& Pattern, int PatternPos);
