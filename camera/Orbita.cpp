/*
 * Keeps a table of cameras indexed by slot and moves them over time. RunCommand starts moves and
 * registers or withdraws slots with the host; GoCameras advances the running moves on each clock
 * step and then applies slot 0, while RenderSlot applies a higher slot on request. Both end in
 * ApplyCamera, which fills the host's view record and sets the device's transforms. CurrentTime,
 * set by GoCameras, is the start time of moves that arrive afterwards.
 */
#include "Orbita.h"

#include <d3dx9.h>

#include "CameraCommands.h"
#include "Easing.h"
#include "PluginCore.h"
#include "ViewRecord.h"

using namespace framework;

namespace camera {

PluginVector<TCamPos> CamSlots;

namespace {

constexpr float NearPlane = 0.01f;
constexpr float FarPlane = 1000000.0f;

// Starts with the eye one unit back on z, y up and a 90 degree field of view. The aspect is that
// of the viewport at creation, 1.78 for 1280 x 720, and does not follow later changes.
TCamPos NewSlot() {
    TCamPos pos{};
    pos.Eye[2] = -1.0f;
    pos.Up[1] = 1.0f;
    pos.FieldOfView = 1.5707964f;
    // A viewport of height 0 has no aspect; a square one is the sensible stand-in.
    pos.Aspect = Viewport.Height == 0
                     ? 1.0f
                     : static_cast<float>(static_cast<long double>(Viewport.Width) / Viewport.Height);
    return pos;
}

// Fills any gap with default cameras, so slot 5 on an empty table makes six entries. Growth can
// move the table, so a returned reference holds only until the next call.
TCamPos &GrowTo(uint16_t slot) {
    if (CamSlots.size() <= slot) CamSlots.resize(static_cast<size_t>(slot) + 1, NewSlot());
    return CamSlots[slot];
}

void FreeTable() {
    ReleaseStorage(CamSlots);
}

float Mix(float from, float to, float f) { return static_cast<float>(Blend(from, to, f)); }

void StartMove(const uint8_t *block, uint32_t size) {
    // Only a block of exactly the longer length names a slot; any other size moves slot 0.
    const uint16_t slot = size == MoveCameraWithSlotLength ? ReadU16(block + MoveCameraSlotAt) : 0;
    TCamPos &pos = GrowTo(slot);
    // A move still running jumps to its end state, and the new one starts from there, not from the
    // position last shown. This also frees the old tween before its pointer is overwritten.
    if (pos.Move != nullptr) CompleteMove(pos);

    auto *move = new TCamTween;
    for (int c = 0; c < 3; ++c) {
        move->StartEye[c] = pos.Eye[c];
        move->StartLook[c] = pos.LookAt[c] - pos.Eye[c];
        move->StartUp[c] = pos.Up[c];
        move->EndEye[c] = ReadF32(block + MoveCameraEyeAt + 4 * c);
        move->EndLook[c] = ReadF32(block + MoveCameraDirectionAt + 4 * c);
        move->EndUp[c] = ReadF32(block + MoveCameraUpAt + 4 * c);
    }
    move->StartFieldOfView = pos.FieldOfView;
    move->StartAspect = pos.Aspect;
    move->EndFieldOfView = ReadF32(block + MoveCameraFovAt);
    move->EndAspect = ReadF32(block + MoveCameraAspectAt);
    move->Ease = block[MoveCameraEaseAt];
    move->StartTime = CurrentTime;
    move->EndTime = CurrentTime + ReadU32(block + MoveCameraDurationAt); // wraps like the host's clock
    pos.Move = move;
}

void Announce(uint16_t slot) {
    TCamPos &pos = GrowTo(slot);
    // Slot 0 is never registered, and the flag keeps a repeated announcement from adding the slot
    // twice.
    if (pos.Announced || slot == 0) return;
    Channel.AddSlot(PluginId, slot);
    pos.Announced = true;
}

// Does not grow the table. The camera and any running move stay; only the registration goes.
void Withdraw(uint16_t slot) {
    if (slot >= CamSlots.size() || !CamSlots[slot].Announced) return;
    Channel.RemoveSlot(PluginId, slot);
    CamSlots[slot].Announced = false;
}

} // namespace

void EmptyTable() { FreeTable(); }

// Needs a non-null Move. The eye must be updated first, because LookAt is built on the new eye:
// with eye z at -2, both look directions 1 and f 0.5, it is 0.5 - 2 + 0.5 = -1.
void Interpolate(TCamPos &pos, float f) {
    const TCamTween &m = *pos.Move;
    for (int c = 0; c < 3; ++c) pos.Eye[c] = Mix(m.StartEye[c], m.EndEye[c], f);
    // The look-at point follows the eye plus an interpolated look direction.
    const long double e = f;
    for (int c = 0; c < 3; ++c)
        pos.LookAt[c] = static_cast<float>(((1.0L - e) * m.StartLook[c] + pos.Eye[c]) + e * m.EndLook[c]);
    for (int c = 0; c < 3; ++c) pos.Up[c] = Mix(m.StartUp[c], m.EndUp[c], f);
    pos.FieldOfView = Mix(m.StartFieldOfView, m.EndFieldOfView, f);
    pos.Aspect = Mix(m.StartAspect, m.EndAspect, f);
}

void CompleteMove(TCamPos &pos) {
    // The final factor depends on the easing kind. This step reads Move, so it must precede the
    // delete.
    Interpolate(pos, EndFactor(pos.Move->Ease));
    delete pos.Move;
    pos.Move = nullptr;
}

void ApplyCamera(const TCamPos &pos) {
    HostView &view = *View;
    for (int c = 0; c < 3; ++c) {
        view.Eye[c] = pos.Eye[c];
        view.LookAt[c] = pos.LookAt[c];
        view.Up[c] = pos.Up[c];
    }
    view.FieldOfView = pos.FieldOfView;
    view.Aspect = pos.Aspect;

    // Built from the values just written to the view record, so record and matrices agree; without
    // a device the record is still filled.
    const D3DXVECTOR3 eye{view.Eye[0], view.Eye[1], view.Eye[2]};
    const D3DXVECTOR3 at{view.LookAt[0], view.LookAt[1], view.LookAt[2]};
    const D3DXVECTOR3 up{view.Up[0], view.Up[1], view.Up[2]};
    D3DXMATRIX viewMatrix, projection;
    D3DXMatrixLookAtLH(&viewMatrix, &eye, &at, &up);
    WriteMatrix(view, ViewMatrixAt, viewMatrix);
    if (Device != nullptr) Device->SetTransform(D3DTS_VIEW, &viewMatrix);
    D3DXMatrixPerspectiveFovLH(&projection, view.FieldOfView, view.Aspect, NearPlane, FarPlane);
    WriteMatrix(view, ProjectionMatrixAt, projection);
    if (Device != nullptr) Device->SetTransform(D3DTS_PROJECTION, &projection);
}

// The block must hold at least the two-byte code. A command shorter than its expected length is
// dropped without a reply.
void RunCommand(const uint8_t *block, uint32_t size) {
    switch (ReadU16(block)) {
    case ccMoveCamera:
        if (size >= MoveCameraLength) StartMove(block, size);
        break;
    case ccAnnounceCamera:
        if (size >= CameraSlotLength) Announce(ReadU16(block + CameraSlotAt));
        break;
    case ccWithdrawCamera:
        if (size >= CameraSlotLength) Withdraw(ReadU16(block + CameraSlotAt));
        break;
    default: break; // 0 and codes above 3 carry no command
    }
}

void GoCameras(uint32_t time, uint8_t &done) {
    CurrentTime = time;
    done = 1;
    for (TCamPos &pos : CamSlots) {
        if (pos.Move == nullptr) continue;
        // Cleared even when the move ends in this very call, so done stays 1 only on a later Go
        // that finds no move pending.
        done = 0;
        if (TweenRunning(pos.Move->EndTime, time))
            Interpolate(pos, EaseFactor(pos.Move->Ease, pos.Move->StartTime, time, pos.Move->EndTime, emForward));
        else
            CompleteMove(pos);
    }
    if (!CamSlots.empty()) ApplyCamera(CamSlots[0]);
}

void RenderSlot(int32_t slot) {
    // Testing for 1 first keeps a negative slot from turning into a huge index in the cast.
    if (slot >= 1 && static_cast<size_t>(slot) < CamSlots.size()) ApplyCamera(CamSlots[slot]);
}

void CloseCameras() {
    for (size_t slot = 0; slot < CamSlots.size(); ++slot) {
        TCamPos &pos = CamSlots[slot];
        if (pos.Announced) Channel.RemoveSlot(PluginId, static_cast<int32_t>(slot));
        // Completing the move also frees its tween, which has to happen before the table is
        // dropped.
        if (pos.Move != nullptr) CompleteMove(pos);
    }
    FreeTable();
}

} // namespace camera
