// A text as a JSON string, for every JSON document arxtra writes (the
// program's listing, the web page's events).
//
// The text is UTF-8 where a UTF-8 character begins; any other byte is one
// of RISC OS's alphabet (a name as the archive holds it) and is written as
// its UTF-8 character. Quotes and backslashes are escaped, and so are the
// control characters (below U+0020, U+007F and U+0080-U+009F), so that the
// document never carries one to a terminal that shows it.
#pragma once
#include <string>
#include <string_view>

// `s` as a JSON string, quotes included.
std::string json_string(std::string_view s);
