// Copy manager: every copy and move of resources between nodes. Its caller fills it with the
// resources and the target nodes and starts it; it makes one request per target node and resource
// (nodes outermost), asks for a new name where the target holds the name already, copies or
// replaces, collects the errors of failed requests, completes a drop, removes the sources of a move,
// closes the dialog that asked for it and deletes itself. A creation from a template asks for the
// name first and waits, without a loop of its own, until the new resource's notebook closes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZK5SHLRQ.hpp"
#include "ZK5SHLST.hpp"
#include "ZK5SHMOD.hpp"
#include "ZK5SHRTC.hpp"

class ZK5_ContainerRecordList;
class ZK5_ErrorEvent;
class ZK5_FolderWindow;
class ZK5_NodeEntity;
class ZK5_Resource;
class ZK5_Window;
class ZK5_WindowHandler;

// One target node and one resource; the replace target is the resource whose definition the
// source replaces (a drop on that resource's record), null otherwise. All three are held by weak
// link: a node refreshed while the transfer waits may drop any of them.
class ZK5_CopyRequest {
 public:
  ZK5_CopyRequest(ZK5_NodeEntity* targetNode, ZK5_Resource* source, ZK5_Resource* replaceTarget);

  // Each null once it has gone.
  ZK5_NodeEntity* targetNode() const { return targetNode_.get(); }
  ZK5_Resource* source() const { return source_.get(); }
  ZK5_Resource* replaceTarget() const { return replaceTarget_.get(); }
  // The source or the replace target it was given has gone: nothing can be done for it.
  bool lost() const { return source() == nullptr || (hadReplaceTarget_ && replaceTarget() == nullptr); }
  uint16_t failed() const { return failed_; }
  void setFailed() { failed_ = 1; }
  // Processed to its end, with or without failure.
  bool carriedOut() const { return carriedOut_; }
  void setCarriedOut() { carriedOut_ = true; }

 private:
  ZK5_WeakLink<ZK5_NodeEntity> targetNode_;
  ZK5_WeakLink<ZK5_Resource> source_;
  ZK5_WeakLink<ZK5_Resource> replaceTarget_;
  bool hadReplaceTarget_;
  uint16_t failed_ = 0;
  bool carriedOut_ = false;
};

class ZK5_ResourceCopyManager : public ZK5_Model {
 public:
  // An empty manager; the requester is not used further.
  explicit ZK5_ResourceCopyManager(ZK5_Object* requester = nullptr);
  // One request: a drop of the source on the record of the replace target, held by the node.
  ZK5_ResourceCopyManager(ZK5_Object* requester, ZK5_NodeEntity* targetNode, ZK5_Resource* source,
                          ZK5_Resource* replaceTarget);
  ZK5_ResourceCopyManager(const ZK5_ResourceCopyManager&) = delete;
  ZK5_ResourceCopyManager& operator=(const ZK5_ResourceCopyManager&) = delete;
  ~ZK5_ResourceCopyManager() override;

  void addResources(ZK5_List<ZK5_Resource>& resources);
  void addTargetNodes(ZK5_List<ZK5_NodeEntity>& nodes);
  // Held by weak link: one that closed meanwhile is not touched.
  void setDialog(ZK5_Window* dialog);
  void setCriteriaWindow(ZK5_FolderWindow* window);
  // The manager owns the drop until it completes it.
  void setDropList(ZK5_ContainerRecordList* drop);
  void setRenameFirst() { renameFirst_ = 1; }
  // A template object made for this creation alone: freed when the manager ends.
  void adoptTemplate(ZK5_Resource* made);

  // Start the transfer; the manager may be gone when they return.
  ZK5_ReturnCode copyResources();
  ZK5_ReturnCode moveResources();
  // The close exit of a notebook the transfer waits for.
  void resume();

  // Sets the copy and move dialogs' hook to a manager of their resources and chosen nodes.
  static void install();
  static void uninstall();

 private:
  enum class Step { Next, Wait, Cancel, Finish };

  ZK5_ReturnCode start(uint16_t mode);
  // Works from the cursor on until the transfer waits or ends.
  void run();
  Step process(ZK5_CopyRequest& request);
  Step failed(ZK5_CopyRequest& request, const ZK5_String& name);
  // A request whose source or replace target went: not done, nothing touched.
  Step dropped(ZK5_CopyRequest& request);
  Step opened(ZK5_Resource& result);
  ZK5_Window* dialog() const;
  ZK5_FolderWindow* criteriaWindow() const;
  // The drop ends with every entry refused that no done request accepted, or whose requests were
  // not all carried out.
  void completeDrop();
  // A move's sources checked before anything is asked or written; false (every request undone,
  // the refusals collected) when one of them cannot leave its node.
  bool sourcesMovable();
  void finish();
  // A move's sources whose requests all succeeded leave their nodes; a removal's failure stays
  // pending.
  void removeSources();
  // A move's sources still there give back the locks taken for the move.
  void letSourcesGo();
  void cancel();

  ZK5_Window* criteriaWindow_ = nullptr;
  uint32_t criteriaSerial_ = 0;
  ZK5_List<ZK5_NodeEntity> targetNodes_;
  // By weak link: a source dropped by its node meanwhile is neither copied nor removed.
  std::vector<ZK5_WeakLink<ZK5_Resource>> resources_;
  uint16_t mode_ = 0;
  std::unique_ptr<ZK5_WindowHandler> resumeHandler_;
  std::vector<std::unique_ptr<ZK5_CopyRequest>> requests_;
  size_t cursor_ = 0;
  uint16_t renameFirst_ = 0;
  ZK5_List<ZK5_ErrorEvent> collectedErrors_;
  ZK5_Window* dialog_ = nullptr;
  uint32_t dialogSerial_ = 0;
  ZK5_ContainerRecordList* dropList_ = nullptr;
  std::unique_ptr<ZK5_Resource> ownedTemplate_;
};
