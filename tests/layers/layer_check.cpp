/*
 * Turns the Markdown module index into a map of modules and a closed relation between layers, then
 * walks the source tree and collects one text line for each disagreement between files, include
 * lines and rows. The file stem joins the three: a source, its header and an include of that
 * header lead to the same row. The relation must be complete before any include is judged, so
 * checkTree starts with readIndex and puts the index's own faults first. Disagreements are
 * collected and not thrown, so one run reports them together.
 */
#include "layer_check.hpp"

#include <fstream>
#include <functional>
#include <optional>

namespace layers {

namespace fs = std::filesystem;

namespace {

const char* const kIndexPath = "docs/MODULES.md";

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// There is at least one part: empty text gives one empty part, and "a,,b" gives "a", "" and "b".
// Callers that read lists therefore skip the empty parts themselves.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    parts.push_back(trim(text.substr(from, at - from)));
    from = at + 1;
  }
  parts.push_back(trim(text.substr(from)));
  return parts;
}

// The cells of a table row "| a | b |"; empty for any other line, for the header and the rule.
std::vector<std::string> rowCells(const std::string& line) {
  // The size test comes first: a lone bar would pass as both front and back, and size - 2 would
  // wrap around below.
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return {};
  std::vector<std::string> cells = split(line.substr(1, line.size() - 2), '|');
  if (cells.empty() || cells[0].rfind("---", 0) == 0 || cells[0] == "layer" || cells[0] == "code") return {};
  return cells;
}

std::string unquoted(std::string code) {
  // Two characters are the least that can hold a pair of backquotes; a single one is left as it
  // is.
  if (code.size() >= 2 && code.front() == '`' && code.back() == '`') code = code.substr(1, code.size() - 2);
  return code;
}

std::string place(int line) { return std::string(kIndexPath) + ":" + std::to_string(line); }

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "platform/env" is no shell layer, "core" is one.
bool isShellLayer(const std::string& layer) { return layer.rfind("platform", 0) != 0; }

bool isCodeFile(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".cpp" || extension == ".hpp" || extension == ".h" || extension == ".inl";
}

// Tests and benchmarks may include any module; build trees and hidden folders hold no sources.
bool isPassedBy(const fs::path& folder, const fs::path& root) {
  const std::string name = folder.filename().string();
  if (name.empty() || name[0] == '.') return true;
  // Only folders directly under the root are exempt by these names; a folder "core/tests" is still
  // walked and checked.
  if (folder.parent_path() == root && (name == "tests" || name == "bench")) return true;
  // A build tree is known by its cache file, whatever the folder is called.
  return fs::exists(folder / "CMakeCache.txt");
}

std::vector<fs::path> codeFiles(const fs::path& root) {
  std::vector<fs::path> files;
  // The walker is a std::function because a lambda held in an auto variable could not name itself
  // for the recursion.
  std::function<void(const fs::path&)> walk = [&](const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      // Links are dropped before the folder test, which would follow them; a link to a parent
      // folder would otherwise make the walk endless.
      if (entry.is_symlink()) continue;
      if (entry.is_directory()) {
        if (!isPassedBy(entry.path(), root)) walk(entry.path());
      } else if (entry.is_regular_file() && isCodeFile(entry.path())) {
        files.push_back(fs::relative(entry.path(), root));
      }
    }
  };
  walk(root);
  // Directory iteration has no set order; sorting keeps the order of the reported faults the same
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// The header an include line names and whether it is quoted ("...") rather than <...>.
struct Include {
  std::string header;
  bool quoted = false;
};

// Accepts blanks before and after the hash sign, so "#  include <map>" gives "map", unquoted. Any
// other line, or one without its closing mark, gives nothing.
std::optional<Include> includeOf(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
  const bool quoted = line[at] == '"';
  const size_t end = line.find(quoted ? '"' : '>', at + 1);
  if (end == std::string::npos) return std::nullopt;
  // For #include "a.hpp" the opening quote is at 9 and the closing one at 15, so 15 - 9 - 1 = 5
  // characters are taken.
  return Include{line.substr(at + 1, end - at - 1), quoted};
}

void closeSees(Index& index) {
  for (auto& [layer, seen] : index.sees) {
    // The work list is a copy, since the set itself grows during the search. If core sees
    // foundation and foundation sees platform/env, core gains platform/env.
    std::vector<std::string> open(seen.begin(), seen.end());
    while (!open.empty()) {
      const std::string next = open.back();
      open.pop_back();
      const auto found = index.sees.find(next);
      if (found == index.sees.end()) continue;
      for (const std::string& further : found->second) {
        // Only a layer that is new to the set is searched further, so layers that see each other
        // in a circle still come to an end.
        if (seen.insert(further).second) open.push_back(further);
      }
    }
  }
}

}  // namespace

Index readIndex(const fs::path& indexFile) {
  Index index;
  std::ifstream in(indexFile);
  if (!in) {
    index.faults.push_back(std::string(kIndexPath) + ": cannot be read");
    return index;
  }
  enum class Section { other, layers, modules } section = Section::other;
  // Rows are gathered here first because a layer may name another whose row comes further down.
  std::map<std::string, std::pair<int, std::vector<std::string>>> direct;  // layer -> line, sees
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("## ", 0) == 0) {
      section = line == "## Layers" ? Section::layers : line == "## Modules" ? Section::modules : Section::other;
      continue;
    }
    const std::vector<std::string> cells = rowCells(line);
    if (section == Section::other || cells.empty()) continue;
    if (section == Section::layers) {
      std::vector<std::string> seen;
      if (cells.size() > 1) {
        for (const std::string& layer : split(cells[1], ',')) {
          if (!layer.empty()) seen.push_back(layer);
        }
      }
      direct[cells[0]] = {number, seen};
      continue;
    }
    // The count is exact, so a bar inside a cell's text makes the row a fault, and its module is
    // not entered.
    if (cells.size() != 4) {
      index.faults.push_back(place(number) + ": a module row has four cells (code, layer, holds, tests)");
      continue;
    }
    Module module{unquoted(cells[0]), cells[1], number, {}};
    for (const std::string& test : split(cells[3], ',')) {
      if (!test.empty() && test != "none") module.tests.push_back(test);
    }
    // emplace leaves an existing entry alone: the first row of a module stays in force and the
    // later one is only reported.
    if (!index.modules.emplace(module.code, module).second) {
      index.faults.push_back(place(number) + ": module " + module.code + " has a row already");
    }
  }
  for (const auto& [layer, entry] : direct) {
    std::set<std::string>& seen = index.sees[layer];
    // A layer sees itself, which lets modules of one layer include each other.
    seen.insert(layer);
    for (const std::string& other : entry.second) {
      if (direct.count(other) == 0) {
        index.faults.push_back(place(entry.first) + ": layer " + layer + " sees " + other +
                               ", which is not in the layer table");
      }
      seen.insert(other);
    }
  }
  // Closing has to wait until every direct entry is in; a layer entered later would miss what its
  // neighbours see.
  closeSees(index);
  for (const auto& [code, module] : index.modules) {
    if (index.sees.count(module.layer) == 0) {
      index.faults.push_back(place(module.line) + ": module " + code + " has layer " + module.layer +
                             ", which is not in the layer table");
    }
  }
  return index;
}

std::vector<std::string> checkTree(const fs::path& root) {
  Index index = readIndex(root / kIndexPath);
  std::vector<std::string> faults = index.faults;
  std::set<std::string> withFiles;
  for (const fs::path& file : codeFiles(root)) {
    const std::string name = file.generic_string();
    const std::string code = file.stem().string();
    const auto own = index.modules.find(code);
    if (own == index.modules.end()) {
      faults.push_back(name + ": module " + code + " has no row in " + kIndexPath);
      continue;
    }
    // Marked before the folder is judged, so a misplaced file is reported as misplaced and not
    // also as a module without a file.
    withFiles.insert(code);
    const std::string& layer = own->second.layer;
    const std::string folder = file.parent_path().generic_string();
    // A header in INCL can only be checked for belonging to some shell layer; anywhere else the
    // folder must equal the layer's name.
    const bool placed = folder == "INCL" ? isShellLayer(layer) : folder == layer;
    if (!placed) faults.push_back(name + ": lies in " + folder + ", but its row gives the layer " + layer);

    std::ifstream in(root / file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::optional<Include> include = includeOf(line);
      if (!include) continue;
      const std::string targetCode = fs::path(include->header).stem().string();
      const auto other = index.modules.find(targetCode);
      const std::string where = name + ":" + std::to_string(number) + ": includes " + include->header;
      if (other == index.modules.end()) {
        // An unlisted header in angle brackets, such as <map>, passes as a system header, unless
        // its stem begins with ZK5.
        if (include->quoted || targetCode.rfind("ZK5", 0) == 0) {
          faults.push_back(where + ", which has no row in " + kIndexPath);
        }
        continue;
      }
      const std::string& targetLayer = other->second.layer;
      const auto seen = index.sees.find(layer);
      // A layer missing from the table was reported once at the module's row; the first test keeps
      // it from being reported again for each include.
      if (seen != index.sees.end() && seen->second.count(targetLayer) == 0) {
        faults.push_back(where + " of layer " + targetLayer + ", which layer " + layer + " does not see");
      }
    }
  }
  for (const auto& [code, module] : index.modules) {
    if (withFiles.count(code) == 0) faults.push_back(place(module.line) + ": module " + code + " has no file");
    for (const std::string& test : module.tests) {
      if (!fs::is_regular_file(root / test)) {
        faults.push_back(place(module.line) + ": test file " + test + " of module " + code + " does not exist");
      }
    }
  }
  return faults;
}

}  // namespace layers
