// String helpers: backslash escaping of text and the command-line form built from it, in which each parameter
// is quoted and escaped, so that any parameter (blanks, quotes, line breaks) survives the round trip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "\" -> "\\", '"' -> "\"", line feed -> "\n", carriage return -> "\r", tab -> "\t"; every other byte as it is.
std::string ZrEscapeString(std::string_view aText);
// The reverse of ZrEscapeString; any other character after "\" (or a "\" at the end) raises EConvertError
// "Unknow escape character: \%s!".
std::string ZrUnescapeString(std::string_view aText);

// Each parameter as '"' + ZrEscapeString(parameter) + '"', joined by single blanks.
std::string ZrJoinEscapedParams(const std::vector<std::string>& aParams);
// Splits a text at unquoted blanks (bytes up to 32) into parameters: quotes group and are dropped, a backslash
// escapes as in ZrUnescapeString inside and outside quotes. Raises EConvertError for an unknown escape and for
// a quote that is not closed ("Unterminated quote in command line!").
std::vector<std::string> ZrSplitEscapedParams(std::string_view aText);
