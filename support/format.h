#pragma once
// Fills the "%d" and "%s" places of a catalogue text with arguments, in order.
// The texts come from resource data, so they are never handed to printf: a place
// without a matching argument stays as it is, "%%" gives "%", and any other "%"
// sequence is copied unchanged.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

using TAbFormatArg = std::variant<int32_t, std::string>;

std::string FormatText(const std::string& Format, std::initializer_list<TAbFormatArg> Args);
