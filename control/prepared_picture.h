// One road from a path to a playing picture, whatever its format: the file's first bytes are
// looked at once, here, to tell what it is; the file is read once, by one reader with one size
// rule; and one question says whether it will play, and if not, why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "control/full_colour.h"
#include "control/prepared_gif.h"

// What a file is, told by its content alone.
enum class PictureFormat { Gif, WebP, Png, AnimatedPng, Mp4, QuickTime, WebM, Matroska, Unknown };

// Enough of a file's start to tell every format above (a PNG's acTL may follow a few chunks).
constexpr std::size_t kSniffBytes = 4096;
PictureFormat SniffPicture(std::span<const std::uint8_t> start);
// "a GIF", "a WebP" ... "an MP4 video", for messages.
std::string DescribeFormat(PictureFormat format);
// The formats that play, for messages: "GIF, WebP and APNG".
extern const char* const kPlayableFormats;

// A file read once and told what it is. Only a GIF or a full-colour picture holds anything to
// play.
struct PreparedPicture {
    PictureFormat format = PictureFormat::Unknown;
    std::variant<std::monostate, PreparedGif, PreparedFullColour> content;
    // Why a full-colour picture's facts could not be read; empty otherwise.
    std::string fullColourError;
    // Nothing at all was read: an empty file, or a read a stop cut short.
    bool empty = true;

    // The one way from a path to a picture ready to play. Its first kSniffBytes tell the format;
    // a GIF is then read as PreparedGif::FromFile reads it (held up to `holdUpToBytes`, else
    // indexed from the disk), a full-colour picture whole (its decoder needs every byte), up to
    // kMaxWholeReadBytes; anything else is read no further. Throws std::runtime_error ("cannot
    // read PATH: why") when the file cannot be opened or read. What comes back once `stop` is
    // requested means nothing.
    static PreparedPicture FromFile(const std::filesystem::path& path, std::uintmax_t holdUpToBytes,
                                    std::stop_token stop = {});
    // The same for bytes already in memory.
    static PreparedPicture FromBytes(std::vector<std::uint8_t> bytes);

    // The largest full-colour picture read: its bytes are all held while it plays.
    static constexpr std::uintmax_t kMaxWholeReadBytes = std::uintmax_t{1} << 30;

    PreparedGif* Gif() { return std::get_if<PreparedGif>(&content); }
    const PreparedGif* Gif() const { return std::get_if<PreparedGif>(&content); }
    PreparedFullColour* FullColour() { return std::get_if<PreparedFullColour>(&content); }
    const PreparedFullColour* FullColour() const { return std::get_if<PreparedFullColour>(&content); }
};

// The one question before a picture goes to a control: empty when it will play there, else
// why not, to follow its name in a message for the user ("is an MP4 video, not an animated
// picture; anigif plays GIF, WebP and APNG").
std::string PlayRefusal(const PreparedPicture& picture);
// A GIF indexed from its file without its bytes, that a live control with `frameMemoryBytes`
// would hold whole, gets them read now, on the caller's thread (ucAniGIF::ReadHeldBytes).
void ReadHeldBytes(PreparedPicture& picture, std::int64_t frameMemoryBytes, std::stop_token stop = {});
