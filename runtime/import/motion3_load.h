// The model-ID fronts of the motion table: the ZVM load with its messages and the model's sounds,
// the ZVM write of a model by ID, and the import of another model file's skeleton, motions and
// bindings into a model.
//
// Does: look the model up, report each refusal the way zvm.h says (box or log), hand the sound
// list to the sound table, and for the import load the source on the loader thread and wait for
// it. Does not: parse the file (zvm.h), refresh the editors, or keep the temporary model (it is
// flagged for release).
#pragma once

#include <string>

#include "runtime/core/file_report.h"

// Main thread. The file's motion table and sound list into model modelId, then sound slots
// 1..count-1 through Sound_LoadModelSound (slot 0 is "none"), each name looked up below the
// file's folder (plat::FindNamedFile). False, with the model unchanged, for a missing model or
// any refusal; a refusal is shown in a box too when the user asked (FileAsker::User).
bool Motion3_Load(int modelId, const std::string& path, FileAsker asker = FileAsker::Program);

// Main thread. The model's motion table; false for a missing model or a failed write.
bool Motion3_WriteById(int modelId, const std::string& path);

// Main thread. Loads path as a temporary model (waiting for it), then gives model modelId the
// source's motions, bones with their key tracks, and each vertex the binding of the nearest source
// vertex (Manhattan distance below 99999.9, the lowest index among equals; a vertex with none
// near takes the previous vertex's source, and a first vertex with none keeps its own binding).
// Positions, faces, groups, textures and sounds stay. Nothing changes when either model is
// missing or the source does not load.
void Model3_ImportBonesAndMotions(int modelId, const std::string& path);
