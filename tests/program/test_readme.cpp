// The scenario examples of the README, played as they stand: a block "```scenario PROGRAM [ARGS]"
// is a scenario, the "```transcript" block after it the lines its transcript must hold, in order.
// So the README's examples stay true.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_test_support.hpp"

namespace {

using namespace programtest;
namespace fs = std::filesystem;

// One scenario block with the transcript block that follows it. The transcript stays empty when no
// such block follows, and then only the exit status is checked.
struct Example {
  int line = 0;                    // of the README, where the block begins
  std::vector<std::string> words;  // program and arguments
  std::string script;
  std::vector<std::string> transcript;
};

// A three-state machine over the README's lines. A transcript belongs to the last scenario seen,
// whatever text stands between them. If the README cannot be opened, the result is empty and the
// flags checked at the end of the test report it.
std::vector<Example> readmeExamples() {
  std::ifstream in(ZK5_TEST_SOURCE_DIR "/README.md");
  std::vector<Example> examples;
  enum class In { text, scenario, transcript } at = In::text;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (at != In::text) {
      if (line == "```") {
        at = In::text;
      } else if (at == In::scenario) {
        examples.back().script += line + "\n";
      } else {
        examples.back().transcript.push_back(line);
      }
      continue;
    }
    // Searching backwards from position 0 can match only at the line's start, so this is a prefix
    // test; 12 is the prefix's length with its space.
    if (line.rfind("```scenario ", 0) == 0) {
      Example example;
      example.line = number;
      std::istringstream words(line.substr(12));
      for (std::string word; words >> word;) example.words.push_back(word);
      examples.push_back(std::move(example));
      at = In::scenario;
    } else if (line == "```transcript" && !examples.empty()) {
      at = In::transcript;
    }
  }
  return examples;
}

TEST(Readme, ItsScenarioExamplesPlayAsWritten) {
  const std::vector<Example> examples = readmeExamples();
  bool shell = false;
  bool scenarioProgram = false;
  const fs::path dir = fs::temp_directory_path() / ("zk5-readme-" + std::to_string(getpid()));
  for (const Example& example : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(example.line));
    // A block header with only blanks after the prefix yields no words, and command[0] would then
    // be out of range.
    ASSERT_FALSE(example.words.empty());
    const fs::path work = dir / std::to_string(example.line);
    fs::create_directories(work);
    // The temporary stream closes, and so flushes, the file at the end of this statement, before
    // the program is run.
    std::ofstream(work / "example.scn") << example.script;
    std::vector<std::string> command(example.words.begin(), example.words.end());
    std::string library;
    if (command[0] == "zk5shell") {
      command[0] = kProgram;
      library = kLibrary;
      shell = true;
    } else if (command[0] == "zk5uiscenario") {
      command[0] = kScenarioProgram;
      library = ZK5_TEST_SOURCE_DIR "/tests/ui/library";
      scenarioProgram = true;
    } else {
      ADD_FAILURE() << "no such program: " << command[0];
      continue;
    }
    const std::vector<std::string> settings{
        "ZK5_STORE=" + (work / "node.db").string(), "ZK5_LOG_FILE=" + (work / "zk5.log").string(),
        "ZK5_UI_LIBRARY=" + library, "ZK5_SCRIPT=" + (work / "example.scn").string(),
        "ZK5_TRANSCRIPT=" + (work / "transcript.txt").string()};
    const Ended ended = Shell(work, settings, command).run();
    EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
    const std::vector<std::string> written = lines(readFile(work / "transcript.txt"));
    // This index only moves forward, so order counts while extra lines may stand between. Written
    // A, X, B satisfies wanted A, B: A matches at 0, X is skipped, B matches at 2. Stepping past a
    // match makes two equal wanted lines need two written ones.
    size_t at = 0;
    for (const std::string& wanted : example.transcript) {
      while (at < written.size() && written[at] != wanted) ++at;
      EXPECT_LT(at, written.size()) << "the transcript lacks, at its place: " << wanted;
      if (at == written.size()) break;
      ++at;
    }
  }
  EXPECT_TRUE(shell) << "the README shows a scenario of the shell";
  EXPECT_TRUE(scenarioProgram) << "the README shows a scenario of the scenario test program";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
