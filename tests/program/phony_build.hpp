// A build folder with nothing to build, its program the one under test, for tests that start the
// shell through scripts/run: scripts/run never rebuilds the binaries other tests run meanwhile.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace programtest {

inline void makePhonyBuild(const std::filesystem::path& build, const std::string& program) {
  std::filesystem::create_directories(build / "bin");
  std::filesystem::create_symlink(program, build / "bin" / "zk5shell");
  std::ofstream(build / "CMakeCache.txt") << "CMAKE_PROJECT_NAME:STATIC=ZK5SHELL\n"
                                             "CMAKE_GENERATOR:INTERNAL=Ninja\n"
                                             "CMAKE_MAKE_PROGRAM:FILEPATH=ninja\n"
                                             "CMAKE_HOME_DIRECTORY:INTERNAL=" ZK5_TEST_SOURCE_DIR "\n"
                                             "CMAKE_CACHEFILE_DIR:INTERNAL=" << build.string() << "\n";
  std::ofstream(build / "build.ninja") << "build zk5shell: phony\nbuild zk5help: phony\n";
}

}  // namespace programtest
