// ZK5_LOG lines and the shared allocator behind ZK5_C_FREE.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_env_support.h"

namespace {

using envtest::EnvTest;
using envtest::setLe16;
using envtest::setLe32;

// Pins the time zone to UTC around each test, since the expected lines hold a literal date and
// time. The zone the process had before is put back afterwards, so tests that run later in the
// same process see their own setting.
class EnvLog : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    const char* tz = std::getenv("TZ");
    savedTz = tz ? tz : "";
    // Tells an unset TZ from an empty one. With TZ="" savedTz is "" and hadTz is true, so TearDown
    // sets "" again; with no TZ at all it unsets the variable.
    hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // Changing the environment does not by itself change the zone the C library has loaded; tzset
    // reads TZ again. TearDown repeats the call for the same reason.
    tzset();
  }
  void TearDown() override {
    if (hadTz) {
      setenv("TZ", savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    EnvTest::TearDown();
  }

  // Reads the log afresh at each call. A log that was never created gives an empty vector, so
  // callers assert the size before they index a line.
  std::vector<std::string> logLines() {
    std::ifstream file(dir / "zk5.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string savedTz;
  bool hadTz = false;
};

// An 80-byte log record as an error event fills it.
struct LogRecord {
  unsigned char bytes[ZK5_LOG_RECORD_SIZE] = {};
  // The origins are stored as far addresses, not as copies, so the texts must outlive the ZK5_LOG
  // call. The code keeps its bits through the unsigned cast: -5 is stored as 0xFFFB and is printed
  // as rc=-5 again.
  LogRecord(int16_t rc, char type, const char* o1, const char* o2, const char* o3) {
    setLe16(bytes, ZK5_LOG_RC, static_cast<uint16_t>(rc));
    bytes[ZK5_LOG_TYPE] = static_cast<unsigned char>(type);
    setLe32(bytes, ZK5_LOG_ORIGIN1, ZK5_farFromPointer(o1));
    setLe32(bytes, ZK5_LOG_ORIGIN2, ZK5_farFromPointer(o2));
    setLe32(bytes, ZK5_LOG_ORIGIN3, ZK5_farFromPointer(o3));
  }
};

TEST_F(EnvLog, EachCallAppendsOneLineWithTheRecordsFields) {
  const char shell[] = "ZK5SHELL.ZK5NODE";
  const char other[] = "PAYROLL.NODEA";
  // Moves the simulated clock by 70 ms, which the expected lines show as the hundredths ".07".
  // Both lines carry the same time because nothing advances the clock between the two calls.
  ZK5_clockAdvance(70);
  LogRecord warning(1653, 'W', shell, other, shell);
  // A null origin is allowed and is printed as "-", so the line keeps its three origin fields.
  LogRecord error(-5, 'E', shell, nullptr, other);
  EXPECT_EQ(ZK5_LOG(warning.bytes), 0);
  EXPECT_EQ(ZK5_LOG(error.bytes), 0);

  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string pid = " pid=" + std::to_string(getpid()) + " ";
  EXPECT_EQ(lines[0], "1994-12-24 13:45:07.07" + pid +
                          "type=W rc=1653 origin1=ZK5SHELL.ZK5NODE origin2=PAYROLL.NODEA "
                          "origin3=ZK5SHELL.ZK5NODE");
  EXPECT_EQ(lines[1], "1994-12-24 13:45:07.07" + pid +
                          "type=E rc=-5 origin1=ZK5SHELL.ZK5NODE origin2=- origin3=PAYROLL.NODEA");
}

TEST_F(EnvLog, OriginTextsStayOnOneReadableLine) {
  const char broken[] = "A\nB\rC";
  const char latin1[] = "CAF\xC9";  // ISO 8859-1 capital E with acute
  const std::string longText(300, 'L');
  // Each origin takes a different treatment: line breaks become "?", the single byte C9 becomes
  // the UTF-8 pair C3 89, and 300 characters are cut to 64.
  LogRecord record(1, 'I', broken, latin1, longText.c_str());
  ASSERT_EQ(ZK5_LOG(record.bytes), 0);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("origin1=A?B?C "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("origin2=CAF\xC3\x89 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("origin3=" + std::string(64, 'L')), std::string::npos);
  // Finding 64 L's would also succeed on an uncut text; only the absence of 65 in a row proves the
  // cut.
  EXPECT_EQ(lines[0].find(std::string(65, 'L')), std::string::npos) << "origin texts are bounded";
}

TEST_F(EnvLog, FailuresAnswerACode) {
  setenv("ZK5_LOG_FILE", dir.c_str(), 1);  // a directory cannot take lines
  LogRecord record(1, 'E', "A", "B", "C");
  EXPECT_EQ(ZK5_LOG(record.bytes), ZK5_ENV_RC_LOG);
  EXPECT_EQ(ZK5_LOG(nullptr), ZK5_ENV_RC_BAD_BLOCK);
  // The log is still the directory here, so without the fault the answer would be ZK5_ENV_RC_LOG.
  // Getting 77 shows that the injected code takes precedence.
  ZK5_envInjectFault("ZK5_LOG", 77, 0, 1);
  EXPECT_EQ(ZK5_LOG(record.bytes), 77);
}

// A log that is a link, to a file or to none yet, is never written through: ZK5_LOG answers as for
// any log it cannot write, and says which file and why.
TEST_F(EnvLog, ALinkIsNeverFollowed) {
  std::ofstream(dir / "kept.log") << "kept\n";
  std::filesystem::create_symlink(dir / "kept.log", dir / "to-file.log");
  std::filesystem::create_symlink(dir / "new.log", dir / "to-none.log");
  LogRecord record(1, 'E', "A", "B", "C");
  for (const char* link : {"to-file.log", "to-none.log"}) {
    SCOPED_TRACE(link);
    const std::string path = (dir / link).string();
    setenv("ZK5_LOG_FILE", path.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZK5_LOG(record.bytes), ZK5_ENV_RC_LOG);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZK5_LOG: the log " + path + " is a link, which the log is never written through\n");
  }
  std::ifstream kept(dir / "kept.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept\n");
  // An ordinary open for appending would have created the target of the dangling link, so its
  // absence is checked as well as the kept file's content.
  EXPECT_FALSE(std::filesystem::exists(dir / "new.log"));
}

using EnvAllocator = EnvTest;

TEST_F(EnvAllocator, GivesBackItsOwnBlocksOnlyAndOnlyOnce) {
  const uint32_t before = ZK5_envAllocatedCount();
  // The largest index of a block of 0xEFFF bytes is 0xEFFE. The zero check and the selector check
  // both reach that last byte, so a block that is short or split over two segments shows up.
  auto* block = static_cast<unsigned char*>(ZK5_envAllocate(0xEFFF));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ZK5_envAllocatedCount(), before + 1);
  for (size_t i : {size_t{0}, size_t{0x7777}, size_t{0xEFFE}}) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(ZK5_farSelector(ZK5_farFromPointer(block)), ZK5_farSelector(ZK5_farFromPointer(block + 0xEFFE)))
      << "one segment holds the whole block";

  int onTheStack = 0;
  auto heap = std::make_unique<int>(0);
  EXPECT_EQ(ZK5_C_FREE(&onTheStack), ZK5_ENV_RC_NOT_ALLOCATED);
  EXPECT_EQ(ZK5_C_FREE(heap.get()), ZK5_ENV_RC_NOT_ALLOCATED);
  EXPECT_EQ(ZK5_C_FREE(nullptr), ZK5_ENV_RC_NOT_ALLOCATED);
  EXPECT_EQ(ZK5_C_FREE(block + 1), ZK5_ENV_RC_NOT_ALLOCATED) << "inside a block is not a block";
  EXPECT_EQ(ZK5_C_FREE(block), 0);
  EXPECT_EQ(ZK5_C_FREE(block), ZK5_ENV_RC_NOT_ALLOCATED) << "given back twice";
  EXPECT_EQ(ZK5_envAllocatedCount(), before);

  // A request for zero bytes still yields a block of its own, which has to be given back like the
  // others.
  void* empty = ZK5_envAllocate(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ZK5_C_FREE(empty), 0);
}

}  // namespace
