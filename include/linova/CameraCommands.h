/*
 * linova/CameraCommands.h - the command blocks of the camera plug-in (ORBITA).
 *
 * Plain C99, for hosts written in C or C++. A block is packed and little-endian; offsets
 * count bytes from its start. Camera slots are numbered 0 to 65535: slot 0 is the main
 * camera, applied to the host's view on every Go; slots from 1 are drawn when the host
 * renders them after an announce. Durations are in the host's time unit; easing kinds are
 * LINOVA_EK_LINEAR to LINOVA_EK_ELASTIC (HostAbi.h). No camera command answers a reply.
 *
 * The encoders write one block into a caller's buffer of at least the command's ..._LENGTH
 * bytes (LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH for a move) and return its length.
 *
 * Names: prefixed as in HostAbi.h (LINOVA_CAMERA_CMD_MOVE_CAMERA, linova_encode_move_camera);
 * the camera's command codes are LINOVA_CAMERA_CMD_*, the chart's LINOVA_CHART_CMD_*, so
 * that a code cannot be sent to the wrong plug-in unnoticed. The short names (ccMoveCamera,
 * EncodeMoveCamera) are aliases, defined only under LINOVA_SHORT_NAMES; the 1.0 codes'
 * names (LINOVA_CC_MOVE_CAMERA) only under LINOVA_LEGACY_NAMES.
 */
#ifndef LINOVA_CAMERACOMMANDS_H
#define LINOVA_CAMERACOMMANDS_H

#include "HostAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum linova_camera_command {
    LINOVA_CAMERA_CMD_MOVE_CAMERA = 1,     /* glides a camera slot to a new state */
    LINOVA_CAMERA_CMD_ANNOUNCE_CAMERA = 2, /* makes a slot from 1 drawable: sends LINOVA_HOST_MSG_ADD_SLOT */
    LINOVA_CAMERA_CMD_WITHDRAW_CAMERA = 3  /* takes an announced slot out again (LINOVA_HOST_MSG_REMOVE_SLOT) */
} linova_camera_command;

typedef enum linova_camera_layout {
    LINOVA_MOVE_CAMERA_EYE_AT = 2,            /* 3 x f32 end eye point x, y, z */
    LINOVA_MOVE_CAMERA_DIRECTION_AT = 14,     /* 3 x f32 end look direction: look-at point minus eye */
    LINOVA_MOVE_CAMERA_UP_AT = 26,            /* 3 x f32 end up vector */
    LINOVA_MOVE_CAMERA_FOV_AT = 38,           /* f32 end vertical field of view, radians */
    LINOVA_MOVE_CAMERA_ASPECT_AT = 42,        /* f32 end aspect, width over height */
    LINOVA_MOVE_CAMERA_EASE_AT = 46,          /* u8 easing kind */
    LINOVA_MOVE_CAMERA_DURATION_AT = 47,      /* u32 duration of the move */
    LINOVA_MOVE_CAMERA_SLOT_AT = 51,          /* u16 slot, only in the long form */
    LINOVA_MOVE_CAMERA_LENGTH = 51,           /* the short form moves slot 0 */
    LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH = 53, /* exactly this long: the slot at LINOVA_MOVE_CAMERA_SLOT_AT */

    LINOVA_CAMERA_SLOT_AT = 2,                /* AnnounceCamera and WithdrawCamera: u16 slot */
    LINOVA_CAMERA_SLOT_LENGTH = 4
} linova_camera_layout;

/* Slot 0 is written in the short form, any other slot in the long one. */
static inline uint32_t linova_encode_move_camera(uint8_t *out, uint16_t slot, const float eye[3],
                                                 const float direction[3], const float up[3], float fieldOfView,
                                                 float aspect, uint8_t ease, uint32_t duration) {
    int c;
    linova_block_put_u16(out + LINOVA_COMMAND_CODE_AT, LINOVA_CAMERA_CMD_MOVE_CAMERA);
    for (c = 0; c < 3; ++c) {
        linova_block_put_f32(out + LINOVA_MOVE_CAMERA_EYE_AT + 4 * c, eye[c]);
        linova_block_put_f32(out + LINOVA_MOVE_CAMERA_DIRECTION_AT + 4 * c, direction[c]);
        linova_block_put_f32(out + LINOVA_MOVE_CAMERA_UP_AT + 4 * c, up[c]);
    }
    linova_block_put_f32(out + LINOVA_MOVE_CAMERA_FOV_AT, fieldOfView);
    linova_block_put_f32(out + LINOVA_MOVE_CAMERA_ASPECT_AT, aspect);
    linova_block_put_u8(out + LINOVA_MOVE_CAMERA_EASE_AT, ease);
    linova_block_put_u32(out + LINOVA_MOVE_CAMERA_DURATION_AT, duration);
    if (slot == 0) return LINOVA_MOVE_CAMERA_LENGTH;
    linova_block_put_u16(out + LINOVA_MOVE_CAMERA_SLOT_AT, slot);
    return LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH;
}

/* AnnounceCamera or WithdrawCamera. */
static inline uint32_t linova_encode_camera_slot(uint8_t *out, uint16_t code, uint16_t slot) {
    linova_block_put_u16(out + LINOVA_COMMAND_CODE_AT, code);
    linova_block_put_u16(out + LINOVA_CAMERA_SLOT_AT, slot);
    return LINOVA_CAMERA_SLOT_LENGTH;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The 1.0 spelling of the command codes, which the chart's codes shared: only under
   LINOVA_LEGACY_NAMES, and gone in the next release. */
#ifdef LINOVA_LEGACY_NAMES
#define LINOVA_CC_MOVE_CAMERA LINOVA_CAMERA_CMD_MOVE_CAMERA
#define LINOVA_CC_ANNOUNCE_CAMERA LINOVA_CAMERA_CMD_ANNOUNCE_CAMERA
#define LINOVA_CC_WITHDRAW_CAMERA LINOVA_CAMERA_CMD_WITHDRAW_CAMERA
#endif

/* ---- The short names ------------------------------------------------------------------ */

/* Aliases of the prefixed names above, only under LINOVA_SHORT_NAMES (see HostAbi.h). */
#if defined(LINOVA_SHORT_NAMES) && !defined(LINOVA_PREFIXED_ONLY)

#define ccMoveCamera LINOVA_CAMERA_CMD_MOVE_CAMERA
#define ccAnnounceCamera LINOVA_CAMERA_CMD_ANNOUNCE_CAMERA
#define ccWithdrawCamera LINOVA_CAMERA_CMD_WITHDRAW_CAMERA

#define MoveCameraEyeAt LINOVA_MOVE_CAMERA_EYE_AT
#define MoveCameraDirectionAt LINOVA_MOVE_CAMERA_DIRECTION_AT
#define MoveCameraUpAt LINOVA_MOVE_CAMERA_UP_AT
#define MoveCameraFovAt LINOVA_MOVE_CAMERA_FOV_AT
#define MoveCameraAspectAt LINOVA_MOVE_CAMERA_ASPECT_AT
#define MoveCameraEaseAt LINOVA_MOVE_CAMERA_EASE_AT
#define MoveCameraDurationAt LINOVA_MOVE_CAMERA_DURATION_AT
#define MoveCameraSlotAt LINOVA_MOVE_CAMERA_SLOT_AT
#define MoveCameraLength LINOVA_MOVE_CAMERA_LENGTH
#define MoveCameraWithSlotLength LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH
#define CameraSlotAt LINOVA_CAMERA_SLOT_AT
#define CameraSlotLength LINOVA_CAMERA_SLOT_LENGTH

#define EncodeMoveCamera linova_encode_move_camera
#define EncodeCameraSlot linova_encode_camera_slot

#endif /* the short names */

#endif /* LINOVA_CAMERACOMMANDS_H */
