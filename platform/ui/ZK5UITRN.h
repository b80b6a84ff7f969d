// The transcript (ZK5_TRANSCRIPT): one line for every panel opened, shown, hidden and closed, for
// every title, text, attribute, item and status text the shell set, and for every message shown
// with its number, text and answer. Lines are written at once, so a run that ends early keeps them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ZK5UIMDL.h"

namespace zk5ui {

class Transcript : public Observer {
 public:
  // Creates (or empties) the file; null and the reason when it cannot be written.
  static std::unique_ptr<Transcript> open(const std::string& path, std::string& error);
  // A transcript on a stream that the caller keeps open (tests).
  explicit Transcript(std::FILE* stream, bool owned = false);
  ~Transcript() override;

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
};

// A text in double quotes with the escapes of library and script files; bytes outside printable
// ASCII as \xHH, so that transcripts stay plain ASCII.
std::string quoted(const std::string& text);

}  // namespace zk5ui
