/*
 * linova/HostAbi.h - the binary contract between a host and the LINOVA / ORBITA plug-ins.
 *
 * Plain C99, for hosts written in C or C++. The command blocks of each plug-in are in
 * linova/ChartCommands.h and linova/CameraCommands.h; docs/hosting.md says how to host.
 * Every record is packed and little-endian.
 * Fields that hold an address are pointer-sized: on a 32-bit target each record has
 * its classic layout (HostLink 8 bytes, allocator table 48, EvalResult 8, reply area 8);
 * on a 64-bit target those fields are 8 bytes wide and the offsets after them move.
 * Command blocks and host messages are the same bytes on both.
 *
 * Names: every name is defined with the library's prefix (types linova_host_view, constants
 * LINOVA_HOST_MSG_ADD_SLOT, functions linova_block_put_u16, the macro LINOVA_CALL); the short
 * names (HostView, HostMsgAddSlot, BlockPutU16, HOSTABI_CALL) are aliases of them, defined only
 * when the host defines LINOVA_SHORT_NAMES before the first include: by default the headers
 * add no name without the prefix to the host's namespace. (LINOVA_PREFIXED_ONLY, which 1.0
 * hosts define for the same effect, still wins over LINOVA_SHORT_NAMES.)
 *
 * Calling convention: cdecl for the exports, the host's call-back and the allocator
 * entries; export names are undecorated.
 */
#ifndef LINOVA_HOST_ABI_H
#define LINOVA_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define LINOVA_CALL __cdecl
#else
#define LINOVA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct IDirect3DDevice9;

/* ---- Host call-back ---------------------------------------------------------------- */

/* The host's call-back: user data, the message bytes (valid for the call only) and the
   plug-in's reply area (linova_host_reply; its contents on entry are undefined). */
typedef void(LINOVA_CALL *linova_host_proc)(uintptr_t UserData, const uint8_t *Message, void *Reply);

#pragma pack(push, 1)

/* Give both fields (linova_check_host_link of HostChecks.h checks them). With a UserData of 0
   the plug-ins send LINOVA_HOST_MSG_ADD_SLOT, _REMOVE_SLOT and _GET_BASE_PATH to nobody: no slot
   is announced, so nothing is drawn, and point files are looked for in the host executable's
   folder. _ATTACH and _GET_VIEW are sent all the same. */
typedef struct linova_host_link {
    linova_host_proc Proc; /* the host's call-back function */
    uintptr_t UserData;    /* handed back as the first argument of every call-back; not 0 */
} linova_host_link;

/* What the host writes into the reply area for messages 4 and 13. The base path of message 4 is
   best absolute and ended by a folder delimiter: the chart takes a relative one from the host
   executable's folder (not the working directory) and the last part of one without a final
   delimiter for a file name, looking in the folder above (linova_check_base_path says so). */
typedef struct linova_host_reply {
    const void *Address; /* message 4: the base path's characters; message 13: the host's view */
    int32_t Count;       /* message 4: number of characters (<= 0: empty text) */
} linova_host_reply;

/* ---- Host messages ----------------------------------------------------------------- */

typedef enum linova_host_msg {
    LINOVA_HOST_MSG_ADD_SLOT = 1,      /* 10 bytes: u16 code, i32 plug-in id, i32 slot */
    LINOVA_HOST_MSG_REMOVE_SLOT = 2,   /* 10 bytes: u16 code, i32 plug-in id, i32 slot */
    LINOVA_HOST_MSG_GET_BASE_PATH = 4, /*  2 bytes: u16 code; reply: characters and count */
    LINOVA_HOST_MSG_ATTACH = 12,       /*  8 bytes: u16 code, i32 plug-in id, u16 attach kind */
    LINOVA_HOST_MSG_GET_VIEW = 13      /*  2 bytes: u16 code; reply: address of the view record */
} linova_host_msg;

/* Fields of the host messages (offsets from the message's start). */
typedef enum linova_host_msg_field {
    LINOVA_HOST_MSG_CODE_AT = 0,       /* u16 message code */
    LINOVA_HOST_MSG_PLUGIN_ID_AT = 2,  /* AddSlot, RemoveSlot, Attach: i32 id the host gave in Create */
    LINOVA_HOST_MSG_SLOT_AT = 6,       /* AddSlot, RemoveSlot: i32 slot to pass to Render */
    LINOVA_HOST_MSG_ATTACH_KIND_AT = 6 /* Attach: u16 kind (chart 1; camera 1, then 2) */
} linova_host_msg_field;

typedef enum linova_host_msg_length {
    LINOVA_HOST_MSG_ADD_SLOT_LENGTH = 10,
    LINOVA_HOST_MSG_REMOVE_SLOT_LENGTH = 10,
    LINOVA_HOST_MSG_GET_BASE_PATH_LENGTH = 2,
    LINOVA_HOST_MSG_ATTACH_LENGTH = 8,
    LINOVA_HOST_MSG_GET_VIEW_LENGTH = 2
} linova_host_msg_length;

/* ---- Command blocks: framing shared by both plug-ins ------------------------------- */

/* Every command block starts with its command code, an unsigned 16-bit value. */
typedef enum linova_block_field { LINOVA_COMMAND_CODE_AT = 0 } linova_block_field;

/* Easing kinds: the curve byte of every animated command of both plug-ins. */
typedef enum linova_ease_kind {
    LINOVA_EK_LINEAR = 0,   /* constant speed */
    LINOVA_EK_QUAD_IN = 1,  /* starts slow, ends fast */
    LINOVA_EK_QUAD_OUT = 2, /* starts fast, ends slow */
    LINOVA_EK_SMOOTH = 3,   /* slow at both ends */
    LINOVA_EK_PULSE = 4,    /* out to the target and back: ends where it started */
    LINOVA_EK_ELASTIC = 5   /* overshoots and settles; 6 to 255 act as LINOVA_EK_LINEAR */
} linova_ease_kind;

/* Little-endian writers for the encoders: no alignment assumed, `at` is the field. */
static inline void linova_block_put_u8(uint8_t *at, uint8_t v) { at[0] = v; }
static inline void linova_block_put_u16(uint8_t *at, uint16_t v) {
    at[0] = (uint8_t)v;
    at[1] = (uint8_t)(v >> 8);
}
static inline void linova_block_put_u32(uint8_t *at, uint32_t v) {
    int i;
    for (i = 0; i < 4; ++i) at[i] = (uint8_t)(v >> (8 * i));
}
static inline void linova_block_put_f32(uint8_t *at, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    linova_block_put_u32(at, bits);
}
static inline void linova_block_put_f64(uint8_t *at, double v) {
    uint64_t bits;
    int i;
    memcpy(&bits, &v, 8);
    for (i = 0; i < 8; ++i) at[i] = (uint8_t)(bits >> (8 * i));
}
static inline uint32_t linova_block_get_u32(const uint8_t *at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
}
static inline uint16_t linova_block_get_u16(const uint8_t *at) { return (uint16_t)(at[0] | (at[1] << 8)); }
static inline float linova_block_get_f32(const uint8_t *at) {
    const uint32_t bits = linova_block_get_u32(at);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}
static inline double linova_block_get_f64(const uint8_t *at) {
    const uint64_t bits = (uint64_t)linova_block_get_u32(at) | ((uint64_t)linova_block_get_u32(at + 4) << 32);
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

/* ---- Host memory ------------------------------------------------------------------- */

typedef struct linova_host_heap_status {
    uint64_t TotalAllocated;
    uint64_t TotalFree;
    uint64_t BlockCount;
} linova_host_heap_status;

/* The host's memory entry points. Every block a plug-in allocates after Create comes from
   Allocate or AllocateZeroed of this table and goes back through Release. */
typedef struct linova_host_allocator_table {
    uintptr_t Flag; /* byte 0 is a flag (0 in a plug-in's own table), the rest is padding */
    void *(LINOVA_CALL *Allocate)(size_t Size);
    intptr_t(LINOVA_CALL *Release)(void *Block);
    intptr_t(LINOVA_CALL *ReleaseSized)(void *Block, size_t Size);
    void *(LINOVA_CALL *AllocateZeroed)(size_t Size);
    void *(LINOVA_CALL *Resize)(void **Block, size_t NewSize);
    size_t(LINOVA_CALL *BlockSize)(void *Block);
    void(LINOVA_CALL *ThreadStartHook)(void);    /* may be 0 */
    void(LINOVA_CALL *ThreadEndHook)(void);      /* may be 0 */
    void(LINOVA_CALL *HeapRelocationHook)(void); /* may be 0 */
    void(LINOVA_CALL *HeapStatus)(linova_host_heap_status *Out);
    void(LINOVA_CALL *DetailedHeapStatus)(linova_host_heap_status *Out);
} linova_host_allocator_table;

/* ---- Eval -------------------------------------------------------------------------- */

typedef struct linova_eval_result {
    void *Data;    /* reply block from the host's Allocate, now the host's; or 0 */
    int32_t Count; /* reply length in bytes; without a reply 0 (chart) or -1 (camera) */
} linova_eval_result;

/* ---- The host's view record ---------------------------------------------------------- */

/* Matrices are Direct3D's row-major 4x4 float32 layout (row vectors, v * M). */
typedef struct linova_host_view {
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
} linova_host_view;

#pragma pack(pop)

/* ---- Exports ----------------------------------------------------------------------- */

typedef void(LINOVA_CALL *linova_plugin_create_fn)(int32_t Id, const linova_host_link *Link,
                                                   struct IDirect3DDevice9 *Device,
                                                   const linova_host_allocator_table *Allocator, uint32_t Reserved);
typedef void(LINOVA_CALL *linova_plugin_eval_fn)(const uint8_t *Block, int32_t LastIndex, linova_eval_result *Result);
typedef void(LINOVA_CALL *linova_plugin_go_fn)(uint32_t Time, uint8_t *Done);
typedef void(LINOVA_CALL *linova_plugin_render_fn)(int32_t Slot);
typedef void(LINOVA_CALL *linova_plugin_msg_fn)(uint32_t Value);
typedef void(LINOVA_CALL *linova_plugin_close_fn)(void);
/* The message of the last failure inside an export, "" when none. Valid until the next
   call into the same plug-in. */
typedef const char *(LINOVA_CALL *linova_plugin_last_error_fn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------------------- */

#if defined(__cplusplus)
#define LINOVA_ABI_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define LINOVA_ABI_ASSERT(c, m) _Static_assert(c, m)
#else /* C99: an array of negative size stops the build */
#define LINOVA_ABI_JOIN2(a, b) a##b
#define LINOVA_ABI_JOIN(a, b) LINOVA_ABI_JOIN2(a, b)
#define LINOVA_ABI_ASSERT(c, m) typedef char LINOVA_ABI_JOIN(linova_abi_check_, __LINE__)[(c) ? 1 : -1]
#endif

#define LINOVA_ABI_P ((size_t)sizeof(void *))
LINOVA_ABI_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, "32- or 64-bit target");
LINOVA_ABI_ASSERT(sizeof(linova_host_link) == 2 * LINOVA_ABI_P, "HostLink: Proc, UserData");
LINOVA_ABI_ASSERT(offsetof(linova_host_link, UserData) == LINOVA_ABI_P, "HostLink.UserData");
LINOVA_ABI_ASSERT(sizeof(linova_host_reply) == LINOVA_ABI_P + 4, "reply area: address, count");
LINOVA_ABI_ASSERT(offsetof(linova_host_reply, Count) == LINOVA_ABI_P, "HostReply.Count");
LINOVA_ABI_ASSERT(sizeof(linova_host_allocator_table) == 12 * LINOVA_ABI_P, "allocator table: 12 entries");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, Allocate) == 1 * LINOVA_ABI_P, "Allocate");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, Release) == 2 * LINOVA_ABI_P, "Release");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, ReleaseSized) == 3 * LINOVA_ABI_P, "ReleaseSized");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, AllocateZeroed) == 4 * LINOVA_ABI_P, "AllocateZeroed");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, Resize) == 5 * LINOVA_ABI_P, "Resize");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, BlockSize) == 6 * LINOVA_ABI_P, "BlockSize");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, ThreadStartHook) == 7 * LINOVA_ABI_P, "ThreadStartHook");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, ThreadEndHook) == 8 * LINOVA_ABI_P, "ThreadEndHook");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, HeapRelocationHook) == 9 * LINOVA_ABI_P, "HeapRelocationHook");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, HeapStatus) == 10 * LINOVA_ABI_P, "HeapStatus");
LINOVA_ABI_ASSERT(offsetof(linova_host_allocator_table, DetailedHeapStatus) == 11 * LINOVA_ABI_P, "DetailedHeapStatus");
LINOVA_ABI_ASSERT(sizeof(linova_eval_result) == LINOVA_ABI_P + 4, "EvalResult: Data, Count");
LINOVA_ABI_ASSERT(offsetof(linova_eval_result, Count) == LINOVA_ABI_P, "EvalResult.Count");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, ViewMatrix) == 0, "HostView.ViewMatrix");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, ProjectionMatrix) == 64, "HostView.ProjectionMatrix");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, WorldMatrix) == 128, "HostView.WorldMatrix");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, Eye) == 192, "HostView.Eye");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, LookAt) == 204, "HostView.LookAt");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, Up) == 216, "HostView.Up");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, FieldOfView) == 228, "HostView.FieldOfView");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, Aspect) == 232, "HostView.Aspect");
LINOVA_ABI_ASSERT(offsetof(linova_host_view, HostDevice) == 236, "HostView.HostDevice");
LINOVA_ABI_ASSERT(sizeof(linova_host_view) == 236 + LINOVA_ABI_P, "HostView: 240 bytes on 32-bit");
#undef LINOVA_ABI_P
#undef LINOVA_ABI_ASSERT
#undef LINOVA_ABI_JOIN
#undef LINOVA_ABI_JOIN2

/* ---- The short names ------------------------------------------------------------------ */

/* Aliases of the prefixed names above, under the names the plug-ins' contract uses, only under
   LINOVA_SHORT_NAMES. Whether a translation unit has them is decided by its first include of
   the header. */
#if defined(LINOVA_SHORT_NAMES) && !defined(LINOVA_PREFIXED_ONLY)

#define HOSTABI_CALL LINOVA_CALL

typedef linova_host_proc HostProc;
typedef linova_host_link HostLink;
typedef linova_host_reply HostReply;
typedef linova_host_heap_status HostHeapStatus;
typedef linova_host_allocator_table HostAllocatorTable;
typedef linova_eval_result EvalResult;
typedef linova_host_view HostView;
typedef linova_plugin_create_fn PluginCreateFn;
typedef linova_plugin_eval_fn PluginEvalFn;
typedef linova_plugin_go_fn PluginGoFn;
typedef linova_plugin_render_fn PluginRenderFn;
typedef linova_plugin_msg_fn PluginMsgFn;
typedef linova_plugin_close_fn PluginCloseFn;
typedef linova_plugin_last_error_fn PluginLastErrorFn;

#define HostMsgAddSlot LINOVA_HOST_MSG_ADD_SLOT
#define HostMsgRemoveSlot LINOVA_HOST_MSG_REMOVE_SLOT
#define HostMsgGetBasePath LINOVA_HOST_MSG_GET_BASE_PATH
#define HostMsgAttach LINOVA_HOST_MSG_ATTACH
#define HostMsgGetView LINOVA_HOST_MSG_GET_VIEW
#define HostMsgCodeAt LINOVA_HOST_MSG_CODE_AT
#define HostMsgPluginIdAt LINOVA_HOST_MSG_PLUGIN_ID_AT
#define HostMsgSlotAt LINOVA_HOST_MSG_SLOT_AT
#define HostMsgAttachKindAt LINOVA_HOST_MSG_ATTACH_KIND_AT
#define HostMsgAddSlotLength LINOVA_HOST_MSG_ADD_SLOT_LENGTH
#define HostMsgRemoveSlotLength LINOVA_HOST_MSG_REMOVE_SLOT_LENGTH
#define HostMsgGetBasePathLength LINOVA_HOST_MSG_GET_BASE_PATH_LENGTH
#define HostMsgAttachLength LINOVA_HOST_MSG_ATTACH_LENGTH
#define HostMsgGetViewLength LINOVA_HOST_MSG_GET_VIEW_LENGTH
#define CommandCodeAt LINOVA_COMMAND_CODE_AT

#define ekLinear LINOVA_EK_LINEAR
#define ekQuadIn LINOVA_EK_QUAD_IN
#define ekQuadOut LINOVA_EK_QUAD_OUT
#define ekSmooth LINOVA_EK_SMOOTH
#define ekPulse LINOVA_EK_PULSE
#define ekElastic LINOVA_EK_ELASTIC

#define BlockPutU8 linova_block_put_u8
#define BlockPutU16 linova_block_put_u16
#define BlockPutU32 linova_block_put_u32
#define BlockPutF32 linova_block_put_f32
#define BlockPutF64 linova_block_put_f64
#define BlockGetU32 linova_block_get_u32
#define BlockGetU16 linova_block_get_u16
#define BlockGetF32 linova_block_get_f32
#define BlockGetF64 linova_block_get_f64

#endif /* the short names */

#endif /* LINOVA_HOST_ABI_H */
