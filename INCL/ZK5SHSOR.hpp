// Sort criteria and sort windows: the two sort choices of a kind folder (a key shared by every kind
// and the kind's own choice), which the operator makes in the kind's sort window. The choices are
// kept for the run only and order nothing: a folder window shows its records as it inserts them.
#pragma once

#include <cstdint>

#include "ZK5SHMOD.hpp"
#include "ZK5SHPGW.hpp"
#include "ZK5SHRTC.hpp"

class ZK5_SortWindow;

class ZK5_SortCriteria : public ZK5_Model {
 public:
  // The buttons of radio group 8730 of every sort window.
  static constexpr uint16_t kKeyGroup = 8730;
  static constexpr uint16_t kFirstKey = 8700;
  static constexpr uint16_t kSecondKey = 8710;
  // Radio group 250 holds the kind's own buttons, from 251 on.
  static constexpr uint16_t kOwnGroup = 250;
  static constexpr uint16_t kFirstOwnChoice = 251;

  ZK5_SortCriteria();
  ~ZK5_SortCriteria() override;

  // A new sort window of the kind, listed and opened; every call makes another.
  ZK5_ReturnCode show() override;
  virtual ZK5_SortWindow* createSortWindow() = 0;
  // Orders nothing; kept for the ordering the choices may one day drive.
  virtual ZK5_ReturnCode compare(void* first, void* second);

  uint16_t sortKey() const { return sortKey_; }
  void setSortKey(uint16_t key) { sortKey_ = key; }
  uint16_t ownChoice() const { return ownChoice_; }
  void setOwnChoice(uint16_t choice) { ownChoice_ = choice; }
  // The window refreshed after an apply; nothing sets it, so an apply refreshes nothing.
  ZK5_Window* refreshedWindow() const { return refreshed_; }
  // Runs after an apply: the refreshed window's refresh, when there is one.
  void refreshAfterApply();

 private:
  uint16_t sortKey_ = kFirstKey;
  uint16_t ownChoice_ = kFirstOwnChoice;
  ZK5_Window* refreshed_ = nullptr;
};

// The sort window of a kind: radio group 8730 for the key, radio group 250 for the kind's buttons
// (the ascending ids of `ownButtons`). Menu command 165 applies: save, refresh, close. The criteria
// are the window's model.
class ZK5_SortWindow : public ZK5_PageWindow {
 public:
  ZK5_SortWindow(ZK5_SortCriteria* criteria, uint16_t panel, const char* className, const uint16_t* ownButtons)
      : ZK5_PageWindow(criteria), panel_(panel), className_(className), ownButtons_(ownButtons) {}
  ~ZK5_SortWindow() override;

  ZK5_String className() const override { return ZK5_String(className_); }
  uint16_t panelNumber() override { return panel_; }
  void initWindow() override {}
  // The key, then the kind's own choice.
  void loadWindow() override;
  // The kind's own choice (the last set button wins; none set keeps it), then the key.
  void saveWindow() override;
  void onCommand165() override { apply(); }
  ZK5_ReturnCode validateWindow() override { return ZK5_ReturnCode(); }

  // The criteria as long as they exist: their end takes them from the window.
  ZK5_SortCriteria* criteria() const;
  void apply();

 protected:
  // The base's parts alone: the key of group 8730.
  void loadSortKey();
  void saveSortKey();

 private:
  uint16_t panel_;
  const char* className_;
  const uint16_t* ownButtons_;  // zero-terminated, ascending
};

class ZK5_ApplicationSortCriteria : public ZK5_SortCriteria {
 public:
  ZK5_SortWindow* createSortWindow() override;
};

class ZK5_DataSortCriteria : public ZK5_SortCriteria {
 public:
  ZK5_SortWindow* createSortWindow() override;
};

class ZK5_DeviceSortCriteria : public ZK5_SortCriteria {
 public:
  ZK5_SortWindow* createSortWindow() override;
};

class ZK5_QELResourceEditorSortCriteria : public ZK5_SortCriteria {
 public:
  ZK5_QELResourceEditorSortCriteria();
  ZK5_SortWindow* createSortWindow() override;
};

class ZK5_NodeSortCriteria : public ZK5_SortCriteria {
 public:
  ZK5_SortWindow* createSortWindow() override;
};
