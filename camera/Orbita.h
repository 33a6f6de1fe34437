// The camera plug-in: numbered camera slots (TCamPos) that glide between states along
// easing curves (TCamTween). Slot 0 is applied to the host's view on every Go; further
// slots are announced to the host and applied when it renders them.
#pragma once

#include <cstdint>

#include "PluginAllocator.h"

namespace camera {

struct TCamTween : framework::TPluginObject {
    float StartEye[3];
    float StartLook[3]; // look-at minus eye when the move started
    float StartUp[3];
    float StartFieldOfView;
    float StartAspect;
    float EndEye[3];
    float EndLook[3];
    float EndUp[3];
    float EndFieldOfView;
    float EndAspect;
    uint32_t StartTime;
    uint32_t EndTime;
    uint8_t Ease;
};

struct TCamPos {
    float Eye[3];
    float LookAt[3];
    float Up[3];
    float FieldOfView;
    float Aspect;
    bool Announced;
    TCamTween *Move;
};

// The camera table, indexed by slot number.
extern framework::PluginVector<TCamPos> CamSlots;

void EmptyTable();
void RunCommand(const uint8_t *block, uint32_t size);
void GoCameras(uint32_t time, uint8_t &done);
void RenderSlot(int32_t slot);
void CloseCameras();

// Interpolates slot `pos` at factor f along its move.
void Interpolate(TCamPos &pos, float f);
// Brings the slot's move to its end state and frees the move record.
void CompleteMove(TCamPos &pos);
// Writes the slot's camera into the host's view and sets view and projection on Device.
void ApplyCamera(const TCamPos &pos);

} // namespace camera
