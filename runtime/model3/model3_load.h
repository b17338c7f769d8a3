// Loading a model file into a model ID: the main thread creates the ID and queues a job for the
// loader thread, then goes on or waits while still dispatching window messages; the loader thread
// reads the file by its extension (ZVP by its version), loads the textures it names, computes
// group boxes, normals, the base pose and automatic bindings, and sets the loaded flag last.
//
// Does: the fronts of both threads and the two path helpers. Does not: parse the formats
// (model3_zvp.h, the importers) or free failed models (the release pass does).
//
// A load ends when the loader has removed its job: loaded, or failed (flagged for release, not
// loaded, with its message in the log or a box). Callers tell the two apart by Model3_IsLoaded.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/file_report.h"

// `asker`: FileAsker::User when the user asked for the file through a command; a refused file is
// then shown in a box too (file_report.h). The loader's job carries it to the loader thread.

// Main thread: a new ID with its job queued; -1 when no ID is left. A name that does not fit the
// job fails the load at once (reported, flagged for release).
int Model3_LoadAsync(const std::string& folder, const std::string& fileName, FileAsker asker = FileAsker::Program);
// Main thread: Model3_LoadAsync under the current folder (or the name's own folder when it is
// absolute), then Model3_WaitLoaded.
int Model3_LoadWait(const std::string& fileName, FileAsker asker = FileAsker::Program);
// Main thread: dispatches window messages and sleeps 1 ms until the model is loaded, flagged for
// release or gone. A quit message taken meanwhile is posted again when the wait ends.
void Model3_WaitLoaded(int id);
// True while a wait is dispatching messages. The shell tests it before a menu command that loads,
// releases or edits models and ignores the command meanwhile: the command would otherwise run
// inside the wait, against the model being awaited.
bool Model3_IsWaiting();

// Loader thread: the job body. The record takes folder, file name and their joined path.
int Model3_LoadFromFolder(int id, const std::string& folder, const std::string& fileName,
                          FileAsker asker = FileAsker::Program);
// The importer Model3_Load calls for a path's extension, any case: dxf, lwo, mqo, mx, rok, x.
// Null for zvp, which has its own front below, and for every other extension, which is refused.
using Model3Importer = bool (*)(int id, const std::string& path, FileAsker asker);
Model3Importer Model3_ImporterFor(const std::string& path);
// The load proper (id -1 creates one); the ID, or -1 when the load failed. A reader that refuses
// the file fails the load: release requested, not loaded, and none of the steps after the reader.
int Model3_Load(int id, const std::string& path, FileAsker asker = FileAsker::Program);
// The steps after the reader, on the record as Model3_FinishRead left it: group boxes and centres, the animate flag inside the editor, the
// base pose and automatic bindings. Setting the loaded flag is left to the caller.
struct Model3;
struct Model3Pose;
void Model3_FinishLoad(Model3& model, Model3Pose& pose, bool editorHost);
// The ZVP front: the reader, then normals, textures and normal skinning. The texture names are
// looked up with plat::FindNamedFile below the model file's folder; one that finds nothing
// leaves its slot empty with the image reader's missing-file line.
bool Model3_ReadZvp(int id, std::int32_t version, const std::string& path, FileAsker asker = FileAsker::Program);
// Texture number n (0..255) of the model from the image at path (an empty path empties the
// slot); its size into the entry.
void Model3_LoadTexture(int id, int n, const std::string& path);
// Texture number n from a name read from a model file, kept as the file spells it: looked up
// below the folder of the model file at `modelPath` (plat::FindNamedFile); a name that finds
// nothing writes the image reader's missing-file line and leaves the slot empty.
void Model3_LoadNamedTexture(int id, int n, const std::string& name, const std::string& modelPath);

// The text after the last '.' of the path's last component ("" when there is none, or the only
// '.' starts the name), and the path without it; each at most 255 characters.
std::string Lib_GetFileExtension(const std::string& path);
std::string Lib_StripFileExtension(const std::string& path);
