// ZVM, the motion-table side file of a 3D model: the motion names and frame counts, three words
// only this file carries, and the model's sound list. It holds no keys: reading one renames the
// motions, sets their frame counts and replaces the sound list, and the keys stay in the model.
//
// Does: the version 2002040 layout both ways, the header checks and the whole-file refusal.
// Does not: load the sounds it names (the caller hands slots 1..count-1 to the sound table),
// show messages or write the log (Motion3_Message gives the texts).
#pragma once

#include "runtime/model3/model3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::int32_t kMotion3Version = 2002040;

enum class ZvmStatus {
    Ok,
    NoName,      // the path is empty
    CannotOpen,  // the file cannot be opened or read
    WrongMagic,  // not a ZVM file (the magic is compared exactly)
    TooOld,      // below 2002040
    TooNew,      // above 2002040
    Broken,      // short, or a count, length or name the record cannot take
};

// Reads a whole ZVM image into the model. The motion list (and every bone's track list with it)
// becomes as long as the file's; motions that stay keep their keys, loop flags and next motions.
// Afterwards a next or current motion past the list is reset (Model3_Sanitize). Anything but Ok
// leaves the model as it was. The sound names are kept exactly as the file spells them. For
// Broken `why` says where and why, for CannotOpen the system's reason.
ZvmStatus Motion3_ReadBytes(Model3& model, const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

// Reads the file at path (resolved case-insensitively) with Motion3_ReadBytes.
ZvmStatus Motion3_ReadFile(Model3& model, const std::string& path, std::string* why = nullptr);

// The text for a status and path ("" for Ok); the empty name, the magic and the versions go to a
// message box, a file that cannot be opened or is broken to the log (and to a box too when the
// user asked for it, file_report.h).
std::string Motion3_Message(ZvmStatus status, std::string_view path);
bool Motion3_MessageIsBox(ZvmStatus status);

// The model's motion table as a version 2002040 image. False, with `out` untouched, when the model
// has no motion, more than the reader takes, or a sound count outside 0..100.
bool Motion3_WriteBytes(const Model3& model, std::vector<std::uint8_t>& out);

// Saves through a temporary file that replaces the old one only when every write succeeded.
bool Motion3_Write(const Model3& model, const std::string& path);
