// zk5help: prints the help text of a return code to standard output.
//
// Usage:
//   zk5help ZKR <number>    environment return code (help kind 1)
//   zk5help CIO <number>    communication I/O return code (help kind 5)
//   zk5help <number>        operating-system return code (help kinds 2, 3, 4 and any other)
// The prefix may also be joined to the number (zk5help ZKR925), as in the help command texts of
// the shell, and is not case-sensitive. The number is unsigned decimal.
//
// Exit status: 0 a line was written: the text, or, when no text is known for the code, the line
// "No help text for <prefix><number>." (operating-system codes are named OS<number>), which is the
// help the operator gets; 2 bad usage (message on standard error) or standard output could not be
// written. The shell reads any other status than 0 as no help at all.
// Every text fits the 1024 bytes that the shell reads back.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct HelpText {
  uint32_t code;
  std::string_view text;  // first line: the summary; then what it means and what to do
};

// Environment return codes, as the shell meets them.
constexpr HelpText kEnvironmentTexts[] = {
    {58, "The message was longer than the receive buffer and was cut.\n"
         "Only the first part of the message arrived. A user-interface event that arrives cut ends "
         "the shell's receive loop; a cut part of a list reply is dropped.\n"},
    {102, "No message arrived within the receive wait.\n"
          "This is the normal idle answer of a receive; the shell uses it to do its deferred "
          "work. It is not an error unless a reply was awaited.\n"},
    {154, "The processor card named in the request cannot take it.\n"
          "The request is sent again to the control-block resource of the node, which answers "
          "for the card. If the card should be present, check its definition and its state.\n"},
    {171, "The resource is not started.\n"
          "A stop or halt was asked of a resource that is not running. The folder shows the "
          "resource's current state; nothing needs to be done.\n"},
    {172, "The resource is already ending.\n"
          "A stop or halt was asked of a resource that is stopping. Wait until it has ended; the "
          "folder shows its current state.\n"},
    {911, "No further stored definitions.\n"
          "A walk through the stored definitions has reached the end of the list. This ends a "
          "list normally.\n"},
    {925, "The record was not found.\n"
          "No record of this name exists at the location asked for. When a definition is saved "
          "for the first time, the shell adds it instead; at the end of a list walk it ends the "
          "list.\n"},
    {946, "The record is locked by another user.\n"
          "Another shell or program holds the lock on this stored definition, so it is shown "
          "without the lock. Close the other editor or try again later before changing it.\n"},
    {951, "The record is not locked by this shell.\n"
          "A save then changes the stored definition directly; a lock that is not held needs no "
          "release. If the record was changed elsewhere in the meantime, reopen it before saving "
          "again.\n"},
    {1615, "No further run-time records.\n"
           "A walk through the run-time records in the environment's memory has reached the end "
           "of the list. This ends a list normally.\n"},
    {1628, "The run-time record cannot be read at present.\n"
           "The resource is changing its state (starting or stopping) and its record in memory "
           "is not available. Refresh the view in a moment.\n"},
    {1636, "The resource has no run-time record.\n"
           "The resource is not loaded into the environment's memory, usually because it has not "
           "been started. Its stored definition is not affected.\n"},
    {1687, "The run-time record cannot be changed.\n"
           "The environment does not accept changes to this record in its memory while the "
           "resource is in its present state. The stored definition was saved; the change takes "
           "effect when the resource is next started.\n"},
    {1695, "The run-time record exists already.\n"
           "A record of this name is already in the environment's memory. The shell reads it and "
           "changes it instead.\n"},
    {1723, "The resource has no stored definition.\n"
           "The resource exists in the environment's memory only, so there is no record on disk "
           "to read or lock. Save it to create one.\n"},
    {1740, "The lock was already released.\n"
           "The stored definition was no longer locked when the lock was to be released, for "
           "example because it was deleted meanwhile. Nothing needs to be done.\n"},
};

// Communication I/O return codes of the device layer's connections.
constexpr HelpText kCommunicationTexts[] = {
    {1, "The connection was refused.\n"
        "The partner did not accept the connection. Check that it is running and that the "
        "connection's address is right.\n"},
    {2, "The partner did not answer in time.\n"
        "The connection's time limit ran out before the partner answered. Check the line and the "
        "partner, then try again.\n"},
    {3, "The connection was lost.\n"
        "The connection ended while data was being exchanged. Reconnect; the last request may not "
        "have been carried out.\n"},
    {4, "The connection is not open.\n"
        "A request was made on a connection that is not connected. Connect it first.\n"},
};

// Operating-system return codes (the host's error numbers).
constexpr HelpText kSystemTexts[] = {
    {EPERM, "The operation is not permitted.\n"
            "The process lacks the privilege for it. Run the shell under a user that may do it.\n"},
    {ENOENT, "The file or directory does not exist.\n"
             "Check the name and the path, and the settings that name files (ZK5_STORE, "
             "ZK5_LOG_FILE).\n"},
    {EIO, "An input or output error occurred.\n"
          "The device or file system reported a fault. Check the disk and the system log.\n"},
    {ENOMEM, "Not enough memory.\n"
             "The system could not provide the memory asked for. Close other programs or windows "
             "and try again.\n"},
    {EACCES, "Access is denied.\n"
             "The file or directory does not allow this access to the shell's user. Check its "
             "permissions.\n"},
    {EBUSY, "The resource is busy.\n"
            "Another process is using it. Try again later.\n"},
    {EEXIST, "The file exists already.\n"
             "A file of this name is in the way. Choose another name or remove the old file.\n"},
    {ENOSPC, "No space is left on the device.\n"
             "The file system is full. Free some space and try again.\n"},
    {EROFS, "The file system is read-only.\n"
            "Nothing can be written there. Use a writable location.\n"},
    {ETIMEDOUT, "The operation timed out.\n"
                "The other side did not answer in time. Try again later.\n"},
};

// The shell reads at most 1024 bytes of the help file: the prefix line and the text must fit.
consteval bool allFit() {
  constexpr size_t kLimit = 1024;
  constexpr size_t kTitle = 16;  // "ZKR4294967295: "
  for (const HelpText& h : kEnvironmentTexts)
    if (h.text.size() + kTitle > kLimit) return false;
  for (const HelpText& h : kCommunicationTexts)
    if (h.text.size() + kTitle > kLimit) return false;
  for (const HelpText& h : kSystemTexts)
    if (h.text.size() + kTitle > kLimit) return false;
  return true;
}
static_assert(allFit(), "a help text is longer than the shell reads back");

enum class Kind { environment, communication, system };

struct Request {
  Kind kind;
  std::string_view prefix;  // as the code is named in the output
  uint32_t number;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

std::optional<uint32_t> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The prefix (if any) of a code, separate or joined to the number.
std::optional<Request> parseRequest(std::string_view prefix, std::string_view number) {
  Request request{Kind::system, "OS", 0};
  if (!prefix.empty()) {
    if (equalsIgnoringCase(prefix, "ZKR")) request = {Kind::environment, "ZKR", 0};
    else if (equalsIgnoringCase(prefix, "CIO")) request = {Kind::communication, "CIO", 0};
    else return std::nullopt;
  }
  const std::optional<uint32_t> value = parseNumber(number);
  if (!value) return std::nullopt;
  request.number = *value;
  return request;
}

std::optional<Request> parseArguments(int argc, char** argv) {
  if (argc == 3) return parseRequest(argv[1], argv[2]);
  if (argc != 2) return std::nullopt;
  const std::string_view word = argv[1];
  size_t digits = 0;
  while (digits < word.size() && (word[digits] < '0' || word[digits] > '9')) ++digits;
  return parseRequest(word.substr(0, digits), word.substr(digits));
}

template <size_t N>
std::optional<std::string_view> lookUp(const HelpText (&table)[N], uint32_t code) {
  for (const HelpText& h : table)
    if (h.code == code) return h.text;
  return std::nullopt;
}

std::optional<std::string_view> helpTextOf(const Request& request) {
  switch (request.kind) {
    case Kind::environment: return lookUp(kEnvironmentTexts, request.number);
    case Kind::communication: return lookUp(kCommunicationTexts, request.number);
    case Kind::system: return lookUp(kSystemTexts, request.number);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Request> request = parseArguments(argc, argv);
  if (!request) {
    std::fputs("usage: zk5help ZKR <number> | zk5help CIO <number> | zk5help <number>\n", stderr);
    return 2;
  }
  const std::string name = std::string(request->prefix) + std::to_string(request->number);
  const std::optional<std::string_view> text = helpTextOf(*request);
  if (text) {
    std::printf("%s: %.*s", name.c_str(), static_cast<int>(text->size()), text->data());
  } else {
    std::printf("No help text for %s.\n", name.c_str());
  }
  // A text that could not be written is as good as none.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 2;
  return 0;
}
