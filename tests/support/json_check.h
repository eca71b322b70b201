// Reads a JSON document with Python's json module, so that the program's
// documents are checked by a parser that is not ours.
//
// json_lines parses `doc` strictly (duplicate keys and trailing bytes are
// errors) and returns one line per element of its "entries" array, then a
// line for the rest of the document, each as json.dumps with sorted keys
// and ASCII escapes. On a parse error it returns a single line beginning
// "error: ".
#pragma once
#include <string>
#include <vector>

std::vector<std::string> json_lines(const std::string& doc);
