/* The exported interface of orlent-nesting-lib: nesting groups (a material's settings and its shapes), nesting
 * instances (one run on one sheet), pieces, start, stop, pause, progress and the results. Valid C11 and C++.
 *
 * Lengths are doubles in the caller's length unit and angles are in degrees; the library never converts units.
 * Lengths of at most 1 unit in the kerf and the minimum cut distance count as 0, so callers pass lengths in
 * hundredths of a millimetre or a finer unit, as the engine does.
 *
 * Every handle and every result belongs to the library; the caller frees nothing the library returns, and the
 * library keeps nothing the caller passes in (records and arrays are read during the call only).
 *
 * Errors: no call lets an error escape. A call that fails changes nothing; a failed create call returns NULL, a
 * failed count call returns -1, and NestingGetLastError() gives the calling thread's text of its last failure
 * ("" when its last call succeeded). The text stays valid until the thread's next call into the library. Every
 * handle is looked up among the live ones of its kind before it is used: a group given for an instance or the
 * other way round, a destroyed handle or one the library never returned fails and is not followed.
 *
 * Calling order: CreateNestingGroup; AddShape and then its contours, outer contour first, for every shape;
 * InitializeNestingGroup; then any number of instances: CreateNestingInstance, AddPiece for every piece, Start,
 * the result getters (inside OnFoundBetter and OnComplete, or after Start returned), DestroyNestingInstance;
 * DestroyNestingGroup once every instance of the group is destroyed. Stop, Pause and GetProgress may come from
 * other threads while Start runs; everything else of one instance belongs to one thread at a time. */
#ifndef ORLENT_NESTING_H
#define ORLENT_NESTING_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ORLENT_NESTING_EXPORT __attribute__((visibility("default")))
#else
#define ORLENT_NESTING_EXPORT
#endif

#ifdef __cplusplus
#define ORLENT_NESTING_STATIC_ASSERT(aCondition, aText) static_assert(aCondition, aText)
extern "C" {
#else
#define ORLENT_NESTING_STATIC_ASSERT(aCondition, aText) _Static_assert(aCondition, aText)
#endif

/* Opaque handles, owned by the library. */
typedef struct TNestingGroup TNestingGroup;
typedef struct TNestingInstance TNestingInstance;

/* The records that cross the boundary: packed, little-endian, in this field order. */
#pragma pack(push, 1)

/* Argument of CreateNestingGroup: the material's settings. The four sizes of a usable waste rectangle are >= 0,
 * 2147483647 when the material keeps no waste. */
typedef struct TGroupParams {
  double theKerf;           /* the saw or tool width; >= 0 */
  double theMinCutDistance; /* the device's distance between neighbouring cuts; >= 0 */
  double theMinShorterSide;
  double theMinLongerSide;
  double thePreferredShorterSide;
  double thePreferredLongerSide;
  int32_t theQualityLevel; /* 0, 1 or 2 */
} TGroupParams;

/* Argument of AddShape. */
typedef struct TShapeRec {
  int64_t theId;                  /* the shape id (the engine uses the format id) */
  double theOffset;               /* outline offset of the shape */
  int32_t theOrientationVariants; /* bit 0, 1, 2 allow variant 0, 1, 2; other bits are ignored */
  double theRotationStep;         /* in degrees, >= 0; 0 when no free rotation is allowed. With variant 2 the
                                     shape takes every multiple of the step below 360 degrees (twice when
                                     mirrored); more than 7200 such orientations (finer than 0.1 degrees
                                     mirrored, 0.05 degrees not mirrored) are refused */
  uint8_t theMirroringAllowed;    /* non-zero: the shape may be mirrored */
  uint8_t theReserved[3];         /* ignored */
} TShapeRec;

typedef struct TKvAPIPoint {
  double theX;
  double theY;
} TKvAPIPoint;

/* The kinds of a path point. A cubic curve takes three consecutive path points: the first control point (with
 * the kind CURVE_TO), the second control point and the end point (of any kind). */
typedef enum TKvAPIPathPointKind { MOVE_TO = 0, LINE_TO = 1, CURVE_TO = 2, CLOSE = 3 } TKvAPIPathPointKind;

/* Element of the array given to AddShapePathFromPathPoints. */
typedef struct TKvAPIPathPoint {
  int32_t thePathPointKind; /* a TKvAPIPathPointKind */
  TKvAPIPoint thePoint;
} TKvAPIPathPoint;

/* Argument of CreateNestingInstance: thePlacementMode 1 selects the engine's placement; the other values are
 * kept with the instance (the engine passes 1, 1, 250, 250). */
typedef struct TOptions {
  int32_t thePlacementMode;
  int32_t theOption2;
  int32_t theOption3;
  int32_t theOption4;
} TOptions;

typedef void (*TNestingEvent)(void* aUserData);
/* The score of a usable waste rectangle with the two given sides; greater is better. */
typedef double (*TNestingWasteScore)(void* aUserData, double aSide1, double aSide2);

/* Argument of CreateNestingInstance; every entry may be NULL. All of them are called on the thread that runs Start,
 * with theUserData as the first argument. */
typedef struct TCallbacks {
  TNestingEvent OnComplete;        /* once at the end of every Start */
  TNestingEvent OnFoundBetter;     /* a better result is readable */
  TNestingEvent OnProgress;        /* the progress counter moved */
  TNestingEvent OnReadyForSuspend; /* answers Pause; the run goes on when it returns */
  TNestingWasteScore OnCalcUsableWasteRectangleScore;
  void* theUserData;
} TCallbacks;

/* A defect of the sheet: the rectangle from (theLhsX, theTopY - theHeight) to (theLhsX + theLength, theTopY). */
typedef struct TKvAPISheetDefect {
  double theTopY;
  double theLhsX;
  double theHeight; /* >= 0 */
  double theLength; /* extent along X; >= 0 */
} TKvAPISheetDefect;

/* Argument of CreateNestingInstance: the sheet. X runs along its length, Y along its width. */
typedef struct TSheetRec {
  int64_t theId;
  double theWidth;                     /* extent along Y; > 0 */
  double theLength;                    /* extent along X; > 0 */
  double theEdgingNorth;               /* trimmed from the top (high Y); >= 0, as every edging */
  double theEdgingEast;                /* trimmed from the right (high X) */
  double theEdgingSouth;               /* trimmed from the bottom (low Y) */
  double theEdgingWest;                /* trimmed from the left (low X) */
  int32_t theGrainFlags;               /* bit 0: grain kind 0; else bit 1: grain kind 1; else grain kind 2 */
  const TKvAPISheetDefect* theDefects; /* may be NULL when theDefectCount is 0 */
  uint32_t theDefectCount;
} TSheetRec;

/* Filled by GetResultPiece: the piece's key as given to AddPiece and where it lies. */
typedef struct TResultPiece {
  int64_t theKey;
  double theX;
  double theY;
  double theAngle; /* degrees */
  uint8_t theMirrored;
} TResultPiece;

/* Filled by GetUsableWasteRectangle. */
typedef struct TUsableWasteRect {
  double theRightX;
  double theLeftX;
  double theTopY;
  double theBottomY;
} TUsableWasteRect;

#pragma pack(pop)

ORLENT_NESTING_STATIC_ASSERT(sizeof(TGroupParams) == 52, "TGroupParams is 52 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, theMinCutDistance) == 8, "TGroupParams layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, theMinShorterSide) == 16, "TGroupParams layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, theMinLongerSide) == 24, "TGroupParams layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, thePreferredShorterSide) == 32, "TGroupParams layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, thePreferredLongerSide) == 40, "TGroupParams layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TGroupParams, theQualityLevel) == 48, "TGroupParams layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TShapeRec) == 32, "TShapeRec is 32 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TShapeRec, theOffset) == 8, "TShapeRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TShapeRec, theOrientationVariants) == 16, "TShapeRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TShapeRec, theRotationStep) == 20, "TShapeRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TShapeRec, theMirroringAllowed) == 28, "TShapeRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TShapeRec, theReserved) == 29, "TShapeRec layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TKvAPIPoint) == 16, "TKvAPIPoint is 16 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TKvAPIPoint, theY) == 8, "TKvAPIPoint layout");
ORLENT_NESTING_STATIC_ASSERT(sizeof(TKvAPIPathPoint) == 20, "TKvAPIPathPoint is 20 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TKvAPIPathPoint, thePoint) == 4, "TKvAPIPathPoint layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TOptions) == 16, "TOptions is 16 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TOptions, theOption2) == 4, "TOptions layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TOptions, theOption3) == 8, "TOptions layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TOptions, theOption4) == 12, "TOptions layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TCallbacks) == 48, "TCallbacks is 48 bytes (8-byte pointers)");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TCallbacks, OnFoundBetter) == 8, "TCallbacks layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TCallbacks, OnProgress) == 16, "TCallbacks layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TCallbacks, OnReadyForSuspend) == 24, "TCallbacks layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TCallbacks, OnCalcUsableWasteRectangleScore) == 32, "TCallbacks layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TCallbacks, theUserData) == 40, "TCallbacks layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TKvAPISheetDefect) == 32, "TKvAPISheetDefect is 32 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TKvAPISheetDefect, theLhsX) == 8, "TKvAPISheetDefect layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TKvAPISheetDefect, theHeight) == 16, "TKvAPISheetDefect layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TKvAPISheetDefect, theLength) == 24, "TKvAPISheetDefect layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TSheetRec) == 72, "TSheetRec is 72 bytes (8-byte defect pointer)");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theWidth) == 8, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theLength) == 16, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theEdgingNorth) == 24, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theEdgingEast) == 32, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theEdgingSouth) == 40, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theEdgingWest) == 48, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theGrainFlags) == 56, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theDefects) == 60, "TSheetRec layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TSheetRec, theDefectCount) == 68, "TSheetRec layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TResultPiece) == 33, "TResultPiece is 33 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TResultPiece, theX) == 8, "TResultPiece layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TResultPiece, theY) == 16, "TResultPiece layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TResultPiece, theAngle) == 24, "TResultPiece layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TResultPiece, theMirrored) == 32, "TResultPiece layout");

ORLENT_NESTING_STATIC_ASSERT(sizeof(TUsableWasteRect) == 32, "TUsableWasteRect is 32 bytes");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TUsableWasteRect, theLeftX) == 8, "TUsableWasteRect layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TUsableWasteRect, theTopY) == 16, "TUsableWasteRect layout");
ORLENT_NESTING_STATIC_ASSERT(offsetof(TUsableWasteRect, theBottomY) == 24, "TUsableWasteRect layout");

/* A new group with the kerf and the minimum cut distance folded into one gap: half the spacing every piece keeps
 * from its neighbours. */
ORLENT_NESTING_EXPORT TNestingGroup* CreateNestingGroup(const TGroupParams* aParams);
/* Prepares every shape of the group for nesting; once, after every shape and contour was added. */
ORLENT_NESTING_EXPORT void InitializeNestingGroup(TNestingGroup* aGroup);
/* Frees the group; NULL does nothing. Fails while instances of the group live. */
ORLENT_NESTING_EXPORT void DestroyNestingGroup(TNestingGroup* aGroup);
/* Registers a shape; an id that is already registered keeps its first registration. */
ORLENT_NESTING_EXPORT void AddShape(TNestingGroup* aGroup, const TShapeRec* aShape);
/* Appends one closed contour to a registered shape: aIsHole 0 for the outer contour, 1 for a hole. Outer contours
 * are stored counter-clockwise, holes clockwise; cubic curves are flattened. A path is read leniently: the first
 * point starts the contour whatever its kind, the first CLOSE ends it, a later point of another kind than LINE_TO,
 * CURVE_TO or CLOSE (a second MOVE_TO, an unknown number) is skipped, and a path of fewer than two points gives a
 * contour of at most one point. A coordinate that is not a finite number, or a curve without its three points,
 * fails the call. */
ORLENT_NESTING_EXPORT void AddShapePathFromPathPoints(TNestingGroup* aGroup, int64_t aShapeId,
                                                      const TKvAPIPathPoint* aPoints, uint32_t aCount, uint8_t aIsHole);
ORLENT_NESTING_EXPORT void AddShapePathFromVertexPoints(TNestingGroup* aGroup, int64_t aShapeId,
                                                        const TKvAPIPoint* aPoints, uint32_t aCount, uint8_t aIsHole);

/* A new run for one sheet of an initialised group, with its own copies of the records. */
ORLENT_NESTING_EXPORT TNestingInstance* CreateNestingInstance(TNestingGroup* aGroup, const TOptions* aOptions,
                                                              const TCallbacks* aCallbacks, const TSheetRec* aSheet);
/* Appends a piece of a registered shape; aPieceKey comes back unchanged with the placed piece. */
ORLENT_NESTING_EXPORT void AddPiece(TNestingInstance* aInstance, int64_t aShapeId, int64_t aPieceKey);
/* Runs the nesting on the calling thread and returns when it has finished or was stopped; a pause is answered with
 * OnReadyForSuspend and the run goes on when that returns. Clears the stop and pause flags at its end. */
ORLENT_NESTING_EXPORT void Start(TNestingInstance* aInstance);
ORLENT_NESTING_EXPORT void Stop(TNestingInstance* aInstance);
ORLENT_NESTING_EXPORT void Pause(TNestingInstance* aInstance);
/* Low 32 bits: pieces taken up by the current run; high 32 bits: runs finished. 0 at the start of every Start. */
ORLENT_NESTING_EXPORT void GetProgress(TNestingInstance* aInstance, uint64_t* aProgress);
ORLENT_NESTING_EXPORT int32_t GetResultPiecesCount(TNestingInstance* aInstance);
ORLENT_NESTING_EXPORT void GetResultPiece(TNestingInstance* aInstance, int32_t aIndex, TResultPiece* aPiece);
ORLENT_NESTING_EXPORT int32_t GetUsableWasteRectanglesCount(TNestingInstance* aInstance);
ORLENT_NESTING_EXPORT void GetUsableWasteRectangle(TNestingInstance* aInstance, int32_t aIndex,
                                                   TUsableWasteRect* aRect);
/* Frees the instance; NULL does nothing. Fails while it runs. */
ORLENT_NESTING_EXPORT void DestroyNestingInstance(TNestingInstance* aInstance);

/* The calling thread's text of its last failed call, "" when its last call succeeded. */
ORLENT_NESTING_EXPORT const char* NestingGetLastError(void);

/* Pointer types of the exports, for callers that load the library at run time. */
typedef TNestingGroup* (*TCreateNestingGroupFunc)(const TGroupParams*);
typedef void (*TInitializeNestingGroupFunc)(TNestingGroup*);
typedef void (*TDestroyNestingGroupFunc)(TNestingGroup*);
typedef void (*TAddShapeFunc)(TNestingGroup*, const TShapeRec*);
typedef void (*TAddShapePathFromPathPointsFunc)(TNestingGroup*, int64_t, const TKvAPIPathPoint*, uint32_t, uint8_t);
typedef void (*TAddShapePathFromVertexPointsFunc)(TNestingGroup*, int64_t, const TKvAPIPoint*, uint32_t, uint8_t);
typedef TNestingInstance* (*TCreateNestingInstanceFunc)(TNestingGroup*, const TOptions*, const TCallbacks*,
                                                        const TSheetRec*);
typedef void (*TAddPieceFunc)(TNestingInstance*, int64_t, int64_t);
typedef void (*TInstanceFunc)(TNestingInstance*); /* Start, Stop, Pause, DestroyNestingInstance */
typedef void (*TGetProgressFunc)(TNestingInstance*, uint64_t*);
typedef int32_t (*TInstanceCountFunc)(TNestingInstance*); /* GetResultPiecesCount, GetUsableWasteRectanglesCount */
typedef void (*TGetResultPieceFunc)(TNestingInstance*, int32_t, TResultPiece*);
typedef void (*TGetUsableWasteRectangleFunc)(TNestingInstance*, int32_t, TUsableWasteRect*);
typedef const char* (*TNestingGetLastErrorFunc)(void);

#ifdef __cplusplus
}
#endif

#endif /* ORLENT_NESTING_H */
