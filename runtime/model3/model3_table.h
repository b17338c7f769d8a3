// The model ID table: Model3Table and Model3GpuTable of LibRegistry, entry i of each belonging to
// model ID i. A freed record leaves a null entry that the next Model3_Create reuses; the render
// data stays, emptied, for the ID's next model. Neither list shrinks.
//
// Does: create, look up, flag for release and free, every table access under the loader's lock
// (never held while a model is read or drawn: the record's loaded flag is the hand-off).
// Does not: load files (model3_load.h) or decide when to free (the loader's release pass).
#pragma once

#include "runtime/model3/model3.h"
#include "runtime/model3/model3_gpu.h"

// Model IDs stop here: the tables beside the model (sound slots, per-ID drawing tables of the
// editors) hold 256 entries.
inline constexpr int kModel3MaxIds = 256;

// A new record and reset render data in the first empty slot, else appended. -1, with a log
// line, when all 256 IDs are taken.
int Model3_Create();
Model3* Model3_Get(int id);
Model3Gpu* Model3Gpu_Get(int id);
int Model3_Count();
bool Model3_IsLoaded(int id);
void Model3_Release(int id);
void Model3_ReleaseAll();
// Model a's record copied over model b's (Model3_CopyRecord), under the lock. A missing b gets a
// new record with ID b (preallocated inside the editor). False for IDs outside 0..255, an entry b
// the table does not have yet, or no model a.
bool Model3_CopyById(int a, int b);

// The release pass's free of one ID: its render data emptied, its record freed, the entry null.
void Model3Table_FreeSlot(int id);
// Every record and render data freed, the tables emptied (library shutdown).
void Model3Table_FreeAll();
// Every model's device resources released, records kept (the device going away).
void Model3Table_ReleaseAllResources();

// Per frame, for every ready model: its motion advanced by step (the runtime animation step).
void Model3_AdvanceAllMotions(float step);
// Per frame, for every ready model: drawing data rebuilt when asked, then, while it animates,
// base pose, pose and skinning.
void Model3_UpdateAll();
