// The job server: accepts optimisation jobs from WebSocket clients (TLS when a certificate and a key are given),
// keeps them in a list with a queue for the engine object, which runs one active job at a time, and pushes the
// job events to every connected client. Jobs may be kept in a store folder, one folder per job id.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "uKvJsonText.h"
#include "uNxEngine.h"

enum TNxJobState : std::uint8_t { sNew = 0, sPending = 1, sCanceled = 2, sDone = 3, sError = 4 };
// "sNew", "sPending", ...
std::string NxJobStateName(TNxJobState aState);

// The error codes of replies; ecStoreFailed: the job's files could not be written to the store.
enum TNxServerErrorCode : std::uint8_t {
  ecNone = 0,
  ecUnknownCommand = 1,
  ecMissingParameter = 2,
  ecNotFound = 3,
  ecStoreFailed = 4,
};
std::string NxServerErrorCodeName(TNxServerErrorCode aCode);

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
  TNxJobErrorCode theErrorCode = ecOK;
  std::string theErrorDesc;
  // The whole add-job request.
  TKvJson theMessage;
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
  // How often finished jobs are checked for removal, and how long after their end they are kept.
  std::chrono::milliseconds theCleanupInterval{60000};
  std::chrono::milliseconds theKeepFinishedJobs{std::chrono::hours(48)};
  int theThreadCount = 2;
};

class TNxContext;

class TNxWebSocketServer {
 public:
  // Creates the store folder when it is missing, finds the highest job id already stored and starts listening.
  // A listener that cannot be started (port taken, certificate or key unreadable) logs "Failed to start the
  // server!" and raises.
  explicit TNxWebSocketServer(const TNxServerOptions& aOptions);
  // Closes every connection and stops the network threads.
  ~TNxWebSocketServer();
  TNxWebSocketServer(const TNxWebSocketServer&) = delete;
  TNxWebSocketServer& operator=(const TNxWebSocketServer&) = delete;

  // The port listened on (the one chosen by the system when 0 was asked for).
  std::uint16_t GetPort() const { return theBoundPort; }

  // ---- Called by the engine object on its thread ----
  // Moves the first queued job to active; false when the queue is empty.
  bool StartNewJob();
  // A copy of the active job's request, or none.
  std::optional<TKvJson> GetActiveJobMsg() const;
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
  // Handles one received text: the reply for the sender, if any, and the events to push after it.
  std::optional<std::string> HandleRequest(const std::string& aText, const std::string& aPeerIP,
                                           std::vector<TKvJson>& aEvents);
  void AddContext(const std::shared_ptr<TNxContext>& aContext);
  void RemoveContext(std::int64_t aContextId);
  // Queues a copy of the event for every connected client.
  void PushEvent(const TKvJson& aEvent);
  // Removes the jobs that ended longer ago than the keep time.
  void Cleanup();

  const TNxServerOptions& Options() const { return theOptions; }

 private:
  struct TImpl;

  // Each command adds its result members to aReply, or marks it failed.
  void CmdAddJob(const TKvJson& aRequest, TKvJson& aReply, const std::string& aPeerIP, std::vector<TKvJson>& aEvents);
  void CmdListJobs(TKvJson& aReply);
  void CmdRemoveJob(const TKvJson& aRequest, TKvJson& aReply, std::vector<TKvJson>& aEvents);
  void CmdGetStatus(TKvJson& aReply);
  void CmdGetJobInfo(const TKvJson& aRequest, TKvJson& aReply);
  // The job object of the list ("id" included) and of the job info.
  static TKvJson JobObject(const TNxJob& aJob, bool aWithId);
  static TKvJson JobEvent(const char* aEvent, const TNxJob& aJob);
  TKvJson StatusEvent() const;  // under theJobLock
  TNxJob* FindJob(std::int64_t aId);
  // Writes the job's request files into its store folder; false (the OS error logged) when that fails.
  bool StoreJob(const TNxJob& aJob, const std::string& aPeerIP);
  void StartListening();

  TNxServerOptions theOptions;
  std::uint16_t theBoundPort = 0;
  mutable std::mutex theJobLock;
  std::mutex theContextLock;
  std::map<std::int64_t, std::weak_ptr<TNxContext>> theContextMap;
  TNxJob* theActiveJob = nullptr;
  std::list<std::unique_ptr<TNxJob>> theJobList;
  std::deque<TNxJob*> theJobQueue;
  std::int64_t theNextJobId = 1;
  std::unique_ptr<TImpl> theImpl;
};
