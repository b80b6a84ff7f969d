// Transcript line forms (every number decimal; PANEL is the panel id, WINDOW the window id, a
// page's window id is its page handle):
//
//   open NUMBER PANEL WINDOW           close NUMBER PANEL WINDOW
//   show PANEL WINDOW [modal]          hide PANEL WINDOW
//   page PANEL WINDOW NOTEBOOK PAGEID HANDLE           (a page shown for the first time)
//   title PANEL WINDOW "TEXT"
//   text PANEL WINDOW CONTROL[:ITEM] "TEXT"        status PANEL WINDOW CONTROL[:ITEM] "TEXT"
//   attr PANEL WINDOW CONTROL[:ITEM] NAME on|off ...   (names: enabled focus mark checked)
//   data PANEL WINDOW CONTROL HEX      view PANEL WINDOW CONTROL N
//   item PANEL WINDOW CONTROL ID "TEXT" ["COLUMN" ...]   remove PANEL WINDOW CONTROL ID
//   clear PANEL WINDOW CONTROL         action PANEL WINDOW CONTROL
//   dropped PANEL WINDOW CONTROL ACCEPTED
//   message NUMBER|? PANEL "TEXT" answer N
//   > SCRIPT LINE                      (the front-end's acts)
#include "ZK5UITRN.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ZK5ENVFIL.h"

namespace zk5ui {

std::string quoted(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace {

std::string panelOf(const Instance& instance) {
  return (instance.panel ? instance.panel->id : std::string("?")) + " " + std::to_string(instance.windowId);
}

std::string address(uint16_t control, uint16_t element) {
  std::string text = std::to_string(control);
  if (element != 0) text += ":" + std::to_string(element);
  return text;
}

}  // namespace

std::unique_ptr<Transcript> Transcript::open(const std::string& path, std::string& error) {
  // A transcript the run makes is the user's own (0600).
  const int fd = ZK5_envOpenOwnFile(path, O_WRONLY | O_TRUNC | O_NOCTTY);
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!stream) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    error = "cannot write the transcript " + path + ": " + std::strerror(failure);
    return nullptr;
  }
  return std::make_unique<Transcript>(stream, true, "the transcript " + path);
}

Transcript::Transcript(std::FILE* stream, bool owned, std::string name)
    : stream_(stream), owned_(owned), name_(std::move(name)), onFailure_([](const std::string& text) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", ZK5_envPrintable(text).c_str());
        std::exit(3);
      }) {}

Transcript::~Transcript() {
  if (owned_ && stream_) std::fclose(stream_);
}

void Transcript::line(const std::string& text) {
  if (!stream_) return;
  errno = 0;
  const bool written = std::fputs(text.c_str(), stream_) >= 0 && std::fputc('\n', stream_) != EOF &&
                       std::fflush(stream_) == 0;
  if (written) return;
  const int error = errno;
  if (owned_) std::fclose(stream_);
  stream_ = nullptr;
  onFailure_("cannot write " + name_ + ": " + (error != 0 ? std::strerror(error) : "write error"));
}

void Transcript::comment(const std::string& text) { line("> " + text); }

void Transcript::opened(const Instance& i) {
  line("open " + std::to_string(i.panel ? i.panel->number : 0) + " " + panelOf(i));
}
void Transcript::displayed(const Instance& i) { line("show " + panelOf(i) + (i.modal ? " modal" : "")); }
void Transcript::hidden(const Instance& i) { line("hide " + panelOf(i)); }
void Transcript::closed(const Instance& i) {
  line("close " + std::to_string(i.panel ? i.panel->number : 0) + " " + panelOf(i));
}

void Transcript::pageShown(const Instance& notebook, const Control& control, const Page& page) {
  line("page " + panelOf(notebook) + " " + std::to_string(control.id) + " " + std::to_string(page.pageId) + " " +
       std::to_string(page.handle));
}

void Transcript::titleSet(const Instance& i) { line("title " + panelOf(i) + " " + quoted(i.title)); }

void Transcript::textSet(const Instance& i, uint16_t control, uint16_t element, const std::string& text) {
  line("text " + panelOf(i) + " " + address(control, element) + " " + quoted(text));
}

void Transcript::statusSet(const Instance& i, uint16_t control, uint16_t element, const std::string& text) {
  line("status " + panelOf(i) + " " + address(control, element) + " " + quoted(text));
}

void Transcript::attributesSet(const Instance& i, uint16_t control, uint16_t element, uint16_t mask, uint16_t value) {
  std::string text = "attr " + panelOf(i) + " " + address(control, element);
  const struct {
    uint16_t bit;
    const char* name;
  } names[] = {{ZK5_UI_ATTR_ENABLED, "enabled"}, {ZK5_UI_ATTR_FOCUS, "focus"}, {ZK5_UI_ATTR_MARK, "mark"},
               {ZK5_UI_ATTR_SELECTED, "checked"}};
  for (const auto& n : names)
    if (mask & n.bit) text += std::string(" ") + n.name + ((value & n.bit) ? " on" : " off");
  line(text);
}

void Transcript::dataSet(const Instance& i, const Control& c) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : c.data) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  line("data " + panelOf(i) + " " + std::to_string(c.id) + " " + hex);
}

void Transcript::viewSet(const Instance& i, const Control& c) {
  line("view " + panelOf(i) + " " + std::to_string(c.id) + " " + std::to_string(c.view));
}

void Transcript::itemInserted(const Instance& i, const Control& c, const Item& item) {
  std::string text = "item " + panelOf(i) + " " + std::to_string(c.id) + " " + std::to_string(item.id) + " " + quoted(item.text);
  for (const auto& column : item.columns) text += " " + quoted(column);
  if (item.type == ZK5_UI_ENTRY_RECORD)
    text += " type " + std::to_string(item.recordType) + " state " + std::to_string(item.stateBits);
  line(text);
}

void Transcript::itemRemoved(const Instance& i, const Control& c, uint16_t itemId) {
  line("remove " + panelOf(i) + " " + std::to_string(c.id) + " " + std::to_string(itemId));
}

void Transcript::itemsCleared(const Instance& i, const Control& c) {
  line("clear " + panelOf(i) + " " + std::to_string(c.id));
}

void Transcript::containerAction(const Instance& i, const Control& c) {
  line("action " + panelOf(i) + " " + std::to_string(c.id));
}

void Transcript::dropCompleted(const Instance& i, const Control& c, const DropPairs& accepted) {
  std::string text = "dropped " + panelOf(i) + " " + std::to_string(c.id) + " " + std::to_string(accepted.size());
  for (const auto& [destination, source] : accepted) text += " " + std::to_string(destination) + "<" + std::to_string(source);
  line(text);
}

void Transcript::messageShown(const ShownMessage& m, uint16_t answer) {
  line("message " + (m.number ? std::to_string(*m.number) : std::string("?")) + " " + std::to_string(m.panel) + " " +
       quoted(m.text) + " answer " + std::to_string(answer));
}

}  // namespace zk5ui
