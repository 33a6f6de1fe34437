/*
 * linova/HostAbi.h - the binary contract between a host and the LINOVA / ORBITA plug-ins.
 *
 * Plain C99, for hosts written in C or C++. The command blocks of each plug-in are in
 * linova/ChartCommands.h and linova/CameraCommands.h; docs/hosting.md says how to host. Every record is packed and little-endian.
 * Fields that hold an address are pointer-sized: on a 32-bit target each record has
 * its classic layout (HostLink 8 bytes, allocator table 48, EvalResult 8, reply area 8);
 * on a 64-bit target those fields are 8 bytes wide and the offsets after them move.
 * Command blocks and host messages are the same bytes on both.
 *
 * Calling convention: cdecl for the exports, the host's call-back and the allocator
 * entries; export names are undecorated.
 */
#ifndef HOSTABI_H
#define HOSTABI_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define HOSTABI_CALL __cdecl
#else
#define HOSTABI_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct IDirect3DDevice9;

/* ---- Host call-back ---------------------------------------------------------------- */

/* The host's call-back: user data, the message bytes (valid for the call only) and the
   plug-in's reply area (HostReply; its contents on entry are undefined). */
typedef void(HOSTABI_CALL *HostProc)(uintptr_t UserData, const uint8_t *Message, void *Reply);

#pragma pack(push, 1)

typedef struct HostLink {
    HostProc Proc;      /* the host's call-back function */
    uintptr_t UserData; /* handed back as the first argument of every call-back */
} HostLink;

/* What the host writes into the reply area for messages 4 and 13. */
typedef struct HostReply {
    const void *Address; /* message 4: the base path's characters; message 13: the HostView */
    int32_t Count;       /* message 4: number of characters (<= 0: empty text) */
} HostReply;

/* ---- Host messages ----------------------------------------------------------------- */

enum {
    HostMsgAddSlot = 1,     /* 10 bytes: u16 code, i32 plug-in id, i32 slot */
    HostMsgRemoveSlot = 2,  /* 10 bytes: u16 code, i32 plug-in id, i32 slot */
    HostMsgGetBasePath = 4, /*  2 bytes: u16 code; reply: characters and count */
    HostMsgAttach = 12,     /*  8 bytes: u16 code, i32 plug-in id, u16 attach kind */
    HostMsgGetView = 13     /*  2 bytes: u16 code; reply: address of the HostView */
};

/* Fields of the host messages (offsets from the message's start). */
enum {
    HostMsgCodeAt = 0,       /* u16 message code */
    HostMsgPluginIdAt = 2,   /* AddSlot, RemoveSlot, Attach: i32 id the host gave in Create */
    HostMsgSlotAt = 6,       /* AddSlot, RemoveSlot: i32 slot to pass to Render */
    HostMsgAttachKindAt = 6  /* Attach: u16 kind (chart 1; camera 1, then 2) */
};

enum {
    HostMsgAddSlotLength = 10,
    HostMsgRemoveSlotLength = 10,
    HostMsgGetBasePathLength = 2,
    HostMsgAttachLength = 8,
    HostMsgGetViewLength = 2
};

/* ---- Command blocks: framing shared by both plug-ins ------------------------------- */

/* Every command block starts with its command code, an unsigned 16-bit value. */
enum { CommandCodeAt = 0 };

/* Easing kinds: the curve byte of every animated command of both plug-ins. */
enum {
    ekLinear = 0,  /* constant speed */
    ekQuadIn = 1,  /* starts slow, ends fast */
    ekQuadOut = 2, /* starts fast, ends slow */
    ekSmooth = 3,  /* slow at both ends */
    ekPulse = 4,   /* out to the target and back: ends where it started */
    ekElastic = 5  /* overshoots and settles; 6 to 255 act as ekLinear */
};

/* Little-endian writers for the encoders: no alignment assumed, `at` is the field. */
static inline void BlockPutU8(uint8_t *at, uint8_t v) { at[0] = v; }
static inline void BlockPutU16(uint8_t *at, uint16_t v) {
    at[0] = (uint8_t)v;
    at[1] = (uint8_t)(v >> 8);
}
static inline void BlockPutU32(uint8_t *at, uint32_t v) {
    int i;
    for (i = 0; i < 4; ++i) at[i] = (uint8_t)(v >> (8 * i));
}
static inline void BlockPutF32(uint8_t *at, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    BlockPutU32(at, bits);
}
static inline void BlockPutF64(uint8_t *at, double v) {
    uint64_t bits;
    int i;
    memcpy(&bits, &v, 8);
    for (i = 0; i < 8; ++i) at[i] = (uint8_t)(bits >> (8 * i));
}
static inline uint32_t BlockGetU32(const uint8_t *at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
}
static inline uint16_t BlockGetU16(const uint8_t *at) { return (uint16_t)(at[0] | (at[1] << 8)); }

/* ---- Host memory ------------------------------------------------------------------- */

typedef struct HostHeapStatus {
    uint64_t TotalAllocated;
    uint64_t TotalFree;
    uint64_t BlockCount;
} HostHeapStatus;

/* The host's memory entry points. Every block a plug-in allocates after Create comes from
   Allocate or AllocateZeroed of this table and goes back through Release. */
typedef struct HostAllocatorTable {
    uintptr_t Flag; /* byte 0 is a flag (0 in a plug-in's own table), the rest is padding */
    void *(HOSTABI_CALL *Allocate)(size_t Size);
    intptr_t(HOSTABI_CALL *Release)(void *Block);
    intptr_t(HOSTABI_CALL *ReleaseSized)(void *Block, size_t Size);
    void *(HOSTABI_CALL *AllocateZeroed)(size_t Size);
    void *(HOSTABI_CALL *Resize)(void **Block, size_t NewSize);
    size_t(HOSTABI_CALL *BlockSize)(void *Block);
    void(HOSTABI_CALL *ThreadStartHook)(void);         /* may be 0 */
    void(HOSTABI_CALL *ThreadEndHook)(void);           /* may be 0 */
    void(HOSTABI_CALL *HeapRelocationHook)(void);      /* may be 0 */
    void(HOSTABI_CALL *HeapStatus)(HostHeapStatus *Out);
    void(HOSTABI_CALL *DetailedHeapStatus)(HostHeapStatus *Out);
} HostAllocatorTable;

/* ---- Eval -------------------------------------------------------------------------- */

typedef struct EvalResult {
    void *Data;    /* reply block from the host's Allocate, now the host's; or 0 */
    int32_t Count; /* reply length in bytes; without a reply 0 (chart) or -1 (camera) */
} EvalResult;

/* ---- The host's view record ---------------------------------------------------------- */

/* Matrices are Direct3D's row-major 4x4 float32 layout (row vectors, v * M). */
typedef struct HostView {
    float ViewMatrix[16];       /* written by the camera plug-in, read by the chart plug-in */
    float ProjectionMatrix[16]; /* written by the camera plug-in, read by the chart plug-in */
    float WorldMatrix[16];      /* read by the chart plug-in */
    float Eye[3];
    float LookAt[3];
    float Up[3];
    float FieldOfView; /* vertical, radians */
    float Aspect;      /* width over height */
    struct IDirect3DDevice9 *HostDevice;
    /* the host may keep more of its own after this point */
} HostView;

#pragma pack(pop)

/* ---- Exports ----------------------------------------------------------------------- */

typedef void(HOSTABI_CALL *PluginCreateFn)(int32_t Id, const HostLink *Link,
                                           struct IDirect3DDevice9 *Device,
                                           const HostAllocatorTable *Allocator, uint32_t Reserved);
typedef void(HOSTABI_CALL *PluginEvalFn)(const uint8_t *Block, int32_t LastIndex,
                                         EvalResult *Result);
typedef void(HOSTABI_CALL *PluginGoFn)(uint32_t Time, uint8_t *Done);
typedef void(HOSTABI_CALL *PluginRenderFn)(int32_t Slot);
typedef void(HOSTABI_CALL *PluginMsgFn)(uint32_t Value);
typedef void(HOSTABI_CALL *PluginCloseFn)(void);
/* The message of the last failure inside an export, "" when none. Valid until the next
   call into the same plug-in. */
typedef const char *(HOSTABI_CALL *PluginLastErrorFn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------------------- */

#if defined(__cplusplus)
#define HOSTABI_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define HOSTABI_ASSERT(c, m) _Static_assert(c, m)
#else /* C99: an array of negative size stops the build */
#define HOSTABI_JOIN2(a, b) a##b
#define HOSTABI_JOIN(a, b) HOSTABI_JOIN2(a, b)
#define HOSTABI_ASSERT(c, m) typedef char HOSTABI_JOIN(HostAbiCheck, __LINE__)[(c) ? 1 : -1]
#endif

#define HOSTABI_P ((size_t)sizeof(void *))
HOSTABI_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, "32- or 64-bit target");
HOSTABI_ASSERT(sizeof(HostLink) == 2 * HOSTABI_P, "HostLink: Proc, UserData");
HOSTABI_ASSERT(offsetof(HostLink, UserData) == HOSTABI_P, "HostLink.UserData");
HOSTABI_ASSERT(sizeof(HostReply) == HOSTABI_P + 4, "reply area: address, count");
HOSTABI_ASSERT(offsetof(HostReply, Count) == HOSTABI_P, "HostReply.Count");
HOSTABI_ASSERT(sizeof(HostAllocatorTable) == 12 * HOSTABI_P, "allocator table: 12 entries");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, Allocate) == 1 * HOSTABI_P, "Allocate");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, Release) == 2 * HOSTABI_P, "Release");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, ReleaseSized) == 3 * HOSTABI_P, "ReleaseSized");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, AllocateZeroed) == 4 * HOSTABI_P, "AllocateZeroed");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, Resize) == 5 * HOSTABI_P, "Resize");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, BlockSize) == 6 * HOSTABI_P, "BlockSize");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, ThreadStartHook) == 7 * HOSTABI_P, "ThreadStartHook");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, ThreadEndHook) == 8 * HOSTABI_P, "ThreadEndHook");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, HeapRelocationHook) == 9 * HOSTABI_P, "HeapRelocationHook");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, HeapStatus) == 10 * HOSTABI_P, "HeapStatus");
HOSTABI_ASSERT(offsetof(HostAllocatorTable, DetailedHeapStatus) == 11 * HOSTABI_P, "DetailedHeapStatus");
HOSTABI_ASSERT(sizeof(EvalResult) == HOSTABI_P + 4, "EvalResult: Data, Count");
HOSTABI_ASSERT(offsetof(EvalResult, Count) == HOSTABI_P, "EvalResult.Count");
HOSTABI_ASSERT(offsetof(HostView, ViewMatrix) == 0, "HostView.ViewMatrix");
HOSTABI_ASSERT(offsetof(HostView, ProjectionMatrix) == 64, "HostView.ProjectionMatrix");
HOSTABI_ASSERT(offsetof(HostView, WorldMatrix) == 128, "HostView.WorldMatrix");
HOSTABI_ASSERT(offsetof(HostView, Eye) == 192, "HostView.Eye");
HOSTABI_ASSERT(offsetof(HostView, LookAt) == 204, "HostView.LookAt");
HOSTABI_ASSERT(offsetof(HostView, Up) == 216, "HostView.Up");
HOSTABI_ASSERT(offsetof(HostView, FieldOfView) == 228, "HostView.FieldOfView");
HOSTABI_ASSERT(offsetof(HostView, Aspect) == 232, "HostView.Aspect");
HOSTABI_ASSERT(offsetof(HostView, HostDevice) == 236, "HostView.HostDevice");
HOSTABI_ASSERT(sizeof(HostView) == 236 + HOSTABI_P, "HostView: 240 bytes on 32-bit");
#undef HOSTABI_P
#undef HOSTABI_ASSERT

#endif /* HOSTABI_H */
