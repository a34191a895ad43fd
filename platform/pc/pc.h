// SPDX-License-Identifier: MIT
// What a DOS program does with the PC itself: port I/O, the interrupt flag, the vector table,
// real-mode memory and the speaker. Each call is an interrupt point of the current machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);
// REP INSB: `count` bytes from one port, each read costing and giving what an In8 would.
void InsB(uint16_t port, uint8_t* bytes, size_t count);

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI
bool InterruptsEnabled();

// The vector table at 0000:0000, written directly; DOS's own services are dos::GetIntVec/SetIntVec.
InterruptHandler GetVector(uint8_t number);
void SetVector(uint8_t number, InterruptHandler handler);
// Calls a saved handler as an interrupt (flags pushed first), as a chaining handler does.
void CallInterrupt(InterruptHandler handler);
void Int(uint8_t number);
void Halt();

uint8_t PeekByte(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// The speaker through timer channel 2 and port 0x61, the way the Crt unit's Sound/NoSound do it.
void Sound(uint16_t hz);
void NoSound();

}  // namespace pc
