/* A C11 program that loads the nesting library by the path given as its argument and drives it as the engine
 * will: a group (kerf 3, minimum cut distance 4) with a shape with a hole and a shape of curves, an instance on a
 * sheet with one defect, pieces with keys 7, -5 and 9000000000, a run with a pause; an unknown shape id, the
 * destroy calls with NULL, and 1000 create and destroy cycles that leave the heap as it was. Exit code 0 when every
 * check holds; each failed check is printed. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include "orlent_nesting.h"

static int theFailures = 0;

#define CHECK(aCondition)                                                            \
  do {                                                                               \
    if (!(aCondition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #aCondition); \
      ++theFailures;                                                                 \
    }                                                                                \
  } while (0)

static struct {
  TCreateNestingGroupFunc CreateNestingGroup;
  TInitializeNestingGroupFunc InitializeNestingGroup;
  TDestroyNestingGroupFunc DestroyNestingGroup;
  TAddShapeFunc AddShape;
  TAddShapePathFromPathPointsFunc AddShapePathFromPathPoints;
  TAddShapePathFromVertexPointsFunc AddShapePathFromVertexPoints;
  TCreateNestingInstanceFunc CreateNestingInstance;
  TAddPieceFunc AddPiece;
  TInstanceFunc Start;
  TInstanceFunc Stop;
  TInstanceFunc Pause;
  TGetProgressFunc GetProgress;
  TInstanceCountFunc GetResultPiecesCount;
  TGetResultPieceFunc GetResultPiece;
  TInstanceCountFunc GetUsableWasteRectanglesCount;
  TGetUsableWasteRectangleFunc GetUsableWasteRectangle;
  TInstanceFunc DestroyNestingInstance;
  TNestingGetLastErrorFunc NestingGetLastError;
} theApi;

/* dlsym gives an object pointer; it is copied into the function pointer as POSIX allows. */
static int Bind(void* aLibrary, const char* aName, void* aFunction, size_t aSize) {
  void* lSymbol = dlsym(aLibrary, aName);
  if (!lSymbol) {
    fprintf(stderr, "missing export %s: %s\n", aName, dlerror());
    return 0;
  }
  memcpy(aFunction, &lSymbol, aSize);
  return 1;
}

#define BIND(aName) lBound &= Bind(aLibrary, #aName, &theApi.aName, sizeof theApi.aName)

static int BindAll(void* aLibrary) {
  int lBound = 1;
  BIND(CreateNestingGroup);
  BIND(InitializeNestingGroup);
  BIND(DestroyNestingGroup);
  BIND(AddShape);
  BIND(AddShapePathFromPathPoints);
  BIND(AddShapePathFromVertexPoints);
  BIND(CreateNestingInstance);
  BIND(AddPiece);
  BIND(Start);
  BIND(Stop);
  BIND(Pause);
  BIND(GetProgress);
  BIND(GetResultPiecesCount);
  BIND(GetResultPiece);
  BIND(GetUsableWasteRectanglesCount);
  BIND(GetUsableWasteRectangle);
  BIND(DestroyNestingInstance);
  BIND(NestingGetLastError);
  return lBound;
}

static int NoError(void) {
  const char* lText = theApi.NestingGetLastError();
  if (lText[0] != '\0') fprintf(stderr, "unexpected error: %s\n", lText);
  return lText[0] == '\0';
}

static int ErrorStarts(const char* aPrefix) {
  const char* lText = theApi.NestingGetLastError();
  if (strncmp(lText, aPrefix, strlen(aPrefix)) != 0) {
    fprintf(stderr, "error \"%s\", expected \"%s...\"\n", lText, aPrefix);
    return 0;
  }
  return 1;
}

struct TEvents {
  int theCompleted;
  int theSuspends;
  int theFoundBetter;
  int theProgress;
  TNestingInstance* theInstance;
  /* What the last OnFoundBetter or OnComplete read of the result. */
  int64_t theKeys[8];
  int32_t theKeyCount;
  int32_t theWasteCount;
};

/* Reads every result piece and waste rectangle from inside a callback, as the engine does. */
static void ReadResult(struct TEvents* aEvents) {
  if (!aEvents->theInstance) return;
  const int32_t lCount = theApi.GetResultPiecesCount(aEvents->theInstance);
  CHECK(lCount >= 0 && lCount <= 8 && NoError());
  aEvents->theKeyCount = 0;
  for (int32_t lIndex = 0; lIndex < lCount && lIndex < 8; ++lIndex) {
    TResultPiece lPiece;
    theApi.GetResultPiece(aEvents->theInstance, lIndex, &lPiece);
    CHECK(NoError());
    aEvents->theKeys[aEvents->theKeyCount++] = lPiece.theKey;
  }
  aEvents->theWasteCount = theApi.GetUsableWasteRectanglesCount(aEvents->theInstance);
  CHECK(aEvents->theWasteCount >= 0 && NoError());
  for (int32_t lIndex = 0; lIndex < aEvents->theWasteCount; ++lIndex) {
    TUsableWasteRect lRect;
    theApi.GetUsableWasteRectangle(aEvents->theInstance, lIndex, &lRect);
    CHECK(NoError());
    /* Inside the sheet without its edging of 10. */
    CHECK(lRect.theLeftX >= 10.0 - 1e-6 && lRect.theRightX <= 2790.0 + 1e-6 && lRect.theLeftX < lRect.theRightX);
    CHECK(lRect.theBottomY >= 10.0 - 1e-6 && lRect.theTopY <= 2060.0 + 1e-6 && lRect.theBottomY < lRect.theTopY);
  }
}

static int HasKey(const struct TEvents* aEvents, int64_t aKey) {
  for (int32_t lIndex = 0; lIndex < aEvents->theKeyCount; ++lIndex)
    if (aEvents->theKeys[lIndex] == aKey) return 1;
  return 0;
}

static void OnComplete(void* aUserData) {
  ++((struct TEvents*)aUserData)->theCompleted;
  ReadResult((struct TEvents*)aUserData);
}
static void OnFoundBetter(void* aUserData) {
  ++((struct TEvents*)aUserData)->theFoundBetter;
  ReadResult((struct TEvents*)aUserData);
}
static void OnProgress(void* aUserData) { ++((struct TEvents*)aUserData)->theProgress; }
static void OnReadyForSuspend(void* aUserData) { ++((struct TEvents*)aUserData)->theSuspends; }
static double OnScore(void* aUserData, double aSide1, double aSide2) {
  (void)aUserData;
  return aSide1 * aSide2;
}

static TNestingGroup* NewGroup(void) {
  const TGroupParams lParams = {3.0, 4.0, 100.0, 200.0, 300.0, 400.0, 1};
  TNestingGroup* lGroup = theApi.CreateNestingGroup(&lParams);
  CHECK(lGroup != NULL && NoError());
  if (!lGroup) return NULL;

  /* A square of 1000 with a square hole of 200, given as vertex points. */
  const TShapeRec lFrame = {11, 0.0, 7, 90.0, 1, {0, 0, 0}};
  const TKvAPIPoint lOuter[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  const TKvAPIPoint lHole[] = {{400, 400}, {600, 400}, {600, 600}, {400, 600}};
  theApi.AddShape(lGroup, &lFrame);
  CHECK(NoError());
  theApi.AddShapePathFromVertexPoints(lGroup, 11, lOuter, 4, 0);
  CHECK(NoError());
  theApi.AddShapePathFromVertexPoints(lGroup, 11, lHole, 4, 1);
  CHECK(NoError());

  /* A round-ended slot of two cubic curves and two lines, given as path points. */
  const TShapeRec lSlot = {-4, 1.5, 5, 0.0, 0, {0, 0, 0}};
  const TKvAPIPathPoint lPath[] = {{MOVE_TO, {0, 0}},       {LINE_TO, {800, 0}},   {CURVE_TO, {1000, 0}},
                                   {CURVE_TO, {1000, 400}}, {LINE_TO, {800, 400}}, {LINE_TO, {0, 400}},
                                   {CURVE_TO, {-200, 400}}, {LINE_TO, {-200, 0}},  {LINE_TO, {0, 0}},
                                   {CLOSE, {0, 0}}};
  theApi.AddShape(lGroup, &lSlot);
  CHECK(NoError());
  theApi.AddShapePathFromPathPoints(lGroup, -4, lPath, (uint32_t)(sizeof lPath / sizeof lPath[0]), 0);
  CHECK(NoError());

  theApi.InitializeNestingGroup(lGroup);
  CHECK(NoError());
  return lGroup;
}

static TNestingInstance* NewInstance(TNestingGroup* aGroup, struct TEvents* aEvents) {
  const TOptions lOptions = {1, 1, 250, 250};
  const TCallbacks lCallbacks = {OnComplete, OnFoundBetter, OnProgress, OnReadyForSuspend, OnScore, aEvents};
  const TKvAPISheetDefect lDefect = {1200.0, 500.0, 100.0, 300.0};
  const TSheetRec lSheet = {77, 2070.0, 2800.0, 10.0, 10.0, 10.0, 10.0, 4, &lDefect, 1};
  TNestingInstance* lInstance = theApi.CreateNestingInstance(aGroup, &lOptions, &lCallbacks, &lSheet);
  CHECK(lInstance != NULL && NoError());
  return lInstance;
}

static void RunOnce(TNestingGroup* aGroup) {
  struct TEvents lEvents;
  memset(&lEvents, 0, sizeof lEvents);
  TNestingInstance* lInstance = NewInstance(aGroup, &lEvents);
  if (!lInstance) return;
  lEvents.theInstance = lInstance;
  const int64_t lKeys[] = {7, -5, 9000000000LL};
  theApi.AddPiece(lInstance, 11, lKeys[0]);
  CHECK(NoError());
  theApi.AddPiece(lInstance, -4, lKeys[1]);
  CHECK(NoError());
  theApi.AddPiece(lInstance, 11, lKeys[2]);
  CHECK(NoError());
  theApi.AddPiece(lInstance, 12, 1);
  CHECK(ErrorStarts("Unknown shape id 12"));

  /* A pause before the run is answered once, and the run goes on to the end. */
  theApi.Pause(lInstance);
  CHECK(NoError());
  theApi.Start(lInstance);
  CHECK(NoError());
  CHECK(lEvents.theCompleted == 1);
  CHECK(lEvents.theSuspends == 1);
  uint64_t lProgress = 0;
  theApi.GetProgress(lInstance, &lProgress);
  CHECK(NoError());
  /* Three pieces taken up (the unknown one was not added), one run finished. */
  CHECK(lProgress == ((uint64_t)1 << 32 | 3));
  /* Every piece placed, read back inside the callbacks with its key. */
  CHECK(lEvents.theFoundBetter == 3);
  CHECK(lEvents.theKeyCount == 3);
  CHECK(HasKey(&lEvents, 7) && HasKey(&lEvents, -5) && HasKey(&lEvents, 9000000000LL));
  CHECK(lEvents.theWasteCount > 0);

  const int32_t lCount = theApi.GetResultPiecesCount(lInstance);
  CHECK(lCount >= 0 && NoError());
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
    TResultPiece lPiece;
    theApi.GetResultPiece(lInstance, lIndex, &lPiece);
    CHECK(NoError());
    CHECK(lPiece.theKey == lKeys[0] || lPiece.theKey == lKeys[1] || lPiece.theKey == lKeys[2]);
  }
  TResultPiece lPiece;
  memset(&lPiece, 0x5A, sizeof lPiece);
  theApi.GetResultPiece(lInstance, lCount, &lPiece);
  CHECK(ErrorStarts("Index "));
  CHECK(lPiece.theKey == 0x5A5A5A5A5A5A5A5ALL);
  CHECK(theApi.GetUsableWasteRectanglesCount(lInstance) >= 0 && NoError());

  theApi.DestroyNestingInstance(lInstance);
  CHECK(NoError());
}

/* A stop before Start: the run ends before its first piece, OnComplete comes once. */
static void StopFirst(TNestingGroup* aGroup) {
  struct TEvents lEvents;
  memset(&lEvents, 0, sizeof lEvents);
  TNestingInstance* lInstance = NewInstance(aGroup, &lEvents);
  if (!lInstance) return;
  lEvents.theInstance = lInstance;
  theApi.AddPiece(lInstance, 11, 7);
  theApi.Stop(lInstance);
  theApi.Start(lInstance);
  CHECK(NoError());
  CHECK(lEvents.theCompleted == 1 && lEvents.theFoundBetter == 0 && lEvents.theKeyCount == 0);
  uint64_t lProgress = 0;
  theApi.GetProgress(lInstance, &lProgress);
  CHECK(lProgress == (uint64_t)1 << 32);
  theApi.DestroyNestingInstance(lInstance);
}

/* Bytes of the heap in use, where the C library can tell; 0 otherwise. */
static size_t HeapInUse(void) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

static void Cycles(void) {
  /* One cycle first, so that what the library and the C library set up once is in place before the count. */
  TNestingGroup* lGroup = NewGroup();
  RunOnce(lGroup);
  StopFirst(lGroup);
  theApi.DestroyNestingGroup(lGroup);
  const size_t lBefore = HeapInUse();
  for (int lCycle = 0; lCycle < 1000 && theFailures == 0; ++lCycle) {
    lGroup = NewGroup();
    RunOnce(lGroup);
    theApi.DestroyNestingGroup(lGroup);
    CHECK(NoError());
  }
  const size_t lAfter = HeapInUse();
  /* A leak of as little as 16 bytes a cycle would show. */
  if (lAfter > lBefore + 16000) fprintf(stderr, "heap grew from %zu to %zu bytes\n", lBefore, lAfter);
  CHECK(lAfter <= lBefore + 16000);
}

int main(int aArgc, char** aArgv) {
  if (aArgc != 2 || aArgv[1][0] != '/') {
    fprintf(stderr, "usage: %s /absolute/path/to/liborlent-nesting-lib.so\n", aArgv[0]);
    return 2;
  }
  void* lLibrary = dlopen(aArgv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lLibrary) {
    fprintf(stderr, "cannot load %s: %s\n", aArgv[1], dlerror());
    return 1;
  }
  if (!BindAll(lLibrary)) return 1;

  theApi.DestroyNestingInstance(NULL);
  CHECK(NoError());
  theApi.DestroyNestingGroup(NULL);
  CHECK(NoError());

  /* A group with a live instance is not freed. */
  TNestingGroup* lGroup = NewGroup();
  struct TEvents lEvents;
  memset(&lEvents, 0, sizeof lEvents);
  TNestingInstance* lInstance = NewInstance(lGroup, &lEvents);
  theApi.DestroyNestingGroup(lGroup);
  CHECK(ErrorStarts("Group still has 1 instances"));
  theApi.DestroyNestingInstance(lInstance);
  theApi.DestroyNestingGroup(lGroup);
  CHECK(NoError());

  Cycles();
  dlclose(lLibrary);
  if (theFailures == 0) printf("all checks passed\n");
  return theFailures == 0 ? 0 : 1;
}
