// Files built into the saver: generated at build time and embedded in the program.
#pragma once

#include <cstdint>
#include <span>

// The built-in animation: a looping GIF89a stream, 480 x 270, 21 frames.
std::span<const std::uint8_t> BuiltInAnimationGif();

// The notice picture: a 685 x 361, 24-bit uncompressed bitmap file.
std::span<const std::uint8_t> NoticeBitmap();

// The saver's animated GIF control as the form's design data stores it: the 32-bit
// length, then the property bag holding the built-in animation.
std::span<const std::uint8_t> SaverControlDesign();

// Lets the system take back the memory an embedded file occupies once it has been read. It
// stays readable: its pages come back from the program file when it is read again.
void DropResidentPages(std::span<const std::uint8_t> asset);
