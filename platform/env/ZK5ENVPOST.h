// The environment's side doors: how the other platform layers (and tests) put messages into the
// shell's queue, allocate blocks that ZK5_C_FREE gives back, wait with the receive loop, and how tests
// steer and watch the environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZK5CLS02.h"

struct termios;

// ---------------------------------------------------------------------------------------------
// Names of the node.

// The local node's alias in names ("X.ZK5NODE") and the environment resources that send messages.
inline constexpr const char* ZK5_ENV_NODE_ALIAS = "ZK5NODE";
inline constexpr const char* ZK5_ENV_SUPERVISOR = "ZK5SURA0";  // sends start and stop messages
inline constexpr const char* ZK5_ENV_SHELL = "ZK5SHELL.ZK5NODE";
inline constexpr const char* ZK5_ENV_UI_SERVER = "ZK5UIR00.ZK5NODE";

// The node's own name (default "ZK5NODE"); names resolve with it. Set from the node description.
// A name that cannot be a node part (empty, longer than 8, a dot, blank, control character or
// wildcard) is refused: false, and the name stays.
bool ZK5_envSetNodeName(const char* nodeName);
std::string ZK5_envNodeName();

// The state word of a local resource's header record (ZK5_STATE_* bits) in *state: 0, or 1636
// when the node has not loaded it (no header record), 1008 for a text that is no resource name,
// 1001 for a null argument, 1005 when the store cannot be opened. The device layer asks it whether
// a data manager runs.
uint16_t ZK5_envResourceState(const char* name, uint32_t* state);

// For tests: the resource becomes active this long after each start that answers 0, instead of at
// once; 0 removes the delay. The node description's `starts-after MS` sets it. Answers as above.
uint16_t ZK5_envSetStartDelay(const char* name, uint32_t milliseconds);

// The four node texts of a node of the store: its own name, "ZK5NODE", alias 1 and alias 2 (its
// stored configuration's texts at 138 and 146; its own name when blank or when it has none). A
// resource of the node on processor type 0, 1 or 2 carries the text of index 1, 2 or 3 in its name.
// Empty when the store cannot be opened or holds no such node. (The forms of names: ZK5ENVNAM.h.)
std::vector<std::string> ZK5_envNodeTexts(const std::string& node);

// State of the shell's resource as the environment sees it.
enum class ZK5_EnvResourceState { absent, registered, initialised, started, stopped };
ZK5_EnvResourceState ZK5_envShellState();

// ---------------------------------------------------------------------------------------------
// Posting messages (any thread; wakes a waiting ZK5_RECEIVE).

// Queues a message of the type from originator to destination with a copy of the payload. The
// originator is queued in resolved form (an unresolvable one as given, cut to 17 characters); a null
// destination addresses the shell (its registered name, else "ZK5SHELL.ZK5NODE"). Answers 0, or
// ZK5_ENV_RC_BAD_BLOCK for a null originator or a null payload with a length.
uint16_t ZK5_envPost(uint16_t type, const char* originator, const char* destination, const void* data,
                     uint32_t length);
// The same with a payload that the queue takes over instead of copying (a list's parts).
uint16_t ZK5_envPost(uint16_t type, const char* originator, const char* destination,
                     std::vector<unsigned char>&& data);

// Start and stop messages from the node's supervisor to the shell (16-byte control message with the
// acknowledgement word), and the loss of a resource (type 6 with that resource as originator).
uint16_t ZK5_envPostStart(uint16_t ackWord);
uint16_t ZK5_envPostStop(uint16_t ackWord);
uint16_t ZK5_envPostResourceGone(const char* resourceName);

// Number of messages queued.
uint32_t ZK5_envQueueLength();

// ---------------------------------------------------------------------------------------------
// Sources that ZK5_RECEIVE's wait serves (front-ends of the user-interface server, scripts, tests).
// Callbacks run on the receiving thread with no lock held; an exception from one passes through
// ZK5_RECEIVE and leaves the queue as it was.

// Called whenever ZK5_RECEIVE finds no message it may take, before it waits. It may post messages;
// it answers true while it may still post something later, false when it never will. On the
// simulated clock a finite wait advances the clock when the hook posted nothing, and an unlimited wait
// answers ZK5_ENV_RC_NOTHING_CAN_COME, so a test never hangs. Null removes the hook.
using ZK5_EnvIdleHook = bool (*)(void* context);
void ZK5_envSetIdleHook(ZK5_EnvIdleHook hook, void* context);

// On the real clock, the wait also watches this descriptor and runs the callback when it is
// readable (it should read and may post). One callback per descriptor; a later one replaces it.
using ZK5_EnvReadyCallback = void (*)(int descriptor, void* context);
void ZK5_envWatchDescriptor(int descriptor, ZK5_EnvReadyCallback callback, void* context);
void ZK5_envUnwatchDescriptor(int descriptor);

// ---------------------------------------------------------------------------------------------
// Operating-system stops. SIGTERM and SIGINT post a stop message (acknowledgement word 0) to the
// shell and wake the wait. A second signal while that stop is still unreceived ends the process the
// signal's default way, so a shell that no longer receives can still be stopped. ZK5_INIT installs
// the handlers; ZK5_PURGE_RES and ZK5_envReset put the previous ones back.
void ZK5_envInstallSignalHandlers();
void ZK5_envRestoreSignalHandlers();

// Whether a stop message waits in the queue (or a signal raised one that is not queued yet): a
// loop that takes only some senders (a modal dialog) can tell the operator that the stop waits.
bool ZK5_envStopQueued();

// Bytes that the second signal writes (write(2), nothing else) to the descriptor before it ends
// the process with status 128 + the signal's number, instead of the signal's default way: a
// full-screen front-end leaves the terminal usable. The bytes are copied (at most 256); null or
// length 0 removes them. A descriptor that would not take them at once (a terminal whose output
// is held) does not get them: the end never waits for it.
void ZK5_envSetForcedEndSequence(int descriptor, const char* bytes, uint32_t length);
// The terminal mode that the forced end puts back on that descriptor first (tcsetattr, and the
// output restarted where a Ctrl-S held it); the bytes are then written only when the descriptor
// takes them at once. Null removes it.
void ZK5_envSetForcedEndMode(const struct termios* mode);

// Around each write of the front-end to its terminal (the forced end's descriptor), which may block
// for good when the terminal's output is held or nobody reads it. A stop signal that comes during
// such a write, or a write that begins while a signal's stop waits to be received, arms a watch of
// two seconds: when that same write is still under way then, the stop could never be received,
// and the process ends as by a second signal (status 128 + the signal's number). Not nested.
void ZK5_envBeginTerminalWrite();
void ZK5_envEndTerminalWrite();

// ---------------------------------------------------------------------------------------------
// Shared allocator: blocks that a platform layer hands to the shell and the shell gives back with
// ZK5_C_FREE. Zero-filled; a block of at most 64 KiB never crosses a 64 KiB boundary, so far-pointer
// offsets inside it stay in one segment. Null when memory runs out.
void* ZK5_envAllocate(uint32_t size);
uint32_t ZK5_envAllocatedCount();

// ---------------------------------------------------------------------------------------------
// Settings.

// The node store's file: ZK5_STORE, else $XDG_DATA_HOME/zk5/node.db, else
// $HOME/.local/share/zk5/node.db. Empty when none of them is set.
std::string ZK5_envStorePath();
// The log file: ZK5_LOG_FILE, else zk5.log in the node store's directory.
std::string ZK5_envLogPath();
// The node description that fills a new store: ZK5_SEED, else the demo node DEMO01.node of the
// program's seed folder (share/zk5/seed beside an installed program, else the source tree's).
std::string ZK5_envSeedPath();

// ---------------------------------------------------------------------------------------------
// Record formats the environment keeps.

// Length of the records of a type at a location: control-block types 1-7 and 9-15 (stored
// definition on DISK, run-time record on MEMORY), the header record 90 (MEMORY only), the twelve
// NIB ids (both locations). 0 for a type that has no record there.
uint16_t ZK5_envRecordLength(uint16_t type, uint16_t location);

// ---------------------------------------------------------------------------------------------
// For tests: the services as the environment saw them, fault injection, reset.

struct ZK5_EnvCall {
  std::string service;    // "ZK5_INIT", "ZK5_RECEIVE" ...
  std::string arguments;  // key arguments and, for a receive, what it delivered
  uint16_t rc = 0;        // the answer
};
// The latest calls, oldest first (the journal keeps the last 10000).
std::vector<ZK5_EnvCall> ZK5_envJournal();
void ZK5_envClearJournal();

// The next `count` calls of the service answer rc (with osrc in the rds when it has one) and do
// nothing else. Count 0 removes the fault. ZK5_UTIL also takes faults for one action, or one action
// at one location: "ZK5_UTIL READ_LOCK", "ZK5_UTIL BWS_CD MEMORY" (the most specific one wins).
void ZK5_envInjectFault(const char* service, uint16_t rc, uint16_t osrc, uint32_t count);
void ZK5_envClearFaults();

// The resource directory: blocks of this many entries (0: 16) from the next build on, and a segment
// of the test's making that ZK5_GETDSEG hands out instead of the layer's own (null: its own again).
void ZK5_envSetDirectoryBlockSize(uint16_t entries);
void ZK5_envServeDirectorySegment(void* segment);

// How long a request waits for another process that holds the store's write lock before it
// answers 1005 with osretcd 5 (busy). Default 5000 ms; ZK5_envReset restores it.
void ZK5_envSetStoreBusyWait(int milliseconds);

// Back to a fresh process: empty queue, no registered resource, node name "ZK5NODE", no hooks,
// watches, faults or journal, store closed, default busy wait, previous signal handlers back. Blocks
// handed out by the allocator stay allocated. Locks this process holds in the store stay until it
// ends or releases them.
void ZK5_envReset();
