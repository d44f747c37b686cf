/*
 * Parses dotenv-style text into ordered key/value pairs and exports those not already in the
 * environment. parse walks the text line by line with pos, but a double-quoted value can move next
 * past several lines.
 */
#include "utils/dotenv.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace orvane::utils {
namespace {

// Only blanks are skipped after '='; trimBlanks also strips CR, vertical tab and form feed.
const char* BLANKS = " \t";

std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\v\f");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\v\f") - b + 1);
}

std::vector<std::pair<std::string, std::string>> parse(std::string text) {
  // Windows line ends: a stray CR must not end up in a value.
  std::string normalized;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) normalized += text[i];
  text = std::move(normalized);

  std::vector<std::pair<std::string, std::string>> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    size_t next = eol + 1;
    std::string head = trimBlanks(line);
    auto eq = line.find('=');
    if (head.empty() || head[0] == '#' || eq == std::string::npos) {
      pos = next;
      continue;
    }
    std::string key = trimBlanks(line.substr(0, eq));
    // "export KEY=v" stores KEY; a key still containing a blank, such as "my key", skips the line.
    if (key.rfind("export ", 0) == 0) key = trimBlanks(key.substr(7));
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
      pos = next;
      continue;
    }
    size_t v = line.find_first_not_of(BLANKS, eq + 1);
    // valueStart indexes the whole text, not the line; with nothing after '=' it lands on eol and
    // the value is empty.
    size_t valueStart = pos + (v == std::string::npos ? line.size() : v);
    char quote = valueStart < text.size() ? text[valueStart] : '\0';
    std::string value;
    bool quoted = false;
    if (quote == '"' || quote == '\'' || quote == '`') {
      // Double-quoted values may run over several lines; the others end on theirs.
      size_t limit = quote == '"' ? text.size() : eol;
      size_t close = text.find(quote, valueStart + 1);
      if (quote == '"')
        while (close != std::string::npos && text[close - 1] == '\\') close = text.find(quote, close + 1);
      if (close != std::string::npos && close < limit) {
        value = text.substr(valueStart + 1, close - valueStart - 1);
        quoted = true;
        size_t closeEol = text.find('\n', close);
        // Anything after the closing quote on its line is ignored, and parsing resumes on the next
        // line.
        next = closeEol == std::string::npos ? text.size() : closeEol + 1;
        if (quote == '"') {
          std::string expanded;
          for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
              char e = value[i + 1];
              if (e == 'n') { expanded += '\n'; ++i; continue; }
              if (e == 'r') { expanded += '\r'; ++i; continue; }
              if (e == 't') { expanded += '\t'; ++i; continue; }
              if (e == '"' || e == '\\') { expanded += e; ++i; continue; }
            }
            expanded += value[i];
          }
          value = std::move(expanded);
        }
      }
    }
    // An unclosed quote falls through here, so the value is the rest of the line, opening quote
    // included.
    if (!quoted) {
      value = valueStart < eol ? text.substr(valueStart, eol - valueStart) : "";
      // An inline comment needs a blank before '#': "a#b" is a value.
      for (size_t i = 1; i < value.size(); ++i)
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
          value.resize(i);
          break;
        }
      // "A=x #note" gives "x"; "A=#note" gives an empty value.
      if (!value.empty() && value[0] == '#') value.clear();
      value = trimBlanks(value);
    }
    entries.emplace_back(std::move(key), std::move(value));
    pos = next;
  }
  return entries;
}

}  // namespace

void loadDotenv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  for (const auto& [key, value] : parse(buffer.str()))
    if (!platform::getEnv(key)) platform::setEnv(key, value);
}

}  // namespace orvane::utils
