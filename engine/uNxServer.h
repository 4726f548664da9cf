// The job server: accepts optimisation jobs from WebSocket clients (TLS when a certificate and a key are given),
// keeps them in a list with a queue for the engine object, which runs one active job at a time, and pushes the
// job events to every connected client. Jobs may be kept in a store folder, one folder per job id.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Json/uKvJsonText.h"
#include "uNxEngine.h"

enum TNxJobState : std::uint8_t { sNew = 0, sPending = 1, sCanceled = 2, sDone = 3, sError = 4 };
// "sNew", "sPending", ...
std::string NxJobStateName(TNxJobState aState);

// The error codes of replies; ecStoreFailed: the job's files could not be written to the store, or a stored
// file a reply needs could not be read back from it.
enum TNxServerErrorCode : std::uint8_t {
  ecNone = 0,
  ecUnknownCommand = 1,
  ecMissingParameter = 2,
  ecNotFound = 3,
  ecStoreFailed = 4,
  // The queue holds the most jobs or request bytes it takes: the job was not taken.
  ecQueueFull = 5,
  // The frames waiting for all clients together leave no room for this reply now; asking again later may succeed.
  ecServerBusy = 6,
  // The reply would be larger than the bytes one client may have waiting: it was not made (ask for less, one
  // job's info instead of the whole list, say).
  ecReplyTooLarge = 7,
};
std::string NxServerErrorCodeName(TNxServerErrorCode aCode);

// aText for the log with its control characters escaped ("\n", "\x1b", "\u0085", ...): text from a client can
// neither begin a log line of its own nor drive the terminal that shows the log.
std::string NxLogText(std::string_view aText);

using TNxClock = std::chrono::system_clock;

// One job; owned by the server's job list.
struct TNxJob {
  std::int64_t theId = 0;
  TNxJobState theState = sNew;
  // Not yet reached: nullopt.
  TNxClock::time_point theCreateDate;
  std::optional<TNxClock::time_point> theStartDate;
  std::optional<TNxClock::time_point> theEndDate;
  double theProgress = 0;
  std::int64_t theCombinationCount = 0;
  std::optional<TKvJson> theResults;
  std::optional<TKvJson> theCustomData;
  // With a store, a finished job's results and custom data live in its folder only ("output.json",
  // "customData.json"), read back when a client asks for them.
  bool theResultsStored = false;
  bool theCustomDataStored = false;
  // The sizes of those two files as they were written.
  std::size_t theResultsBytes = 0;
  std::size_t theCustomDataBytes = 0;
  TNxJobErrorCode theErrorCode = ecOK;
  std::string theErrorDesc;
  // The add-job request until the engine takes it to run the job: with a store its "config" and "input" wait in
  // the job's folder and theMessage keeps the other members; without one theRequestText keeps the whole request as
  // it came (a JSON tree would take several times its size), and theMessage stays empty.
  TKvJson theMessage;
  std::string theRequestText;
  bool theRequestStored = false;
  bool theConfigStored = false;
  // The size of the request text, counted against the queue's byte bound while the job waits.
  std::size_t theRequestBytes = 0;
};

struct TNxServerOptions {
  std::uint16_t thePort = 8080;
  std::string theStorePath;
  std::string theKeyPath;
  std::string theCertPath;
  // Incoming messages above this size close the connection with 1009 (message too big).
  std::size_t theMaxMessageSize = 64u * 1024u * 1024u;
  // A client that has not taken a queued frame within this time is closed.
  std::chrono::milliseconds theSendTimeout{30000};
  // A connection that sends nothing for half of this gets a ping, and is closed when nothing (no pong either)
  // comes in the other half.
  std::chrono::milliseconds theIdleTimeout{60000};
  // A client whose queued frames would take more than this many bytes is closed as a stalled one is, also for a
  // single event above it; a reply above it is not made: the client gets ecReplyTooLarge instead.
  std::size_t theMaxQueuedBytes = 256u * 1024u * 1024u;
  // The bytes of the frames queued for all clients together. A reply that would take them past this is not made
  // (its stored files are not even read): the client gets ecServerBusy instead. Events, the replies of the
  // commands that change the jobs and replies of at most 64 KiB count too but are never refused. As much as one
  // client may have waiting: the largest reply a client may get can be made whenever nothing else waits, and the
  // server holds one such reply at a time however many clients ask for it.
  std::size_t theMaxTotalQueuedBytes = 256u * 1024u * 1024u;
  // A store file (a job's results or custom data) above this size is not read back.
  std::size_t theMaxStoreFileSize = 1024u * 1024u * 1024u;
  // How often finished jobs are checked for removal, and how long after their end they are kept.
  std::chrono::milliseconds theCleanupInterval{60000};
  std::chrono::milliseconds theKeepFinishedJobs{std::chrono::hours(48)};
  int theThreadCount = 2;
  // At most this many connections are open at once, those still in their handshake included; 0 takes
  // NxDefaultMaxConnections of the descriptor limit the process has at start. A connection that comes at the
  // limit closes the oldest one still in its handshake, or is closed itself when every open one is past it.
  std::size_t theMaxConnections = 0;
  // The most jobs that may wait in the queue, and the most bytes their requests may take together; a job past
  // either is refused with ecQueueFull.
  std::size_t theMaxQueuedJobs = 1000;
  std::size_t theMaxQueuedRequestBytes = std::size_t{1} << 30;
};

// The connections a server allows when none is set: well below the soft descriptor limit aDescriptorLimit, so that
// the store, the log and the optimisation keep descriptors of their own (at least 8, at most 4096).
std::size_t NxDefaultMaxConnections(std::uint64_t aDescriptorLimit);

class TNxContext;

// A piece of a reply's text: text the server wrote, then (when thePath is set) a store file of theBytes bytes put
// in as it is, neither parsed nor written again.
struct TNxReplyPart {
  std::string theText;
  std::filesystem::path thePath;
  std::size_t theBytes = 0;
};
// The members of a reply whose value is made of such pieces (a null in the reply's tree marks their place).
using TNxSplicedMembers = std::map<std::string, std::vector<TNxReplyPart>>;

class TNxWebSocketServer {
 public:
  // Creates the store folder when it is missing, locks it against a second server ("store.lock"), finds the
  // highest job id already stored and starts listening. A store held by another server, or a listener that
  // cannot be started (port taken, certificate or key unreadable), logs "Failed to start the server!" and raises.
  explicit TNxWebSocketServer(const TNxServerOptions& aOptions);
  // Closes every connection and stops the network threads.
  ~TNxWebSocketServer();
  TNxWebSocketServer(const TNxWebSocketServer&) = delete;
  TNxWebSocketServer& operator=(const TNxWebSocketServer&) = delete;

  // The port listened on (the one chosen by the system when 0 was asked for).
  std::uint16_t GetPort() const { return theBoundPort; }
  // The connection limit in force (theMaxConnections, or the default it stands for).
  std::size_t GetMaxConnections() const;

  // ---- Called by the engine object on its thread ----
  // Moves the first queued job to active; false when the queue is empty.
  bool StartNewJob();
  // The active job's request, handed over once (the job keeps no copy), or none. A request kept in the store is
  // read back from the job's folder; a file that cannot be read raises EInvalidOpException naming it.
  std::optional<TKvJson> TakeActiveJobMsg();
  std::int64_t GetActiveJobId() const;
  // sError when no job is active.
  TNxJobState GetActiveJobState() const;
  void UpdateJobProgress(double aBestNote, std::int64_t aCombinationCount, double aProgress);
  // Keeps the results with the active job, pushes them and writes them to the store as "output.json".
  void SendJobResults(const TKvJson& aData);
  void FinalizeActiveJob(TNxJobErrorCode aErrorCode, const std::string& aErrorDesc);
  // New connections use the certificate and key read again from their files; "Reloaded SSL certificate.".
  void ReloadSslCertificate();

  // ---- Called on the network threads ----
  // Handles one received text: the reply for the sender, and the events to push after it. Every text that is
  // JSON gets a reply; text that is not JSON gets none.
  std::optional<std::string> HandleRequest(const std::string& aText, const std::string& aPeerIP,
                                           std::vector<TKvJson>& aEvents);
  // HandleRequest for a connection: the reply goes to aReply, then the events to every client, all before a job
  // the request added can start (so that its JobAdd comes before its JobState).
  void HandleAndAnnounce(const std::string& aText, const std::string& aPeerIP,
                         const std::function<void(std::shared_ptr<const std::string>)>& aReply);
  void AddContext(const std::shared_ptr<TNxContext>& aContext);
  void RemoveContext(std::int64_t aContextId);
  // Queues a copy of the event for every connected client.
  void PushEvent(const TKvJson& aEvent);
  // Removes the jobs that ended longer ago than the keep time.
  void Cleanup();

  const TNxServerOptions& Options() const { return theOptions; }

 private:
  struct TImpl;

  // HandleRequest with the reply as a frame whose bytes are counted against theMaxTotalQueuedBytes until the
  // last queue lets it go. aAnnounce, when given, is locked before a command that adds events runs.
  std::shared_ptr<std::string> Answer(const std::string& aText, const std::string& aPeerIP,
                                      std::vector<TKvJson>& aEvents, std::unique_lock<std::mutex>* aAnnounce);
  // The reply's text with its spliced members read in, in a frame that holds its bytes of the budget; a small
  // refusal instead when the reply would pass a bound, or when a stored file is no longer what was written.
  std::shared_ptr<std::string> ReplyFrame(TKvJson& aReply, const TNxSplicedMembers& aSpliced, bool aRefusable);
  // Runs the request's command: its result members go into aReply (or aSpliced), or it is marked failed.
  void Dispatch(const TKvJson& aRequest, const std::string& aText, TKvJson& aReply, TNxSplicedMembers& aSpliced,
                const std::string& aPeerIP, std::vector<TKvJson>& aEvents, std::unique_lock<std::mutex>* aAnnounce);
  // Each command adds its result members to aReply, or marks it failed.
  void CmdAddJob(const TKvJson& aRequest, const std::string& aText, TKvJson& aReply, const std::string& aPeerIP,
                 std::vector<TKvJson>& aEvents);
  // Why the queue cannot take a request of aBytes more, or empty when it can; under theJobLock.
  std::string QueueFullReason(std::size_t aBytes) const;
  void CmdListJobs(TKvJson& aReply, TNxSplicedMembers& aSpliced);
  void CmdRemoveJob(const TKvJson& aRequest, TKvJson& aReply, std::vector<TKvJson>& aEvents);
  void CmdGetStatus(TKvJson& aReply);
  void CmdGetJobInfo(const TKvJson& aRequest, TKvJson& aReply, TNxSplicedMembers& aSpliced);
  // The job object of the list ("id" included) and of the job info. Custom data that is in the store only has a
  // null in its place, for the stored text to take once theJobLock is released.
  TKvJson JobObject(const TNxJob& aJob, bool aWithId) const;
  // An event with the job's custom data when the job has it in memory.
  TKvJson JobEvent(const char* aEvent, const TNxJob& aJob) const;
  // Whether the job's custom data is in its folder only.
  static bool CustomDataInStoreOnly(const TNxJob& aJob);
  // A JSON file of the job's folder (read without theJobLock: the file may be slow or large); nullopt when it is
  // missing, no regular file, above theMaxStoreFileSize or no JSON, the path and the reason logged once.
  std::optional<TKvJson> ReadStored(std::int64_t aId, const char* aName) const;
  // A store file of the job that is to go into a reply as it is: its part, or nullopt (logged as ReadStored
  // does) when it is no regular file of the aBytes it was written with.
  std::optional<TNxReplyPart> StoredPart(std::int64_t aId, const char* aName, std::size_t aBytes) const;
  // Logs a store file's fault, once for each file.
  void StoreFault(const std::filesystem::path& aPath, const std::string& aFault) const;
  std::filesystem::path JobFolder(std::int64_t aId) const;
  // A finished job's results and custom data leave memory for the store; the memory goes back to the system.
  void ReleaseFinishedJob(TNxJob& aJob);
  TKvJson StatusEvent() const;  // under theJobLock
  TNxJob* FindJob(std::int64_t aId);
  // Makes the job's folder afresh, moving the job to the next free id when that name is already taken, and
  // writes the request files into it; false (the OS error logged) when that fails.
  bool StoreJob(TNxJob& aJob, const TKvJson& aRequest, const std::string& aPeerIP);
  void StartListening();

  TNxServerOptions theOptions;
  std::uint16_t theBoundPort = 0;
  mutable std::mutex theJobLock;
  // Taken before theJobLock: a request's reply and events, and the start of the next job.
  std::mutex theAnnounceLock;
  std::mutex theContextLock;
  std::map<std::int64_t, std::weak_ptr<TNxContext>> theContextMap;
  TNxJob* theActiveJob = nullptr;
  std::list<std::unique_ptr<TNxJob>> theJobList;
  std::deque<TNxJob*> theJobQueue;
  std::size_t theQueuedRequestBytes = 0;
  std::int64_t theNextJobId = 1;
  std::unique_ptr<TImpl> theImpl;
};
