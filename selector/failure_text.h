#pragma once
// The text of an install's error box: the engine's own message, with the archive,
// file, folder or registry value it concerns and why, so that a player can act on it.

#include <cstdint>
#include <string>

// Concerned, when given, heads the text ("Archive C:\...\rus.zip"); Cause, when
// given, follows the message; a system error of "access denied" adds that the
// program needs to run as administrator. Every sentence ends in its full stop.
std::string DescribeFailure(const std::string& Concerned, const std::string& Message,
                            const std::string& Cause = "", int32_t OsError = 0);
