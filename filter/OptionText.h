// Job option values typed by users: checked, decoded and written as PostScript.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/CConv.h"
#include "platform/PPDKeywords.h"

namespace norvi::filter
{

// Longest job name kept, in ISO 8859-1 bytes (the edit fields' limit); a
// longer one is cut to it (cutOptionText).
inline constexpr std::size_t kMaxOptionTextBytes = 128;

//
// 'decodeOptionText()' - The bytes a text option stands for.
//
// Text in UTF-8 is taken as ISO 8859-1 (characters it lacks become "?"),
// other bytes as they are.  Then the escaped form the print dialog stores
// is undone: a backslash followed by three octal digits up to \377 is that
// byte (\000 is nothing); any other backslash is itself.  So the dialog's
// escaped form and text typed on a command line give the same bytes.
//
std::string decodeOptionText(std::string_view value);

//
// 'postScriptStringBody()' - The bytes to write between "(" and ")" so that
// a PostScript string holds exactly text: "(", ")" and "\" are escaped with
// a backslash, every byte outside 0x20-0x7E is written as a backslash and
// three octal digits.  The result holds printable ASCII only.
//
std::string postScriptStringBody(std::string_view text);

//
// 'cutOptionText()' - Cut text, as decodeOptionText gives it, to at most
// maxBytes bytes; true when it was longer.  Those bytes are the characters
// the printer gets, ISO 8859-1, one byte each: a character typed in UTF-8
// (two bytes for U+00E9, three for a character beyond ISO 8859-1, which
// became "?") and an escape of the dialog's form ("\351") each became one
// byte, so the cut never splits a character that was typed.
//
bool cutOptionText(std::string& text, std::size_t maxBytes);

//
// 'hasControlCharacters()' - A byte below 0x20, 0x7F or a C1 control (0x80-0x9F).
//
bool hasControlCharacters(std::string_view text);

// The custom choice's keyword alone, with no text after it: what a print
// dialog sends when it lists a custom option without a field to type in.
inline constexpr std::string_view kBareCustomChoice = "Custom";

//
// 'customOptionValue()' - The text a free-text option carries, in the forms
// the spooler passes a PPD's custom option in: "Custom.text", or the
// parameter list "{Param=text}" (quoted or backslash-escaped as option
// lists are) whose value for param is taken.  Any other value is the text
// itself, as typed with lp -o.  "None", the PPD's default choice, the bare
// kBareCustomChoice and a parameter list without param mean no text at all.
//
std::optional<std::string> customOptionValue(std::string_view value, std::string_view param);

//
// 'parseInteger()' - A whole decimal number: an optional sign and digits,
// nothing else (no blanks, no fraction).  Nothing when the text is not one
// or does not fit an int.
//
std::optional<int> parseInteger(std::string_view text);

//
// 'normalizeJobIdList()' - A print-with list: decimal job ids (0 is the
// document being printed) separated by blanks or commas (the form that
// survives the spooler's option parsing, which splits at blanks), written
// back with single spaces.  Nothing when the text holds anything else or no
// id at all.
//
std::optional<std::string> normalizeJobIdList(std::string_view text);

} // namespace norvi::filter
