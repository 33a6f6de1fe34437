/*
 * linova/CameraCommands.h - the command blocks of the camera plug-in (ORBITA).
 *
 * Plain C99, for hosts written in C or C++. A block is packed and little-endian; offsets
 * count bytes from its start. Camera slots are numbered 0 to 65535: slot 0 is the main
 * camera, applied to the host's view on every Go; slots from 1 are drawn when the host
 * renders them after an announce. Durations are in the host's time unit; easing kinds are
 * ekLinear to ekElastic (HostAbi.h). No camera command answers a reply.
 *
 * The encoders write one block into a caller's buffer of at least the command's ...Length
 * bytes (MoveCameraWithSlotLength for a move) and return its length.
 */
#ifndef LINOVA_CAMERACOMMANDS_H
#define LINOVA_CAMERACOMMANDS_H

#include "HostAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ccMoveCamera = 1,     /* glides a camera slot to a new state */
    ccAnnounceCamera = 2, /* makes a slot from 1 one of the plug-in's drawable slots (HostMsgAddSlot) */
    ccWithdrawCamera = 3  /* takes an announced slot out again (HostMsgRemoveSlot) */
};

enum {
    MoveCameraEyeAt = 2,          /* 3 x f32 end eye point x, y, z */
    MoveCameraDirectionAt = 14,   /* 3 x f32 end look direction: look-at point minus eye */
    MoveCameraUpAt = 26,          /* 3 x f32 end up vector */
    MoveCameraFovAt = 38,         /* f32 end vertical field of view, radians */
    MoveCameraAspectAt = 42,      /* f32 end aspect, width over height */
    MoveCameraEaseAt = 46,        /* u8 easing kind */
    MoveCameraDurationAt = 47,    /* u32 duration of the move */
    MoveCameraSlotAt = 51,        /* u16 slot, only in the long form */
    MoveCameraLength = 51,        /* the short form moves slot 0 */
    MoveCameraWithSlotLength = 53, /* exactly this long: the slot at MoveCameraSlotAt */

    CameraSlotAt = 2,     /* AnnounceCamera and WithdrawCamera: u16 slot */
    CameraSlotLength = 4
};

/* Slot 0 is written in the short form, any other slot in the long one. */
static inline uint32_t EncodeMoveCamera(uint8_t *out, uint16_t slot, const float eye[3], const float direction[3],
                                        const float up[3], float fieldOfView, float aspect, uint8_t ease,
                                        uint32_t duration) {
    int c;
    BlockPutU16(out + CommandCodeAt, ccMoveCamera);
    for (c = 0; c < 3; ++c) {
        BlockPutF32(out + MoveCameraEyeAt + 4 * c, eye[c]);
        BlockPutF32(out + MoveCameraDirectionAt + 4 * c, direction[c]);
        BlockPutF32(out + MoveCameraUpAt + 4 * c, up[c]);
    }
    BlockPutF32(out + MoveCameraFovAt, fieldOfView);
    BlockPutF32(out + MoveCameraAspectAt, aspect);
    BlockPutU8(out + MoveCameraEaseAt, ease);
    BlockPutU32(out + MoveCameraDurationAt, duration);
    if (slot == 0) return MoveCameraLength;
    BlockPutU16(out + MoveCameraSlotAt, slot);
    return MoveCameraWithSlotLength;
}

/* AnnounceCamera or WithdrawCamera. */
static inline uint32_t EncodeCameraSlot(uint8_t *out, uint16_t code, uint16_t slot) {
    BlockPutU16(out + CommandCodeAt, code);
    BlockPutU16(out + CameraSlotAt, slot);
    return CameraSlotLength;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LINOVA_CAMERACOMMANDS_H */
