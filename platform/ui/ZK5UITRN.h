// The transcript (ZK5_TRANSCRIPT): one line for every panel opened, shown, hidden and closed, for
// every title, text, attribute, item and status text the shell set, and for every message shown
// with its number, text and answer. Lines are written at once, so a run that ends early keeps them.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ZK5UIMDL.h"

namespace zk5ui {

class Transcript : public Observer {
 public:
  // Creates (or empties) the file; null and the reason when it cannot be written.
  static std::unique_ptr<Transcript> open(const std::string& path, std::string& error);
  // A transcript on a stream that the caller keeps open (tests).
  explicit Transcript(std::FILE* stream, bool owned = false, std::string name = "the transcript");
  ~Transcript() override;

  // Where a line that cannot be written is reported, once ("cannot write the transcript FILE:
  // reason"); nothing is written after it. The default writes the text to standard error and ends
  // the process with status 3: a run whose record is lost must not read as a success.
  void setFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }

  // A line of the front-end's own ("> press SHRSALIS 1").
  void comment(const std::string& text);

  void opened(const Instance&) override;
  void displayed(const Instance&) override;
  void hidden(const Instance&) override;
  void closed(const Instance&) override;
  void pageShown(const Instance& notebook, const Control&, const Page&) override;
  void titleSet(const Instance&) override;
  void textSet(const Instance&, uint16_t control, uint16_t element, const std::string& text) override;
  void statusSet(const Instance&, uint16_t control, uint16_t element, const std::string& text) override;
  void attributesSet(const Instance&, uint16_t control, uint16_t element, uint16_t mask, uint16_t value) override;
  void dataSet(const Instance&, const Control&) override;
  void viewSet(const Instance&, const Control&) override;
  void itemInserted(const Instance&, const Control&, const Item&) override;
  void itemRemoved(const Instance&, const Control&, uint16_t itemId) override;
  void itemsCleared(const Instance&, const Control&) override;
  void containerAction(const Instance&, const Control&) override;
  void dropCompleted(const Instance&, const Control&, const DropPairs& accepted) override;
  void messageShown(const ShownMessage&, uint16_t answer) override;

 private:
  void line(const std::string& text);

  std::FILE* stream_;
  bool owned_;
  std::string name_;
  std::function<void(const std::string&)> onFailure_;
};

// A text in double quotes with the escapes of library and script files; bytes outside printable
// ASCII as \xHH, so that transcripts stay plain ASCII.
std::string quoted(const std::string& text);

}  // namespace zk5ui
