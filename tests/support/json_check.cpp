/*
 * Hands a document to Python through two temporary files, the document itself and a script named
 * after it, and returns what the script prints, one string per line. Failures on this side take
 * the same "error: " form as the script's own, so a caller has one thing to look for.
 */
#include "support/json_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/cli_runner.h"

namespace {

// The pairs hook sees an object's members before they become a dict, because json.loads alone
// would quietly keep the last of two equal keys.
const char* const script =
    "import json, sys\n"
    "def pairs(items):\n"
    "    keys = [k for k, _ in items]\n"
    "    if len(keys) != len(set(keys)):\n"
    "        raise ValueError('duplicate key')\n"
    "    return dict(items)\n"
    "try:\n"
    "    text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
    "    doc = json.loads(text, object_pairs_hook=pairs)\n"
    "except Exception as e:\n"
    "    print('error: %s' % e)\n"
    "    sys.exit(0)\n"
    "for e in doc.pop('entries', []):\n"
    "    print(json.dumps(e, sort_keys=True))\n"
    "print(json.dumps(doc, sort_keys=True))\n";

}  // namespace

std::vector<std::string> json_lines(const std::string& doc) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp ? tmp : "/tmp") + "/arxtra-json-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    return {"error: mkstemp failed"};
  }
  const bool written =
      ::write(fd, doc.data(), doc.size()) == static_cast<ssize_t>(doc.size());
  ::close(fd);
  std::string py = path + ".py";
  std::FILE* s = std::fopen(py.c_str(), "w");
  if (!written || s == nullptr) {
    ::unlink(path.c_str());
    return {"error: cannot write the document"};
  }
  std::fputs(script, s);
  std::fclose(s);
  const std::string command = "python3 " + py + " " + path;
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) {
      out.append(buf, got);
    }
    ::pclose(p);
  }
  ::unlink(path.c_str());
  ::unlink(py.c_str());
  // Parse errors are printed, so silence means that Python did not start or that the script
  // stopped outside its try block, as it does when the top level is an array.
  if (out.empty()) {
    return {"error: python3 gave nothing"};
  }
  return lines_of(out);
}
